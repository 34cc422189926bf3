/*
 * Table tests for the name and directive helpers. ToPascalCase is run on separators, digits,
 * non-ASCII text and invalid UTF-8. WireDescription is run with no schema, an encodable schema and
 * one that cannot be encoded. The directive matcher is checked for its white space, brace and case
 * rules, and for literal replacement. ResolveDirectives is checked for indented output, removal of
 * directives and untouched content.
 */
#include "generator/names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace cuecard::generator {
namespace {

using base::JSONValue;

TEST(ToPascalCaseTest, Cases) {
  struct Case {
    std::string in;
    std::string want;
  };
  // In "a\xff-b" the invalid byte becomes the three bytes of U+FFFD, and the "-" after it still
  // upper-cases "B". In "a-1b" the digit uses up the upper-case flag, so the result is "A1b".
  const Case cases[] = {
      {"", ""},
      {"my-prompt", "MyPrompt"},
      {"@acme/summarize_v2", "AcmeSummarizeV2"},
      {"a.b c", "A.b c"},
      {"--a", "A"},
      {"-_/@", ""},
      {"x--y__z", "XYZ"},
      {"a-1b", "A1b"},
      {"Already", "Already"},
      {"\xc3\xa9"
       "bc",
       "\xc3\xa9"
       "bc"},
      {"a-\xc3\xa9"
       "b",
       "A\xc3\xa9"
       "b"},
      {"a\xff-b",
       "A\xef\xbf\xbd"
       "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ToPascalCase(c.in), c.want);
  }
}

TEST(WireDescriptionTest, Cases) {
  struct Case {
    const char* name;
    std::optional<JSONValue> schema;
    std::string want;
  };
  // The expected schema has sorted keys ("properties" before "type", "a" before "b"), the integer
  // 10 printed as 10, and "<&>" escaped. An empty object still adds the suffix with "{}". A NaN
  // cannot be encoded, so the description comes back with no suffix.
  const Case cases[] = {
      {"no schema", std::nullopt, "Finds <things>"},
      {"schema compact, sorted and escaped",
       JSONValue{{"type", "object"}, {"properties", {{"b", {{"const", "<&>"}}}, {"a", {{"maximum", 10}}}}}},
       "Finds <things>\n\nReturns JSON matching: "
       R"({"properties":{"a":{"maximum":10},"b":{"const":"\u003c\u0026\u003e"}},"type":"object"})"},
      {"empty schema", JSONValue::object(), "Finds <things>\n\nReturns JSON matching: {}"},
      {"schema that cannot be encoded", JSONValue{{"maximum", std::nan("")}}, "Finds <things>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolPin pin;
    pin.ModelDescription = "Finds <things>";
    pin.OutputSchema = c.schema;
    EXPECT_EQ(WireDescription(pin), c.want);
  }
}

TEST(ReplaceOutputSchemaDirectiveTest, Cases) {
  struct Case {
    const char* name;
    std::string content;
    std::string want;
  };
  // "third brace stays" shows matching starts at the second brace. "directive at the end after a
  // false start" shows an unmatched "{{" is copied as is and the scan goes on.
  const Case cases[] = {
      {"tight", "a {{@outputSchema}} b", "a S b"},
      {"inner spaces", "{{ @outputSchema }}", "S"},
      {"tabs and line breaks", "{{\t\n@outputSchema\r\f }}", "S"},
      {"vertical tab is not white space here", "{{\v@outputSchema}}", "{{\v@outputSchema}}"},
      {"every occurrence", "{{@outputSchema}}{{ @outputSchema}}", "SS"},
      {"third brace stays", "{{{ @outputSchema }}}", "{S}"},
      {"plain text", "see @outputSchema here", "see @outputSchema here"},
      {"case matters", "{{@OutputSchema}}", "{{@OutputSchema}}"},
      {"longer name", "{{@outputSchemas}}", "{{@outputSchemas}}"},
      {"split braces", "{ {@outputSchema}}", "{ {@outputSchema}}"},
      {"unclosed", "{{@outputSchema}", "{{@outputSchema}"},
      {"directive at the end after a false start", "{{x {{@outputSchema}}", "{{x S"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceOutputSchemaDirective(c.content, "S"), c.want);
  }
}

TEST(ReplaceOutputSchemaDirectiveTest, ReplacementIsLiteral) {
  // "$1", "${0}" and "\\1" come out unchanged; no group expansion of any kind is done.
  EXPECT_EQ(ReplaceOutputSchemaDirective("{{@outputSchema}}", "$1 ${0} \\1"), "$1 ${0} \\1");
}

TEST(ResolveDirectivesTest, Cases) {
  PromptData with_schema;
  with_schema.OutputSchema = JSONValue{{"type", "object"}, {"required", JSONValue::array({"a<b"})}};
  PromptData bad_schema;
  // An infinite number makes encoding fail, so the directive is removed.
  bad_schema.OutputSchema = JSONValue{{"x", INFINITY}};
  PromptData empty_schema;
  empty_schema.OutputSchema = JSONValue::object();
  struct Case {
    const char* name;
    PromptData prompt;
    std::string content;
    std::string want;
  };
  const Case cases[] = {
      {"schema indented and sorted", with_schema, "Answer as:\n{{ @outputSchema }}\n",
       "Answer as:\n{\n  \"required\": [\n    \"a\\u003cb\"\n  ],\n  \"type\": \"object\"\n}\n"},
      {"empty schema", empty_schema, "{{@outputSchema}}", "{}"},
      {"no schema removes the directive", PromptData{}, "A {{ @outputSchema }} B", "A  B"},
      {"schema that cannot be encoded", bad_schema, "[{{@outputSchema}}]", "[]"},
      {"plain mention is kept", with_schema, "the @outputSchema directive", "the @outputSchema directive"},
      {"no mention at all", with_schema, "{{name}}", "{{name}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveDirectives(c.content, c.prompt), c.want);
  }
}

}  // namespace
}  // namespace cuecard::generator
