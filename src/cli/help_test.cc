#include "cli/help.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/fake_table_test.h"

namespace cuecard::cli {
namespace {

std::string readGolden(const std::string& name) {
  std::ifstream file(std::string(CUECARD_TESTDATA) + "/cli/" + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(HelpString, MatchesGoldenPages) {
  struct Case {
    std::vector<std::string> words;
    std::string golden;
  };
  const Case cases[] = {
      // Sorted sub-commands with the frame's help and completion, root flags.
      {{}, "help_root.txt"},
      // A group: use line with [flags] and [command], padding to the longest
      // name, its persistent flag local here.
      {{"prompt"}, "help_group.txt"},
      // Every flag type, placeholders, defaults, a two-line help text, and
      // the group's persistent flag among the global ones.
      {{"prompt", "list"}, "help_leaf_flags.txt"},
      // The alias section.
      {{"rm"}, "help_alias.txt"},
  };
  auto tree = Tree::Build(testing::FakeTable());
  ASSERT_TRUE(tree.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const Selection found = (*tree)->Find(c.words);
    ASSERT_FALSE(found.error.has_value());
    EXPECT_EQ(HelpString(*found.command), readGolden(c.golden));
  }
}

TEST(UsageString, RootWithoutBodyHasNoUseLineOfItsOwn) {
  auto tree = Tree::Build(testing::FakeTable());
  ASSERT_TRUE(tree.ok());
  const std::string usage = UsageString((*tree)->Root());
  EXPECT_EQ(usage.substr(0, usage.find("\n\n")), "Usage:\n  cuecard [command]");
}

TEST(UsageString, CommandWithoutSubCommandsOrFlagsIsOneLine) {
  std::vector<CommandSpec> table = {testing::MakeCommand("", "tool", ""), testing::MakeCommand("run", "run", "")};
  auto tree = Tree::Build(table);
  ASSERT_TRUE(tree.ok());
  const Selection found = (*tree)->Find({"run"});
  // --help is always there, so [flags] is too.
  EXPECT_EQ(UsageString(*found.command), "Usage:\n  tool run [flags]\n\nFlags:\n  -h, --help   help for run\n");
}

}  // namespace
}  // namespace cuecard::cli
