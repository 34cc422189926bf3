/*
 * Tests how metadata flags become patches, how patches change an object, and how a metadata file
 * is read or refused. A fake command context answers Strings from a map so repeated list flags can
 * be set directly, and patch lists are rendered as strings so a whole result is compared in one
 * assertion.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "cli/fake_context_test.h"
#include "cli/registry_commands_toolschema.h"

namespace cuecard::cli {
namespace {

using base::JSONValue;

// A command line whose list flags may be repeated.
class ListFlags : public testing::FakeContext {
 public:
  // std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, std::vector<std::string>, std::less<>> lists;
  std::vector<std::string> Strings(std::string_view name) const override {
    auto it = lists.find(name);
    // An unset flag yields an empty list, as a command line without it would.
    return it == lists.end() ? std::vector<std::string>{} : it->second;
  }
};

// Patches written as compact JSON, "-key" for a removal, to compare in one go.
std::vector<std::string> describe(const std::vector<metadataPatch>& patches) {
  std::vector<std::string> out;
  for (const metadataPatch& patch : patches) {
    // A set patch renders as key=compact JSON, so strings keep their quotes, e.g. note="a=b".
    out.push_back(patch.remove ? "-" + patch.key : patch.key + "=" + patch.value.dump());
  }
  return out;
}

TEST(CollectMetadataPatchesTest, FlagsInFixedOrderValuesTyped) {
  ListFlags cmd;
  // The map iterates delete, boolean, float, integer, string, yet the expected output runs string,
  // integer, float, boolean, delete, showing that the order comes from the collector itself.
  cmd.lists = {{"delete", {"gone", "a"}},
               {"boolean", {"b1=T", "b2=0", "b3=False"}},
               {"float", {"f1=2.5", "f2=-1e3", "f3=7"}},
               {"integer", {"n=+7", "m=-9223372036854775808"}},
               {"string", {"note=a=b", "empty=", "a=1"}}};
  auto patches = collectMetadataPatches(cmd);
  ASSERT_TRUE(patches.ok()) << patches.error().Text();
  // note=a=b splits at the first '=', +7 reads as 7, the int64 minimum is accepted, f3=7 becomes
  // 7.0, and T, 0 and False read as booleans; a is both set and deleted because patches are
  // listed, not merged.
  EXPECT_EQ(describe(*patches),
            (std::vector<std::string>{"note=\"a=b\"", "empty=\"\"", "a=\"1\"", "n=7", "m=-9223372036854775808",
                                      "f1=2.5", "f2=-1000.0", "f3=7.0", "b1=true", "b2=false", "b3=false",
                                      "-gone", "-a"}));
  // Index 6 is f2, kept as a float; index 3 is n, kept as an integer.
  EXPECT_TRUE((*patches)[6].value.is_number_float());
  EXPECT_TRUE((*patches)[3].value.is_number_integer());
}

TEST(CollectMetadataPatchesTest, FirstBadValueEndsTheCollection) {
  struct Case {
    const char* name;
    std::map<std::string, std::vector<std::string>, std::less<>> lists;
    std::string error;
  };
  // Each case holds one bad word, except the last two, which check which error wins when a later
  // flag or word is also bad.
  const std::vector<Case> cases = {
      {"no equals sign", {{"string", {"note"}}}, "expected KEY=VALUE, got \"note\""},
      {"empty key", {{"string", {"=x"}}}, "expected KEY=VALUE, got \"=x\""},
      {"empty key of a typed flag", {{"integer", {"=1"}}}, "expected KEY=VALUE, got \"=1\""},
      {"integer with a fraction", {{"integer", {"n=1.5"}}}, "--integer n=1.5: \"1.5\" is not an integer"},
      {"integer in hex", {{"integer", {"n=0x10"}}}, "--integer n=0x10: \"0x10\" is not an integer"},
      {"integer out of range", {{"integer", {"n=9223372036854775808"}}},
       "--integer n=9223372036854775808: \"9223372036854775808\" is not an integer"},
      {"empty integer", {{"integer", {"n="}}}, "--integer n=: \"\" is not an integer"},
      {"float word", {{"float", {"f=abc"}}}, "--float f=abc: \"abc\" is not a number"},
      {"float infinity", {{"float", {"f=inf"}}}, "--float f=inf: \"inf\" is not a number"},
      {"float NaN", {{"float", {"f=NaN"}}}, "--float f=NaN: \"NaN\" is not a number"},
      {"float out of range", {{"float", {"f=1e400"}}}, "--float f=1e400: \"1e400\" is not a number"},
      {"boolean yes", {{"boolean", {"flag=yes"}}}, "--boolean flag=yes: \"yes\" is not true or false"},
      {"empty delete", {{"delete", {"a", ""}}}, "--delete requires a key name"},
      // Strings are read before integers, so the bad string is what is reported.
      {"flag order decides", {{"integer", {"n=x"}}, {"string", {"bad"}}}, "expected KEY=VALUE, got \"bad\""},
      {"first bad value of a flag", {{"boolean", {"a=1", "b=2", "c=3"}}}, "--boolean b=2: \"2\" is not true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFlags cmd;
    cmd.lists = c.lists;
    auto patches = collectMetadataPatches(cmd);
    ASSERT_FALSE(patches.ok());
    EXPECT_EQ(patches.error().Text(), c.error);
    // Every refusal here is of the generic error kind.
    EXPECT_EQ(patches.error().Kind(), base::ErrorKind::kGeneric);
  }
}

TEST(ApplyMetadataPatchesTest, LaterPatchesWin) {
  struct Case {
    const char* name;
    const char* metadata;
    std::vector<metadataPatch> patches;
    const char* want;
  };
  // Metadata is given as JSON text and patches as key, value and an optional remove flag, so each
  // case reads as before, edits, after.
  const std::vector<Case> cases = {
      {"none counts as empty", "null", {{"a", "x"}}, R"({"a":"x"})"},
      {"string then integer", "{}", {{"a", "1"}, {"a", 2}}, R"({"a":2})"},
      {"set then delete", R"({"b":true})", {{"a", "1"}, {"a", nullptr, true}}, R"({"b":true})"},
      {"missing key deleted", R"({"b":1})", {{"zz", nullptr, true}}, R"({"b":1})"},
      {"nested values kept", R"({"n":{"x":[1,2]},"k":"v"})", {{"k", 1.5}}, R"({"n":{"x":[1,2]},"k":1.5})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides are parsed and then dumped, so the check does not depend on how the expected text
    // is spaced.
    const JSONValue got = applyMetadataPatches(JSONValue::parse(c.metadata), c.patches);
    EXPECT_EQ(got.dump(), JSONValue::parse(c.want).dump());
  }
}

TEST(ParseToolMetadataFileTest, ReadsYAMLAndJSONObjects) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;  // compact JSON, keys in file order
  };
  // Expected output keeps file order; sorting happens only when the command stores the metadata.
  // The unsigned 64-bit maximum stays an integer, 2.0 stays a float, ~ becomes null and a quoted
  // '3' stays a string.
  const std::vector<Case> cases = {
      {"empty file", "", "{}"},
      {"comment only", "# nothing\n", "{}"},
      {"null document", "null\n", "{}"},
      {"scalars keep their types", "s: hi\ni: 3\nbig: 18446744073709551615\nf: 2.0\nb: true\nn: ~\nq: '3'\n",
       R"({"s":"hi","i":3,"big":18446744073709551615,"f":2.0,"b":true,"n":null,"q":"3"})"},
      {"nested values", "owner:\n  team: search\n  oncall: [a, b]\n",
       R"({"owner":{"team":"search","oncall":["a","b"]}})"},
      {"JSON text", R"({"z": 1, "a": {"k": [1.5, null]}})", R"({"z":1,"a":{"k":[1.5,null]}})"},
      {"scalar keys read as text", "1: one\ntrue: yes\n", R"({"1":"one","true":"yes"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parseToolMetadataFile(c.text);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->dump(), c.want);
  }
}

TEST(ParseToolMetadataFileTest, RefusesWhatIsNotAnObject) {
  struct Case {
    const char* name;
    const char* text;
    std::string error;
  };
  // Messages keep the wording of the YAML and JSON decoding steps behind the common prefix: a
  // top-level list or scalar is a type mismatch, a repeated key names both lines, and nested
  // non-text keys and .inf fail in the JSON conversion.
  const std::vector<Case> cases = {
      {"list", "- a\n- b\n",
       "expected a YAML or JSON object: yaml: unmarshal errors:\n"
       "  line 1: cannot unmarshal !!seq into map[string]interface {}"},
      {"JSON array", "[1]",
       "expected a YAML or JSON object: yaml: unmarshal errors:\n"
       "  line 1: cannot unmarshal !!seq into map[string]interface {}"},
      {"scalar", "hello\n",
       "expected a YAML or JSON object: yaml: unmarshal errors:\n"
       "  line 1: cannot unmarshal !!str `hello` into map[string]interface {}"},
      {"syntax", "a: [1\n", "expected a YAML or JSON object: yaml: line 1: did not find expected ',' or ']'"},
      {"repeated key", "a: 1\na: 2\n",
       "expected a YAML or JSON object: yaml: unmarshal errors:\n"
       "  line 2: mapping key \"a\" already defined at line 1"},
      {"nested non-string key", "a:\n  1: x\n",
       "expected a YAML or JSON object: json: unsupported type: map[interface {}]interface {}"},
      {"infinite float", "a: .inf\n", "expected a YAML or JSON object: json: unsupported value: +Inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parseToolMetadataFile(c.text);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), c.error);
  }
}

}  // namespace
}  // namespace cuecard::cli
