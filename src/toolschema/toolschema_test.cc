/*
 * Tests the schema checks through their public entry points and helpers. Table-driven cases
 * compare whole Issue vectors with the defaulted operator==, and SCOPED_TRACE names the failing
 * case. Most walk cases go through ValidateOutput, which adds no root rule, so the expected list
 * holds only the walk's findings. Other tests fix the depth-first sorted order, how property names
 * are escaped in paths, how input and output differ at the root, the printed form, and the
 * behaviour of join and sortedKeys.
 */
#include "toolschema/toolschema.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"

namespace cuecard::toolschema {

// Declared in the Issue's namespace so gtest finds it by argument-dependent lookup and prints
// mismatched Issues in their String form.
void PrintTo(const Issue& issue, std::ostream* os) { *os << issue.String(); }

namespace {

// A parse failure is recorded as a test failure with the offending text, and a default JSONValue
// is returned so the case can still run.
base::JSONValue parse(const std::string& text) {
  auto value = base::ParseJSON(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : base::JSONValue();
}

// Must match ValidateInput's root message character for character, including the dash.
constexpr const char* kRootType =
    "input schema must have \"type\": \"object\" at the root — it describes the arguments the model emits";

// Each case holds one schema checked as an output schema (no root rule), so
// the expected findings are only those of the walk.
TEST(WalkTest, ReportsEveryFindingWithItsPathAndMessage) {
  struct Case {
    const char* name;
    const char* schema;
    std::vector<Issue> want;
  };
  // Some cases pin behaviour that is easy to break. "$ref" nested inside "x-custom" passes because
  // unknown keywords are not descended into. A bad type inside $defs is not reported. if/then/else
  // written out of order still yields three identical messages.
  const std::vector<Case> cases = {
      {"plain object passes", R"({"type":"object","properties":{"a":{"type":"string"}},"required":["a"]})", {}},
      {"unknown keywords and annotations pass",
       R"({"description":"d","format":"uri","default":1,"minimum":0,"x-custom":{"$ref":"#"}})",
       {}},
      {"$ref", R"({"$ref":"#/$defs/x"})", {{"", "$ref is not resolved; inline the referenced schema"}}},
      {"allOf", R"({"allOf":[{"type":"string"}]})", {{"", "allOf is not merged; write the combined object directly"}}},
      {"not", R"({"not":{}})", {{"", "not has no type to generate from; describe the allowed shape instead"}}},
      {"if then else", R"({"then":{},"if":{},"else":{}})",
       {{"", "conditional schemas are not generated; split into a oneOf"},
        {"", "conditional schemas are not generated; split into a oneOf"},
        {"", "conditional schemas are not generated; split into a oneOf"}}},
      {"$defs is not descended into", R"({"$defs":{"x":{"type":"nope"}}})",
       {{"", "$defs is only useful with $ref, which is not resolved; inline instead"}}},
      {"patternProperties", R"({"patternProperties":{"^a":{}}})",
       {{"", "patternProperties has no generatable key type; declare the properties you expect"}}},
      {"every supported type",
       R"({"anyOf":[{"type":"string"},{"type":"integer"},{"type":"number"},{"type":"boolean"},)"
       R"({"type":"null"},{"type":"object"},{"type":"array"}]})",
       {}},
      {"unknown type", R"({"type":"Object"})", {{"", "unknown type \"Object\""}}},
      {"type list", R"({"type":["string","null"]})",
       {{"", "a list of types is not generated; use anyOf with one schema per type"}}},
      {"type null", R"({"type":null})", {{"", "type must be a string"}}},
      {"type number", R"({"type":1})", {{"", "type must be a string"}}},
      {"enum not a list", R"({"enum":"a"})", {{"/enum", "enum must be a list"}}},
      {"enum empty", R"({"enum":[]})", {{"/enum", "enum must have at least one value"}}},
      {"enum null", R"({"enum":[null]})", {{"/enum", "enum values must be strings, numbers or booleans"}}},
      {"enum object after mixed", R"({"enum":[1,"a",{}]})",
       {{"/enum", "enum values must be strings, numbers or booleans"}}},
      {"enum mixed", R"({"enum":[1,"a"]})", {{"/enum", "enum values must all be the same type"}}},
      {"enum bool and number", R"({"enum":[true,0]})", {{"/enum", "enum values must all be the same type"}}},
      {"enum integer and float", R"({"enum":[1,2.5,-3]})", {}},
      {"enum booleans", R"({"enum":[true,false]})", {}},
      {"properties not an object", R"({"properties":[]})", {{"/properties", "properties must be an object"}}},
      {"property not an object", R"({"properties":{"a":true,"b":null}})",
       {{"/properties/a", "property schema must be an object"},
        {"/properties/b", "property schema must be an object"}}},
      {"additionalProperties false", R"({"additionalProperties":false})", {}},
      {"additionalProperties object", R"({"additionalProperties":{}})",
       {{"/additionalProperties",
         "a schema-valued additionalProperties is not generated; use true or false, or declare the properties"}}},
      {"additionalProperties null", R"({"additionalProperties":null})",
       {{"/additionalProperties",
         "a schema-valued additionalProperties is not generated; use true or false, or declare the properties"}}},
      {"items tuple", R"({"items":[{}]})",
       {{"/items", "tuple-typed items are not generated; use a single schema for every element"}}},
      {"items walked", R"({"items":{"type":"tuple"}})", {{"/items", "unknown type \"tuple\""}}},
      {"items null", R"({"items":null})", {{"/items", "items must be a schema"}}},
      {"oneOf not a list", R"({"oneOf":{}})", {{"/oneOf", "oneOf must be a list of schemas"}}},
      {"anyOf not a list", R"({"anyOf":"x"})", {{"/anyOf", "anyOf must be a list of schemas"}}},
      {"branches walked by index", R"({"anyOf":[{},3,{"type":"date"}]})",
       {{"/anyOf/1", "branch must be a schema"}, {"/anyOf/2", "unknown type \"date\""}}},
      {"required not a list", R"({"required":"a"})", {{"/required", "required must be a list of property names"}}},
      {"required non-string", R"({"properties":{"a":{}},"required":["a",3]})",
       {{"/required", "required entries must be strings"}}},
      {"required undeclared, one per entry", R"({"properties":{"a":{}},"required":["b",1,"a","c"]})",
       {{"/required", "\"b\" is required but not declared in properties"},
        {"/required", "required entries must be strings"},
        {"/required", "\"c\" is required but not declared in properties"}}},
      {"required without properties", R"({"required":["a"]})",
       {{"/required", "\"a\" is required but not declared in properties"}}},
      {"required with broken properties", R"({"properties":3,"required":["a"]})",
       {{"/properties", "properties must be an object"},
        {"/required", "\"a\" is required but not declared in properties"}}},
      {"required name quoted with escapes", R"({"required":["a\"b\n"]})",
       {{"/required", R"("a\"b\n" is required but not declared in properties)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs through ValidateOutput, so no root "type" rule applies.
    EXPECT_EQ(ValidateOutput(parse(c.schema)), c.want);
  }
}

// Every step of walk contributes exactly one issue here, so the expected list shows the full
// visiting order.
TEST(WalkTest, FindingsFollowDepthFirstOrderWithSortedKeys) {
  // Keys are written out of order; every step of the walk yields one issue.
  const base::JSONValue schema = parse(R"({
    "required": [1],
    "anyOf": [{"$ref": "#"}],
    "oneOf": [{"not": {}}],
    "items": {"type": 1},
    "additionalProperties": {},
    "properties": {"z": {"type": "z"}, "B": {"enum": []}, "a": {"properties": {"q": {"allOf": []}}}},
    "enum": [],
    "type": "nope",
    "then": {},
    "$defs": {}
  })");
  // The order is: sorted unsupported keywords ("$defs" before "then"), type, enum, properties in
  // byte order (B, a, z), additionalProperties, items, oneOf, anyOf, required.
  const std::vector<Issue> want = {
      {"", "$defs is only useful with $ref, which is not resolved; inline instead"},
      {"", "conditional schemas are not generated; split into a oneOf"},
      {"", "unknown type \"nope\""},
      {"/enum", "enum must have at least one value"},
      {"/properties/B/enum", "enum must have at least one value"},
      {"/properties/a/properties/q", "allOf is not merged; write the combined object directly"},
      {"/properties/z", "unknown type \"z\""},
      {"/additionalProperties",
       "a schema-valued additionalProperties is not generated; use true or false, or declare the properties"},
      {"/items", "type must be a string"},
      {"/oneOf/0", "not has no type to generate from; describe the allowed shape instead"},
      {"/anyOf/0", "$ref is not resolved; inline the referenced schema"},
      {"/required", "required entries must be strings"},
  };
  EXPECT_EQ(ValidateOutput(schema), want);
}

TEST(WalkTest, EscapesPropertyNamesInPaths) {
  // "~/" escapes to "~0~1", and "/~1" escapes to "~1~01". The inner [] is not an object, so it is
  // reported as a property schema rather than walked.
  const base::JSONValue schema =
      parse(R"({"properties":{"a/b":{"type":"x"},"m~n":{"type":"y"},"~/":{"properties":{"/~1":[]}}}})");
  const std::vector<Issue> want = {
      {"/properties/a~1b", "unknown type \"x\""},
      {"/properties/m~0n", "unknown type \"y\""},
      {"/properties/~0~1/properties/~1~01", "property schema must be an object"},
  };
  EXPECT_EQ(ValidateOutput(schema), want);
  // A walk started below the root puts its findings under that path.
  EXPECT_EQ(walk(parse(R"({"type":"x"})"), "/properties/a~1b"), std::vector<Issue>{want[0]});
}

// The same schema is checked as input and as output, to show that only the input side has the root
// rule and refuses null.
TEST(ValidateTest, RootRules) {
  struct Case {
    const char* name;
    const char* schema;
    std::vector<Issue> input;
    std::vector<Issue> output;
  };
  // The last case shows the root issue first, then walk's sorted keywords, with "$ref" before
  // "allOf".
  const std::vector<Case> cases = {
      {"absent", "null", {{"", "input schema is required"}}, {}},
      {"object root", R"({"type":"object"})", {}, {}},
      {"empty object", "{}", {{"", kRootType}}, {}},
      {"other root type", R"({"type":"array","items":{}})", {{"", kRootType}}, {}},
      {"root type not a string", R"({"type":["object"]})",
       {{"", kRootType}, {"", "a list of types is not generated; use anyOf with one schema per type"}},
       {{"", "a list of types is not generated; use anyOf with one schema per type"}}},
      {"root keywords after the root type", R"({"allOf":[],"$ref":"#"})",
       {{"", kRootType},
        {"", "$ref is not resolved; inline the referenced schema"},
        {"", "allOf is not merged; write the combined object directly"}},
       {{"", "$ref is not resolved; inline the referenced schema"},
        {"", "allOf is not merged; write the combined object directly"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const base::JSONValue schema = parse(c.schema);
    EXPECT_EQ(ValidateInput(schema), c.input);
    EXPECT_EQ(ValidateOutput(schema), c.output);
  }
}

// A refused input schema prints as one indented line per finding, with the root shown as "/".
TEST(ValidateTest, RefusedInputSchemaReadsAsThreeLines) {
  const base::JSONValue schema =
      parse(R"({"required":["id"],"properties":{"tags":{"type":["string","null"]}}})");
  std::string text;
  for (const Issue& issue : ValidateInput(schema)) text += issue.String() + "\n";
  EXPECT_EQ(text,
            "  /: input schema must have \"type\": \"object\" at the root — it describes the arguments the model "
            "emits\n"
            "  /properties/tags: a list of types is not generated; use anyOf with one schema per type\n"
            "  /required: \"id\" is required but not declared in properties\n");
  EXPECT_EQ(ValidateInput(parse("null"))[0].String(), "  /: input schema is required");
}

// join with no segments leaves the path unchanged. Each segment is escaped on its own, so "b/c"
// becomes "b~1c" and "~1" becomes "~01".
TEST(PointerTest, JoinEscapesEachSegment) {
  EXPECT_EQ(join("", {}), "");
  EXPECT_EQ(join("", {""}), "/");
  EXPECT_EQ(join("/a", {"~1", "b/c", "0"}), "/a/~01/b~1c/0");
  EXPECT_EQ(escapePointer("~/~"), "~0~1~0");
}

// The order is "$x" first, uppercase "B" before lowercase "a", "a" before "a0", and "é" last
// because its UTF-8 bytes exceed ASCII.
TEST(SortedKeysTest, AscendingByteOrder) {
  EXPECT_EQ(sortedKeys(parse(R"({"b":1,"a":2,"B":3,"é":4,"$x":5,"a0":6})")),
            (std::vector<std::string>{"$x", "B", "a", "a0", "b", "é"}));
  EXPECT_TRUE(sortedKeys(parse("[1]")).empty());
}

}  // namespace
}  // namespace cuecard::toolschema
