/*
 * Tests tool and prompt version reference parsing and version constraint checks against their
 * exact messages. Table cases cover each rule in the order the parser applies them, and accepted
 * references are checked for workspace, name and version.
 */
#include "cli/toolref.h"

#include <gtest/gtest.h>

#include <string>

namespace cuecard::cli {
namespace {

// Same text as kVersionRequired, spelled out so that a change to the message shows up here.
constexpr const char* kNeedVersion =
    "version is required (use @workspace/name@version, or @workspace/name@draft)";

TEST(ParseToolRef, ChecksGrammarMarkerNameAndVersion) {
  const std::string name_rule =
      " must match ^[a-z][a-z0-9_-]{0,63}$ — stricter than a prompt name (no dots) because it doubles as "
      "the wire name the model sees";
  struct Case {
    std::string arg;
    bool require_version;
    std::string name, version, error;
  };
  // Sixty-four letters is the longest allowed name and sixty-five fails; a version given without
  // require_version is still returned, and a reference without the leading @ fails in the shared
  // grammar before any tool rule.
  const Case cases[] = {
      {"@acme/search@^1.2.0", true, "search", "^1.2.0", ""},
      {"@acme/web-search_2@draft", true, "web-search_2", "draft", ""},
      {"@acme/search@1.0.0", false, "search", "1.0.0", ""},
      {"@acme/" + std::string(64, 'a'), false, std::string(64, 'a'), "", ""},
      {"@acme/" + std::string(65, 'a'), false, "", "",
       "tool name \"" + std::string(65, 'a') + "\"" + name_rule},
      {"@acme/search", true, "", "", kNeedVersion},
      {"acme/search", false, "", "", "prompt key \"acme/search\" must start with @"},
      {"@acme/+kit", false, "", "",
       "\"@acme/+kit\" is a collection reference; tools do not use the + marker"},
      {"@acme/web.search", false, "", "", "tool name \"web.search\"" + name_rule},
      {"@acme/Search", false, "", "", "tool name \"Search\"" + name_rule},
      {"@acme/1search", false, "", "", "tool name \"1search\"" + name_rule},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    auto got = parseToolRef(c.arg, c.require_version);
    // Error cases check only the message; parsed fields are not looked at.
    if (!c.error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Text(), c.error);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->Workspace, "acme");
    EXPECT_EQ(got->Name, c.name);
    EXPECT_EQ(got->Version, c.version);
  }
}

TEST(ParsePromptVersionRef, NeedsAPromptWithAVersion) {
  EXPECT_EQ(parsePromptVersionRef("@acme/greet@draft")->Version, "draft");
  EXPECT_EQ(parsePromptVersionRef("@acme/greet").error().Text(), kNeedVersion);
  EXPECT_EQ(parsePromptVersionRef("@acme/+kit@1.0.0").error().Text(),
            "\"@acme/+kit@1.0.0\" is a collection reference; expected a prompt");
  // An @ with nothing after it is refused by the shared grammar, before the version requirement is
  // reached.
  EXPECT_EQ(parsePromptVersionRef("@acme/x@").error().Text(),
            "prompt key \"@acme/x@\" has empty version after @");
}

TEST(ValidateConstraint, AcceptsDraftAndSemverConstraints) {
  // Covers caret, tilde, exact, comma-joined ranges, hyphen ranges and || alternatives alongside
  // draft.
  for (const std::string ok :
       {"draft", "*", "^1.2.0", "~1.2", "1.2.0", ">=1, <2", "1.2 - 1.4.5", "1.x || 2.x"}) {
    SCOPED_TRACE(ok);
    EXPECT_TRUE(validateConstraint(ok).ok());
  }
  auto bad = validateConstraint("bogus");
  ASSERT_FALSE(bad.ok());
  // Only the prefix is compared because the reason after it comes from the semver parser.
  EXPECT_TRUE(bad.error().Text().starts_with("invalid version constraint \"bogus\": ")) << bad.error().Text();
}

}  // namespace
}  // namespace cuecard::cli
