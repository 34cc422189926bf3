/*
 * Checks both decision definition builders against exact expected text, so any change in member
 * order, escaping or spacing fails a test. Prompts are assembled with the testutil helpers. One
 * test covers the compact form's contents, one covers the error texts both builders share, and one
 * covers the indented layout with its separator escapes.
 */
#include "generator/decision_def.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "generator/decision_testutil.h"

namespace cuecard::generator {
namespace {

using testutil::decision;
using testutil::file;
using testutil::json;

TEST(DecisionDefJSONTest, Cases) {
  // The template holds <, & and Mustache braces, which must reach the output neither HTML-escaped
  // nor rendered.
  PromptFile with_required = file("q", "Is <it> & {{x}}?");
  // The number 3 shows that non-string required entries are dropped, leaving ["x","y"].
  with_required.InputSchema = json(R"({"type":"object","required":["x",3,"y"]})");
  // The option schema's required list becomes the optionRequired member.
  with_required.OptionInputSchema = json(R"({"type":"object","required":["lead"]})");
  // Question q's optionCriteria "null" is written as JSON null. Question s has neither criteria
  // nor optionCriteria, so its entry carries only id and type. Files p and b are passed with false
  // and come out as partials sorted b then p. File z is used by no question and is not a partial,
  // so it appears nowhere.
  PromptData full = decision("d",
                             {DecisionQuestion{"q", "choice", R"({ "a" : "A <b>", "b": 1.50 })", "null"},
                              DecisionQuestion{"s", "score", "", std::nullopt}},
                             {with_required, file("s", "a: '{{{v}}}'\n"), file("z", "Z"),
                              file("p", "P", false), file("b", "B & <c>", false)});
  // Index 1 is file s, so its content is parsed and embedded as a tree instead of as text.
  full.Files->at(1).Format = "YAML";
  // The expected metadata lists model before provider, the order in which MarshalValueUnescaped
  // writes this object.
  full.ModelConfig = json(R"({"provider":"quillon","model":"zet"})");

  struct Case {
    const char* name;
    PromptData prompt;
    std::string want;
  };
  // The second case repeats question q: it yields two questions entries but only one files member.
  // With no model config, modelConfig is {}, and with no non-entrypoint files, partials is {}.
  const std::vector<Case> cases = {
      {"criteria kept as written, required strings only, partials sorted, html unescaped", full,
       R"({"metadata":{"version":"1.0.0","modelConfig":{"model":"zet","provider":"quillon"}},)"
       R"("questions":[{"id":"q","type":"choice","criteria":{"a":"A <b>","b":1.50},"optionCriteria":null,)"
       R"("required":["x","y"],"optionRequired":["lead"]},{"id":"s","type":"score"}],)"
       R"("files":{"q":{"kind":"text","template":"Is <it> & {{x}}?"},"s":{"kind":"yaml","tree":{"a":"{{{v}}}"}}},)"
       R"("partials":{"b":"B & <c>","p":"P"}})"},
      {"no model config, no partials, repeated question shares its file",
       decision(
           "d",
           {DecisionQuestion{"q", "noul", "", std::nullopt}, DecisionQuestion{"q", "noul", "", std::nullopt}},
           {file("q", "Q")}),
       R"({"metadata":{"version":"1.0.0","modelConfig":{}},)"
       R"("questions":[{"id":"q","type":"noul"},{"id":"q","type":"noul"}],)"
       R"("files":{"q":{"kind":"text","template":"Q"}},"partials":{}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = DecisionDefJSON(c.prompt);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(c.want, *got);
  }
}

TEST(DecisionDefJSONTest, QuestionFilesThatDoNotServe) {
  PromptData missing = decision(
      "@acme/d",
      {DecisionQuestion{"a", "noul", "", std::nullopt}, DecisionQuestion{"b", "noul", "", std::nullopt}},
      {file("a", "A"), file("B", "B")});
  PromptData unreadable = decision("@acme/d", {DecisionQuestion{"a", "noul", "", std::nullopt}},
                                   {file("a", "ticket: {{ticket}}\n")});
  // Once marked as YAML, the unquoted Mustache tag makes the content fail to parse, and the error
  // is prefixed with the prompt reference and the question id.
  unreadable.Files->at(0).Format = "YAML";
  struct Case {
    const char* name;
    PromptData prompt;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"file names are case-sensitive", missing, "@acme/d: question file \"b\" is missing from the version"},
      {"structured template that does not read", unreadable,
       "@acme/d: a: invalid YAML: Mustache tags must be quoted in YAML, e.g. ticket: \"{{ticket}}\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The indented builder only wraps the compact one, so both must fail with the same generic
    // error text.
    for (const auto& build : {DecisionDefJSON, DecisionDefIndentedJSON}) {
      auto got = build(c.prompt);
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(base::ErrorKind::kGeneric, got.error().Kind());
      EXPECT_EQ(c.want, got.error().Text());
    }
  }
}

// The indented form is the same document laid out for source code; the line
// and paragraph separators, which compact criteria keep as themselves, come
// out escaped wherever they stand.
TEST(DecisionDefIndentedJSONTest, IndentsAndEscapesTheSeparators) {
  // The criteria string holds raw U+2028 bytes and the template holds raw U+2029 bytes; both must
  // come out escaped while <&> stays literal and 1.50 keeps its spelling.
  PromptData p =
      decision("d", {DecisionQuestion{"q", "score", "[\"low\xE2\x80\xA8\", 1.50, {}]", std::nullopt}},
               {file("q", "Line\xE2\x80\xA9two <&>")});
  auto got = DecisionDefIndentedJSON(p);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  // The expected text ends without a line break, and each line after the first carries two extra
  // spaces on top of its nesting level.
  EXPECT_EQ(R"({
    "metadata": {
      "version": "1.0.0",
      "modelConfig": {}
    },
    "questions": [
      {
        "id": "q",
        "type": "score",
        "criteria": [
          "low\u2028",
          1.50,
          {}
        ]
      }
    ],
    "files": {
      "q": {
        "kind": "text",
        "template": "Line\u2029two <&>"
      }
    },
    "partials": {}
  })",
            *got);
}

}  // namespace
}  // namespace cuecard::generator
