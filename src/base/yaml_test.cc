/*
 * Checks NaturalLess on pairs of strings, and checks that std::sort with it orders a list of
 * scoped keys with embedded numbers by numeric value.
 */
#include "base/yaml.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cuecard::base::yaml {
namespace {

TEST(YAMLNaturalLessTest, Pairs) {
  struct Case {
    std::string a;
    std::string b;
    bool less;
  };
  // Several pairs appear in both orders, and "a" against "a" must be false, as std::sort requires
  // of a strict weak ordering.
  const std::vector<Case> cases = {
      {"a2", "a10", true},
      {"a10", "a2", false},
      {"a9b", "a10", true},
      {"1.9", "1.10", true},
      {"@acme/prompt2", "@acme/prompt10", true},
      {"@acme/b", "@acme/c", true},
      {"a", "ab", true},
      {"ab", "a", false},
      {"a", "a", false},
      {"", "a", true},
      // Equal numbers: the shorter spelling first.
      {"a1", "a01", true},
      {"a01", "a1", false},
      {"a10", "a010", true},
      {"x0", "x00", true},
      // A zero inside a number keeps the digits before it.
      {"a11", "a101", true},
      {"a101", "a11", false},
      // Other characters sort before letters, except right after a digit.
      {"a-b", "ab", true},
      {"ab", "a-b", false},
      {"a_b", "ab", true},
      {"1a", "12", true},
      {"12", "1a", false},
      {"B", "a", true},
      {"-", "\xc3\xa9", true},
      {"\xc3\xa9", "-", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " < " + c.b);
    EXPECT_EQ(NaturalLess(c.a, c.b), c.less);
  }
}

TEST(YAMLNaturalLessTest, SortsProjectKeys) {
  std::vector<std::string> keys = {"@acme/prompt10", "@acme/greeting-old", "@acme/prompt2", "@beta/x",
                                   "@acme/greeting", "@acme/prompt1"};
  // The comparison is wrapped in a lambda so std::sort can call it with two std::string values.
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  // prompt1, prompt2 and prompt10 follow numeric order, and greeting comes before greeting-old.
  EXPECT_EQ(keys, (std::vector<std::string>{"@acme/greeting", "@acme/greeting-old", "@acme/prompt1",
                                            "@acme/prompt2", "@acme/prompt10", "@beta/x"}));
}

}  // namespace
}  // namespace cuecard::base::yaml
