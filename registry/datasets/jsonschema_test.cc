/*
 * Table-driven tests of the schema validator. Each case gives a schema and a value as JSON text
 * together with the exact violations expected, so messages, constraint names, paths and order are
 * all fixed by these tests. Separate tests cover scalar keywords, object and array keywords with
 * pointer paths, the combination keywords, and the member order of ordered versus unordered
 * documents.
 */
#include "registry/datasets/jsonschema.h"

#include <gtest/gtest.h>

namespace cuecard::registry::datasets {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// An empty want means the value must be accepted.
struct Case {
  const char* name;
  const char* schema;
  const char* value;
  std::vector<SchemaViolation> want;
};

// Both texts are parsed as unordered nlohmann::json, so object members are visited sorted by name.
void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidateAgainstSchema(json::parse(c.schema), json::parse(c.value)), c.want);
  }
}

TEST(ValidateAgainstSchema, ScalarConstraints) {
  // "length counts characters": the two é's take 4 bytes but count 2, within maxLength 2. "numeric
  // limits skip other types": minimum is ignored for a string, and only maxLength fails. "schema
  // of another kind accepts": the number 3 used as a schema rejects nothing.
  runCases({
      {"type matches", R"({"type":"string"})", R"("x")", {}},
      {"type mismatch", R"({"type":"string"})", "3", {{"", "type", "expected string, got integer"}}},
      {"whole float is an integer", R"({"type":"integer"})", "2.0", {}},
      {"fraction is no integer", R"({"type":"integer"})", "2.5", {{"", "type", "expected integer, got number"}}},
      {"integer is a number", R"({"type":"number"})", "2", {}},
      {"list of types", R"({"type":["string","null"]})", "null", {}},
      {"list of types mismatch", R"({"type":["string","null"]})", "true",
       {{"", "type", "expected string or null, got boolean"}}},
      {"unknown type name matches nothing", R"({"type":"text"})", R"("x")",
       {{"", "type", "expected text, got string"}}},
      {"enum", R"({"enum":["a","b"]})", R"("c")", {{"", "enum", R"("c" is not one of ["a","b"])"}}},
      {"enum compares numbers by value", R"({"enum":[1,2]})", "2.0", {}},
      {"const", R"({"const":{"a":1}})", R"({"a":2})", {{"", "const", R"({"a":2} is not {"a":1})"}}},
      {"minimum", R"({"minimum":3})", "2", {{"", "minimum", "2 is less than the minimum 3"}}},
      {"minimum inclusive", R"({"minimum":3})", "3", {}},
      {"maximum", R"({"maximum":1.5})", "2", {{"", "maximum", "2 is greater than the maximum 1.5"}}},
      {"exclusiveMinimum", R"({"exclusiveMinimum":3})", "3", {{"", "exclusiveMinimum", "3 is not greater than 3"}}},
      {"exclusiveMaximum", R"({"exclusiveMaximum":3})", "3.5",
       {{"", "exclusiveMaximum", "3.5 is not less than 3"}}},
      {"numeric limits skip other types", R"({"minimum":3,"maxLength":1})", "\"ab\"",
       {{"", "maxLength", "text of 2 characters is longer than the maximum 1"}}},
      {"length counts characters", R"({"maxLength":2})", "\"\u00e9\u00e9\"", {}},
      {"minLength", R"({"minLength":2})", R"("a")",
       {{"", "minLength", "text of 1 characters is shorter than the minimum 2"}}},
      {"unknown keywords are ignored", R"({"format":"email","pattern":"^x$","$ref":"#/x"})", R"("y")", {}},
      {"true schema", "true", "[1]", {}},
      {"false schema", "false", "1", {{"", "false", "no value is allowed here"}}},
      {"schema of another kind accepts", "3", "1", {}},
  });
}

TEST(ValidateAgainstSchema, ObjectsAndArrays) {
  // "a/b" becomes "a~1b" and "c~" becomes "c~0" in the path. Under additionalProperties false the
  // violation is placed at the object, "", not at "/z".
  runCases({
      {"required missing", R"({"required":["a","b"]})", R"({"b":1})",
       {{"", "required", R"(missing required property "a")"}}},
      {"required ignores non-objects", R"({"required":["a"]})", "[]", {}},
      {"properties nest with pointer paths", R"({"properties":{"a/b":{"properties":{"c~":{"type":"string"}}}}})",
       R"({"a/b":{"c~":1}})", {{"/a~1b/c~0", "type", "expected string, got integer"}}},
      {"additionalProperties false", R"({"properties":{"a":{}},"additionalProperties":false})",
       R"({"a":1,"z":2})", {{"", "additionalProperties", R"(property "z" is not allowed)"}}},
      {"additionalProperties schema", R"({"properties":{"a":{}},"additionalProperties":{"type":"integer"}})",
       R"({"a":"x","z":"y"})", {{"/z", "type", "expected integer, got string"}}},
      {"items schema", R"({"items":{"type":"integer"}})", R"([1,"x",3,null])",
       {{"/1", "type", "expected integer, got string"}, {"/3", "type", "expected integer, got null"}}},
      {"items by position", R"({"items":[{"type":"string"},{"type":"integer"}]})", R"(["a","b",true])",
       {{"/1", "type", "expected integer, got string"}}},
      {"minItems", R"({"minItems":2})", "[1]", {{"", "minItems", "list of 1 items is shorter than the minimum 2"}}},
      {"maxItems", R"({"maxItems":1})", "[1,2]", {{"", "maxItems", "list of 2 items is longer than the maximum 1"}}},
  });
}

TEST(ValidateAgainstSchema, Combinations) {
  // In "allOf reports each failing part", 2.5 fails both the type and the minimum, and both are
  // listed in allOf order. In "oneOf two", 1 is both an integer and a number, so the count is 2.
  runCases({
      {"allOf reports each failing part", R"({"allOf":[{"type":"integer"},{"minimum":5}]})", "2.5",
       {{"", "type", "expected integer, got number"}, {"", "minimum", "2.5 is less than the minimum 5"}}},
      {"anyOf one matches", R"({"anyOf":[{"type":"string"},{"type":"integer"}]})", "1", {}},
      {"anyOf none", R"({"anyOf":[{"type":"string"},{"type":"integer"}]})", "true",
       {{"", "anyOf", "matches none of the 2 alternatives"}}},
      {"oneOf exactly one", R"({"oneOf":[{"type":"integer"},{"type":"string"}]})", "1", {}},
      {"oneOf two", R"({"oneOf":[{"type":"integer"},{"type":"number"}]})", "1",
       {{"", "oneOf", "matches 2 of the 2 alternatives; exactly one must match"}}},
      {"oneOf none", R"({"oneOf":[{"type":"integer"}]})", "null",
       {{"", "oneOf", "matches none of the 1 alternatives"}}},
  });
}

TEST(ValidateAgainstSchema, OrderedDocumentsKeepTheirMemberOrder) {
  const char* schema = R"({"type":"object","required":["id"],
    "properties":{"zeta":{"type":"string"},"alpha":{"type":"string"}},"additionalProperties":false})";
  const char* value = R"({"zeta":1,"extra":true,"alpha":2})";
  // The required violation comes first, then members in written order: zeta, extra, alpha.
  std::vector<SchemaViolation> want = {
      {"", "required", R"(missing required property "id")"},
      {"/zeta", "type", "expected string, got integer"},
      {"", "additionalProperties", R"(property "extra" is not allowed)"},
      {"/alpha", "type", "expected string, got integer"},
  };
  EXPECT_EQ(ValidateAgainstSchema(ordered_json::parse(schema), ordered_json::parse(value)), want);

  // The unordered document walks its members sorted by name.
  std::vector<SchemaViolation> sorted = {want[0], want[3], want[2], want[1]};
  // Sorted by name the members run alpha, extra, zeta, which gives this reordering of want.
  EXPECT_EQ(ValidateAgainstSchema(json::parse(schema), json::parse(value)), sorted);

  // A call mixing both kinds still compiles and checks like the unordered one.
  EXPECT_EQ(ValidateAgainstSchema(json::parse(schema), ordered_json::parse(value)), sorted);
}

}  // namespace
}  // namespace cuecard::registry::datasets
