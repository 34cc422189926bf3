/*
 * Checks the CLI's command table as plain data: CommandTable() is a flat list of CommandSpec
 * entries keyed by space-separated paths, with the root at the empty path. Small helpers split a
 * path into its parent and last word, ByPath indexes the table by path, and VisibleFlags climbs
 * from a command through its ancestors to gather the flags it can be given. The tests pin the
 * command count and order, which entries are groups, argument rules, the json and verbose flags,
 * the one alias, and that help text and flag defaults agree with the declared flags and types.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace cuecard::cli {
namespace {

using ::testing::ElementsAreArray;

// Keeps everything before the last space, so "dataset version draft" gives "dataset version" and a
// top-level "init" gives the empty root path; the root's own parent is also empty.
std::string_view ParentOf(std::string_view path) {
  const auto space = path.rfind(' ');
  return space == std::string_view::npos ? std::string_view() : path.substr(0, space);
}

// With no space rfind returns npos and npos + 1 wraps to 0, so the whole path comes back: "init"
// gives "init", "tool schema get" gives "get".
std::string_view NameOf(std::string_view path) {
  return path.substr(path.rfind(' ') + 1);
}

// With no space substr keeps the whole text, so "eval run" gives "eval", "me" gives "me" and the
// root's empty path stays empty.
std::string_view FirstWord(std::string_view text) {
  return text.substr(0, text.find(' '));
}

// Keys view the specs' own path text; if two specs shared a path the later one would overwrite the
// earlier, which the distinct-path test rules out.
std::map<std::string_view, const CommandSpec*> ByPath() {
  std::map<std::string_view, const CommandSpec*> by_path;
  for (const auto& spec : CommandTable()) by_path[spec.path] = &spec;
  return by_path;
}

/// The flags a command can be given: its own and the persistent ones of the
/// commands above it.
std::vector<const FlagSpec*> VisibleFlags(const CommandSpec& spec) {
  const auto by_path = ByPath();
  std::vector<const FlagSpec*> flags;
  // Starts at the command's own path and moves one level up each round, so "dataset version draft"
  // visits itself, "dataset version", "dataset" and finally "".
  for (std::string_view path = spec.path;; path = ParentOf(path)) {
    const auto it = by_path.find(path);
    if (it == by_path.end()) {
      // A missing ancestor fails the calling test and returns only the flags gathered so far,
      // instead of looping on unknown paths.
      ADD_FAILURE() << "no command " << path << " above " << spec.path;
      return flags;
    }
    for (const auto& flag : it->second->flags) {
      // Every flag of the command itself counts, but an ancestor contributes only its persistent
      // flags.
      if (path == spec.path || flag.persistent) flags.push_back(&flag);
    }
    // The root is handled before this check so its persistent flags are included; stopping here is
    // needed because ParentOf("") is "" again.
    if (path.empty()) return flags;
  }
}

// First words of paths whose commands must be self-reporting; nested groups such as "dataset
// version" match through their first word "dataset".
const std::set<std::string_view> kRegistryGroups = {"workspace", "prompt", "version", "file",
                                                    "dataset",   "tool",   "eval",    "collection"};

TEST(CommandTableTest, HoldsOneHundredDistinctCommandsRootFirst) {
  const auto& table = CommandTable();
  // Asserting the size first keeps front() from being read on an empty table.
  ASSERT_EQ(table.size(), 100u);
  EXPECT_EQ(table.front().path, "");
  EXPECT_EQ(table.front().use, "cuecard");
  std::set<std::string_view> paths;
  for (const auto& spec : table) {
    // insert reports false for a path already present, which flags each duplicate by name.
    EXPECT_TRUE(paths.insert(spec.path).second) << "duplicate path \"" << spec.path << "\"";
  }
}

TEST(CommandTableTest, EveryCommandComesAfterItsParent) {
  std::set<std::string_view> seen;
  for (const auto& spec : CommandTable()) {
    if (!spec.path.empty()) {
      // Relies on the table order alone: a parent counts only if it was inserted on an earlier
      // iteration; the root is skipped because it has no parent.
      EXPECT_TRUE(seen.contains(ParentOf(spec.path)))
          << spec.path << " comes before its parent \"" << ParentOf(spec.path) << "\"";
    }
    seen.insert(spec.path);
  }
}

TEST(CommandTableTest, SubcommandsAreAttachedInRegistrationOrder) {
  struct Case {
    std::string_view parent;
    std::vector<std::string_view> children;
  };
  const std::vector<Case> cases = {
      {"",
       {"init", "install", "update", "generate", "add", "remove", "login", "logout", "me", "workspace",
        "prompt", "version", "file", "dataset", "tool", "eval", "collection", "skill"}},
      {"workspace", {"list", "providers"}},
      {"prompt", {"create", "update", "list", "get", "render"}},
      {"version",
       {"tools", "draft", "publish", "delete", "list", "get", "set-metadata", "delete-metadata",
        "set-output-schema", "set-decision-spec", "set-model-config", "set-readme", "get-readme", "dump"}},
      {"version tools", {"list", "add", "rename", "remove"}},
      {"file", {"create", "update", "delete", "list", "set-entrypoint"}},
      {"dataset", {"list", "get", "create", "update", "dump", "version", "schema", "cases"}},
      {"dataset version", {"draft", "publish", "list", "get", "validate", "delete"}},
      {"dataset schema", {"get", "set"}},
      {"dataset cases", {"push", "pull"}},
      {"tool", {"list", "get", "create", "update", "dump", "version", "schema"}},
      {"tool version",
       {"draft", "publish", "list", "get", "delete", "set-description", "set-readme", "set-metadata"}},
      {"tool schema", {"get", "set"}},
      {"eval", {"get", "validate", "push", "delete", "run", "runs", "show", "watch", "cases", "case"}},
      {"collection", {"create", "get", "list-prompts", "link", "set-readme", "set-description"}},
  };

  // Children are appended in table order, so ElementsAreArray below checks both membership and
  // registration order.
  std::map<std::string_view, std::vector<std::string_view>> children;
  for (const auto& spec : CommandTable()) {
    if (!spec.path.empty()) children[ParentOf(spec.path)].push_back(NameOf(spec.path));
  }
  // Only the root and the groups have sub-commands.
  EXPECT_EQ(children.size(), cases.size());
  for (const auto& c : cases) {
    SCOPED_TRACE("parent \"" + std::string(c.parent) + "\"");
    // operator[] yields an empty list for a parent with no children, so a missing group fails the
    // comparison instead of crashing.
    EXPECT_THAT(children[c.parent], ElementsAreArray(c.children));
  }
}

// A group has no run function, takes no arguments, uses its own last word as usage and must carry
// long help.
TEST(CommandTableTest, GroupsTakeNoArgumentAndPrintTheirHelp) {
  const std::vector<std::string_view> groups = {
      "workspace",    "prompt",          "version",        "version tools", "file",
      "dataset",      "dataset version", "dataset schema", "dataset cases", "tool",
      "tool version", "tool schema",     "eval",           "collection"};
  const auto by_path = ByPath();
  for (std::string_view path : groups) {
    SCOPED_TRACE(path);
    const auto it = by_path.find(path);
    ASSERT_NE(it, by_path.end());
    const CommandSpec& group = *it->second;
    EXPECT_EQ(group.rule, ArgRule::kNone);
    EXPECT_EQ(group.run, nullptr);
    EXPECT_EQ(group.use, NameOf(path));
    EXPECT_FALSE(group.long_help.empty());
  }
}

TEST(CommandTableTest, ExactlyTheRegistryCommandsReportTheirOwnErrors) {
  int self_reporting = 0;
  for (const auto& spec : CommandTable()) {
    const bool registry = kRegistryGroups.contains(FirstWord(spec.path));
    EXPECT_EQ(spec.self_reporting, registry) << spec.path;
    if (spec.self_reporting) ++self_reporting;
  }
  // 100 commands minus the root and the ten non-registry top-level commands (init, install,
  // update, generate, add, remove, login, logout, me, skill) leaves 89.
  EXPECT_EQ(self_reporting, 89);
}

TEST(CommandTableTest, JSONFlagIsPersistentOnTheGroupsAndOwnOnMe) {
  // Only the last json flag per path is kept here; a second one on the same command is caught by
  // NoCommandSeesTwoFlagsOfOneName.
  std::map<std::string_view, bool> declared;  // path -> persistent
  for (const auto& spec : CommandTable()) {
    for (const auto& flag : spec.flags) {
      if (flag.name != "json") continue;
      SCOPED_TRACE(spec.path);
      EXPECT_EQ(flag.type, FlagType::kBool);
      EXPECT_EQ(flag.default_value, "false");
      declared[spec.path] = flag.persistent;
    }
  }
  const std::map<std::string_view, bool> expected = {
      {"collection", true}, {"dataset", true}, {"eval", true},    {"file", true},     {"me", false},
      {"prompt", true},     {"tool", true},    {"version", true}, {"workspace", true}};
  // Comparing whole maps fails both on a missing declaration and on json declared on any command
  // not listed.
  EXPECT_EQ(declared, expected);
}

TEST(CommandTableTest, ProviderHelpListsTheNineProvidersInOrder) {
  const CommandSpec* spec = ByPath().at("version set-model-config");
  const FlagSpec* provider = nullptr;
  for (const auto& flag : spec->flags) {
    // If the command declared provider twice, the last one would be checked.
    if (flag.name == "provider") provider = &flag;
  }
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->help,
            "Model provider (one of: anthropic, openai, google, mistral, deepseek, xai, groq, together, quillon)");
}

TEST(CommandTableTest, ArgumentRules) {
  struct Case {
    std::string_view path;
    ArgRule rule;
    int min_args;
    int max_args;
  };
  // Each case pairs a rule with its bounds, e.g. update's kAtMost carries 0 and 1, add's kRange 1
  // and 2.
  const std::vector<Case> cases = {
      {"", ArgRule::kSubcommand, 0, 0},
      {"install", ArgRule::kAny, 0, 0},
      {"update", ArgRule::kAtMost, 0, 1},
      {"add", ArgRule::kRange, 1, 2},
      {"remove", ArgRule::kExactly, 1, 1},
      {"skill", ArgRule::kNone, 0, 0},
      {"workspace list", ArgRule::kNone, 0, 0},
      {"prompt render", ArgRule::kExactly, 1, 1},
      {"version publish", ArgRule::kExactly, 2, 2},
      {"version set-readme", ArgRule::kExactly, 1, 1},
      {"tool version set-metadata", ArgRule::kExactly, 1, 1},
      {"collection set-description", ArgRule::kExactly, 1, 1},
      {"eval case", ArgRule::kExactly, 2, 2},
  };
  const auto by_path = ByPath();
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + std::string(c.path) + "\"");
    const auto it = by_path.find(c.path);
    ASSERT_NE(it, by_path.end());
    EXPECT_EQ(it->second->rule, c.rule);
    EXPECT_EQ(it->second->min_args, c.min_args);
    EXPECT_EQ(it->second->max_args, c.max_args);
  }
}

TEST(CommandTableTest, RmIsTheOnlyAlias) {
  std::map<std::string_view, std::string_view> aliases;
  for (const auto& spec : CommandTable()) {
    if (!spec.alias.empty()) aliases[spec.path] = spec.alias;
  }
  EXPECT_EQ(aliases, (std::map<std::string_view, std::string_view>{{"remove", "rm"}}));
}

TEST(CommandTableTest, NoCommandSeesTwoFlagsOfOneName) {
  for (const auto& spec : CommandTable()) {
    SCOPED_TRACE("\"" + std::string(spec.path) + "\"");
    // The parser adds --help/-h everywhere and --version to the root.
    std::set<std::string_view> names = {"help", "version"};
    // Seeded with 'h' for help; a shorthand of 0 means the flag has none and is not counted.
    std::set<char> shorthands = {'h'};
    for (const FlagSpec* flag : VisibleFlags(spec)) {
      EXPECT_TRUE(names.insert(flag->name).second) << "--" << flag->name;
      if (flag->shorthand != 0) {
        EXPECT_TRUE(shorthands.insert(flag->shorthand).second) << "-" << flag->shorthand;
      }
    }
  }
}

TEST(CommandTableTest, VerboseIsInheritedEverywhere) {
  for (const auto& spec : CommandTable()) {
    int verbose = 0;
    for (const FlagSpec* flag : VisibleFlags(spec)) {
      // All three properties must match, so a verbose flag with another shorthand or type does not
      // count toward the required one.
      if (flag->name == "verbose" && flag->shorthand == 'v' && flag->type == FlagType::kBool) {
        ++verbose;
      }
    }
    EXPECT_EQ(verbose, 1) << spec.path;
  }
}

TEST(CommandTableTest, UsageAndShortHelpNameOnlyFlagsTheCommandHas) {
  // Captures the name after a double dash, e.g. "--dry-run" yields "dry-run".
  const std::regex flag_word("--([a-z][a-z-]*)");
  for (const auto& spec : CommandTable()) {
    SCOPED_TRACE("\"" + std::string(spec.path) + "\"");
    // Usage must begin with the command's own name, or "cuecard" for the root.
    EXPECT_EQ(FirstWord(spec.use), spec.path.empty() ? "cuecard" : NameOf(spec.path));
    EXPECT_FALSE(spec.short_help.empty());

    std::set<std::string> visible;
    // Only table flags go in, so naming the parser-added --help or --version in usage or short
    // help would fail.
    for (const FlagSpec* flag : VisibleFlags(spec)) visible.insert(std::string(flag->name));
    for (std::string_view text : {spec.use, spec.short_help}) {
      const std::string s(text);
      for (std::sregex_iterator it(s.begin(), s.end(), flag_word), end; it != end; ++it) {
        EXPECT_TRUE(visible.contains((*it)[1].str())) << "--" << (*it)[1].str();
      }
    }
  }
}

TEST(CommandTableTest, FlagDefaultsParseAsTheirType) {
  const std::regex name("[a-z][a-z-]*");
  const std::regex integer("-?[0-9]+");
  // Accepts a bare "0" or one or more number-and-unit pieces, such as "30s", "1.5m" or "1h30m".
  const std::regex duration("0|([0-9]+(\\.[0-9]+)?(ns|us|ms|s|m|h))+");
  for (const auto& spec : CommandTable()) {
    for (const auto& flag : spec.flags) {
      SCOPED_TRACE(std::string(spec.path) + " --" + std::string(flag.name));
      const std::string value(flag.default_value);
      // Flag names start with a lowercase letter and use only lowercase letters and hyphens.
      EXPECT_TRUE(std::regex_match(std::string(flag.name), name));
      EXPECT_FALSE(flag.help.empty());
      switch (flag.type) {
        case FlagType::kBool:
          EXPECT_EQ(value, "false");
          break;
        case FlagType::kInt:
          EXPECT_TRUE(std::regex_match(value, integer)) << value;
          break;
        case FlagType::kDuration:
          EXPECT_TRUE(std::regex_match(value, duration)) << value;
          break;
        case FlagType::kStringArray:
          EXPECT_EQ(value, "");
          break;
        // String defaults are left unconstrained.
        case FlagType::kString:
          break;
      }
    }
  }
}

}  // namespace
}  // namespace cuecard::cli
