/*
 * Compares both schema mappings with exact expected text in table-driven cases. It checks that the
 * depth limit stops recursion on deeply nested arrays and objects. It evaluates a generated zod
 * schema under node to show that keys and enum strings read back unchanged, and compares whole
 * wire-definition literals. The node test skips itself when node is not on PATH, and each table
 * row is named through SCOPED_TRACE so a failure reports which row broke.
 */
#include "generator/typescript/schema_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/typescript/nodecheck_testutil.h"

namespace cuecard::generator::typescript {
namespace {

using base::JSONValue;

// The output schema with a required title and an optional count.
constexpr const char* kTitleCount =
    R"({"type": "object", "properties": {"title": {"type": "string"}, "count": {"type": "integer"}},
        "required": ["title"]})";

// One row of a mapping table: name labels failures, schema is JSON text parsed per row, level is
// the indentation level passed in, and want is the exact output, newlines included.
struct MappingCase {
  const char* name;
  const char* schema;
  int level;
  std::string want;
};

TEST(SchemaToTSTypeTest, Cases) {
  const std::vector<MappingCase> cases = {
      {"title and count", kTitleCount, 0, "{\n  count?: number | null;\n  title: string;\n}"},
      {"null", R"({"type": "null"})", 0, "null"},
      {"string", R"({"type": "string", "enum": ["a"]})", 0, "string"},
      {"integer", R"({"type": "integer"})", 0, "number"},
      {"number", R"({"type": "number"})", 0, "number"},
      {"boolean", R"({"type": "boolean"})", 0, "boolean"},
      {"no type word", R"({"description": "x"})", 0, "unknown"},
      {"type list", R"({"type": ["string", "null"]})", 0, "unknown"},
      {"not an object", R"("string")", 0, "unknown"},
      {"object without properties", R"({"type": "object"})", 0, "Record<string, unknown>"},
      {"object with empty properties", R"({"type": "object", "properties": {}})", 0,
       "Record<string, unknown>"},
      {"properties not an object", R"({"type": "object", "properties": []})", 0, "Record<string, unknown>"},
      {"non-object property skipped", R"({"type": "object", "properties": {"a": 1}})", 1, "{\n  }"},
      {"nested object at level 1",
       R"({"type": "object", "required": ["a"], "properties": {"a": {"type": "object", "required": ["b"],
           "properties": {"b": {"type": "string"}}}}})",
       1, "{\n    a: {\n      b: string;\n    };\n  }"},
      {"optional object gets | null",
       R"({"type": "object", "properties": {"a": {"type": "object", "required": ["b"],
           "properties": {"b": {"type": "string"}}}}})",
       0, "{\n  a?: {\n    b: string;\n  } | null;\n}"},
      {"optional object holding a nullable field",
       R"({"type": "object", "properties": {"a": {"type": "object", "properties": {"b": {"type": "string"}}}}})",
       0, "{\n  a?: {\n    b?: string | null;\n  };\n}"},
      {"optional anyOf with null",
       R"({"type": "object", "properties": {"a": {"anyOf": [{"type": "string"}, {"type": "null"}]}}})", 0,
       "{\n  a?: string | null;\n}"},
      {"optional unknown and null", R"({"type": "object", "properties": {"u": {}, "n": {"type": "null"}}})",
       0, "{\n  n?: null;\n  u?: unknown;\n}"},
      {"descriptions", R"({"type": "object", "required": ["a", "b"], "properties": {
           "a": {"type": "string", "description": "Ends */ here\nand goes on"},
           "b": {"type": "string", "description": ""}, "c": {"type": "string", "description": 5}}})",
       0, "{\n  /** Ends *\\/ here\nand goes on */\n  a: string;\n  b: string;\n  c?: string | null;\n}"},
      {"keys that are not identifiers",
       R"({"type": "object", "required": ["class", "first-name", "", "__proto__"],
           "properties": {"first-name": {"type": "string"}, "class": {"type": "boolean"}, "": {"type": "number"},
           "__proto__": {"type": "string"}, "it's": {"type": "string"}}})",
       0,
       "{\n  '': number;\n  ['__proto__']: string;\n  class: boolean;\n  'first-name': string;\n"
       "  'it\\'s'?: string | null;\n}"},
      {"array of strings", R"({"type": "array", "items": {"type": "string"}})", 0, "string[]"},
      {"array without items", R"({"type": "array"})", 0, "unknown[]"},
      {"array with non-object items", R"({"type": "array", "items": [{"type": "string"}]})", 0, "unknown[]"},
      {"array of nullable strings",
       R"({"type": "array", "items": {"anyOf": [{"type": "string"}, {"type": "null"}]}})", 0,
       "(string | null)[]"},
      {"array of arrays of nullable strings",
       R"({"type": "array", "items": {"type": "array", "items": {"oneOf": [{"type": "string"}, {"type": "null"}]}}})",
       0, "(string | null)[][]"},
      {"array of a one-member union", R"({"type": "array", "items": {"oneOf": [{"type": "string"}]}})", 0,
       "string[]"},
      {"array of objects at level 1",
       R"({"type": "array", "items": {"type": "object", "required": ["a"], "properties": {"a": {"type": "string"}}}})",
       1, "({\n    a: string;\n  })[]"},
      {"oneOf", R"({"oneOf": [{"type": "string"}, {"type": "integer"}]})", 0, "string | number"},
      {"oneOf before anyOf", R"({"oneOf": [{"type": "string"}], "anyOf": [{"type": "number"}]})", 0,
       "string"},
      {"nullable oneOf", R"({"oneOf": [{"type": "null"}, {"type": "string"}, 7]})", 0, "string | null"},
      {"union of null only", R"({"anyOf": [{"type": "null"}]})", 0, "unknown"},
      {"empty union", R"({"anyOf": [], "type": "string"})", 0, "unknown"},
      {"union that is not a list", R"({"anyOf": {"type": "string"}})", 0, "unknown"},
  };
  // Each schema is parsed fresh, and SCOPED_TRACE attaches the row name to any failure inside the
  // loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SchemaToTSType(JSONValue::parse(c.schema), c.level), c.want);
  }
}

