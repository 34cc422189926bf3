/*
 * Tests the integrity digest. A fixed fixture pins the exact CanonicalJSON text and its SHA-256
 * digest. A table of edits records which fields change the digest and which do not. Further tests
 * check that file and tool order never shows, even with repeated names, that a decision spec is
 * hashed in its compact form, and that the digest survives the cache's marshal and unmarshal round
 * trip. The Verify tests check the mismatch message, and that AsIntegrityError recovers its fields
 * from the error even behind a wrapping context and with a quoted name.
 */
#include "integrity/integrity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/json.h"

namespace cuecard::integrity {
namespace {

using generator::PromptData;
using generator::PromptFile;
using generator::ToolPin;

// A parse failure is recorded as a test failure but still returns a null value, so the fixture can
// be built and the failure shows in context.
base::JSONValue json(std::string_view text) {
  auto value = base::ParseJSON(text);
  EXPECT_TRUE(value.ok()) << value.error().Text();
  return value.ok() ? *value : base::JSONValue();
}

// Files and tools are deliberately out of name order.
PromptData fixture() {
  PromptData data;
  data.Ref = "@acme/greet";
  data.Name = "greet";
  data.Version = "1.2.0";
  data.Description = "Says <hi> & bye";
  data.Status = "PUBLISHED";
  // Metadata is outside the digest. It is set so that the "metadata" case has something to change.
  data.Metadata = json(R"({"team":"core"})");
  data.Files = std::vector<PromptFile>{
      {.Name = "system",
       .Content = "You are kind.\n",
       .IsEntrypoint = false,
       .InputSchema = std::nullopt,
       .SchemaWarnings = std::nullopt,
       .Format = "YAML",
       .OptionInputSchema = std::nullopt},
      {.Name = "main",
       .Content = "Hi {{name}}\t\x01\u2028\u00e9\xff",
       .IsEntrypoint = true,
       .InputSchema = json(R"({"type":"object","x-small":1e-7,"x-score":0.5,"x-huge":12345678901234567890,
                               "x-big":1e21,"required":["name"],
                               "properties":{"name":{"type":"string","maxLength":20}}})"),
       .SchemaWarnings = std::vector<generator::SchemaWarning>{{"properties.name", "no description"}},
       .Format = "",
       .OptionInputSchema = json("{}")},
  };
  // "search" comes before "lookup", again out of alias order. lookup's empty InputSchema and
  // search's missing OutputSchema are both left out of the canonical text.
  data.Tools = {
      {.Alias = "search",
       .Ref = "@acme/search",
       .Version = "1.0.0",
       .Status = "DRAFT",
       .ModelDescription = "Find \"things\"",
       .InputSchema = json(R"({"type":"object","properties":{"q":{"type":"string"}}})"),
       .OutputSchema = std::nullopt,
       .Metadata = json(R"({"owner":"search-team"})")},
      {.Alias = "lookup",
       .Ref = "@acme/lookup",
       .Version = "2.0.0",
       .Status = "PUBLISHED",
       .ModelDescription = "Look up",
       .InputSchema = json("{}"),
       .OutputSchema = json(R"({"type":"array","items":{"type":"integer","minimum":1}})"),
       .Metadata = std::nullopt},
  };
  return data;
}

// The named file must exist: find_if returns end otherwise, and that is dereferenced.
PromptFile& file(PromptData& data, std::string_view name) {
  return *std::find_if(data.Files->begin(), data.Files->end(),
                       [&](const PromptFile& f) { return f.Name == name; });
}

ToolPin& tool(PromptData& data, std::string_view alias) {
  return *std::find_if(data.Tools.begin(), data.Tools.end(),
                       [&](const ToolPin& t) { return t.Alias == alias; });
}

// A spec with one question "tone" of type "noul". The criteria text is embedded as JSON, so the
// cases below pass both valid and invalid JSON text.
generator::DecisionSpec decisionSpec(std::string criteria) {
  generator::DecisionSpec spec;
  spec.Questions.push_back(
      {.ID = "tone", .Type = "noul", .Criteria = std::move(criteria), .OptionCriteria = {}});
  return spec;
}

// The expected text shows the canonical rules: top-level members in a fixed order, files sorted by
// name, tools sorted by alias, schema keys sorted, numbers as doubles, and empty or missing
// schemas and an empty format left out.
TEST(ComputeTest, PinnedDigestOfCanonicalText) {
  // Written by hand and digested with sha256sum.
  const std::string want_text =
      R"({"name":"greet","version":"1.2.0","description":"Says \u003chi\u003e \u0026 bye","files":[)"
      R"({"name":"main","content":"Hi {{name}}\t\u0001\u2028)"
      "\u00e9"
      R"(\ufffd","isEntrypoint":true,"inputSchema":{"properties":{"name":{"maxLength":20,"type":"string"}},)"
      R"("required":["name"],"type":"object","x-big":1e+21,"x-huge":12345678901234567000,"x-score":0.5,)"
      R"("x-small":1e-7}},{"name":"system","content":"You are kind.\n","isEntrypoint":false,"format":"YAML"}],)"
      R"("tools":[{"alias":"lookup","ref":"@acme/lookup","version":"2.0.0","status":"PUBLISHED",)"
      R"("modelDescription":"Look up","outputSchema":{"items":{"minimum":1,"type":"integer"},"type":"array"}},)"
      R"({"alias":"search","ref":"@acme/search","version":"1.0.0","status":"DRAFT",)"
      R"("modelDescription":"Find \"things\"","inputSchema":{"properties":{"q":{"type":"string"}},"type":"object"}}]})";
  EXPECT_EQ(CanonicalJSON(fixture()), want_text);
  // Pinning the digest makes any change to the canonical form or to the hashing fail here.
  EXPECT_EQ(Compute(fixture()), "sha256-e60b622232da5859f829138623613675cf946191067f3837f6cd55ecee64fbe8");
}

