/*
 * Tests the tool planning helpers with pins and prompts built by two small factories. The cases
 * cover the wire-name rule at its bounds, and how PlanTools orders keys, keeps the first pin met
 * and adds version suffixes. Further cases check PlanTools' error messages and which error wins,
 * and the filtering and ordering done by DraftToolAliases, PinsByAlias, ExtractMetadataValues and
 * ToolDefsJSON.
 */
#include "generator/tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"

namespace cuecard::generator {
namespace {

using base::JSONValue;

// Status defaults to PUBLISHED, so a pin counts as a draft only when DRAFT is passed.
ToolPin pin(std::string alias, std::string ref, std::string version, std::string status = "PUBLISHED") {
  ToolPin p;
  p.Alias = std::move(alias);
  p.Ref = std::move(ref);
  p.Version = std::move(version);
  p.Status = std::move(status);
  return p;
}

PromptData prompt(std::string ref, std::string name, std::vector<ToolPin> tools) {
  PromptData p;
  p.Ref = std::move(ref);
  p.Name = std::move(name);
  p.Tools = std::move(tools);
  return p;
}

TEST(MatchesAliasReTest, Cases) {
  struct Case {
    std::string alias;
    bool want;
  };
  // 64 characters is the upper bound. A non-ASCII UTF-8 sequence fails, and so does an embedded
  // NUL, which the explicit length of 3 keeps in the string.
  const Case cases[] = {
      {std::string(64, 'a'), true}, {std::string(65, 'a'), false}, {"", false},
      {"get-weather", true},        {"Get_Weather_2", true},       {"get weather", false},
      {"get.weather", false},       {"caf\xc3\xa9", false},        {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alias);
    EXPECT_EQ(MatchesAliasRe(c.alias), c.want);
  }
}

TEST(PlanToolsTest, Plans) {
  struct Case {
    const char* name;
    std::vector<PromptData> prompts;
    std::vector<std::string> keys;
    std::vector<std::string> base_names;  // in key order
  };
  // Suffixes appear only for a Ref seen at more than one version, whichever prompts pin it. A Ref
  // containing a dot keeps the dot in the base name, because PlanTools does not sanitise. The
  // extra characters in that pin's version do not matter, since a single version needs no suffix.
  const Case cases[] = {
      {"one tool",
       {prompt("@acme/p", "p", {pin("search", "@acme/web-search", "1.0.0")})},
       {"@acme/web-search@1.0.0"},
       {"AcmeWebSearchTool"}},
      {"two versions in two prompts get suffixes",
       {prompt("@acme/a", "a", {pin("search", "@acme/web-search", "2.0.0")}),
        prompt("@acme/b", "b", {pin("search", "@acme/web-search", "1.0.0")})},
       {"@acme/web-search@1.0.0", "@acme/web-search@2.0.0"},
       {"AcmeWebSearchToolV1_0_0", "AcmeWebSearchToolV2_0_0"}},
      {"one version shared by two prompts",
       {prompt("@acme/a", "a", {pin("search", "@acme/web-search", "1.0.0")}),
        prompt("@acme/b", "b", {pin("find", "@acme/web-search", "1.0.0")})},
       {"@acme/web-search@1.0.0"},
       {"AcmeWebSearchTool"}},
      {"released and draft",
       {prompt("@acme/a", "a", {pin("t", "@acme/tool", "1.0.0")}),
        prompt("@acme/b", "b", {pin("t", "@acme/tool", "draft", "DRAFT")})},
       {"@acme/tool@1.0.0", "@acme/tool@draft"},
       {"AcmeToolToolV1_0_0", "AcmeToolToolDraft"}},
      {"ref first, then version in byte order",
       {prompt("", "p",
               {pin("a", "@acme/zeta", "1.0.0"), pin("b", "@acme/alpha", "9.0.0"),
                pin("c", "@acme/alpha", "10.0.0")})},
       {"@acme/alpha@10.0.0", "@acme/alpha@9.0.0", "@acme/zeta@1.0.0"},
       {"AcmeAlphaToolV10_0_0", "AcmeAlphaToolV9_0_0", "AcmeZetaTool"}},
      {"kebab-case wire name and a dotted ref kept as given",
       {prompt("", "p", {pin("get-weather", "@acme/w.x", "1.0.0-rc.1+b.5")})},
       {"@acme/w.x@1.0.0-rc.1+b.5"},
       {"AcmeW.xTool"}},
      {"same wire name in two prompts",
       {prompt("", "a", {pin("search", "@acme/one", "1.0.0")}),
        prompt("", "b", {pin("search", "@acme/two", "1.0.0")})},
       {"@acme/one@1.0.0", "@acme/two@1.0.0"},
       {"AcmeOneTool", "AcmeTwoTool"}},
      {"no pins", {prompt("", "a", {}), prompt("", "b", {})}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const PromptData*> ptrs;
    // The pointers stay valid because c.prompts outlives the call.
    for (const auto& p : c.prompts) ptrs.push_back(&p);
    auto plan = PlanTools(ptrs);
    ASSERT_TRUE(plan.ok()) << plan.error().Text();
    EXPECT_EQ(plan->Keys, c.keys);
    std::vector<std::string> names;
    for (const auto& key : plan->Keys) names.push_back(plan->BaseNames.at(key));
    EXPECT_EQ(names, c.base_names);
    // Pins and BaseNames hold exactly one entry per key.
    EXPECT_EQ(plan->Pins.size(), c.keys.size());
    EXPECT_EQ(plan->BaseNames.size(), c.keys.size());
  }
}

TEST(PlanToolsTest, KeepsTheFirstPinMet) {
  ToolPin first = pin("search", "@acme/web", "1.0.0");
  first.ModelDescription = "first";
  ToolPin second = pin("find", "@acme/web", "1.0.0");
  second.ModelDescription = "second";
  // Given in this order, as the caller sorted them; "a" sorts first but is met second.
  const PromptData b = prompt("@acme/b", "b", {first});
  const PromptData a = prompt("@acme/a", "a", {second});
  auto plan = PlanTools({&b, &a});
  ASSERT_TRUE(plan.ok()) << plan.error().Text();
  // The plan keeps the pin met first, with its alias and description, and drops the later pin of
  // the same Ref and version.
  EXPECT_EQ(plan->Pins.at("@acme/web@1.0.0").ModelDescription, "first");
  EXPECT_EQ(plan->Pins.at("@acme/web@1.0.0").Alias, "search");
}

TEST(PlanToolsTest, Errors) {
  struct Case {
    const char* name;
    std::vector<PromptData> prompts;
    std::string want;
  };
  // A prompt with an empty Ref is named by its Name in messages, and the alias is quoted with its
  // inner quotes escaped. In the last case the duplicate in prompt a is reported before prompt b's
  // invalid name is reached.
  const Case cases[] = {
      {"65 characters",
       {prompt("@acme/p", "p", {pin(std::string(65, 'x'), "@acme/t", "1.0.0")})},
       "prompt \"@acme/p\" pins tool \"@acme/t\" under the wire name \"" + std::string(65, 'x') +
           "\", which providers reject (must match ^[a-zA-Z0-9_-]{1,64}$)"},
      {"empty, display name from Name",
       {prompt("", "plain", {pin("", "@acme/t", "1.0.0")})},
       "prompt \"plain\" pins tool \"@acme/t\" under the wire name \"\", which providers reject (must match "
       "^[a-zA-Z0-9_-]{1,64}$)"},
      {"dot, quoted",
       {prompt("", "p", {pin("a.\"b\"", "@acme/t", "1.0.0")})},
       "prompt \"p\" pins tool \"@acme/t\" under the wire name \"a.\\\"b\\\"\", which providers reject (must "
       "match "
       "^[a-zA-Z0-9_-]{1,64}$)"},
      {"same wire name twice in one prompt",
       {prompt("@acme/p", "p", {pin("search", "@acme/one", "1.0.0"), pin("search", "@acme/two", "1.0.0")})},
       "prompt \"@acme/p\" pins two tools under the wire name \"search\"; the model could not tell them "
       "apart"},
      {"first failure wins",
       {prompt("", "a", {pin("ok", "@acme/t", "1.0.0"), pin("ok", "@acme/t", "1.0.0")}),
        prompt("", "b", {pin("bad name", "@acme/t", "1.0.0")})},
       "prompt \"a\" pins two tools under the wire name \"ok\"; the model could not tell them apart"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const PromptData*> ptrs;
    for (const auto& p : c.prompts) ptrs.push_back(&p);
    auto plan = PlanTools(ptrs);
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().Kind(), base::ErrorKind::kGeneric);
    EXPECT_EQ(plan.error().Text(), c.want);
  }
}

TEST(VersionSuffixTest, Cases) {
  struct Case {
    std::string version;
    std::string want;
  };
  // Only the exact lowercase draft maps to Draft; Draft gets the V prefix like any other version.
  const Case cases[] = {
      {"draft", "Draft"},
      {"Draft", "VDraft"},
      {"1.2.0", "V1_2_0"},
      {"2.0.0-rc.1", "V2_0_0_rc_1"},
      {"1.0.0+build.5", "V1_0_0_build_5"},
      {"", "V"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(VersionSuffix(c.version), c.want);
  }
}

TEST(PinsTest, DraftAliasesInGivenOrderAndPinsSortedStably) {
  const std::vector<ToolPin> pins = {pin("b", "@x/one", "draft", "DRAFT"), pin("a", "@x/two", "1.0.0"),
                                     pin("c", "@x/three", "draft", "draft"),
                                     pin("a", "@x/four", "1.0.0", "DRAFT")};
  // The pin whose status is lowercase draft is left out, and the result keeps the given order
  // rather than alias order.
  EXPECT_EQ(DraftToolAliases(pins), (std::vector<std::string>{"b", "a"}));
  std::vector<std::string> refs;
  for (const ToolPin* p : PinsByAlias(pins)) refs.push_back(p->Ref);
  // The two pins with alias a keep their given order, @x/two before @x/four, because the sort is
  // stable.
  EXPECT_EQ(refs, (std::vector<std::string>{"@x/two", "@x/four", "@x/one", "@x/three"}));
}

TEST(ExtractMetadataValuesTest, Cases) {
  EXPECT_FALSE(ExtractMetadataValues(std::nullopt).has_value());
  const JSONValue metadata = JSONValue::parse(R"({
    "zeta": {"value": 5, "type": "integer"},
    "alpha": "plain",
    "nested": {"type": "string"},
    "null_value": {"value": null},
    "list": [1, {"value": 2}]
  })");
  const JSONMap got = ExtractMetadataValues(metadata);
  ASSERT_TRUE(got.has_value());
  // Only top-level entries are unwrapped. The value inside the list stays, an entry without a
  // value member is kept whole, and a null value unwraps to null.
  EXPECT_EQ(
      got->dump(),
      R"({"alpha":"plain","list":[1,{"value":2}],"nested":{"type":"string"},"null_value":null,"zeta":5})");
  EXPECT_EQ(ExtractMetadataValues(JSONValue::object())->dump(), "{}");
}

TEST(ToolDefsJSONTest, SortedByAliasWithSortedKeysAndEscapes) {
  ToolPin search = pin("search", "@acme/search", "1.0.0");
  search.ModelDescription = "Finds <pages> & more";
  search.InputSchema =
      JSONValue::parse(R"({"type":"object","properties":{"q":{"type":"string"}},"required":["q"]})");
  search.OutputSchema = JSONValue::parse(R"({"type":"array"})");
  ToolPin clock = pin("get-time", "@acme/clock", "1.0.0");
  clock.ModelDescription = "Tells the time";
  EXPECT_EQ(
      ToolDefsJSON({search, clock}),
      R"([{"description":"Tells the time","input_schema":null,"name":"get-time"},)"
      R"({"description":"Finds \u003cpages\u003e \u0026 more\n\nReturns JSON matching: {\"type\":\"array\"}",)"
      R"("input_schema":{"properties":{"q":{"type":"string"}},"required":["q"],"type":"object"},"name":"search"}])");
  // No pins give an empty list.
  EXPECT_EQ(ToolDefsJSON({}), "[]");
}

}  // namespace
}  // namespace cuecard::generator