// Notable rows: the null type and oneOf have no zod mapping. In "anyOf", the non-schema member 3
// is dropped and the enum is ignored because anyOf is checked first. U+0001 comes out as \x01, and
// -0.0 as z.literal(0). Mixing strings with numbers, or numbers with booleans, is unsupported. A
// nested non-schema property stays as an optional record.
TEST(JSONSchemaToZodTest, Cases) {
  const std::vector<MappingCase> cases = {
      {"title and count", kTitleCount, 0,
       "z.object({\n  count: z.number().int().optional(),\n  title: z.string(),\n})"},
      {"empty", "{}", 0, "z.record(z.string(), z.unknown())"},
      {"not an object", "[1]", 0, "z.record(z.string(), z.unknown())"},
      {"string", R"({"type": "string"})", 0, "z.string()"},
      {"number", R"({"type": "number"})", 0, "z.number()"},
      {"integer", R"({"type": "integer"})", 0, "z.number().int()"},
      {"boolean", R"({"type": "boolean"})", 0, "z.boolean()"},
      {"null", R"({"type": "null"})", 0, "z.unknown() /* unsupported */"},
      {"no type word", R"({"description": "x"})", 0, "z.unknown() /* unsupported */"},
      {"oneOf", R"({"oneOf": [{"type": "string"}, {"type": "number"}]})", 0, "z.unknown() /* unsupported */"},
      {"object without properties", R"({"type": "object", "properties": {}})", 0,
       "z.record(z.string(), z.unknown())"},
      {"array", R"({"type": "array", "items": {"type": "string"}})", 0, "z.array(z.string())"},
      {"array without items", R"({"type": "array"})", 0, "z.array(z.unknown())"},
      {"array of empty schemas", R"({"type": "array", "items": {}})", 0,
       "z.array(z.record(z.string(), z.unknown()))"},
      {"nullable anyOf", R"({"anyOf": [{"type": "string"}, {"type": "null"}]})", 0, "z.string().nullable()"},
      {"anyOf", R"({"anyOf": [{"type": "string"}, 3, {"type": "integer"}], "enum": ["a"]})", 0,
       "z.union([z.string(), z.number().int()])"},
      {"nullable union", R"({"anyOf": [{"type": "null"}, {"type": "string"}, {"type": "boolean"}]})", 0,
       "z.union([z.string(), z.boolean()]).nullable()"},
      {"anyOf of null only", R"({"anyOf": [{"type": "null"}]})", 0, "z.unknown() /* unsupported */"},
      {"empty anyOf", R"({"anyOf": []})", 0, "z.unknown() /* unsupported */"},
      {"string enum", R"({"type": "string", "enum": ["a", "b c"]})", 0, R"(z.enum(["a", "b c"]))"},
      {"hostile enum strings", R"({"enum": ["q\"b\\", "l\nr\r\t\u0001", "\u2028\u2029"]})", 0,
       R"(z.enum(["q\"b\\", "l\nr\r\t\x01", "\u2028\u2029"]))"},
      {"one number", R"({"enum": [3]})", 0, "z.literal(3)"},
      {"numbers", R"({"enum": [1, 2.5, 1e-05, -0.0]})", 0,
       "z.union([z.literal(1), z.literal(2.5), z.literal(1e-05), z.literal(0)])"},
      {"booleans", R"({"enum": [true, false]})", 0, "z.union([z.literal(true), z.literal(false)])"},
      {"strings and numbers", R"({"enum": ["a", 1]})", 0, "z.unknown() /* unsupported */"},
      {"numbers and booleans", R"({"enum": [1, true]})", 0, "z.unknown() /* unsupported */"},
      {"nulls", R"({"enum": [null]})", 0, "z.unknown() /* unsupported */"},
      {"empty enum", R"({"enum": []})", 0, "z.unknown() /* unsupported */"},
      {"nested object at level 1, every property kept",
       R"({"type": "object", "required": ["o"], "properties": {"o": {"type": "object", "properties": {
           "b": {"type": "null"}, "a": "not a schema"}}}})",
       1,
       "z.object({\n    o: z.object({\n      a: z.record(z.string(), z.unknown()).optional(),\n"
       "      b: z.unknown() /* unsupported */.optional(),\n    }),\n  })"},
      {"keys that are not identifiers", R"({"type": "object", "required": ["a-b"], "properties": {
           "a-b": {"type": "string"}, "__proto__": {"type": "number"}, "delete": {"type": "boolean"}}})",
       0,
       "z.object({\n  ['__proto__']: z.number().optional(),\n  'a-b': z.string(),\n"
       "  delete: z.boolean().optional(),\n})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JSONValue schema = JSONValue::parse(c.schema);
    EXPECT_EQ(JSONSchemaToZod(&schema, c.level), c.want);
  }
  // A null pointer stands for an absent schema and gives the record form at any level.
  EXPECT_EQ(JSONSchemaToZod(nullptr, 3), "z.record(z.string(), z.unknown())");
}