TEST(ComputeTest, EmptyRecordHasOnlyTheAlwaysPresentMembers) {
  // "files" is written even when absent, as []. "tools" and "decisionSpec" appear only when
  // present.
  EXPECT_EQ(CanonicalJSON(PromptData{}), R"({"name":"","version":"","description":"","files":[]})");
  PromptData no_files;
  // Files that are set but empty hash the same as Files unset.
  no_files.Files.emplace();
  EXPECT_EQ(CanonicalJSON(no_files), CanonicalJSON(PromptData{}));
  EXPECT_EQ(Compute(PromptData{}), "sha256-e25353024f955934568bd46a67f73f1798fcd7d622cbcec3179bf2128e054fc6");
}

TEST(ComputeTest, WhatChangesTheDigest) {
  struct Case {
    std::string name;
    std::function<void(PromptData&)> edit;
    bool changes;
  };
  // Each edit is applied to a fresh fixture, and `changes` says whether the digest must differ
  // from the unedited one. The middle group also shows that an empty schema ({}) counts the same
  // as none: dropping lookup's {} or main's {} option schema changes nothing.
  const std::vector<Case> cases = {
      // Content that a generated client depends on.
      {"file content", [](PromptData& d) { file(d, "main").Content += " "; }, true},
      {"entrypoint mark", [](PromptData& d) { file(d, "system").IsEntrypoint = true; }, true},
      {"format", [](PromptData& d) { file(d, "system").Format = ""; }, true},
      {"file name", [](PromptData& d) { file(d, "system").Name = "sys"; }, true},
      {"schema keyword",
       [](PromptData& d) { (*file(d, "main").InputSchema)["properties"]["name"]["maxLength"] = 21; }, true},
      {"option input schema added",
       [](PromptData& d) { file(d, "system").OptionInputSchema = json(R"({"type":"object"})"); }, true},
      {"tool model description", [](PromptData& d) { tool(d, "lookup").ModelDescription = "Look it up"; },
       true},
      {"tool status", [](PromptData& d) { tool(d, "search").Status = "PUBLISHED"; }, true},
      {"tool version", [](PromptData& d) { tool(d, "search").Version = "1.0.1"; }, true},
      {"tool output schema",
       [](PromptData& d) { tool(d, "search").OutputSchema = json(R"({"type":"string"})"); }, true},
      {"tools dropped", [](PromptData& d) { d.Tools.clear(); }, true},
      {"description", [](PromptData& d) { d.Description = "Says hi"; }, true},
      {"name", [](PromptData& d) { d.Name = "greeting"; }, true},
      {"version", [](PromptData& d) { d.Version = "1.2.1"; }, true},
      {"decision spec added", [](PromptData& d) { d.Decision = decisionSpec(R"({"yes":"warm"})"); }, true},
      // Order and representation.
      {"file order", [](PromptData& d) { std::reverse(d.Files->begin(), d.Files->end()); }, false},
      {"tool order", [](PromptData& d) { std::reverse(d.Tools.begin(), d.Tools.end()); }, false},
      {"schema member order",
       [](PromptData& d) {
         // The same schema with its members reordered and re-parsed gives the same sorted text.
         file(d, "main").InputSchema = json(R"({"properties":{"name":{"maxLength":20,"type":"string"}},
           "x-big":1e21,"x-huge":12345678901234567890,"required":["name"],"x-score":0.5,"x-small":1e-7,
           "type":"object"})");
       },
       false},
      {"integer written as double",
       [](PromptData& d) { (*file(d, "main").InputSchema)["properties"]["name"]["maxLength"] = 20.0; },
       false},
      {"empty schema dropped", [](PromptData& d) { tool(d, "lookup").InputSchema.reset(); }, false},
      {"empty option schema dropped", [](PromptData& d) { file(d, "main").OptionInputSchema.reset(); },
       false},
      // What the digest leaves out.
      {"metadata", [](PromptData& d) { d.Metadata = json(R"({"team":"other"})"); }, false},
      {"output schema", [](PromptData& d) { d.OutputSchema = json(R"({"type":"object"})"); }, false},
      {"model config", [](PromptData& d) { d.ModelConfig = json(R"({"provider":"openai","model":"x"})"); },
       false},
      {"schema warnings", [](PromptData& d) { file(d, "main").SchemaWarnings.reset(); }, false},
      {"tool metadata", [](PromptData& d) { tool(d, "search").Metadata.reset(); }, false},
      {"ref", [](PromptData& d) { d.Ref = "@other/greet"; }, false},
      {"status", [](PromptData& d) { d.Status = "DRAFT"; }, false},
      {"kind", [](PromptData& d) { d.Kind = "SYSTEM_ONE"; }, false},
      {"decision spec that cannot be written", [](PromptData& d) { d.Decision = decisionSpec("{not json"); },
       false},
  };
  const std::string base = Compute(fixture());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PromptData data = fixture();
    c.edit(data);
    // On failure the canonical text is printed, to show what the edit did.
    EXPECT_EQ(Compute(data) != base, c.changes) << CanonicalJSON(data);
  }
}

