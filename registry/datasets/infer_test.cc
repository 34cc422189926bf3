/*
 * Tests schema inference and enum suggestion on small JSON arrays written as text. Each case
 * string is parsed into a list of values, passed to InferSchema or SuggestEnums, and compared with
 * an expected result. For inference the compact encoding of the schema is compared as a whole
 * string, so member order inside the schema is part of the expectation. Every input case is also
 * validated against the schema inferred from it.
 */
#include "registry/datasets/infer.h"

#include <gtest/gtest.h>

#include "registry/datasets/jsonschema.h"

namespace cuecard::registry::datasets {
namespace {

using base::JSONValue;

// Turns a JSON array text into its elements. It relies on the text parsing, so a malformed case
// string fails the test instead of quietly giving an empty list.
std::vector<JSONValue> parseAll(const char* array) {
  JSONValue parsed = base::ParseJSON(array).value();
  std::vector<JSONValue> out;
  for (auto& item : parsed) out.push_back(item);
  return out;
}

// HTML escaping is off so expected strings can be written as plain JSON. The exact encoded text is
// compared, so the encoder's spacing and member order count.
std::string compact(const JSONValue& value) { return base::EncodeJSON(value, {.escape_html = false}).value(); }

TEST(InferSchema, DescribesTheCasesSeen) {
  struct Case {
    const char* name;
    const char* cases;
    const char* want;
  };
  // In the mixed-type case the values arrive as string, null, integer but the list comes out as
  // null, integer, string. In the nested case "a" appears in all three "m" objects and is
  // required, while "b" appears once and is not. "l" becomes "number" because 3.5 joins the
  // integers 1 and 2.
  std::vector<Case> cases = {
      {"no cases", "[]", R"({"type":"object","properties":{},"required":[]})"},
      {"required are the members of every case, in first-seen order",
       R"([{"q":"a","n":1},{"extra":true,"q":"b","n":2}])",
       R"({"type":"object","properties":{"q":{"type":"string"},"n":{"type":"integer"},"extra":{"type":"boolean"}},"required":["q","n"]})"},
      {"whole and fractional numbers make a number", R"([{"x":1},{"x":2.5}])",
       R"({"type":"object","properties":{"x":{"type":"number"}},"required":["x"]})"},
      {"several types in a fixed order", R"([{"x":"a"},{"x":null},{"x":3}])",
       R"({"type":"object","properties":{"x":{"type":["null","integer","string"]}},"required":["x"]})"},
      {"nested objects and lists", R"([{"m":{"a":1,"b":"x"},"l":[1,2]},{"m":{"a":2},"l":[]},{"m":{"a":3},"l":[3.5]}])",
       R"({"type":"object","properties":{"m":{"type":"object","properties":{"a":{"type":"integer"},"b":{"type":"string"}},"required":["a"]},"l":{"type":"array","items":{"type":"number"}}},"required":["m","l"]})"},
      {"empty lists say nothing about items", R"([{"l":[]}])",
       R"({"type":"object","properties":{"l":{"type":"array"}},"required":["l"]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto input = parseAll(c.cases);
    JSONValue schema = InferSchema(input);
    EXPECT_EQ(compact(schema), c.want);
    // Whatever was inferred, the cases it came from satisfy it.
    for (const auto& item : input) EXPECT_TRUE(ValidateAgainstSchema(schema, item).empty()) << compact(item);
  }
}

TEST(SuggestEnums, FewRepeatingStringValues) {
  struct Case {
    const char* name;
    const char* cases;
    std::vector<EnumSuggestion> want;
  };
  // "labels repeat" has 5 cases and 2 distinct values, within half of 5. "values barely repeat"
  // has 3 distinct values in 5 cases, more than 2.5, so it is left out. In the last case 5 of the
  // 7 cases have "l", with 2 distinct values.
  std::vector<Case> cases = {
      {"labels repeat", R"([{"q":"a","label":"bug"},{"q":"b","label":"idea"},{"q":"c","label":"bug"},
                            {"q":"d","label":"bug"},{"q":"e","label":"idea"}])",
       {{"label", {"bug", "idea"}}}},
      {"too few cases", R"([{"l":"x"},{"l":"y"},{"l":"x"},{"l":"y"}])", {}},
      {"one value is no choice", R"([{"l":"x"},{"l":"x"},{"l":"x"},{"l":"x"},{"l":"x"}])", {}},
      {"values barely repeat", R"([{"l":"a"},{"l":"b"},{"l":"c"},{"l":"a"},{"l":"b"}])", {}},
      {"a non-string value rules the member out", R"([{"l":"a"},{"l":"b"},{"l":"a"},{"l":"b"},{"l":1},{"l":"a"}])",
       {}},
      {"missing in some cases still counts the others",
       R"([{"l":"b"},{},{"l":"a"},{"l":"b"},{"l":"a"},{"l":"a"},{}])", {{"l", {"a", "b"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SuggestEnums(parseAll(c.cases)), c.want);
  }

  // More than kEnumMaxValues distinct values is free text, however often they repeat.
  std::vector<JSONValue> many;
  // Three rounds of 11 values give 33 cases and 11 distinct values. Each value repeats three
  // times, yet 11 is above kEnumMaxValues of 10.
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i <= kEnumMaxValues; ++i) many.push_back({{"l", "v" + std::to_string(i)}});
  }
  EXPECT_TRUE(SuggestEnums(many).empty());
}

}  // namespace
}  // namespace cuecard::registry::datasets
