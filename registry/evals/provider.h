#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "registry/evals/definition.h"

// The registry's local model provider. It calls no model: its answers are
// computed from the rendered prompts and inputs, so that the same eval over
// the same cases always gives the same results.
//
// Candidate output:
// - With an output schema, a JSON value built from the schema: `const`, or
//   the input of the same name when it is one of the `enum` values (else
//   the first), or by type: an object holds every property (built from the
//   input of the property's name, an object input feeding its nested
//   properties), a string/number/integer/boolean/list takes the input of
//   the same name when it has that type, else "", `minimum` or 0, false,
//   []; a top-level string is the rendered user prompts. The raw output is
//   the value as compact JSON.
// - Without one, the rendered user prompts joined by a line break; the
//   parsed output is that text read as JSON when it is JSON, else null.
// - A rendered prompt containing PROVIDER_ERROR makes the call fail, so
//   that provider failures can be played from a dataset case.
//
// Judge score: the judge input `score` when it is a number from 0 to 1,
// else the FNV-1a hash of alias, a line break and the candidate's raw
// output, modulo 101, divided by 100. A judge prompt containing
// PROVIDER_ERROR fails the same way.
namespace cuecard::registry::evals {

struct PromptFile {
  std::string name{};
  std::string content{};
};

/// What a run keeps of a prompt version: enough to render and call it
/// later, whatever happens to the version meanwhile.
struct PromptSnapshot {
  std::string id{};   ///< the prompt version's id
  std::string ref{};  ///< @workspace/name@version
  std::string provider{};
  std::string model{};
  std::vector<PromptFile> files{};
  base::JSONValue output_schema{};  ///< null when none
  base::JSONValue decision_spec{};  ///< null when none

  base::JSONValue ToJSON() const;
  [[nodiscard]] static base::Result<PromptSnapshot> FromJSON(const base::JSONValue& json);
};

struct RenderedPrompt {
  std::string file{};
  std::string role{};
  std::string text{};
};

/// The mapped files rendered with Mustache (no HTML escaping; the
/// version's files are the partials), each with its own inputs evaluated
/// against `names`. `inputs` receives every input by name (a later file's
/// input of the same name wins). Errors: "input \"x\": unknown name \"y\"",
/// "file \"x\" not found", "rendering x: ...".
[[nodiscard]] base::Result<std::vector<RenderedPrompt>> RenderPrompts(const PromptSnapshot& version,
                                                                     const std::vector<MappedFile>& files,
                                                                     const base::JSONValue& names,
                                                                     base::JSONValue& inputs);

struct Completion {
  std::string raw{};
  base::JSONValue parsed{};
  std::string error{};  ///< set when the call failed
};

/// The candidate's answer to its rendered prompts.
Completion Complete(const PromptSnapshot& version, const std::vector<RenderedPrompt>& prompts,
                    const base::JSONValue& inputs);

struct JudgeScore {
  base::JSONValue output{};  ///< {"score", "reasoning"}; null on error
  std::optional<double> score{};
  std::string error{};
};

/// A judge's score for the candidate's raw output.
JudgeScore Score(const std::string& alias, const std::vector<RenderedPrompt>& prompts, const base::JSONValue& inputs,
                 const std::string& output_raw);

}  // namespace cuecard::registry::evals