// A second file named "main" and a copy of the first tool under another version make the sort keys
// tie. The tie is broken by the encoded text, so no rotation of either list shows through.
TEST(ComputeTest, RepeatedNamesDoNotLetTheOrderShow) {
  PromptData data = fixture();
  data.Files->push_back({.Name = "main",
                         .Content = "Second main",
                         .IsEntrypoint = false,
                         .InputSchema = std::nullopt,
                         .SchemaWarnings = std::nullopt,
                         .Format = "",
                         .OptionInputSchema = std::nullopt});
  data.Tools.push_back(data.Tools.front());
  data.Tools.back().Version = "9.0.0";
  const std::string digest = Compute(data);
  // Three rotations of the three-element lists go through every starting position and end back at
  // the original order.
  for (int i = 0; i < 3; ++i) {
    std::rotate(data.Files->begin(), data.Files->begin() + 1, data.Files->end());
    std::rotate(data.Tools.begin(), data.Tools.begin() + 1, data.Tools.end());
    EXPECT_EQ(Compute(data), digest) << CanonicalJSON(data);
  }
}

// Criteria that differ only in white space hash alike, while a change to the text does not. The
// compacted spec comes last, after tools, with '<' and '>' escaped as in the rest of the document.
TEST(ComputeTest, DecisionSpecIsHashedInItsCompactForm) {
  PromptData data = fixture();
  data.Decision = decisionSpec(R"({"yes": "warm <tone>", "no": "cold"})");
  const std::string digest = Compute(data);

  PromptData spaced = fixture();
  spaced.Decision = decisionSpec("{\n  \"yes\":\"warm <tone>\",\n  \"no\":   \"cold\"\n}");
  EXPECT_EQ(Compute(spaced), digest);

  PromptData changed = fixture();
  changed.Decision = decisionSpec(R"({"yes": "warm", "no": "cold"})");
  EXPECT_NE(Compute(changed), digest);

  const std::string canonical = CanonicalJSON(data);
  EXPECT_NE(canonical.find(R"(,"decisionSpec":{)"), std::string::npos) << canonical;
  EXPECT_NE(canonical.find(R"("warm \u003ctone\u003e")"), std::string::npos) << canonical;
}

