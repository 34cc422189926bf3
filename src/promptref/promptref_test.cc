/*
 * Table tests for ParseRef and Parse: accepted inputs with the exact parts expected, and rejected
 * inputs with each function's exact message.
 */
#include "promptref/promptref.h"

#include <gtest/gtest.h>

namespace cuecard::promptref {
namespace {

TEST(ParseRefTest, Accepted) {
  struct Case {
    std::string text;
    PromptRef want;
  };
  // Spaces and non-ASCII letters pass as they are, and a name may hold further / and @ characters
  // before the version's @.
  const std::vector<Case> cases = {
      {"@acme/greeting", {"acme", "greeting", "", false, "@acme/greeting"}},
      {"@acme/greeting@1.2.0", {"acme", "greeting", "1.2.0", false, "@acme/greeting@1.2.0"}},
      {"@acme/greeting@draft", {"acme", "greeting", "draft", false, "@acme/greeting@draft"}},
      {"@acme/+onboarding", {"acme", "onboarding", "", true, "@acme/+onboarding"}},
      {"@acme/+onboarding@2.0.0", {"acme", "onboarding", "2.0.0", true, "@acme/+onboarding@2.0.0"}},
      {"@acme/a/b", {"acme", "a/b", "", false, "@acme/a/b"}},
      {"@acme/x@y@1.0", {"acme", "x@y", "1.0", false, "@acme/x@y@1.0"}},
      {"@Ac me/Näme ", {"Ac me", "Näme ", "", false, "@Ac me/Näme "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = ParseRef(c.text);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(ParseRefTest, Rejected) {
  struct Case {
    std::string text;
    std::string want;
    bool parse_only = false;  // accepted by ParseRef, refused by Parse
  };
  const std::vector<Case> cases = {
      {"acme/x", "prompt key \"acme/x\" must start with @"},
      {"", "prompt key \"\" must start with @"},
      {"@acme/x@", "prompt key \"@acme/x@\" has empty version after @"},
      {"@acme", "prompt key \"@acme\" must contain /"},
      {"@acme@1.0", "prompt key \"@acme@1.0\" must contain /"},
      {"@/x", "prompt key \"@/x\" has empty workspace"},
      {"@acme/", "prompt key \"@acme/\" has empty prompt name"},
      {"@acme/@1.0", "prompt key \"@acme/@1.0\" has empty prompt name"},
      {"@acme/+", "collection key \"@acme/+\" has empty name after \"+\""},
      {"@acme/greeting@1.2.0", "prompt key \"@acme/greeting@1.2.0\" has unexpected version suffix", true},
      {"@acme/\t\"x\"@1", "prompt key \"@acme/\\t\\\"x\\\"@1\" has unexpected version suffix", true},
  };
  // Both functions must fail with the same text unless ParseRef accepts; the tab-and-quote case
  // checks that the quoted input escapes those characters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto loose = ParseRef(c.text);
    auto strict = Parse(c.text);
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error().Text(), c.want);
    EXPECT_EQ(loose.ok(), c.parse_only);
    if (!loose.ok()) {
      EXPECT_EQ(loose.error().Text(), c.want);
    }
  }
}

}  // namespace
}  // namespace cuecard::promptref
