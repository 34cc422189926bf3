/*
 * Tests Tree::Build, Tree::Find, SuggestionsFor and EditDistance against the fake table, and
 * checks that the real CommandTable builds into a consistent tree. Most tests are table-driven:
 * each case carries its words and the expected path, arguments or exact error text, and
 * SCOPED_TRACE names the case that failed. Each test calls fakeTree for a fresh tree, so no state
 * passes between tests. Together the cases fix Find's walk rules: only full names and aliases step
 * down, skipped flags and their values stay in the arguments, and an unknown first word is an
 * error only at the root.
 */
#include "cli/tree.h"

#include <gtest/gtest.h>

#include <set>

#include "cli/fake_table_test.h"
#include "cli/values.h"

namespace cuecard::cli {
namespace {

using testing::FakeTable;
using testing::MakeCommand;

// Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's fatal assertions can only be used in
// functions that return void, and this helper returns the tree.
std::unique_ptr<Tree> fakeTree() {
  auto tree = Tree::Build(FakeTable());
  EXPECT_TRUE(tree.ok());
  return std::move(tree).value();
}

TEST(TreeFind, SelectsByFullNamesAmongFlags) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string path;
    std::vector<std::string> args;
  };
  // Find removes only the command names from the words and keeps everything else in order; for
  // {"prompt", "list", "-l", "5", "@w"} it steps into prompt and list, skips -l with its value 5,
  // and leaves -l 5 @w as arguments.
  const Case cases[] = {
      {"nothing selects the root", {}, "cuecard", {}},
      {"leaf with argument", {"prompt", "get", "@a/b"}, "cuecard prompt get", {"@a/b"}},
      {"persistent flag before the names", {"--verbose", "prompt", "get"}, "cuecard prompt get", {"--verbose"}},
      {"group flag between names", {"prompt", "--json", "get", "x"}, "cuecard prompt get", {"--json", "x"}},
      {"flag value is skipped", {"prompt", "list", "-l", "5", "@w"}, "cuecard prompt list", {"-l", "5", "@w"}},
      {"alias", {"-v", "rm", "@a/b"}, "cuecard remove", {"-v", "@a/b"}},
      {"unknown word below a group stays an argument", {"prompt", "foo"}, "cuecard prompt", {"foo"}},
      {"words after a leaf stay arguments", {"workspace", "list", "extra"}, "cuecard workspace list", {"extra"}},
      {"double dash stops the walk", {"prompt", "--", "get"}, "cuecard prompt", {"--", "get"}},
      // --help is not known while walking, so it takes the next word as its value.
      {"help flag before a name", {"-h", "prompt"}, "cuecard", {"-h", "prompt"}},
      {"help command", {"help", "prompt", "get"}, "cuecard help", {"prompt", "get"}},
      {"completion script", {"completion", "zsh"}, "cuecard completion zsh", {}},
      {"hidden completion request", {"__complete", "pro"}, "cuecard __complete", {"pro"}},
  };
  auto tree = fakeTree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Find is const and leaves the tree unchanged, so one tree serves every case.
    Selection found = tree->Find(c.words);
    // ASSERT ends the test before found.command is used when an error came back; the streamed
    // Text() names that error in the log.
    ASSERT_FALSE(found.error.has_value()) << found.error->Text();
    EXPECT_EQ(found.command->Path(), c.path);
    EXPECT_EQ(found.args, c.args);
  }
}

TEST(TreeFind, RejectsUnknownFirstWordAtTheRoot) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // With suggestions, the message adds a blank line, "Did you mean this?", and one tab-indented
  // name per line, each ending in a newline; without any, it ends right after the quoted root
  // name.
  const Case cases[] = {
      {{"instal"}, "unknown command \"instal\" for \"cuecard\"\n\nDid you mean this?\n\tinstall\n"},
      {{"foo"}, "unknown command \"foo\" for \"cuecard\""},
      // Matching is case-sensitive; suggestions are not.
      {{"Install"}, "unknown command \"Install\" for \"cuecard\"\n\nDid you mean this?\n\tinstall\n"},
      {{"-v", "re", "x"}, "unknown command \"re\" for \"cuecard\"\n\nDid you mean this?\n\tremove\n\tme\n"},
      // An unknown flag is taken to have a value, so "prompt" is read as that value.
      {{"--json", "prompt", "list"}, "unknown command \"list\" for \"cuecard\""},
  };
  auto tree = fakeTree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Selection found = tree->Find(c.words);
    ASSERT_TRUE(found.error.has_value());
    EXPECT_EQ(found.error->Text(), c.error);
    // Even when no command could be chosen, the selection points at the root, not at null.
    EXPECT_EQ(found.command, &tree->Root());
  }
}

TEST(SuggestionsFor, OffersCloseOrPrefixedNamesInRegistrationOrder) {
  struct Case {
    std::string typed;
    std::vector<std::string> want;
  };
  // "gen" gets "me" because turning gen into me takes one substitution and one deletion, a
  // distance of 2; "hel" is one insertion from help, yet only "me" comes back, since help is left
  // out; "__complete" matches a hidden command and gets nothing.
  const Case cases[] = {
      {"instal", {"install"}},
      {"updte", {"update"}},
      {"gen", {"generate", "me"}},
      {"COMP", {"completion"}},
      {"re", {"remove", "me"}},
      {"hel", {"me"}},  // help itself is never suggested
      {"__complete", {}},
      {"zzzzzz", {}},
  };
  auto tree = fakeTree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(SuggestionsFor(tree->Root(), c.typed), c.want);
  }
}

