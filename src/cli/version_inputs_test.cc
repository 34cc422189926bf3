/*
 * Table-driven gtest checks of the version input parsers, comparing parsed results and exact error
 * texts. Each case either names an expected error, in which case the test asserts failure and
 * compares the text, or leaves it empty and compares the parsed fields. SCOPED_TRACE labels every
 * failing assertion with the case it came from.
 */
#include "cli/version_inputs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cuecard::cli {
namespace {

using base::JSONValue;

// Covers the split at the first =, an empty value, and the two refusals: an empty key and no = at
// all.
TEST(SplitKV, SplitsAtTheFirstEquals) {
  struct Case {
    std::string text;
    std::string key;
    std::string value;
    std::string error;
  };
  const Case cases[] = {
      {"a=1", "a", "1", ""},
      {"a=1=2", "a", "1=2", ""},
      {"a=", "a", "", ""},
      {"=x", "", "", "expected KEY=VALUE, got \"=x\""},
      {"plain", "", "", "expected KEY=VALUE, got \"plain\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = splitKV(c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Text(), c.error);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->key, c.key);
    EXPECT_EQ(got->value, c.value);
  }
}

// Pins the numeric edges: leading zeros stay decimal, both int64 limits parse, and one past
// INT64_MAX is out of range. A float that overflows to infinity is refused, while the inf and NaN
// words are accepted.
TEST(MetadataValues, ParseLikeGo) {
  EXPECT_EQ(*parseDecimalInt("-42"), -42);
  EXPECT_EQ(*parseDecimalInt("010"), 10);  // base 10: no octal
  EXPECT_EQ(*parseDecimalInt("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(*parseDecimalInt("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parseDecimalInt("1.5").error().Text(), "strconv.ParseInt: parsing \"1.5\": invalid syntax");
  EXPECT_EQ(parseDecimalInt("0x10").error().Text(), "strconv.ParseInt: parsing \"0x10\": invalid syntax");
  EXPECT_EQ(parseDecimalInt("9223372036854775808").error().Text(),
            "strconv.ParseInt: parsing \"9223372036854775808\": value out of range");

  EXPECT_EQ(*parseFloatValue("2.5"), 2.5);
  EXPECT_EQ(*parseFloatValue(".5"), 0.5);
  EXPECT_EQ(*parseFloatValue("-1e3"), -1000);
  EXPECT_TRUE(std::isinf(*parseFloatValue("-Inf")));
  EXPECT_TRUE(std::isnan(*parseFloatValue("NaN")));
  // A signed NaN is refused even though a signed Inf is accepted.
  EXPECT_EQ(parseFloatValue("+nan").error().Text(), "strconv.ParseFloat: parsing \"+nan\": invalid syntax");
  EXPECT_EQ(parseFloatValue("1e").error().Text(), "strconv.ParseFloat: parsing \"1e\": invalid syntax");
  EXPECT_EQ(parseFloatValue("").error().Text(), "strconv.ParseFloat: parsing \"\": invalid syntax");
  EXPECT_EQ(parseFloatValue("1e400").error().Text(),
            "strconv.ParseFloat: parsing \"1e400\": value out of range");
}

// Keys come back sorted, so the seven entries are checked by index in alphabetical order: b, big,
// d, f, n, q, z. The date and the quoted 3 stay strings, and the value just past INT64_MAX is
// typed kUnsupported with type name uint64.
TEST(ParseMetadataFile, TypesEntriesByTheirYAMLValue) {
  auto got = parseMetadataFile("m.yaml",
                               "z: text\n"
                               "n: 2\n"
                               "f: 2.5\n"
                               "b: true\n"
                               "d: 2024-01-01\n"
                               "q: \"3\"\n"
                               "big: 9223372036854775808\n");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  // All seven keys must be present, the unsupported one included, since refusing it is left to the
  // caller.
  ASSERT_EQ(got->size(), 7u);
  const auto& e = *got;
  EXPECT_EQ(e[0].key, "b");
  EXPECT_EQ(e[0].type, MetadataType::kBoolean);
  EXPECT_TRUE(e[0].boolean);
  EXPECT_EQ(e[1].key, "big");
  EXPECT_EQ(e[1].type, MetadataType::kUnsupported);
  EXPECT_EQ(e[1].type_name, "uint64");
  EXPECT_EQ(e[2].key, "d");
  EXPECT_EQ(e[2].type, MetadataType::kString);
  EXPECT_EQ(e[2].text, "2024-01-01");
  EXPECT_EQ(e[3].key, "f");
  EXPECT_EQ(e[3].type, MetadataType::kFloat);
  EXPECT_EQ(e[3].number, 2.5);
  EXPECT_EQ(e[4].key, "n");
  EXPECT_EQ(e[4].type, MetadataType::kInteger);
  EXPECT_EQ(e[4].integer, 2);
  EXPECT_EQ(e[5].key, "q");
  EXPECT_EQ(e[5].type, MetadataType::kString);
  EXPECT_EQ(e[5].text, "3");
  EXPECT_EQ(e[6].key, "z");
  EXPECT_EQ(e[6].text, "text");
}

// An empty document is the one success case and must give no entries. The other cases check each
// refusal message, including the decoder errors wrapped with the file name.
TEST(ParseMetadataFile, RefusesWhatCannotBeAMetadataValue) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"empty document", "", ""},
      {"null", "b: 1\na: ~\n", "metadata key \"a\" has null value; remove it from the file to delete it"},
      {"nested", "a: {x: 1}\n", "metadata key \"a\" is a nested object; only scalar values are supported"},
      {"array", "a: [1]\n", "metadata key \"a\" is an array; only scalar values are supported"},
      {"not a mapping", "- a\n",
       "parsing m.yaml: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into map[string]interface "
       "{}"},
      {"repeated key", "a: 1\na: 2\n",
       "parsing m.yaml: yaml: unmarshal errors:\n  line 2: mapping key \"a\" already defined at line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parseMetadataFile("m.yaml", c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().Text();
      EXPECT_TRUE(got->empty());
      continue;
    }
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), c.error);
  }
}

