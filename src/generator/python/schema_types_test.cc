/*
 * Tests the generation of Python types from JSON Schema: the TypedDict mapping with its renderer,
 * the name helpers PyNamePart and TypedDictClass::Functional, and the pydantic mapping. Most tests
 * are case tables, and each case parses a schema, maps it into fresh containers and compares the
 * exact Python text and flags it yields. The last test writes both mappings into one module and
 * runs it under python3 with pydantic 2. It checks that quotes, control characters, unusable names
 * and nesting far beyond the depth bound still give code that imports and validates. It skips when
 * that interpreter is not found.
 */
#include "generator/python/schema_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/python/pycheck_testutil.h"

namespace cuecard::generator::python {
namespace {

using base::JSONValue;

// Schemas as the cache gives them: numbers as doubles.
JSONValue parse(std::string_view text) {
  // Numbers are parsed as doubles, as the cache stores them, so integer-looking values such as
  // enum members reach the mappings as doubles.
  auto v = base::ParseJSON(text, base::JSONNumbers::kDoubles);
  // A parse error is reported here and a default JSONValue is returned, so the case still runs and
  // fails on its own expectations instead of crashing.
  EXPECT_TRUE(v.ok()) << v.error().Text();
  return v.ok() ? *v : JSONValue();
}

// {"type": "array", "items": ...} nested `depth` times around `inner`.
std::string nestedArrays(int depth, const std::string& inner) {
  std::string s = inner;
  // Each pass wraps the previous text, so depth 2 around X gives
  // {"type":"array","items":{"type":"array","items":X}}; callers use 100 or 150, well past the
  // 64-level bound.
  for (int i = 0; i < depth; ++i) s = R"({"type":"array","items":)" + s + "}";
  return s;
}

// Builds the expected text for bounded nesting, such as 65 copies of "list[" before Any.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each row gives the schema, the prefix and top_level flag, and the expected type text, rendered
// classes and both analysis flags.
TEST(CollectTypedDictsTest, Mapping) {
  struct Case {
    const char* name;
    std::string schema;
    std::string prefix;
    bool top_level;
    std::string type;
    std::string classes;  // RenderTypedDicts of the classes made
    bool has_optional;
    bool has_union;
  };
  // Fields come out sorted by name (age before name), and a property missing from "required"
  // becomes NotRequired[Optional[...]] and sets HasOptional. Nested classes are emitted before the
  // class that refers to them and get a leading underscore. A non-string description (7) adds no
  // docstring, and tuple-form "items" gives list[Any]. In the unions row, oneOf wins over anyOf, a
  // null member makes the Union Optional, and non-schema members such as 1 are skipped. An anyOf
  // of only null, a non-array anyOf and a type list all give Any. "a-b" and "a_b" share the name
  // part AB, so the second class gets _2. An empty key turns the whole object into a dict with no
  // classes, and 100 nested arrays give 65 list[ wrappers around Any.
  const Case cases[] = {
      {"required and optional fields in name order",
       R"({"type":"object","properties":{"name":{"type":"string"},"age":{"type":"integer"}},"required":["name"]})",
       "P_MainInput", true, "P_MainInput",
       "class P_MainInput(TypedDict):\n"
       "    age: NotRequired[Optional[int]]\n"
       "    name: str\n",
       true, false},
      {"nested objects, arrays and descriptions",
       R"({"type":"object","required":["meta","items"],"properties":{
           "meta":{"type":"object","description":"About \"it\"","required":["source"],"properties":{
             "source":{"type":"object","properties":{"url":{"type":"string"}},"required":["url"]}}},
           "items":{"type":"array","items":{"type":"object","properties":{"n":{"type":"number"}},"required":["n"]}},
           "tags":{"type":"array","items":{"type":"string"},"description":"Line one\nline two\\"},
           "raw":{"type":"array","items":[{"type":"string"}]},
           "blank":{"type":"string","description":7}}})",
       "P_MainInput", true, "P_MainInput",
       "class _P_MainInput_Items(TypedDict):\n"
       "    n: float\n"
       "\n"
       "class _P_MainInput_Meta_Source(TypedDict):\n"
       "    url: str\n"
       "\n"
       "class _P_MainInput_Meta(TypedDict):\n"
       "    source: _P_MainInput_Meta_Source\n"
       "\n"
       "class P_MainInput(TypedDict):\n"
       "    blank: NotRequired[Optional[str]]\n"
       "    items: list[_P_MainInput_Items]\n"
       "    meta: _P_MainInput_Meta\n"
       "    \"\"\"About \\\"it\\\"\"\"\"\n"
       "    raw: NotRequired[Optional[list[Any]]]\n"
       "    tags: NotRequired[Optional[list[str]]]\n"
       "    \"\"\"Line one\nline two\\\\\"\"\"\n",
       true, false},
      {"unions and ignored keywords",
       R"({"type":"object","required":["b","d","e","f","g"],"properties":{
           "a":{"anyOf":[{"type":"string"},{"type":"null"}]},
           "b":{"oneOf":[{"type":"object","properties":{"x":{"type":"string"}}},
                         {"type":"object","properties":{"y":{"type":"integer"}}},{"type":"null"}],
                "anyOf":[{"type":"string"}]},
           "c":{"anyOf":[{"type":"null"}]},
           "d":{"anyOf":"no"},
           "e":{"anyOf":[1,{"type":"boolean"}]},
           "f":{"type":["string","null"]},
           "g":{"type":"string","enum":["x","y"],"format":"email"}}})",
       "P", true, "P",
       "class _P_B_Variant1(TypedDict):\n"
       "    x: NotRequired[Optional[str]]\n"
       "\n"
       "class _P_B_Variant2(TypedDict):\n"
       "    y: NotRequired[Optional[int]]\n"
       "\n"
       "class P(TypedDict):\n"
       "    a: NotRequired[Optional[str]]\n"
       "    b: Optional[Union[_P_B_Variant1, _P_B_Variant2]]\n"
       "    c: NotRequired[Any]\n"
       "    d: Any\n"
       "    e: bool\n"
       "    f: Any\n"
       "    g: str\n",
       true, true},
      {"keys that are no identifiers use call syntax",
       R"({"type":"object","properties":{"first-name":{"type":"string"},"class":{"type":"integer"}},
           "required":["first-name","class"]})",
       "P", true, "P",
       "P = TypedDict('P', {\n"
       "    'class': int,\n"
       "    'first-name': str,\n"
       "})\n",
       false, false},
      {"properties that are not schemas keep no field and make no class",
       R"({"type":"object","properties":{"a":true,"b":"x"}})", "P", true, "dict[str, Any]", "", false, false},
      {"object without properties", R"({"type":"object","properties":{}})", "P", true, "dict[str, Any]", "",
       false, false},
      {"nested class name without top level", R"({"type":"object","properties":{"a":{}},"required":["a"]})",
       "P_X", false, "_P_X", "class _P_X(TypedDict):\n    a: Any\n", false, false},
      {"two properties with one name part",
       R"({"type":"object","required":["a-b","a_b"],"properties":{
           "a-b":{"type":"object","properties":{"x":{"type":"string"}},"required":["x"]},
           "a_b":{"type":"object","properties":{"y":{"type":"string"}},"required":["y"]}}})",
       "P", true, "P",
       "class _P_AB(TypedDict):\n"
       "    x: str\n"
       "\n"
       "class _P_AB_2(TypedDict):\n"
       "    y: str\n"
       "\n"
       "P = TypedDict('P', {\n"
       "    'a-b': _P_AB,\n"
       "    'a_b': _P_AB_2,\n"
       "})\n",
       false, false},
      {"empty key", R"({"type":"object","properties":{"":{"type":"string"},"a":{"type":"object",
           "properties":{"b":{"type":"string"}}}}})",
       "P", true, "dict[str, Any]", "", false, false},
      {"null", R"({"type":"null"})", "P", true, "None", "", false, false},
      {"no type word", R"({"description":"x"})", "P", true, "Any", "", false, false},
      {"depth is bounded", nestedArrays(100, R"({"type":"string"})"), "P", true,
       repeat("list[", 65) + "Any" + repeat("]", 65), "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh containers per case, since the mapping appends to classes and only ever sets the
    // analysis flags.
    std::vector<TypedDictClass> classes;
    InputAnalysis analysis;
    // Both the returned type and the rendered classes are compared, so class order and naming are
    // checked as well as the top-level type.
    EXPECT_EQ(CollectTypedDicts(parse(c.schema), c.prefix, classes, c.top_level, analysis), c.type);
    EXPECT_EQ(RenderTypedDicts(classes), c.classes);
    EXPECT_EQ(analysis.HasOptional, c.has_optional);
    EXPECT_EQ(analysis.HasUnion, c.has_union);
  }
}

