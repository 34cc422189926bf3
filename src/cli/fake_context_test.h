/*
 * Supplies a CommandContext for tests whose flag values come from a plain map and whose output,
 * error and input streams are in memory, so a command body can be run and its output read back
 * from out.
 */
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cuecard::cli::testing {

/// A command context with given flags and in-memory streams.
class FakeContext : public CommandContext {
 public:
  std::map<std::string, std::string, std::less<>> flags;  ///< flags named on the command line
  std::vector<std::string> args;
  std::ostringstream out, err;
  std::istringstream in;

  std::string CommandPath() const override { return "cuecard test"; }
  const std::vector<std::string>& Args() const override { return args; }
  // A flag is true only when its stored text is exactly "true"; a missing flag reads as false.
  bool Bool(std::string_view name) const override { return String(name) == "true"; }
  std::string String(std::string_view name) const override {
    auto it = flags.find(name);
    return it == flags.end() ? std::string() : it->second;
  }
  // The map keeps one text per name, so a set flag always yields a one-element list.
  std::vector<std::string> Strings(std::string_view name) const override {
    if (!Changed(name)) return {};
    return {String(name)};
  }
  std::int64_t Int(std::string_view name) const override {
    // std::stoll throws on text that is not a number; an absent flag reads as 0.
    return Changed(name) ? std::stoll(String(name)) : 0;
  }
  // Every duration reads as zero, whatever flags are stored.
  std::chrono::nanoseconds Duration(std::string_view) const override { return {}; }
  bool Changed(std::string_view name) const override { return flags.find(name) != flags.end(); }
  // Every name counts as declared, so a body that guards reads with HasFlag always performs them.
  bool HasFlag(std::string_view) const override { return true; }
  std::ostream& Out() override { return out; }
  std::ostream& Err() override { return err; }
  std::istream& In() override { return in; }
};

}  // namespace cuecard::cli::testing
