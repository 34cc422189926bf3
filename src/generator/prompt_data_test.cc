/*
 * Tests for the JSON form of prompt records, written by MarshalPromptData and read by
 * UnmarshalPromptData. Two builders make full and decision records, which are checked byte for
 * byte against golden files under the test data directory. Further tests cover members that are
 * left out, round trips through both functions, key matching without regard to case, and error
 * texts that copy the wording of a Go JSON decoder. The three local helpers turn a failed call
 * into a non-fatal test failure plus an empty value, so one case can fail without stopping the
 * others.
 */
#include "generator/prompt_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/fs.h"

namespace cuecard::generator {
namespace {

using base::JSONValue;

// Reads CUECARD_TESTDATA/generator/<name>. A read failure is recorded and an empty string is
// returned, so the comparison that follows fails as well, with a clear diff.
std::string golden(const std::string& name) {
  auto text = base::ReadFile(std::string(CUECARD_TESTDATA) + "/generator/" + name);
  EXPECT_TRUE(text.ok()) << text.error().Text();
  return text.ok() ? *text : "";
}

// Returns an empty string when writing fails, after recording the error text as a non-fatal
// failure.
std::string marshal(const PromptData& data) {
  auto text = MarshalPromptData(data);
  EXPECT_TRUE(text.ok()) << text.error().Text();
  return text.ok() ? *text : "";
}

// On failure it returns a default record, so callers can keep comparing fields without a separate
// check.
PromptData unmarshal(std::string_view text) {
  auto data = UnmarshalPromptData(text);
  EXPECT_TRUE(data.ok()) << data.error().Text();
  return data.ok() ? *data : PromptData{};
}

// The record behind prompt_full.json. Maps are built in an order other than the
// written one, and some numbers are integers, as values made in code may be.
PromptData fullRecord() {
  PromptData p;
  p.Ref = "@acme/summarize";
  p.Name = "summarize";
  p.Version = "1.2.0";
  // The angle brackets and ampersand test the escaping of <, > and & in ordinary string members,
  // not only in free-form maps.
  p.Description = "Summarises <b>text</b> & more";
  p.Status = "PUBLISHED";
  // The metadata keys go in unsorted, and "count" is an integer, so the golden bytes show both the
  // key sorting and the integer written as a double.
  p.Metadata = JSONValue::object();
  (*p.Metadata)["temperature"] = {{"value", 1.5}, {"type", "float"}};
  (*p.Metadata)["small"] = 1e-7;
  (*p.Metadata)["nested"] = {{"z", JSONValue::array({1, 2.5, {{"y", true}, {"b", nullptr}}})}, {"a", "x"}};
  (*p.Metadata)["count"] = 1;
  (*p.Metadata)["big"] = 1e21;
  (*p.Metadata)["audience"] = "<b>&";
  // These keys are inserted in descending order, type then required then properties, so the output
  // can only match if the writer sorts them.
  p.OutputSchema = JSONValue{{"type", "object"},
                             {"required", JSONValue::array({"summary"})},
                             {"properties", {{"summary", {{"type", "string"}}}}}};
  p.ModelConfig = JSONValue{{"provider", "openai"},
                            {"model", "gpt-4o"},
                            {"parameters", {{"temperature", 0.2}, {"maxTokens", 512}}}};

  PromptFile main_file;
  main_file.Name = "main";
  // The newlines and template braces must come back unchanged when the golden file is read and
  // written again.
  main_file.Content = "Summarise:\n{{text}}\n{{> footer}}\n{{ @outputSchema }}";
  main_file.IsEntrypoint = true;
  main_file.InputSchema = JSONValue{{"type", "object"}, {"properties", {{"text", {{"type", "string"}}}}}};
  main_file.SchemaWarnings = std::vector<SchemaWarning>{{"/properties/text", "missing description"}};
  PromptFile footer;
  footer.Name = "footer";
  // The content holds the UTF-8 bytes of U+2028, a tab and the control byte 0x01, all of which
  // must be written escaped.
  footer.Content = "-- \xe2\x80\xa8 end\t\x01";
  // An empty warning list, written as []. The structured file leaves the list absent, which is
  // written as null, so the golden file holds both forms.
  footer.SchemaWarnings = std::vector<SchemaWarning>{};
  footer.OptionInputSchema = JSONValue::object();
  PromptFile structured;
  structured.Name = "structured";
  structured.Content = "role: user\n";
  structured.IsEntrypoint = true;
  structured.InputSchema = JSONValue::object();
  // A non-empty Format is written. The other two files leave it empty, so the member is missing
  // from their objects.
  structured.Format = "YAML";
  structured.OptionInputSchema = JSONValue{{"type", "object"}};
  p.Files = std::vector<PromptFile>{main_file, footer, structured};

  ToolPin lookup;
  lookup.Alias = "lookup";
  lookup.Ref = "@acme/lookup";
  lookup.Version = "2.0.0";
  lookup.Status = "PUBLISHED";
  lookup.ModelDescription = "Look a <term> up";
  lookup.InputSchema = JSONValue{{"type", "object"}, {"properties", {{"term", {{"type", "string"}}}}}};
  lookup.OutputSchema = JSONValue{{"type", "string"}};
  ToolPin search;
  search.Alias = "search";
  search.Ref = "@acme/search";
  search.Version = "0.1.0";
  search.Status = "DRAFT";
  search.ModelDescription = "Search";
  search.Metadata = JSONValue{{"owner", "search-team"}};
  // The pins are listed in Alias order, lookup before search, which is the order the Tools field
  // is documented to hold.
  p.Tools = {lookup, search};
  return p;
}

// The record behind prompt_decision.json. The criteria are raw JSON text,
// kept as written apart from white space.
PromptData decisionRecord() {
  PromptData p;
  p.Ref = "@acme/triage";
  p.Name = "triage";
  p.Version = "3.0.0";
  p.Description = "Routes tickets";
  p.Status = "PUBLISHED";
  // A null nested inside a free-form map must stay null, not be dropped.
  p.ModelConfig = JSONValue{{"provider", "quillon"}, {"model", "zet-1"}, {"parameters", nullptr}};
  PromptFile q1;
  q1.Name = "q1";
  q1.Content = "Is it {{thing}}?";
  q1.IsEntrypoint = true;
  q1.SchemaWarnings = std::vector<SchemaWarning>{};
  PromptFile q2 = q1;
  q2.Name = "q2";
  q2.Content = "Which one?";
  q2.InputSchema = JSONValue{{"type", "object"}};
  q2.OptionInputSchema = JSONValue{{"type", "object"}, {"properties", {{"name", {{"type", "string"}}}}}};
  p.Files = std::vector<PromptFile>{q1, q2};
  p.Kind = "SYSTEM_ONE";
  // The fourth question has empty criteria and option criteria equal to the text null. The
  // DecisionSpec test reads both back as those exact strings.
  p.Decision = DecisionSpec{{
      {"q1", "noul", R"({ "true": "Yes <b>", "false": null })", std::nullopt},
      {"q2", "choice", "{\"a\": \"pick a\",\n \"b\": {\"x\": 1.50}}", R"("Option {{name}}")"},
      {"q3", "score", R"(["low", "high"])", std::nullopt},
      {"q4", "choice", "", "null"},
  }};
  return p;
}

TEST(MarshalPromptDataTest, Golden) {
  // Only Name, Version and Status are set, so every map and the file list are written as null, and
  // tools, kind and decisionSpec are left out.
  PromptData minimal;
  minimal.Name = "greeting";
  minimal.Version = "0.1.0";
  minimal.Status = "DRAFT";
  struct Case {
    const char* file;
    PromptData data;
  };
  const Case cases[] = {
      {"prompt_full.json", fullRecord()},
      {"prompt_minimal.json", minimal},
      {"prompt_decision.json", decisionRecord()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string want = golden(c.file);
    // The first check covers building in code. The second covers reading a cache file and writing
    // it back without change.
    EXPECT_EQ(marshal(c.data), want);
    // Reading the file and writing it again gives the same bytes.
    EXPECT_EQ(marshal(unmarshal(want)), want);
  }
}

TEST(MarshalPromptDataTest, EmptyListsAndOmittedMembers) {
  struct Case {
    const char* name;
    PromptData data;
    std::string want_member;    // must appear
    std::string absent_member;  // must not appear
  };
  PromptData empty_files;
  empty_files.Files = std::vector<PromptFile>{};
  PromptData empty_tools;
  empty_tools.Tools = {};
  PromptData kind_only;
  kind_only.Kind = "SYSTEM_ONE";
  PromptData bare_file;
  bare_file.Files = std::vector<PromptFile>{PromptFile{}};
  // In the bare file case, SchemaWarnings must be directly followed by the file object's closing
  // brace at four spaces of indentation. That shows Format and OptionInputSchema are both left out
  // when empty, and that the object sits two levels deep, inside the record and the Files array.
  const Case cases[] = {
      {"empty file list", empty_files, "\"Files\": []", "\"tools\""},
      {"no tools", empty_tools, "\"Files\": null", "\"tools\""},
      {"kind without spec", kind_only, "\"kind\": \"SYSTEM_ONE\"", "\"decisionSpec\""},
      {"bare file", bare_file, "\"SchemaWarnings\": null\n    }", "\"Format\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = marshal(c.data);
    EXPECT_NE(text.find(c.want_member), std::string::npos) << text;
    EXPECT_EQ(text.find(c.absent_member), std::string::npos) << text;
  }
}

TEST(MarshalPromptDataTest, NumberWithoutJSONFormFails) {
  struct Case {
    double value;
    std::string want;
  };
  const Case cases[] = {
      {std::nan(""), "json: unsupported value: NaN"},
      {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    PromptData p;
    p.Files = std::vector<PromptFile>{PromptFile{}};
    (*p.Files)[0].InputSchema = JSONValue{{"maximum", c.value}};
    auto text = MarshalPromptData(p);
    ASSERT_FALSE(text.ok());
    // Both failures are kGeneric errors whose text names the value as NaN or +Inf.
    EXPECT_EQ(text.error().Kind(), base::ErrorKind::kGeneric);
    EXPECT_EQ(text.error().Text(), c.want);
  }
}

TEST(PromptDataRoundTripTest, WritingWhatWasReadKeepsTheBytes) {
  PromptData odd;
  odd.Ref =
      "@w/\xc3\xbcn/c\xc3\xb6"
      "de";
  odd.Name = "q\"\\\b\f\n\r\t\x1f";
  // U+2028 and U+2029, the three HTML characters, a four-byte UTF-8 sequence and U+FFFD.
  odd.Description = "\xe2\x80\xa8\xe2\x80\xa9 <>& \xf0\x9f\x98\x80 \xef\xbf\xbd";
  // Edge numbers: negative zero, an integer beyond the int64 range, the smallest subnormal, the
  // largest finite double and one third. 1e20, 0.000001 and 0.0000012 sit near the 1e21 and 1e-7
  // used in fullRecord. The keys include an empty key, a non-ASCII key and an uppercase Z that
  // sorts ahead of lowercase keys in byte order.
  odd.Metadata =
      JSONValue{{"neg zero", -0.0},
                {"big int", 12345678901234567891ULL},
                {"negative", -42},
                {"tiny", 5e-324},
                {"max", 1.7976931348623157e308},
                {"third", 1.0 / 3},
                {"edge", 1e20},
                {"frac", 0.000001},
                {"under", 0.0000012},
                {"", JSONValue::array()},
                {"\xc3\xa9", JSONValue::object()},
                {"Z", {{"b", {{"d", 1}, {"c", 2}}}, {"a", JSONValue::array({JSONValue::object(), "s"})}}}};
  odd.OutputSchema = JSONValue::object();
  odd.Files = std::vector<PromptFile>{};
  PromptData tools_only;
  // Two default pins. The second has empty-object metadata, so null and {} must both survive
  // inside the tools list.
  tools_only.Tools = {ToolPin{}, ToolPin{}};
  tools_only.Tools[1].Metadata = JSONValue::object();

  struct Case {
    const char* name;
    PromptData data;
  };
  const Case cases[] = {
      {"empty record", PromptData{}},        {"full record", fullRecord()},
      {"odd strings and numbers", odd},      {"empty tool pins", tools_only},
      {"decision prompt", decisionRecord()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = marshal(c.data);
    const PromptData read = unmarshal(first);
    // Only the second write is compared with the first, so the first write may change a value,
    // such as turning the large integer into a double, as long as the result then stays the same.
    EXPECT_EQ(marshal(read), first);
    EXPECT_EQ(read.Tools.size(), c.data.Tools.size());
    EXPECT_EQ(read.Files.has_value(), c.data.Files.has_value());
  }
}

TEST(PromptDataRoundTripTest, InvalidUTF8SettlesAfterOneRead) {
  PromptData p;
  p.Name =
      "a\xff"
      "b";
  const std::string first = marshal(p);
  EXPECT_NE(first.find("\"a\\ufffdb\""), std::string::npos) << first;
  const PromptData read = unmarshal(first);
  EXPECT_EQ(read.Name,
            "a\xef\xbf\xbd"
            "b");
  const std::string second = marshal(read);
  EXPECT_EQ(marshal(unmarshal(second)), second);
}

TEST(UnmarshalPromptDataTest, MatchesKeysWithoutRegardToCase) {
  // The keys mix upper, lower and odd case, and an unknown key holding nested values is skipped.
  // The integers in free-form maps come back as floats, and the full decision form still needs a
  // decisionSpec, so Kind alone does not make one.
  const PromptData p = unmarshal(R"({
    "ref": "@a/b", "NAME": "b", "vErSiOn": "1.0.0", "description": "d", "STATUS": "DRAFT",
    "metadata": {"k": 1}, "outputschema": {}, "MODELCONFIG": {"model": "m"},
    "files": [{"name": "f", "content": "c", "isentrypoint": true, "inputschema": {"type": "object"},
               "schemawarnings": [{"path": "/p", "MESSAGE": "m"}], "format": "YAML",
               "optioninputschema": {"x": 1}}],
    "Tools": [{"alias": "t", "REF": "@a/t", "version": "2", "status": "DRAFT", "modeldescription": "md",
               "inputschema": {}, "outputschema": {"o": 1}, "metadata": {"m": 1}}],
    "KIND": "SYSTEM_ONE", "unknown": [1, {"x": 2}]
  })");
  EXPECT_EQ(p.Ref, "@a/b");
  EXPECT_EQ(p.Name, "b");
  EXPECT_EQ(p.Version, "1.0.0");
  EXPECT_EQ(p.Description, "d");
  EXPECT_EQ(p.Status, "DRAFT");
  ASSERT_TRUE(p.Metadata.has_value());
  EXPECT_TRUE((*p.Metadata)["k"].is_number_float());
  EXPECT_EQ(p.OutputSchema, JSONValue::object());
  EXPECT_EQ(p.ModelConfig, (JSONValue{{"model", "m"}}));
  ASSERT_TRUE(p.Files.has_value());
  ASSERT_EQ(p.Files->size(), 1u);
  const PromptFile& f = (*p.Files)[0];
  EXPECT_EQ(f.Name, "f");
  EXPECT_EQ(f.Content, "c");
  EXPECT_TRUE(f.IsEntrypoint);
  EXPECT_EQ(f.InputSchema, (JSONValue{{"type", "object"}}));
  ASSERT_TRUE(f.SchemaWarnings.has_value());
  ASSERT_EQ(f.SchemaWarnings->size(), 1u);
  EXPECT_EQ((*f.SchemaWarnings)[0].Path, "/p");
  EXPECT_EQ((*f.SchemaWarnings)[0].Message, "m");
  EXPECT_EQ(f.Format, "YAML");
  EXPECT_EQ(f.OptionInputSchema, (JSONValue{{"x", 1.0}}));
  ASSERT_EQ(p.Tools.size(), 1u);
  const ToolPin& t = p.Tools[0];
  EXPECT_EQ(t.ToolKey(), "@a/t@2");
  EXPECT_EQ(t.Alias, "t");
  EXPECT_EQ(t.Status, "DRAFT");
  EXPECT_EQ(t.ModelDescription, "md");
  EXPECT_EQ(t.InputSchema, JSONValue::object());
  EXPECT_EQ(t.OutputSchema, (JSONValue{{"o", 1.0}}));
  EXPECT_EQ(t.Metadata, (JSONValue{{"m", 1.0}}));
  EXPECT_EQ(p.Kind, "SYSTEM_ONE");
  EXPECT_FALSE(p.Decision.has_value());
  EXPECT_FALSE(p.IsDecision());
}

TEST(UnmarshalPromptDataTest, MemberRules) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;  // Name|Description|Status|Kind
  };
  // Each expected string joins Name, Description, Status and Kind with bars.
  const Case cases[] = {
      {"later member wins", R"({"Name": "exact", "name": "folded"})", "folded|||"},
      {"later member wins the other way", R"({"name": "folded", "Name": "exact"})", "exact|||"},
      {"null keeps a string", R"({"Name": "a", "name": null})", "a|||"},
      {"key escapes are decoded", R"({"N\u0061ME": "escaped"})", "escaped|||"},
      {"dotless i, long s and the Kelvin sign fold to ASCII",
       "{\"Descr\xc4\xb1ption\": \"d\", \"STATU\xc5\xbf\": \"s\", \"\xe2\x84\xaaind\": \"k\"}", "|d|s|k"},
      {"dotted capital I folds to I", "{\"DESCR\xc4\xb0PTION\": \"d\"}", "|d||"},
      {"other non-ASCII letters do not fold",
       "{\"N\xc3\xa1me\": \"x\", \"\xc3\x91"
       "ame\": \"y\"}",
       "|||"},
      {"top-level null", "null", "|||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PromptData p = unmarshal(c.text);
    EXPECT_EQ(p.Name + "|" + p.Description + "|" + p.Status + "|" + p.Kind, c.want);
  }
}

TEST(UnmarshalPromptDataTest, NullsAndRepeatedMaps) {
  const PromptData p = unmarshal(R"({
    "Metadata": {"a": 1, "b": {"x": 1}}, "metadata": {"b": {"y": 2}, "c": 3},
    "OutputSchema": {"type": "object"}, "outputSchema": null,
    "Files": [null, {"Name": "f", "SchemaWarnings": null}, {"SchemaWarnings": []}],
    "tools": [{"Alias": "a"}], "Tools": null
  })");
  // A repeated map member adds to the entries read so far; a nested value
  // is replaced whole.
  EXPECT_EQ(p.Metadata, (JSONValue{{"a", 1.0}, {"b", {{"y", 2.0}}}, {"c", 3.0}}));
  EXPECT_FALSE(p.OutputSchema.has_value());
  ASSERT_TRUE(p.Files.has_value());
  ASSERT_EQ(p.Files->size(), 3u);
  EXPECT_EQ((*p.Files)[0].Name, "");
  EXPECT_EQ((*p.Files)[1].Name, "f");
  EXPECT_FALSE((*p.Files)[1].SchemaWarnings.has_value());
  ASSERT_TRUE((*p.Files)[2].SchemaWarnings.has_value());
  EXPECT_TRUE((*p.Files)[2].SchemaWarnings->empty());
  EXPECT_TRUE(p.Tools.empty());
}

TEST(UnmarshalPromptDataTest, DecisionSpec) {
  const PromptData p = unmarshal(golden("prompt_decision.json"));
  EXPECT_TRUE(p.IsDecision());
  ASSERT_TRUE(p.Decision.has_value());
  // The golden decision file has four questions, and EntrypointNames returns them in spec order.
  EXPECT_EQ(p.Decision->EntrypointNames(), (std::vector<std::string>{"q1", "q2", "q3", "q4"}));
  EXPECT_TRUE(p.Decision->Questions[1].IsOpenChoice());
  EXPECT_EQ(p.Decision->Questions[3].OptionCriteria, "null");
  EXPECT_EQ(p.Decision->Questions[3].Criteria, "");

  EXPECT_FALSE(unmarshal(R"({"kind": "SYSTEM_ONE", "decisionSpec": null})").IsDecision());
  // Folded keys find both kind and decisionSpec, and a spec whose questions is an empty object
  // counts as a decision.
  EXPECT_TRUE(unmarshal(R"({"KIND": "SYSTEM_ONE", "DecisionSpec": {"questions": {}}})").IsDecision());
}

// The decision spec's own reading errors come back as they are, ahead of
// any member of the wrong type met before.
TEST(UnmarshalPromptDataTest, DecisionSpecErrors) {
  // Each expected error text comes from DecisionSpec::UnmarshalJSON itself, so the test does not
  // fix that wording. The Name of 1 in the record supplies the type mismatch that comes earlier.
  const std::string specs[] = {R"({"questions": {"q": {}}})", R"("text")", R"({"questions": []})"};
  for (const auto& spec : specs) {
    SCOPED_TRACE(spec);
    DecisionSpec direct;
    auto want = direct.UnmarshalJSON(spec);
    ASSERT_FALSE(want.ok());
    auto got = UnmarshalPromptData(R"({"Name": 1, "decisionSpec": )" + spec + "}");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), want.error().Text());
  }
}

TEST(MarshalPromptDataTest, DecisionSpecThatCannotBeWritten) {
  PromptData p;
  // The criteria text {oops is not valid JSON, so DecisionSpec::MarshalJSON fails. The record
  // writer must then return that cause, wrapped in a prefix that names the *generator.DecisionSpec
  // type.
  p.Decision = DecisionSpec{{{"q", "noul", "{oops", std::nullopt}}};
  DecisionSpec direct = *p.Decision;
  auto cause = direct.MarshalJSON();
  ASSERT_FALSE(cause.ok());
  auto got = MarshalPromptData(p);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(),
            "json: error calling MarshalJSON for type *generator.DecisionSpec: " + cause.error().Text());
}

