/*
 * Checks completion against the fake command table. One table-driven test calls WriteCompletions
 * with descriptions, and another lists the root without them. A third goes through RunCommandLine
 * with the hidden __complete and __completeNoDesc commands.
 */
#include "cli/completion.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/fake_table_test.h"
#include "cli/root.h"

namespace cuecard::cli {
namespace {

TEST(WriteCompletions, OffersNamesFlagsOrFiles) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string want;
  };
  // ":4" marks cases that offer names or flags; ":0" marks cases where the shell should fall back
  // to file names.
  const Case cases[] = {
      {"sub-command by prefix", {"pro"}, "prompt\tManage prompts\n:4\n"},
      {"sub-commands of a group", {"prompt", ""},
       "get\tShow a prompt\nlist\tList prompts\nset-output-schema\tReplace the output schema\n:4\n"},
      {"flags after a group flag", {"prompt", "--json", "l"}, "list\tList prompts\n:4\n"},
      {"long flag by prefix", {"prompt", "list", "--l"}, "--limit\tMaximum number of prompts\n:4\n"},
      {"every flag, inherited first", {"workspace", "list", "-"},
       "--json\tOutput a single JSON value\n--verbose\tShow detailed logs\n-v\tShow detailed logs\n"
       "--help\thelp for list\n-h\thelp for list\n:4\n"},
      // Only the first line of a help text is shown.
      {"multi-line help", {"prompt", "list", "--desc"}, "--description\tDescription\n:4\n"},
      {"a given flag is not offered again", {"prompt", "list", "--all", "--a"}, ":4\n"},
      {"a repeatable flag is", {"prompt", "list", "--tag", "x", "--t"}, "--tag\tTag to match (repeatable)\n:4\n"},
      {"flag value falls back to files", {"prompt", "list", "--file", ""}, ":0\n"},
      {"inline flag value falls back to files", {"prompt", "list", "--file=a"}, ":0\n"},
      {"arguments fall back to files", {"prompt", "list", "@w", ""}, ":0\n"},
      {"no sub-command after an argument", {"prompt", "foo", "g"}, ":0\n"},
      {"help completes command paths", {"help", "prompt", "l"}, "list\tList prompts\n:4\n"},
      {"completion shells", {"completion", ""},
       "bash\tGenerate the autocompletion script for bash\nfish\tGenerate the autocompletion script for fish\n"
       "zsh\tGenerate the autocompletion script for zsh\n:4\n"},
      {"unknown command", {"instal", ""}, ":0\n"},
  };
  // One tree is built and shared by all cases; WriteCompletions only reads it.
  auto tree = Tree::Build(testing::FakeTable());
  ASSERT_TRUE(tree.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    WriteCompletions(**tree, c.words, true, out);
    EXPECT_EQ(out.str(), c.want);
  }
}

TEST(WriteCompletions, RootListsAvailableCommandsAndHelp) {
  auto tree = Tree::Build(testing::FakeTable());
  ASSERT_TRUE(tree.ok());
  std::ostringstream out;
  // With descriptions off, only names are printed, sorted. help appears through its exception to
  // the availability check.
  WriteCompletions(**tree, {""}, false, out);
  EXPECT_EQ(out.str(),
            "add\ncompletion\ngenerate\nhelp\ninstall\nlogin\nme\nprompt\nremove\nupdate\nworkspace\n:4\n");
}

TEST(CompleteCommand, AnswersThroughTheFrameWithoutParsingTheLine) {
  struct Case {
    std::vector<std::string> words;
    std::string want;
  };
  // These go through the whole command line: exit status 0 and nothing on stderr, even with an
  // unknown flag on the line.
  const Case cases[] = {
      {{"__complete", "pro"}, "prompt\tManage prompts\n:4\n"},
      {{"__completeNoDesc", "pro"}, "prompt\n:4\n"},
      // An unknown flag on the line being typed is no error.
      {{"__complete", "prompt", "--bogus", "x", "l"}, "list\tList prompts\n:4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCommandLine(c.words, testing::FakeTable(), in, out, err), 0);
    EXPECT_EQ(out.str(), c.want);
    EXPECT_EQ(err.str(), "");
  }
}

}  // namespace
}  // namespace cuecard::cli