// "ab" against "ba" gives 2: a swap of neighbours counts as two substitutions, not as one step.
TEST(EditDistance, CountsInsertionsDeletionsAndSubstitutionsIgnoringCase) {
  EXPECT_EQ(EditDistance("", ""), 0);
  EXPECT_EQ(EditDistance("abc", ""), 3);
  EXPECT_EQ(EditDistance("kitten", "sitting"), 3);
  EXPECT_EQ(EditDistance("Prompt", "prompt"), 0);
  EXPECT_EQ(EditDistance("instal", "install"), 1);
  EXPECT_EQ(EditDistance("ab", "ba"), 2);
}

TEST(TreeBuild, RejectsBrokenTables) {
  // The third entry repeats the path "a", so Build fails on the repeat instead of adding a second
  // node.
  std::vector<CommandSpec> twice = {MakeCommand("", "cuecard", ""), MakeCommand("a", "a", ""),
                                    MakeCommand("a", "a", "")};
  auto got = Tree::Build(twice);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "command path \"a\" is declared twice");

  // The table has no entry with the path "a", so "a b" has no parent to sit under when Build
  // reaches it.
  std::vector<CommandSpec> orphan = {MakeCommand("", "cuecard", ""), MakeCommand("a b", "b", "")};
  got = Tree::Build(orphan);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "command \"a b\" comes before its parent \"a\"");
}

TEST(TreeBuild, AddsFrameCommandsAndFlags) {
  auto tree = fakeTree();
  std::vector<std::string> names;
  // Table commands come first in registration order, then the frame appends help, completion,
  // __complete and __completeNoDesc.
  for (const Command* child : tree->Root().children) names.emplace_back(child->name);
  EXPECT_EQ(names, (std::vector<std::string>{"install", "update", "generate", "add", "remove", "login", "me", "prompt",
                                             "workspace", "help", "completion", "__complete", "__completeNoDesc"}));
  // -v belongs to --verbose, so --version has no shorthand.
  const Flag* version = nullptr;
  // --version lives in frame_flags, not in flags, so the search only looks there.
  for (const Flag& flag : tree->Root().frame_flags) {
    if (flag.name == "version") version = &flag;
  }
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->shorthand, '\0');
  EXPECT_EQ(version->help, "version for cuecard");
}

// The real table: every entry sits under its parent with the name its usage
// line gives, declares defaults its flag types can read, and no command ends
// up with two flags of one name or shorthand.
TEST(CommandTable, IsConsistent) {
  const std::vector<CommandSpec>& table = CommandTable();
  // An empty table has nothing to check, so the test is skipped rather than failed.
  if (table.empty()) GTEST_SKIP() << "the command table has no entries in this build";
  auto built = Tree::Build(table);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(table.front().path, "");
  // Depth-first walk with an explicit stack; the order of visits does not matter, because every
  // check looks at one command at a time.
  std::vector<const Command*> pending = {&(*built)->Root()};
  while (!pending.empty()) {
    const Command* cmd = pending.back();
    pending.pop_back();
    for (const Command* child : cmd->children) pending.push_back(child);
    SCOPED_TRACE(cmd->Path());
    // Frame commands also have a spec, so spec is dereferenced for every node.
    const std::string_view path = cmd->spec->path;
    if (!path.empty()) {
      // For a one-word path, rfind returns npos, and npos + 1 wraps to 0, so substr takes the
      // whole path; for "version publish" it takes "publish".
      EXPECT_EQ(cmd->name, path.substr(path.rfind(' ') + 1));
    }
    // Both sets are per command: a name or shorthand may appear again on another command.
    std::set<std::string> names;
    std::set<char> shorthands;
    for (const Flag* flag : cmd->LocalFlags()) {
      EXPECT_TRUE(names.insert(flag->name).second) << flag->name;
      if (flag->shorthand != 0) {
        EXPECT_TRUE(shorthands.insert(flag->shorthand).second) << flag->name;
      }
      // An empty default is not parsed, so only defaults that are actually given must be readable
      // by their type.
      if (flag->default_value.empty()) continue;
      switch (flag->type) {
        case FlagType::kBool: EXPECT_TRUE(ParseBool(flag->default_value).ok()) << flag->name; break;
        case FlagType::kInt: EXPECT_TRUE(ParseInt(flag->default_value).ok()) << flag->name; break;
        case FlagType::kDuration: EXPECT_TRUE(ParseDuration(flag->default_value).ok()) << flag->name; break;
        case FlagType::kString:
        case FlagType::kStringArray: break;
      }
    }
    // Inherited flags are checked against the shorthands already in the set, local ones included,
    // but their names are not compared.
    for (const Flag* flag : cmd->InheritedFlags()) {
      if (flag->shorthand != 0) {
        EXPECT_TRUE(shorthands.insert(flag->shorthand).second) << flag->name;
      }
    }
  }
}

}  // namespace
}  // namespace cuecard::cli
