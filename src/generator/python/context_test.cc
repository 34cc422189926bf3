/*
 * Checks BuildTemplateData through small builders for prompts, pins and schemas. Each case fixes a
 * collision message, a passed-through planning error, identifiers derived from names, metadata
 * fields and values, or whether an output or input type is a model class. The build helper uses a
 * fixed time, so a context depends only on its prompts.
 */
#include "generator/python/context.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace cuecard::generator::python {
namespace {

using base::JSONValue;

// Every collision message ends with this text; each case states only the part before it.
constexpr std::string_view kCollisionTail =
    "; rename one of them, or install the prompt under a different alias (cuecard add --alias)";

PromptData prompt(std::string ref) {
  PromptData p;
  p.Ref = std::move(ref);
  p.Name = "name";
  p.Version = "1.0.0";
  p.Status = "PUBLISHED";
  // An empty file list lets withFile push into Files through the optional.
  p.Files = std::vector<PromptFile>{};
  return p;
}

PromptData withOutput(PromptData p, JSONValue schema) {
  p.OutputSchema = std::move(schema);
  return p;
}

// Every file added here is an entrypoint whose input schema is the one given.
PromptData withFile(PromptData p, std::string name, JSONMap input_schema) {
  PromptFile file;
  file.Name = std::move(name);
  file.IsEntrypoint = true;
  file.InputSchema = std::move(input_schema);
  p.Files->push_back(std::move(file));
  return p;
}

PromptData withPins(PromptData p, std::vector<ToolPin> pins) {
  p.Tools = std::move(pins);
  return p;
}

ToolPin pin(std::string alias, std::string ref, JSONMap input = std::nullopt, JSONMap output = std::nullopt) {
  ToolPin p;
  p.Alias = std::move(alias);
  p.Ref = std::move(ref);
  p.Version = "1.0.0";
  p.Status = "PUBLISHED";
  p.InputSchema = std::move(input);
  p.OutputSchema = std::move(output);
  return p;
}

// One string property, enough to make a model class or a TypedDict rather than a plain type text.
JSONValue objectSchema() {
  return {{"type", "object"}, {"properties", {{"a", {{"type", "string"}}}}}};
}

// The pointers refer to the caller's vector, which outlives the call.
base::Result<TemplateContext> build(const std::vector<PromptData>& prompts) {
  std::vector<const PromptData*> pointers;
  for (const PromptData& p : prompts) pointers.push_back(&p);
  return BuildTemplateData(pointers, base::MakeTime(2026, 1, 2, 3, 4, 5));
}

// Each case expects either success or one exact collision message.
TEST(BuildTemplateDataTest, IdentifierCollisions) {
  struct Case {
    const char* name;
    std::vector<PromptData> prompts;
    std::string want;  // empty: no collision
  };
  // In the first case "my_prompt" and "my-prompt" both give PascalName MyPrompt. "my-prompt" is
  // named first because '-' sorts before '_'. For the same reason ' ' before '.' puts "a b" first
  // in the second case.
  const std::vector<Case> cases = {
      {"names differing only in separators",
       {prompt("my_prompt"), prompt("my-prompt")},
       "prompt my-prompt and prompt my_prompt both generate the identifier \"_MyPromptMetadata\""},
      {"names differing only in characters made into _",
       {prompt("a.b"), prompt("a b")},
       "prompt a b and prompt a.b both generate the identifier \"_A_bMetadata\""},
      {"an output model named like the module's own type",
       {withOutput(prompt("prompt"), objectSchema())},
       "the generated module and prompt prompt both generate the identifier \"PromptOutput\""},
      {"a prompt's output model and a tool's output TypedDict",
       {withOutput(prompt("x-y-tool"), objectSchema()),
        withPins(prompt("other"), {pin("t", "@x/y", std::nullopt, objectSchema())})},
       "prompt x-y-tool and tool @x/y@1.0.0 both generate the identifier \"XYToolOutput\""},
      {"an entrypoint input TypedDict and a tool",
       {withFile(prompt("acme"), "tool", objectSchema()),
        withPins(prompt("b"), {pin("t", "@acme.", objectSchema())})},
       "prompt acme and tool @acme.@1.0.0 both generate the identifier \"Acme_ToolInput\""},
      // Output types that make no class are type texts, not identifiers.
      {"two outputs mapped to str",
       {withOutput(prompt("a"), {{"type", "string"}}), withOutput(prompt("b"), {{"type", "string"}})},
       ""},
      {"two outputs mapped to dict[str, Any]",
       {withOutput(prompt("a"), {}), withOutput(prompt("b"), {})},
       ""},
      {"two tools without input schema",
       {withPins(prompt("a"), {pin("one", "@acme/one"), pin("two", "@acme/two")})},
       ""},
      // Within one prompt, names that meet are told apart or accepted.
      {"two entrypoints of one prompt with the same input name",
       {withFile(withFile(prompt("a"), "main", objectSchema()), "Main", objectSchema())},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto context = build(c.prompts);
    // An empty want means the build must succeed.
    if (c.want.empty()) {
      EXPECT_TRUE(context.ok()) << context.error().Text();
      continue;
    }
    ASSERT_FALSE(context.ok());
    EXPECT_EQ(base::ErrorKind::kGeneric, context.error().Kind());
    EXPECT_EQ(c.want + std::string(kCollisionTail), context.error().Text());
  }
}

// A pin whose wire name contains a space fails in planning, and the message reaches the caller
// word for word.
TEST(BuildTemplateDataTest, PlanningErrorsPassUnchanged) {
  auto context = build({withPins(prompt("a"), {pin("get weather", "@acme/weather")})});
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(
      "prompt \"a\" pins tool \"@acme/weather\" under the wire name \"get weather\", which providers reject "
      "(must match ^[a-zA-Z0-9_-]{1,64}$)",
      context.error().Text());
}

// Every identifier made from a registry name is a Python identifier; names
// that already make one are kept as they are.
TEST(BuildTemplateDataTest, IdentifiersFromNames) {
  // Each case gives the expected PascalName and the expected entrypoint input type for a display
  // name and a file name.
  struct Case {
    std::string display_name;
    std::string file_name;
    std::string pascal_name;
    std::string input_type;
  };
  // "1st" gains a leading _ because it starts with a digit, and "none" becomes the keyword None,
  // which is kept because it is only a part. "{{x}}" and "{y}" together give "_x____y_Input": the
  // prompt part "_x__", a separator "_", then "_y_" and "Input". An empty name and file leave just
  // "_Input".
  const std::vector<Case> cases = {
      {"my-prompt", "main", "MyPrompt", "MyPrompt_MainInput"},
      {"@acme/summarize_v2", "user-turn", "AcmeSummarizeV2", "AcmeSummarizeV2_UserTurnInput"},
      {"none", "true", "None", "None_TrueInput"},
      {"a.b c", "main.mustache", "A_b_c", "A_b_c_Main_mustacheInput"},
      {"1st", "2nd", "_1st", "_1st_2ndInput"},
      {"été", "ok", "_t_", "_t__OkInput"},
      {"{{x}}", "{y}", "_x__", "_x____y_Input"},
      {"", "", "", "_Input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display_name);
    PromptData p = withFile(prompt(c.display_name), c.file_name, objectSchema());
    p.Name = c.display_name;
    auto context = build({p});
    ASSERT_TRUE(context.ok()) << context.error().Text();
    const PromptTemplateData& data = context->Prompts.at(0);
    EXPECT_EQ(c.pascal_name, data.PascalName);
    EXPECT_EQ("_" + c.pascal_name + "Metadata", data.MetadataTypeName);
    EXPECT_EQ(c.input_type, data.Entrypoints.at(0).InputTypeName);
  }
}

// The expected list is in plan order. The '.' in "web.search" became '_', and "9tools" gained a
// leading '_'.
TEST(BuildTemplateDataTest, ToolBaseNamesAreIdentifiers) {
  auto context = build({withPins(prompt("p"), {pin("a", "@acme/web.search"), pin("b", "9tools")})});
  ASSERT_TRUE(context.ok()) << context.error().Text();
  std::vector<std::string> base_names;
  for (const ToolTemplateData& tool : context->Tools) base_names.push_back(tool.BaseName);
  EXPECT_EQ((std::vector<std::string>{"_9toolsTool", "AcmeWeb_searchTool"}), base_names);
}

// The module writes outputSchema and version itself here (there is an output schema), so the
// prompt's entries of those names are dropped. modelConfig is not reserved because there is no
// model config.
TEST(BuildTemplateDataTest, MetadataFieldsAndValues) {
  PromptData p = withOutput(prompt("p"), objectSchema());
  p.Metadata = JSONValue{
      {"n", {{"type", "integer"}, {"value", 5}}},
      {"hinted-date", {{"type", "date"}, {"value", "2026-01-01"}}},
      {"no_hint", {{"value", 1}}},
      {"bare", 5},
      {"half", 2.5},
      {"s", "x"},
      {"b", true},
      {"z", nullptr},
      {"l", JSONValue::array({1})},
      // The module writes these keys itself; its values win.
      {"version", "9.9.9"},
      {"outputSchema", "mine"},
  };
  auto context = build({p});
  ASSERT_TRUE(context.ok()) << context.error().Text();
  const PromptTemplateData& data = context->Prompts.at(0);
  const TypedDictClass& metadata = data.TypedDicts.back();
  EXPECT_EQ("_PMetadata", metadata.Name);
  std::vector<std::pair<std::string, std::string>> fields;
  for (const TypedDictField& f : metadata.Fields) fields.emplace_back(f.Name, f.Type);
  // The nine prompt fields are sorted by name, then the module's own fields are appended.
  // "hinted-date" is Any because its hint is unknown, even though its value is a string.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"b", "bool"},
      {"bare", "int | float"},
      {"half", "int | float"},
      {"hinted-date", "Any"},
      {"l", "Any"},
      {"n", "int"},
      {"no_hint", "Any"},
      {"s", "str"},
      {"z", "None"},
      {"outputSchema", "dict[str, Any]"},
      {"version", "str"},
  };
  EXPECT_EQ(want, fields);
  EXPECT_TRUE(metadata.Functional());

  ASSERT_TRUE(data.Metadata.has_value());
  std::vector<std::string> keys;
  for (auto it = data.Metadata->begin(); it != data.Metadata->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ((std::vector<std::string>{"b", "bare", "half", "hinted-date", "l", "n", "no_hint", "s", "z"}),
            keys);
  // A hinted entry contributes its value, 5, not the whole {"type", "value"} object.
  EXPECT_EQ(JSONValue(5), data.Metadata->at("n"));
}

// Without an output schema or model config, a metadata key of that name is
// the prompt's own.
TEST(BuildTemplateDataTest, MetadataKeysOfAbsentSectionsStay) {
  PromptData p = prompt("p");
  p.Metadata = JSONValue{{"outputSchema", "x"}, {"modelConfig", 1}};
  auto context = build({p});
  ASSERT_TRUE(context.ok()) << context.error().Text();
  const PromptTemplateData& data = context->Prompts.at(0);
  std::vector<std::string> names;
  for (const TypedDictField& f : data.TypedDicts.back().Fields) names.push_back(f.Name);
  // Without the sections, outputSchema and modelConfig come from the prompt's own metadata and
  // sort among its keys; only version is added by the module.
  EXPECT_EQ((std::vector<std::string>{"modelConfig", "outputSchema", "version"}), names);
  EXPECT_EQ(2u, data.Metadata->size());
}

// A validator other than a model class is marked, so the module validates
// through a TypeAdapter; the bindings carry the tool's real input type.
TEST(BuildTemplateDataTest, ModelAndNonModelTypes) {
  const JSONValue list_of_objects = {{"type", "array"}, {"items", objectSchema()}};
  // Prompts are sorted by display name, so indices 0 to 3 are a, b, c and d.
  auto context = build({
      withOutput(prompt("a"), objectSchema()),
      withOutput(prompt("b"), list_of_objects),
      withOutput(prompt("c"), {{"enum", JSONValue::array({"x", "y"})}}),
      withPins(prompt("d"), {pin("with", "@acme/with", objectSchema()), pin("without", "@acme/without")}),
  });
  ASSERT_TRUE(context.ok()) << context.error().Text();
  const auto& prompts = context->Prompts;
  EXPECT_EQ("AOutput", prompts[0].OutputClassName);
  EXPECT_TRUE(prompts[0].OutputIsModel);
  // A list of objects still writes the class BOutput, but the validator is the list type, so it is
  // not a model.
  EXPECT_EQ("list[BOutput]", prompts[1].OutputClassName);
  EXPECT_FALSE(prompts[1].OutputIsModel);
  EXPECT_TRUE(prompts[1].HasOutputClass);
  EXPECT_EQ("Literal[\"x\", \"y\"]", prompts[2].OutputClassName);
  EXPECT_FALSE(prompts[2].HasOutputClass);

  // Bindings follow wire-name order: "with" sorts before "without".
  const auto& bindings = prompts[3].ToolBindings;
  ASSERT_EQ(2u, bindings.size());
  EXPECT_EQ("AcmeWithToolInput", bindings[0].InputClassName);
  EXPECT_TRUE(bindings[0].InputIsModel);
  // A tool without an input schema validates into dict[str, Any] through a TypeAdapter.
  EXPECT_EQ("dict[str, Any]", bindings[1].InputClassName);
  EXPECT_FALSE(bindings[1].InputIsModel);
}

}  // namespace
}  // namespace cuecard::generator::python