TEST(UnmarshalPromptDataTest, Errors) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // Mismatch messages name the nearest struct type and then the path of JSON field names. For
  // example, a bad file schema gives PromptFile.Files.InputSchema, and a TOOLS key still gives
  // ToolPin.tools, since the field's own key is shown, not the one written. A number too large for
  // a double is reported with its text and the float64 type.
  const Case cases[] = {
      {"empty text", "", "unexpected end of JSON input"},
      {"truncated", R"({"Name": "x")", "unexpected end of JSON input"},
      {"missing value", R"({"Name": })", "invalid character '}' looking for beginning of value"},
      {"text after the value", "{} x", "invalid character 'x' after top-level value"},
      {"top level is a list", "[]",
       "json: cannot unmarshal array into Go value of type generator.PromptData"},
      {"top level is a string", R"("x")",
       "json: cannot unmarshal string into Go value of type generator.PromptData"},
      {"metadata is a list", R"({"Metadata": []})",
       "json: cannot unmarshal array into Go struct field PromptData.Metadata of type map[string]interface "
       "{}"},
      {"schema is a number", R"({"outputschema": 1})",
       "json: cannot unmarshal number into Go struct field PromptData.OutputSchema of type "
       "map[string]interface {}"},
      {"name is a number", R"({"Name": 5})",
       "json: cannot unmarshal number into Go struct field PromptData.Name of type string"},
      {"the first mismatch is reported", R"({"Ref": {}, "Name": 5})",
       "json: cannot unmarshal object into Go struct field PromptData.Ref of type string"},
      {"files is an object", R"({"Files": {}})",
       "json: cannot unmarshal object into Go struct field PromptData.Files of type []generator.PromptFile"},
      {"file is a string", R"({"Files": ["main"]})",
       "json: cannot unmarshal string into Go struct field PromptData.Files of type generator.PromptFile"},
      {"file schema is a string", R"({"Files": [{}, {"InputSchema": "x"}]})",
       "json: cannot unmarshal string into Go struct field PromptFile.Files.InputSchema of type "
       "map[string]interface {}"},
      {"entrypoint mark is a string", R"({"Files": [{"isEntrypoint": "yes"}]})",
       "json: cannot unmarshal string into Go struct field PromptFile.Files.IsEntrypoint of type bool"},
      {"warning path is a number", R"({"Files": [{"SchemaWarnings": [{"Path": 1}]}]})",
       "json: cannot unmarshal number into Go struct field SchemaWarning.Files.SchemaWarnings.Path of type "
       "string"},
      {"warnings is a bool", R"({"Files": [{"SchemaWarnings": true}]})",
       "json: cannot unmarshal bool into Go struct field PromptFile.Files.SchemaWarnings of type "
       "[]generator.SchemaWarning"},
      {"tool is a number", R"({"tools": [1]})",
       "json: cannot unmarshal number into Go struct field PromptData.tools of type generator.ToolPin"},
      {"tool metadata under a folded key", R"({"TOOLS": [{"metadata": true}]})",
       "json: cannot unmarshal bool into Go struct field ToolPin.tools.Metadata of type map[string]interface "
       "{}"},
      {"number beyond the double range", R"({"Metadata": {"x": [1e400]}})",
       "json: cannot unmarshal number 1e400 into Go struct field PromptData.Metadata of type float64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = UnmarshalPromptData(c.text);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Kind(), base::ErrorKind::kGeneric);
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

}  // namespace
}  // namespace cuecard::generator