// Kind and a decision spec are set so the round trip carries fields that CanonicalJSON reads or
// ignores. Equal canonical text implies an equal digest.
TEST(ComputeTest, SameDigestAfterCacheRoundTrip) {
  PromptData data = fixture();
  // Records come from JSON text, so they hold valid UTF-8 only; an invalid
  // byte would be written as an escape but read back as U+FFFD itself.
  file(data, "main").Content = "Hi {{name}}\t\x01\u2028\u00e9\ufffd <&>";
  data.Decision = decisionSpec(R"({"yes":"warm","no":"cold"})");
  data.Kind = "SYSTEM_ONE";
  auto text = generator::MarshalPromptData(data);
  ASSERT_TRUE(text.ok()) << text.error().Text();
  auto back = generator::UnmarshalPromptData(*text);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(CanonicalJSON(*back), CanonicalJSON(data)) << *text;
  EXPECT_EQ(Compute(*back), Compute(data));
}

// An exact match is success. Every other string fails, including the empty record's digest from
// the earlier test, the same digest in upper case (the comparison is byte for byte), an empty
// string, and text that itself contains ", got ".
TEST(VerifyTest, MatchOrMismatch) {
  const PromptData data = fixture();
  const std::string digest = Compute(data);
  EXPECT_TRUE(Verify(data, digest).ok());

  struct Case {
    std::string name;
    std::string expected;
  };
  std::string upper = digest;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
  const std::vector<Case> cases = {
      {"other digest", "sha256-e25353024f955934568bd46a67f73f1798fcd7d622cbcec3179bf2128e054fc6"},
      {"upper case", upper},
      {"empty", ""},
      {"with the separator inside", "x, got y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto status = Verify(data, c.expected);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Kind(), base::ErrorKind::kIntegrity);
    EXPECT_EQ(status.error().Text(),
              "integrity mismatch for \"greet\": expected " + c.expected + ", got " + digest);

    // Still recognisable, with its fields, behind a context.
    auto found = AsIntegrityError(status.error().Wrap("resolving \"@acme/greet\""));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->PromptName, "greet");
    EXPECT_EQ(found->Expected, c.expected);
    EXPECT_EQ(found->Actual, digest);
  }
}

TEST(VerifyTest, OtherErrorsAreNoIntegrityErrors) {
  // Recognition goes by the error kind and not by the text: a generic error with the same message
  // yields nothing.
  EXPECT_FALSE(AsIntegrityError(base::Error("integrity mismatch for \"x\": expected a, got b")).has_value());
  EXPECT_FALSE(AsIntegrityError(base::NotFoundError("open x: no such file or directory")).has_value());
}

TEST(VerifyTest, NameIsQuoted) {
  // A quote and a newline in the name are escaped in the message. The name is read back from
  // Detail(), and the message prefix is built with the same quoting, so the round trip still
  // matches.
  const IntegrityError error{"a\"b\n", "sha256-1", "sha256-2"};
  EXPECT_EQ(error.Error(), "integrity mismatch for \"a\\\"b\\n\": expected sha256-1, got sha256-2");
  auto back = AsIntegrityError(error.ToError());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->PromptName, error.PromptName);
  EXPECT_EQ(back->Expected, error.Expected);
  EXPECT_EQ(back->Actual, error.Actual);
}

}  // namespace
}  // namespace cuecard::integrity
