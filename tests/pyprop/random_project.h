#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "generator/prompt_data.h"

namespace cuecard::pyprop {

/// Makes random prompt records for property tests of the code generators:
/// schemas nested inside and outside the understood subset, property and
/// prompt names that are keywords, non-identifiers or hostile to string
/// literals, metadata of every value kind, and tool pins at several versions.
/// Prompt names within one project are distinct and wire names follow the
/// wire-name rule, so a project only fails generation through identifier
/// collisions.
class RandomProject {
 public:
  /// With `decisions`, some prompts of a project are decision prompts:
  /// questions of every type on the entrypoint files (text or structured),
  /// open choices with option inputs, answer schemas by question id.
  explicit RandomProject(std::uint32_t seed, bool decisions = false) : rng_(seed), decisions_(decisions) {}

  /// A project of one to six prompts.
  std::vector<generator::PromptData> Next();

 private:
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < percent; }
  std::string pick(const std::vector<std::string>& pool) { return pool[static_cast<std::size_t>(below(static_cast<int>(pool.size())))]; }

  std::string name();
  std::string text();
  base::JSONValue schema(int depth);
  base::JSONValue objectSchema(int depth);
  base::JSONValue metadata();
  generator::ToolPin pin(int index);
  generator::PromptData prompt(int index);
  void makeDecision(generator::PromptData& d);

  std::mt19937 rng_;
  bool decisions_ = false;
};

}  // namespace cuecard::pyprop