TEST(CollectTypedDictsTest, AppendsToTheCallersClassesAndFlags) {
  // A class already named P_MainInput sits in the caller's vector, so the new top-level class must
  // take the suffix _2.
  std::vector<TypedDictClass> classes = {{"P_MainInput", {{"x", "str", ""}}}};
  InputAnalysis analysis;
  // A flag set before the call must survive it even though this schema has no union.
  analysis.HasUnion = true;
  EXPECT_EQ(
      CollectTypedDicts(parse(R"({"type":"object","properties":{"y":{"type":"string"}},"required":["y"]})"),
                        "P_MainInput", classes, true, analysis),
      "P_MainInput_2");
  ASSERT_EQ(classes.size(), 2u);
  // The new class is appended after the existing one, leaving the caller's entry in place.
  EXPECT_EQ(classes[1].Fields[0].Name, "y");
  EXPECT_TRUE(analysis.HasUnion);
  EXPECT_FALSE(analysis.HasOptional);
}

// Hyphen and underscore start a new capitalised word ("first-name" gives FirstName), while space
// and dot are only removed, so the next letter stays lowercase ("first name" gives Firstname).
// Non-ASCII bytes and punctuation vanish, and the result may be empty.
TEST(PyNamePartTest, Cases) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"source", "Source"},
      {"first-name", "FirstName"},
      {"first name", "Firstname"},
      {"x.y", "Xy"},
      {"a_b_c", "ABC"},
      {"caf\xc3\xa9", "Caf"},
      {"", ""},
      {"\"}{", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PyNamePart(c.in), c.want);
  }
}

