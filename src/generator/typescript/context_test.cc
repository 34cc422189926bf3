/*
 * Tests the main-section naming and collision checks through BuildTemplateData, using builder
 * helpers that each take a PromptData by value and return a changed copy, so they chain. prompt
 * makes a published 1.0.0 prompt with an empty file list, and withOutput, withEntrypoint and
 * withPin add an output schema, an entrypoint file or a tool pin to it. build passes pointers into
 * the caller's vector to BuildTemplateData with a fixed time and keeps only the status, so a
 * collision shows up as the error text that collision spells out. Other tests read the generated
 * identifiers back from the context and check which metadata keys survive.
 */
#include "generator/typescript/context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "generator/typescript/fixture_testutil.h"
#include "generator/typescript/text.h"

namespace cuecard::generator::typescript {
namespace {

using base::JSONValue;

// Files is set to an empty vector rather than left unset because withEntrypoint pushes through
// p.Files->, which needs a value there.
PromptData prompt(std::string name) {
  PromptData p;
  p.Name = std::move(name);
  p.Version = "1.0.0";
  p.Status = "PUBLISHED";
  p.Files = std::vector<PromptFile>{};
  return p;
}

// An empty object is enough: the cases show such a prompt already declares <PascalName>Output.
PromptData withOutput(PromptData p) {
  p.OutputSchema = JSONValue::object();
  return p;
}

// input decides whether the file gets an (empty) input schema; the "main and Main" cases show that
// only an entrypoint with one declares <PascalName>_<Entry>Input, so two same-stem entrypoints
// clash only when both have input.
PromptData withEntrypoint(PromptData p, std::string name, bool input) {
  PromptFile file;
  file.Name = std::move(name);
  file.IsEntrypoint = true;
  if (input) file.InputSchema = JSONValue::object();
  p.Files->push_back(std::move(file));
  return p;
}

// Every pin gets the alias "t"; each prompt here has at most one pin, so aliases never meet within
// a prompt.
PromptData withPin(PromptData p, std::string ref, std::string version) {
  ToolPin pin;
  pin.Alias = "t";
  pin.Ref = std::move(ref);
  pin.Version = std::move(version);
  p.Tools.push_back(std::move(pin));
  return p;
}

// The pointers point into the caller's vector, which outlives the call; the built context itself
// is dropped and only a failure is passed on.
base::Status build(const std::vector<PromptData>& prompts) {
  std::vector<const PromptData*> pointers;
  for (const PromptData& p : prompts) pointers.push_back(&p);
  auto context = BuildTemplateData(pointers, testutil::FixedTime());
  if (!context.ok()) return context.error();
  return {};
}

// The identifier is wrapped in double quotes, as the %q in the header's message gives it.
std::string collision(const std::string& first, const std::string& second, const std::string& identifier) {
  return first + " and " + second + " both generate the identifier \"" + identifier +
         "\"; rename one of them, or install the prompt under a different alias (cuecard add --alias)";
}

TEST(AssertNoIdentifierCollisionsTest, Cases) {
  struct Case {
    const char* name;
    std::vector<PromptData> prompts;
    std::string want;  // empty: no collision
  };
  // Worked example of the last case: prompt x with entrypoint tool declares X + "_" + Tool +
  // "Input", while the pin's ref "x." turns its dot into "_", giving the tool base name X_Tool and
  // its Input name X_ToolInput, the same text.
  const std::vector<Case> cases = {
      {"names that differ only in separators",
       {withOutput(prompt("my-prompt")), withOutput(prompt("my_prompt"))},
       collision("prompt my-prompt", "prompt my_prompt", "MyPromptOutput")},
      // Without outputs or inputs a prompt declares no identifier of its own.
      {"same stem without identifiers", {prompt("my-prompt"), prompt("my_prompt")}, ""},
      {"entrypoints main and Main of one prompt",
       {withEntrypoint(withEntrypoint(prompt("p"), "main", true), "Main", true)},
       collision("prompt p", "prompt p", "P_MainInput")},
      {"main and Main, one without input", {withEntrypoint(withEntrypoint(prompt("p"), "main", true), "Main", false)},
       ""},
      {"a name of the module itself", {withOutput(prompt("prompt"))},
       collision("the generated module", "prompt prompt", "PromptOutput")},
      {"prompt against tool",
       {withPin(prompt("a"), "@acme/weather", "1.0.0"), withOutput(prompt("@acme/weather-tool"))},
       collision("prompt @acme/weather-tool", "tool @acme/weather@1.0.0", "AcmeWeatherToolOutput")},
      // A character that is no identifier character becomes `_`, and may
      // then meet the `_` before an entrypoint part.
      {"entrypoint input against a sanitised tool name",
       {withEntrypoint(prompt("x"), "tool", true), withPin(prompt("y"), "x.", "1.0.0")},
       collision("prompt x", "tool x.@1.0.0", "X_ToolInput")},
  };
  // An empty want asks for success and prints the error text otherwise; ASSERT_FALSE ends the test
  // before error() would be read from a successful status.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const base::Status status = build(c.prompts);
    if (c.want.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().Text();
      continue;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(base::ErrorKind::kGeneric, status.error().Kind());
    EXPECT_EQ(c.want, status.error().Text());
  }
}

// Names that are no identifiers still give identifiers the module can
// declare.
TEST(BuildTemplateDataTest, IdentifiersAreValid) {
  // Traced from the expectations: "1st/prompt" gets a leading "_" before its digit, "2nd entry"
  // becomes _2nd_entry, "é" becomes "_", "x.y" becomes X_y and "@9lives/web search" becomes
  // _9livesWeb_search plus Tool; prompts come sorted by bytes, so "é" follows "b".
  std::vector<PromptData> prompts = {
      withEntrypoint(withOutput(prompt("1st/prompt")), "2nd entry", true),
      withEntrypoint(prompt("é"), "x.y", true),
      withPin(prompt("b"), "@9lives/web search", "1.0.0"),
  };
  std::vector<const PromptData*> pointers;
  for (const PromptData& p : prompts) pointers.push_back(&p);
  auto context = BuildTemplateData(pointers, testutil::FixedTime());
  ASSERT_TRUE(context.ok()) << context.error().Text();
  // Mirrors the module's naming: an Output name for every prompt, schema or not, which is why
  // BOutput appears, one Input name per entrypoint, and each tool's base name.
  std::vector<std::string> identifiers;
  for (const PromptTemplateData& p : context->Prompts) {
    identifiers.push_back(p.PascalName + "Output");
    for (const EntrypointData& e : p.Entrypoints) identifiers.push_back(p.PascalName + "_" + e.PascalEntry + "Input");
  }
  for (const ToolTemplateData& t : context->Tools) identifiers.push_back(t.BaseName);
  EXPECT_EQ((std::vector<std::string>{"_1stPromptOutput", "_1stPrompt__2nd_entryInput", "BOutput", "_Output",
                                      "__X_yInput", "_9livesWeb_searchTool"}),
            identifiers);
  for (const std::string& id : identifiers) EXPECT_TRUE(IsTSIdentifier(id)) << id;
}

// The module writes version, modelConfig and outputSchema into each
// prompt's metadata object itself; entries of those names would be second
// members of one object literal.
TEST(BuildTemplateDataTest, MetadataLeavesTheModulesOwnMembers) {
  // The metadata holds all three of the module's own keys plus team; version is dropped in both
  // cases, modelConfig and outputSchema only when the prompt has them.
  PromptData p = prompt("a");
  p.Metadata = JSONValue::parse(
      R"({"version": "x", "modelConfig": 1, "outputSchema": 2, "team": {"type": "string", "value": "core"}})");
  PromptData with_both = withOutput(p);
  with_both.ModelConfig = JSONValue::parse(R"({"model": "m"})");
  struct Case {
    const char* name;
    PromptData prompt;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"without output schema or model config", p, {"modelConfig", "outputSchema", "team"}},
      {"with both", with_both, {"team"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto context = BuildTemplateData({&c.prompt}, testutil::FixedTime());
    ASSERT_TRUE(context.ok()) << context.error().Text();
    const JSONMap& metadata = context->Prompts.front().Metadata;
    ASSERT_TRUE(metadata.has_value());
    std::vector<std::string> keys;
    // Keys are read in the map's iteration order, ascending by bytes, so each want list is sorted.
    for (auto it = metadata->begin(); it != metadata->end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(c.want, keys);
    // The stored value is the inner "core", not the object with type and value it was given in.
    EXPECT_EQ("core", (*metadata)["team"]);
  }
}

}  // namespace
}  // namespace cuecard::generator::typescript