// Flag cases go through parseModelConfigFlags and file cases, marked by a nonempty file, through
// parseModelConfigFile, so the same expectations apply to both paths.
TEST(ModelConfigInputs, FlagsAndFileAreCheckedAlike) {
  struct Case {
    std::string name;
    std::string file;  // empty: flags
    std::string provider, model, params;
    std::string want_provider;
    std::string want_params;  // compact JSON
    std::string error;
  };
  // The unknown-provider case pins the full provider list in its order.
  const Case cases[] = {
      {"upper-cased", "", "OpenAI", "gpt-4o", "{\"temperature\": 0.5}", "OPENAI", "{\"temperature\":0.5}",
       ""},
      {"null params", "", "quillon", "zet-1", "null", "QUILLON", "{}", ""},
      {"no provider", "", "", "m", "{}", "", "", "--provider is required"},
      {"unknown provider", "", "foo", "m", "{}", "", "",
       "invalid --provider \"foo\": must be one of anthropic, openai, google, mistral, deepseek, xai, groq, "
       "together, quillon"},
      {"no model", "", "anthropic", "", "{}", "", "", "--model is required"},
      {"params array", "", "anthropic", "m", "[1]", "", "",
       "parsing --params as a JSON object: json: cannot unmarshal array into Go value of type "
       "map[string]interface {}"},
      {"params syntax", "", "anthropic", "m", "{", "", "",
       "parsing --params as a JSON object: unexpected end of JSON input"},
      {"file", "provider: Anthropic\nmodel: claude\nparameters:\n    b: 1\n    a: [x, true]\n", "", "", "",
       "ANTHROPIC", "{\"a\":[\"x\",true],\"b\":1}", ""},
      {"file without parameters", "provider: groq\nmodel: llama\n", "", "", "", "GROQ", "{}", ""},
      {"file without model", "provider: groq\n", "", "", "", "", "", "--model is required"},
      {"file nested non-string key", "provider: groq\nmodel: m\nparameters:\n    x: {1: a}\n", "", "", "", "",
       "", "re-encoding parameters from mc.yaml: json: unsupported type: map[interface {}]interface {}"},
      {"file parameters list", "provider: groq\nmodel: m\nparameters: [1]\n", "", "", "", "", "",
       "parsing mc.yaml: yaml: unmarshal errors:\n  line 3: cannot unmarshal !!seq into map[string]interface "
       "{}"},
      {"file not a mapping", "just some text\n", "", "", "", "", "",
       "parsing mc.yaml: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `just so...` into "
       "cli.modelConfigYAML"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.file.empty() ? parseModelConfigFlags(c.provider, c.model, c.params)
                              : parseModelConfigFile("mc.yaml", c.file);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Text(), c.error);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->provider, c.want_provider);
    // Parameters are encoded with sorted keys before comparing, so the file case's b-before-a
    // parameters come out as a-before-b.
    EXPECT_EQ(*base::EncodeJSON(got->parameters, {.sort_keys = true}), c.want_params);
  }
}