// "match" is not among the keywords the check knows, so it keeps class syntax. An empty field list
// also keeps class syntax, while an empty name, None, a hyphen or a leading digit forces call
// syntax.
TEST(TypedDictClassTest, Functional) {
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    bool want;
  };
  const Case cases[] = {
      {"identifiers", {"a", "_b", "match"}, false},
      {"no fields", {}, false},
      {"empty name", {"a", ""}, true},
      {"keyword", {"None"}, true},
      {"kebab-case", {"max-tokens"}, true},
      {"leading digit", {"1x"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TypedDictClass cls{"X", {}};
    // Only the field names matter to Functional, so every field gets the same type and no
    // description.
    for (const auto& f : c.fields) cls.Fields.push_back({f, "str", ""});
    EXPECT_EQ(cls.Functional(), c.want);
  }
}

TEST(RenderTypedDictsTest, SyntaxOfEachForm) {
  // The first class needs call syntax, which drops its descriptions and escapes the apostrophe
  // through PyStringLiteral. NoEmptyKey has a usable field "a", yet its empty key turns the whole
  // class into a dict alias. Doc exercises docstring escaping: a trailing quote, \x01, a carriage
  // return (written as \x0d), a kept newline, triple quotes and a backslash.
  const std::vector<TypedDictClass> classes = {
      {"_PMetadata",
       {{"max-tokens", "int | float", "ignored here"}, {"it's", "str", ""}, {"version", "str", ""}}},
      {"Empty", {}},
      {"NoEmptyKey", {{"a", "str", ""}, {"", "int", ""}}},
      {"Doc", {{"a", "str", "ends with a quote\""}, {"b", "int", "\x01 bell\r\n\"\"\" \\"}}},
  };
  EXPECT_EQ(RenderTypedDicts(classes),
            "_PMetadata = TypedDict('_PMetadata', {\n"
            "    'max-tokens': int | float,\n"
            "    'it\\'s': str,\n"
            "    'version': str,\n"
            "})\n"
            "\n"
            "class Empty(TypedDict):\n"
            "    pass\n"
            "\n"
            "NoEmptyKey = dict[str, Any]\n"
            "\n"
            "class Doc(TypedDict):\n"
            "    a: str\n"
            "    \"\"\"ends with a quote\\\"\"\"\"\n"
            "    b: int\n"
            "    \"\"\"\\x01 bell\\x0d\n\\\"\\\"\\\" \\\\\"\"\"\n");
  // An empty class list renders as the empty string, not a lone newline.
  EXPECT_EQ(RenderTypedDicts({}), "");
}

// Every row maps with class name SummaryOutput and checks the type text, the joined definitions
// and the ordered class names.
TEST(JSONSchemaToPydanticTest, Mapping) {
  struct Case {
    const char* name;
    std::optional<std::string> schema;  // nullopt: absent
    std::string type;
    std::string definitions;
    std::vector<std::string> class_names;
  };
  // Each nesting level adds one more leading underscore (_SummaryOutput_Meta, then
  // __SummaryOutput_Meta_Source). An optional property becomes Optional[...] = None, and a
  // nullable anyOf stacks a second Optional. An anyOf of objects makes Variant classes and a
  // top-level Union with no class named SummaryOutput, while the non-schema "skipped" member is
  // dropped. Array items take the class name itself. A null type, a type list, oneOf and an anyOf
  // of only null all give Any, unlike the TypedDict mapping, which gives None for null.
  const Case cases[] = {
      {"absent", std::nullopt, "dict[str, Any]", "", {}},
      {"empty", "{}", "dict[str, Any]", "", {}},
      {"nested names accumulate underscores",
       R"({"type":"object","required":["title"],"properties":{"title":{"type":"string"},
           "meta":{"type":"object","properties":{"score":{"type":"number"},
             "source":{"type":"object","properties":{"url":{"type":"string"}},"required":["url"]}}}}})",
       "SummaryOutput",
       "class __SummaryOutput_Meta_Source(BaseModel):\n"
       "    url: str\n"
       "\n"
       "class _SummaryOutput_Meta(BaseModel):\n"
       "    score: Optional[float] = None\n"
       "    source: Optional[__SummaryOutput_Meta_Source] = None\n"
       "\n"
       "class SummaryOutput(BaseModel):\n"
       "    meta: Optional[_SummaryOutput_Meta] = None\n"
       "    title: str",
       {"__SummaryOutput_Meta_Source", "_SummaryOutput_Meta", "SummaryOutput"}},
      {"optional nullable property",
       R"({"type":"object","properties":{"note":{"anyOf":[{"type":"string"},{"type":"null"}]}}})",
       "SummaryOutput",
       "class SummaryOutput(BaseModel):\n    note: Optional[Optional[str]] = None",
       {"SummaryOutput"}},
      {"anyOf of two objects",
       R"({"anyOf":[{"type":"object","properties":{"a":{"type":"string"}},"required":["a"]},
                    {"type":"object","properties":{"b":{"type":"integer"}},"required":["b"]},"skipped"]})",
       "Union[SummaryOutput_Variant1, SummaryOutput_Variant2]",
       "class SummaryOutput_Variant1(BaseModel):\n"
       "    a: str\n"
       "\n"
       "class SummaryOutput_Variant2(BaseModel):\n"
       "    b: int",
       {"SummaryOutput_Variant1", "SummaryOutput_Variant2"}},
      {"array of objects",
       R"({"type":"array","items":{"type":"object","properties":{"x":{"type":"boolean"}},"required":["x"]}})",
       "list[SummaryOutput]",
       "class SummaryOutput(BaseModel):\n    x: bool",
       {"SummaryOutput"}},
      {"property schemas that are not objects",
       R"({"type":"object","properties":{"a":true,"b":{},"c":{"type":"array"}},"required":["a","b","c"]})",
       "SummaryOutput",
       "class SummaryOutput(BaseModel):\n    a: dict[str, Any]\n    b: dict[str, Any]\n    c: list[Any]",
       {"SummaryOutput"}},
      {"two properties with one class name",
       R"({"type":"object","required":["aB","a_b"],"properties":{
           "aB":{"type":"object","properties":{"x":{"type":"string"}},"required":["x"]},
           "a_b":{"type":"object","properties":{"y":{"type":"string"}},"required":["y"]}}})",
       "SummaryOutput",
       "class _SummaryOutput_AB(BaseModel):\n"
       "    x: str\n"
       "\n"
       "class _SummaryOutput_AB_2(BaseModel):\n"
       "    y: str\n"
       "\n"
       "class SummaryOutput(BaseModel):\n"
       "    aB: _SummaryOutput_AB\n"
       "    a_b: _SummaryOutput_AB_2",
       {"_SummaryOutput_AB", "_SummaryOutput_AB_2", "SummaryOutput"}},
      {"a name pydantic reserves only by prefix",
       R"({"type":"object","properties":{"model_name":{"type":"string"}}})",
       "SummaryOutput",
       "class SummaryOutput(BaseModel):\n    model_name: Optional[str] = None",
       {"SummaryOutput"}},
      {"oneOf is not understood", R"({"oneOf":[{"type":"string"}]})", "Any", "", {}},
      {"object without properties", R"({"type":"object"})", "dict[str, Any]", "", {}},
      {"null type", R"({"type":"null"})", "Any", "", {}},
      {"type list", R"({"type":["string","null"]})", "Any", "", {}},
      {"nullable anyOf of one", R"({"anyOf":[{"type":"null"},{"type":"integer"}]})", "Optional[int]", "", {}},
      {"anyOf of null only", R"({"anyOf":[{"type":"null"}]})", "Any", "", {}},
      {"depth is bounded", nestedArrays(100, "{}"), repeat("list[", 65) + "Any" + repeat("]", 65), "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JSONMap schema;
    // For the absent case the schema stays a default JSONMap, which must map like the empty
    // object.
    if (c.schema) schema = parse(*c.schema);
    const PydanticMapping got = JSONSchemaToPydantic(schema, "SummaryOutput");
    EXPECT_EQ(got.Type, c.type);
    EXPECT_EQ(got.Definitions, c.definitions);
    EXPECT_EQ(got.ClassNames, c.class_names);
  }
}

