/*
 * Table test for parseSchemaObject. It covers an object, whose dump shows that numbers become
 * doubles while key order is kept, and a null surrounded by whitespace, which is accepted. It also
 * covers the rejected inputs: a top-level array, string or number, an empty input and two values
 * in a row, with each wrapped error text compared exactly.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/registry_commands_toolschema.h"

namespace cuecard::cli {
namespace {

TEST(ParseSchemaObjectTest, AcceptsAnObjectOrNull) {
  struct Case {
    const char* name;
    const char* text;
    std::string want;  // compact JSON, or the error text
    bool ok;
  };
  const std::vector<Case> cases = {
      {"object keeps file order, numbers are doubles", R"({"type":"object","maxItems":3})",
       R"({"type":"object","maxItems":3.0})", true},
      {"null is no schema", " null\n", "null", true},
      {"array", "[{}]", "parsing schema as a JSON object: json: cannot unmarshal array into Go value of type "
                        "map[string]interface {}", false},
      {"string", R"("x")", "parsing schema as a JSON object: json: cannot unmarshal string into Go value of type "
                           "map[string]interface {}", false},
      {"number", "1", "parsing schema as a JSON object: json: cannot unmarshal number into Go value of type "
                      "map[string]interface {}", false},
      {"empty file", "", "parsing schema as a JSON object: unexpected end of JSON input", false},
      {"two values", "{} {}",
       "parsing schema as a JSON object: invalid character '{' after top-level value", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parseSchemaObject(c.text);
    ASSERT_EQ(got.ok(), c.ok);
    // The ok check is an ASSERT, so when it fails the loop stops before reading the value or error
    // of the wrong branch.
    EXPECT_EQ(c.ok ? got->dump() : got.error().Text(), c.want);
  }
}

}  // namespace
}  // namespace cuecard::cli
