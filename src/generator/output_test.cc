/*
 * Table test of DirectoryOf: bare names and "./" give ".", repeated slashes and "." elements go,
 * ".." cancels or stays, and root and trailing-slash paths are covered.
 */
#include "generator/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cuecard::generator {
namespace {

TEST(DirectoryOfTest, Cases) {
  struct Case {
    std::string path;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"prompts.py", "."},
      {"./prompts.py", "."},
      {"gen/prompts.py", "gen"},
      {"gen//a/./b/x.py", "gen/a/b"},
      {"gen/../x.py", "."},
      {"../x.py", ".."},
      {"/x.py", "/"},
      {"/a/b/x.py", "/a/b"},
      {"gen/sub/", "gen/sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.want, DirectoryOf(c.path));
  }
}

}  // namespace
}  // namespace cuecard::generator