// Property names a model field cannot carry make the object a plain dict.
TEST(JSONSchemaToPydanticTest, UnusableFieldNames) {
  // Keywords, non-identifiers, a leading underscore, BaseModel attributes and type names the
  // annotations use are each rejected. Prefixed names such as model_name are accepted, as the
  // table above shows.
  for (const char* name :
       {"class", "None", "first-name", "", "1x", "_private", "__x", "json", "schema", "copy", "model_config",
        "model_validate", "model_dump_json", "mro", "int", "str", "Optional", "Any"}) {
    SCOPED_TRACE(name);
    JSONValue schema = parse(R"({"type":"object","properties":{"ok":{"type":"string"}}})");
    // The bad name is added beside the valid "ok", so a single unusable property is enough to turn
    // the whole object into a dict.
    schema["properties"][name] = parse(R"({"type":"string"})");
    const PydanticMapping got = JSONSchemaToPydantic(schema, "C");
    EXPECT_EQ(got.Type, "dict[str, Any]");
    EXPECT_EQ(got.Definitions, "");
  }
}

TEST(JSONSchemaToPydanticTest, Enumerations) {
  struct Case {
    std::string values;
    std::string type;
  };
  // Strings are double-quoted, with NUL written as \x00. 1e30 is written as the exact integer its
  // double holds, and a fraction anywhere (2.5) gives float for the whole enum. A null member,
  // mixed kinds, a nested list, an empty list or a non-array enum each give Any.
  const Case cases[] = {
      {R"(["a","b\"c"])", R"(Literal["a", "b\"c"])"},
      {R"(["line\n","tab\t","nul\u0000","back\\"])", R"(Literal["line\n", "tab\t", "nul\x00", "back\\"])"},
      {R"([1,2])", "Literal[1, 2]"},
      {R"([-3,1e30])", "Literal[-3, 1000000000000000019884624838656]"},
      {R"([1,2.5])", "float"},
      {R"([true,false])", "Literal[True, False]"},
      {R"([false])", "Literal[False]"},
      {R"([true,null])", "Any"},
      {R"([1,"a"])", "Any"},
      {R"([[1]])", "Any"},
      {R"([])", "Any"},
      {R"("a")", "Any"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    EXPECT_EQ(JSONSchemaToPydantic(parse(R"({"type":"string","enum":)" + c.values + "}"), "C").Type, c.type);
  }
  // Integers made in code, not read from JSON, are written alike.
  JSONValue ints = {{"enum", {1, -2, 18446744073709551615ULL}}};
  EXPECT_EQ(JSONSchemaToPydantic(ints, "C").Type, "Literal[1, -2, 18446744073709551615]");
}