// Null is accepted and encoded back as "null" for comparison. Each other non-object kind has its
// own message naming that kind.
TEST(ParseOutputSchema, TakesObjectsAndNull) {
  struct Case {
    std::string text;
    std::string want;  // compact JSON; "null" for a null schema
    std::string error;
  };
  const Case cases[] = {
      {"{}", "{}", ""},
      {"{\"type\": \"object\"}", "{\"type\":\"object\"}", ""},
      {"null", "null", ""},
      {"[1]", "", "s.json must be a JSON object (got a JSON array)"},
      {"\"x\"", "", "s.json must be a JSON object (got a JSON string)"},
      {"3", "", "s.json must be a JSON object (got a JSON number)"},
      {"true", "", "s.json must be a JSON object (got a JSON bool)"},
      {"{", "", "parsing s.json as JSON: unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = parseOutputSchema("s.json", c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Text(), c.error);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Text();
    // An empty optional stands for the null schema in the comparison.
    EXPECT_EQ(got->has_value() ? *base::EncodeJSON(**got) : "null", c.want);
  }
}

// The YAML case lists b before a to show that file order survives into the JSON, unlike the sorted
// encodings elsewhere. An empty file and a sequence both get the mapping message, while a repeated
// key fails in the parser.
TEST(ParseDecisionSpecFile, KeepsFileOrderAndNeedsAMapping) {
  // The type values are arbitrary strings; only the structure and key order are checked.
  auto yaml = parseDecisionSpecFile("d.yaml", "questions:\n  b:\n    type: noul\n  a:\n    type: score\n");
  ASSERT_TRUE(yaml.ok()) << yaml.error().Text();
  EXPECT_EQ(*yaml, "{\"questions\":{\"b\":{\"type\":\"noul\"},\"a\":{\"type\":\"score\"}}}");
  auto json = parseDecisionSpecFile("d.json", "{\"questions\": {}}");
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(*json, "{\"questions\":{}}");

  EXPECT_EQ(parseDecisionSpecFile("d.yaml", "- a\n").error().Text(),
            "d.yaml must be a mapping with a questions key");
  EXPECT_EQ(parseDecisionSpecFile("d.yaml", "").error().Text(),
            "d.yaml must be a mapping with a questions key");
  EXPECT_EQ(parseDecisionSpecFile("d.yaml", "a: 1\na: 2\n").error().Text(),
            "parsing d.yaml: invalid YAML: duplicate key \"a\"");
}

// stripMustacheSuffix removes at most one of each suffix, .mustache first. resolveFileFormat lets
// the flag, in any case, override the path, and returns empty when neither decides.
TEST(FileNames, StripSuffixesAndResolveFormats) {
  EXPECT_EQ(stripMustacheSuffix("q1.yaml.mustache"), "q1");
  EXPECT_EQ(stripMustacheSuffix("notes.mustache"), "notes");
  EXPECT_EQ(stripMustacheSuffix("notes.yaml"), "notes");
  EXPECT_EQ(stripMustacheSuffix("a.mustache.mustache"), "a.mustache");
  EXPECT_EQ(stripMustacheSuffix("plain"), "plain");

  struct Case {
    std::string flag, path, want, error;
  };
  // q1.mustache gives an empty format, not TEXT: only the .yaml.mustache suffix is inferred.
  const Case cases[] = {
      {"text", "q.yaml.mustache", "TEXT", ""},
      {"YAML", "", "YAML", ""},
      {"", "dir/q1.yaml.mustache", "YAML", ""},
      {"", "q1.mustache", "", ""},
      {"", "", "", ""},
      {"Json", "", "", "--format must be text or yaml (got \"Json\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag + "|" + c.path);
    auto got = resolveFileFormat(c.flag, c.path);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Text(), c.error);
      continue;
    }
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, c.want);
  }
}

}  // namespace
}  // namespace cuecard::cli