// Hostile schemas nest deeper than any real one; past 64 levels both
// mappings stop instead of recursing on.
TEST(SchemaMappingTest, DeepNestingStops) {
  // Builds 100 nested arrays around a string. Depths 0 through 64 each emit an array, and depth 65
  // exceeds kMaxDepth. So the expected TypeScript is unknown followed by 65 bracket pairs, and the
  // zod text wraps the unsupported marker in 65 z.array calls.
  JSONValue arrays = JSONValue::parse(R"({"type": "string"})");
  for (int i = 0; i < 100; ++i) arrays = JSONValue{{"type", "array"}, {"items", arrays}};
  std::string ts = "unknown";
  std::string zod = "z.unknown() /* unsupported */";
  for (int i = 0; i < 65; ++i) {
    ts += "[]";
    zod = "z.array(" + zod + ")";
  }
  EXPECT_EQ(SchemaToTSType(arrays, 0), ts);
  EXPECT_EQ(JSONSchemaToZod(&arrays, 0), zod);

  // Built in place: wrapping a copy per level would take quadratic time.
  JSONValue objects;
  // inner always points at the leaf still to be filled. Each pass writes an object there and then
  // moves to that object's null property a, so nothing above it is copied again.
  JSONValue* inner = &objects;
  for (int i = 0; i < 5000; ++i) {
    *inner = JSONValue{{"type", "object"}, {"properties", {{"a", nullptr}}}, {"required", {"a"}}};
    inner = &(*inner)["properties"]["a"];
  }
  *inner = JSONValue{{"type", "string"}};
  // Objects sit at depths 0 to 64 and their property a one deeper, so the property at depth 65
  // maps to unknown. Because a is required, no .optional() follows the zod marker. The innermost
  // string is never reached by either mapping.
  const std::string deep_ts = SchemaToTSType(objects, 0);
  const std::string deep_zod = JSONSchemaToZod(&objects, 0);
  EXPECT_EQ(deep_ts.find("string"), std::string::npos);
  EXPECT_NE(deep_ts.find("a: unknown;"), std::string::npos);
  EXPECT_EQ(deep_zod.find("z.string()"), std::string::npos);
  EXPECT_NE(deep_zod.find("a: z.unknown() /* unsupported */,"), std::string::npos);
}

