/*
 * Builds a small fixed command table and stub command bodies for parser and help tests. MakeFlag
 * and MakeCommand fill a FlagSpec or CommandSpec field by field, and FakeTable assembles them once
 * into a static vector that every caller shares. Three bodies stand in for real commands: EchoBody
 * writes back what it received, FailBody returns a twice-wrapped error and CodedFailBody a wrapped
 * error that carries a code.
 */
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/command.h"

namespace cuecard::cli::testing {

// persistent defaults to false, so only flags built with it set are marked persistent.
inline FlagSpec MakeFlag(std::string_view name, char shorthand, FlagType type, std::string_view default_value,
                         std::string_view help, bool persistent = false) {
  FlagSpec flag;
  flag.name = name;
  flag.shorthand = shorthand;
  flag.type = type;
  flag.default_value = default_value;
  flag.help = help;
  flag.persistent = persistent;
  return flag;
}

// min_args and max_args default to zero and are only given by callers whose rule needs them, such
// as kRange or kExactly.
inline CommandSpec MakeCommand(std::string_view path, std::string_view use, std::string_view short_help,
                               ArgRule rule = ArgRule::kAny, int min_args = 0, int max_args = 0) {
  CommandSpec spec;
  spec.path = path;
  spec.use = use;
  spec.short_help = short_help;
  spec.rule = rule;
  spec.min_args = min_args;
  spec.max_args = max_args;
  return spec;
}

/// Prints what the body received: its path, arguments and the flags it reads.
inline base::Status EchoBody(CommandContext& cmd) {
  // One line: the path, args=, then limit=, tag= and verbose= for each flag the context reports;
  // under FakeContext all three always appear because its HasFlag is always true.
  cmd.Out() << cmd.CommandPath() << " args=" << base::FormatList(cmd.Args());
  if (cmd.HasFlag("limit")) cmd.Out() << " limit=" << cmd.Int("limit");
  if (cmd.HasFlag("tag")) cmd.Out() << " tag=" << base::FormatList(cmd.Strings("tag"));
  if (cmd.HasFlag("verbose")) cmd.Out() << " verbose=" << (cmd.Bool("verbose") ? "true" : "false");
  cmd.Out() << "\n";
  return {};
}

inline base::Status FailBody(CommandContext&) {
  // Wrapped twice, so tests get a chain of three messages to check.
  return base::Error("no such file or directory").Wrap("reading config").Wrap("loading config");
}

inline base::Status CodedFailBody(CommandContext&) {
  // The message contains <, > and &, and the error carries a code alongside it.
  return base::CodedError("publishing is disabled for <this> & that", "CLI_PUBLISHING_DISABLED").Wrap("publishing");
}

/// A small tree shaped like the real one: a root with --verbose, project
/// commands that the parser reports for, and self-reporting registry groups
/// with a persistent --json.
inline const std::vector<CommandSpec>& FakeTable() {
  // A function-local static is built on the first call only; later calls return the same table.
  static const std::vector<CommandSpec> table = [] {
    std::vector<CommandSpec> t;
    // The root has an empty path and uses the subcommand rule.
    CommandSpec root = MakeCommand("", "cuecard", "{cuecard} — test codegen", ArgRule::kSubcommand);
    root.long_help = "{cuecard} resolves things.\n";
    // The root's --verbose is persistent.
    root.flags = {MakeFlag("verbose", 'v', FlagType::kBool, "false", "Show detailed logs", true)};
    t.push_back(root);

    t.push_back(MakeCommand("install", "install", "Resolve and fetch"));
    t.back().run = EchoBody;
    t.push_back(MakeCommand("update", "update [prompt]", "Re-resolve prompts", ArgRule::kAtMost, 0, 1));
    t.back().run = EchoBody;
    t.push_back(MakeCommand("generate", "generate", "Regenerate code"));
    // generate always fails through FailBody.
    t.back().run = FailBody;
    t.push_back(MakeCommand("add", "add @workspace/name [constraint]", "Add a prompt", ArgRule::kRange, 1, 2));
    t.back().run = EchoBody;
    t.push_back(MakeCommand("remove", "remove @workspace/prompt", "Remove a prompt", ArgRule::kExactly, 1, 1));
    // remove can also be reached by the alias rm.
    t.back().alias = "rm";
    t.back().run = EchoBody;
    // login has no run body.
    t.push_back(MakeCommand("login", "login", "Authenticate"));
    t.push_back(MakeCommand("me", "me", "Show the user"));
    // me declares its own non-persistent --json with an empty default, and its body always fails
    // with a coded error.
    t.back().flags = {MakeFlag("json", 0, FlagType::kBool, "", "Output a single JSON object")};
    t.back().run = CodedFailBody;

    CommandSpec prompt = MakeCommand("prompt", "prompt", "Manage prompts", ArgRule::kNone);
    prompt.long_help = "Subcommands operate on prompts.";
    // Both groups, prompt and workspace, are self_reporting and declare a persistent --json; each
    // subcommand is marked self_reporting as well.
    prompt.self_reporting = true;
    prompt.flags = {MakeFlag("json", 0, FlagType::kBool, "false", "Output a single JSON value", true)};
    t.push_back(prompt);
    t.push_back(MakeCommand("prompt get", "get @workspace/name", "Show a prompt", ArgRule::kExactly, 1, 1));
    t.back().self_reporting = true;
    t.back().run = CodedFailBody;
    t.push_back(MakeCommand("prompt list", "list @workspace", "List prompts", ArgRule::kExactly, 1, 1));
    t.back().self_reporting = true;
    // prompt list carries one flag of each FlagType, a help text with a back-quoted path and a
    // help text over two lines.
    t.back().flags = {
        MakeFlag("limit", 'l', FlagType::kInt, "20", "Maximum number of prompts"),
        MakeFlag("interval", 0, FlagType::kDuration, "2s", "Time between polls"),
        MakeFlag("tag", 0, FlagType::kStringArray, "", "Tag to match (repeatable)"),
        MakeFlag("file", 'f', FlagType::kString, "", "Read the `path` instead"),
        MakeFlag("description", 0, FlagType::kString, "none", "Description\nover two lines"),
        MakeFlag("all", 'a', FlagType::kBool, "", "List all"),
    };
    t.back().run = EchoBody;
    // set-output-schema has no run body.
    t.push_back(MakeCommand("prompt set-output-schema", "set-output-schema @workspace/name@version",
                            "Replace the output schema", ArgRule::kExactly, 1, 1));
    t.back().self_reporting = true;

    CommandSpec workspace = MakeCommand("workspace", "workspace", "Manage workspaces", ArgRule::kNone);
    workspace.self_reporting = true;
    workspace.flags = {MakeFlag("json", 0, FlagType::kBool, "false", "Output a single JSON value", true)};
    t.push_back(workspace);
    t.push_back(MakeCommand("workspace list", "list", "List workspaces", ArgRule::kNone));
    t.back().self_reporting = true;
    t.back().run = EchoBody;
    return t;
  }();
  return table;
}

}  // namespace cuecard::cli::testing