// Hostile schemas still give a module Python compiles, and the models
// validate what the schemas describe.
TEST(SchemaTypesPythonTest, HostileSchemasGiveWorkingPython) {
  // The generated module imports NotRequired from typing_extensions and calls pydantic 2 methods
  // such as model_validate, so the test needs both.
  if (!testutil::PythonHas("import pydantic, typing_extensions; assert pydantic.VERSION.startswith(\"2\")")) {
    GTEST_SKIP() << "python3 with pydantic 2 and typing_extensions is not available";
  }
  std::string deep_object = R"({"type":"string"})";
  // 150 object levels, far past the 64-level bound, must still give importable classes.
  for (int i = 0; i < 150; ++i) {
    deep_object = R"({"type":"object","properties":{"x":)" + deep_object + "}}";
  }
  std::string deep_union = R"({"type":"string"})";
  for (int i = 0; i < 150; ++i) {
    // Each level is an anyOf of the previous schema, an integer and null, so both unions and
    // nesting grow together.
    deep_union = R"({"anyOf":[)" + deep_union + R"(,{"type":"integer"},{"type":"null"}]})";
  }
  // The input schema collects names needing call syntax ("class", "first-name", a quote inside a
  // name) and an object with an empty key. It also has a property named "int" shadowing a type, a
  // dunder name, enum and description text aimed at closing strings or docstrings, and three deep
  // nestings.
  const std::string hostile = R"({"type":"object","required":["tag"],"properties":{
      "tag":{"enum":["q\"uote","back\\","nl\n","nul\u0000","\"\"\""],"description":"\"\"\"\\"},
      "class":{"type":"string","description":"a\rb\u0000c\"\"\""},
      "first-name":{"type":"string"},
      "withempty":{"type":"object","properties":{"":{"type":"integer"}}},
      "a\"b":{"type":"integer"},
      "int":{"type":"object","properties":{"int":{"type":"string"}}},
      "__x":{"type":"boolean"},
      "deep":)" + deep_object +
                              R"(,
      "deepu":)" + deep_union +
                              R"(,
      "arrays":)" + nestedArrays(150, R"({"type":"string"})") +
                              R"(}})";
  // The output schema keeps only names a model field can carry, so it yields a real SummaryOutput
  // class.
  const std::string summary = R"({"type":"object","required":["title","tag"],"properties":{
      "title":{"type":"string"},
      "tag":{"enum":["q\"uote","back\\","nl\n","nul\u0000","\"\"\""]},
      "n":{"enum":[1,2]},
      "f":{"enum":[1,2.5]},
      "meta":{"type":"object","properties":{"source":{"type":"object","properties":{"url":{"type":"string"}},
        "required":["url"]}}},
      "deep":)" + deep_object +
                              R"(,
      "deepu":)" + deep_union +
                              R"(}})";

  std::vector<TypedDictClass> classes;
  InputAnalysis analysis;
  const std::string td_type = CollectTypedDicts(parse(hostile), "P_MainInput", classes, true, analysis);
  const PydanticMapping model = JSONSchemaToPydantic(parse(summary), "SummaryOutput");
  const PydanticMapping hostile_model = JSONSchemaToPydantic(parse(hostile), "HostileOutput");
  ASSERT_EQ(td_type, "P_MainInput");
  ASSERT_EQ(model.Type, "SummaryOutput");
  // The same input schema has names no model field may carry, so pydantic falls back to a dict
  // while the TypedDict side still builds a class.
  ASSERT_EQ(hostile_model.Type, "dict[str, Any]");

  // RenderTypedDicts ends with a newline and Definitions does not, so the added newlines leave one
  // empty line between them and end the file properly.
  const std::string module =
      "from __future__ import annotations\n"
      "from typing import Any, Literal, Optional, TypedDict, Union\n"
      "from typing_extensions import NotRequired\n"
      "from pydantic import BaseModel\n\n" +
      RenderTypedDicts(classes) + "\n" + model.Definitions + "\n";
  // Warnings become errors, and get_type_hints resolves every annotation, so an unknown forward
  // name or a bad escape fails here. Only "tag" may be a required key, and every property,
  // including the awkward names, must appear as a hint. Each listed tag must validate and
  // round-trip, and an unlisted one must be rejected.
  const std::string script = R"(import json, typing, warnings