// Zod schemas evaluate, with a stand-in for zod that records every call, to
// objects whose keys and enum values are exactly the schema's.
TEST(JSONSchemaToZodTest, NodeReadsKeysAndValuesBack) {
  // Skips rather than fails where node cannot run.
  if (!testutil::NodeAvailable()) GTEST_SKIP() << "node is not available";
  const JSONValue schema = JSONValue::parse(R"({"type": "object", "properties": {
      "a-b": {"type": "string"}, "__proto__": {"type": "number"}, "delete": {"type": "boolean"},
      "it's\n": {"enum": ["q\"b\\", "l\nr\r\t\u0001\u007f", "\u2028\u2029", "${x}`"]},
      "": {"type": "object", "properties": {"constructor": {"enum": [1.5, -3]}}}}})");
  // The script replaces zod with a Proxy whose every method returns a record of its kind and
  // arguments. Each record's optional, nullable and int methods wrap the record they are called
  // on. So s.args[0] is the shape passed to z.object, and an optional member takes one more
  // args[0] to unwrap. The key check also shows that __proto__ became an own key, and the enum
  // check shows that ${x} and a backtick inside a double-quoted string stay plain text.
  const std::string script = R"('use strict';
const mk = (kind, args) => {
  const o = { kind, args };
  for (const m of ['optional', 'nullable', 'int']) o[m] = () => mk(m, [o]);
  return o;
};
const z = new Proxy({}, { get: (_, k) => (...args) => mk(k, args) });
const s = )" + JSONSchemaToZod(&schema, 0) +
                             R"(;
const shape = s.args[0];
const keys = Object.keys(shape).sort();
const want = ['', '__proto__', 'a-b', 'delete', "it's\n"];
if (JSON.stringify(keys) !== JSON.stringify(want)) throw new Error('keys ' + JSON.stringify(keys));
const e = shape["it's\n"].args[0].args[0];
if (JSON.stringify(e) !== JSON.stringify(['q"b\\', 'l\nr\r\t\u0001\u007f', '\u2028\u2029', '${x}`'])) {
  throw new Error('enum ' + JSON.stringify(e));
}
const lits = shape[''].args[0].args[0].constructor.args[0].args[0].map((l) => l.args[0]);
if (JSON.stringify(lits) !== '[1.5,-3]') throw new Error('literals ' + JSON.stringify(lits));
console.log('ok');
)";
  // No extra files are needed, since the script embeds the whole generated schema.
  const auto run = testutil::RunNode(script);
  EXPECT_EQ(run.status, 0) << run.output;
  // console.log adds the newline; anything more in the output would come from an error.
  EXPECT_EQ(run.output, "ok\n");
}

TEST(WireDefLiteralTest, Cases) {
  ToolPin with_schema;
  with_schema.Alias = "get-weather";
  with_schema.ModelDescription = "Weather <now> & \"later\"";
  with_schema.InputSchema =
      JSONValue::parse(R"({"type": "object", "properties": {"city": {"type": "string"}}})");
  ToolPin without_schema;
  without_schema.Alias = "ping";
  without_schema.ModelDescription = "Ping.";
  without_schema.OutputSchema = JSONValue::parse(R"({"type": "integer"})");
  // Case holds its pin by reference; both pins outlive the table.
  struct Case {
    const char* name;
    const ToolPin& pin;
    std::string want;
  };
  // Expected lines start with the four-space prefix plus two spaces per nesting level, and the
  // final closing brace has only the prefix.
  const std::vector<Case> cases = {
      {"with input schema", with_schema,
       "{\n"
       "      \"description\": \"Weather \\u003cnow\\u003e \\u0026 \\\"later\\\"\",\n"
       "      \"input_schema\": {\n"
       "        \"properties\": {\n"
       "          \"city\": {\n"
       "            \"type\": \"string\"\n"
       "          }\n"
       "        },\n"
       "        \"type\": \"object\"\n"
       "      },\n"
       "      \"name\": \"get-weather\"\n"
       "    }"},
      {"without input schema", without_schema,
       "{\n"
       "      \"description\": \"Ping.\\n\\nReturns JSON matching: {\\\"type\\\":\\\"integer\\\"}\",\n"
       "      \"input_schema\": {},\n"
       "      \"name\": \"ping\"\n"
       "    }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WireDefLiteral(c.pin), c.want);
  }
}

}  // namespace
}  // namespace cuecard::generator::typescript