from pydantic import ValidationError
warnings.simplefilter("error")
import generated as g
hints = typing.get_type_hints(g.P_MainInput, include_extras=True)
assert g.P_MainInput.__required_keys__ == frozenset({"tag"}), g.P_MainInput.__required_keys__
assert set(hints) == {"tag", "class", "first-name", "withempty", 'a"b', "int", "__x", "deep", "deepu",
                      "arrays"}, set(hints)
with open("tags.json", encoding="utf-8") as f:
    tags = json.load(f)
for tag in tags:
    m = g.SummaryOutput.model_validate({"title": "t", "tag": tag, "n": 2, "f": 2.5,
                                        "meta": {"source": {"url": "u"}}, "deepu": 5})
    assert m.tag == tag and m.meta is not None and m.meta.source is not None and m.meta.source.url == "u"
try:
    g.SummaryOutput.model_validate({"title": "t", "tag": "other"})
    raise SystemExit("an unlisted tag validated")
except ValidationError:
    pass
print("ok")
)";
  // The tag strings reach Python by JSON decoding in tags.json, separate from the generated
  // module, so the round-trip compares against values the generator did not escape.
  const auto run = testutil::RunPython(
      script,
      {{"generated.py", module}, {"tags.json", R"(["q\"uote","back\\","nl\n","nul\u0000","\"\"\""])"}});
  // On failure the first 4000 characters of the module are printed to show where the generated
  // code went wrong.
  EXPECT_EQ(run.status, 0) << run.output << "\n" << module.substr(0, 4000);
  EXPECT_EQ(run.output, "ok\n");
}

}  // namespace
}  // namespace cuecard::generator::python
