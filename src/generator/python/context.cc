/*
 * Builds the TemplateContext that the main Python module is written from. BuildTemplateData sorts
 * the prompts by display name and plans their tools with PlanTools. It then makes one
 * ToolTemplateData per plan key, and then one PromptTemplateData per prompt, which finds its tools
 * through a key-to-pointer map. A single InputAnalysis is threaded through every schema conversion
 * and records whether any generated type needs Optional or a union. Last,
 * AssertNoIdentifierCollisions registers each generated class name with its owner and fails on the
 * first name that two owners share.
 */
#include "generator/python/context.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "base/json.h"
#include "base/text.h"
#include "generator/names.h"
#include "generator/python/text.h"
#include "generator/tools.h"

namespace cuecard::generator::python {
namespace {

// The module's own metadata keys; a prompt's metadata entry of the same name
// is left out (of the values and of the TypedDict), since a dict literal
// would keep only the module's value anyway.
constexpr std::string_view kOutputSchemaKey = "outputSchema";
constexpr std::string_view kModelConfigKey = "modelConfig";
constexpr std::string_view kVersionKey = "version";

// Names the module defines itself, which no prompt or tool may generate.
constexpr std::string_view kModuleOwner = "the generated module";
// Registered first, under kModuleOwner, so a prompt or tool that generates one of these names is
// always reported as the second owner.
constexpr std::string_view kModuleIdentifiers[] = {"PromptOutput", "PromptName", "ParseFailure",
                                                   "ToolExecutionError", "DispatchFailure"};

// Only these four hint strings are known; any other hint, such as "date", falls back to Any even
// when the entry's value is a string.
std::string pyTypeFromHint(const std::string& hint) {
  if (hint == "string") return "str";
  if (hint == "integer") return "int";
  if (hint == "float") return "float";
  if (hint == "boolean") return "bool";
  return "Any";
}

// Integers and fractions are not told apart, so 5 and 2.5 both give "int | float"; arrays and
// objects give Any.
std::string pyTypeFromValue(const base::JSONValue& value) {
  if (value.is_string()) return "str";
  if (value.is_number()) return "int | float";
  if (value.is_boolean()) return "bool";
  if (value.is_null()) return "None";
  return "Any";
}

// An object entry is typed from its "type" hint alone, never from its "value": {"type": "integer",
// "value": 5} gives int, while {"value": 1} has no hint and gives Any.
std::string metadataFieldType(const base::JSONValue& entry) {
  if (!entry.is_object()) return pyTypeFromValue(entry);
  const auto type = entry.find("type");
  if (type == entry.end() || !type->is_string()) return "Any";
  return pyTypeFromHint(type->get<std::string>());
}

// One field per metadata key in ascending byte order, typed from the entry's
// type hint or its value; keys in `reserved` are skipped.
std::vector<TypedDictField> buildMetadataFields(const JSONMap& metadata,
                                                const std::vector<std::string_view>& reserved) {
  std::vector<TypedDictField> fields;
  // Absent or non-object metadata yields no fields rather than an error.
  if (!metadata || !metadata->is_object()) return fields;
  for (auto it = metadata->begin(); it != metadata->end(); ++it) {
    if (std::find(reserved.begin(), reserved.end(), it.key()) != reserved.end()) continue;
    fields.push_back({it.key(), metadataFieldType(it.value()), ""});
  }
  // Sorting by name fixes the field order whatever order the JSON object iterates in; the module's
  // own fields are appended after this by the caller.
  std::sort(fields.begin(), fields.end(),
            [](const TypedDictField& a, const TypedDictField& b) { return a.Name < b.Name; });
  return fields;
}

// The value as JSON with sorted keys and <, > and & escaped; empty when it
// cannot be encoded.
std::string encodeFreeForm(const base::JSONValue& value, std::string indent) {
  base::JSONOptions options;
  options.indent = std::move(indent);
  auto text = base::EncodeJSON(CanonicalFreeForm(value), options);
  // An empty result stands for "not encodable"; buildPromptData treats an empty ModelConfigRaw as
  // a prompt without model config.
  if (!text.ok()) return "";
  return std::move(text).value();
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The input schema maps to pydantic under the wanted name base_name + "Input". InputIsModel holds
// when the resulting type is a generated class. HasInputClass holds when that exact name was
// generated. A schema that maps to dict[str, Any] sets neither flag.
ToolTemplateData buildToolData(const ToolPin& pin, const std::string& base_name, InputAnalysis& analysis) {
  ToolTemplateData tool;
  tool.BaseName = base_name;
  tool.Ref = pin.Ref;
  tool.Version = pin.Version;
  const std::string input_name = base_name + "Input";
  PydanticMapping input = JSONSchemaToPydantic(pin.InputSchema, input_name);
  tool.InputModel = std::move(input.Definitions);
  tool.InputIsModel = contains(input.ClassNames, input.Type);
  tool.HasInputClass = contains(input.ClassNames, input_name);
  // Moved only after both contains checks above, which read input.Type.
  tool.InputClassName = std::move(input.Type);
  tool.OutputTypeName = "Any";
  // Without an output schema the tool's result stays typed as Any and OutputDicts stays empty.
  if (pin.OutputSchema) {
    tool.OutputTypeName =
        CollectTypedDicts(*pin.OutputSchema, base_name + "Output", tool.OutputDicts, true, analysis);
  }
  return tool;
}

// Fills every field of one prompt's template data. Tool bindings copy their types from
// tools_by_key, which must hold every pin's tool key, since at throws std::out_of_range otherwise.
PromptTemplateData buildPromptData(const PromptData& prompt,
                                   const std::map<std::string, const ToolTemplateData*>& tools_by_key,
                                   InputAnalysis& analysis) {
  PromptTemplateData data;
  data.Name = prompt.DisplayRef();
  data.PascalName = PythonPascalName(data.Name);
  data.Description = prompt.Description;
  data.Version = prompt.Version;
  data.Status = prompt.Status;
  data.Metadata = ExtractMetadataValues(prompt.Metadata);
  data.MetadataTypeName = "_" + data.PascalName + "Metadata";
  data.OutputClassName = data.PascalName + "Output";
  data.ToolsTypeName = data.PascalName + "Tools";

  if (prompt.Files) {
    for (const PromptFile& file : *prompt.Files) {
      // Directives are resolved on the raw content, then the result is escaped, so text produced
      // by a directive is escaped too.
      std::string content = EscapeForPythonString(ResolveDirectives(file.Content, prompt));
      if (!file.IsEntrypoint) {
        data.Partials.push_back({file.Name, std::move(content)});
        continue;
      }
      EntrypointData entry{file.Name, std::move(content), file.InputSchema.has_value(), ""};
      if (file.InputSchema) {
        // Prompt "my-prompt" with file "main" gives "MyPrompt_MainInput"; IdentifierPart repairs
        // file names that are not identifiers, so "main.mustache" becomes "Main_mustache".
        const std::string prefix = IdentifierPart(data.PascalName + "_" + ToPascalCase(file.Name) + "Input");
        // Input TypedDicts land in data.TypedDicts before the metadata TypedDict pushed below,
        // which keeps the metadata class last.
        entry.InputTypeName = CollectTypedDicts(*file.InputSchema, prefix, data.TypedDicts, true, analysis);
      }
      data.Entrypoints.push_back(std::move(entry));
    }
  }
  // A stable sort keeps equal names in their file order.
  std::stable_sort(data.Entrypoints.begin(), data.Entrypoints.end(),
                   [](const EntrypointData& a, const EntrypointData& b) { return a.Name < b.Name; });
  std::stable_sort(data.Partials.begin(), data.Partials.end(),
                   [](const PartialData& a, const PartialData& b) { return a.Name < b.Name; });

  if (prompt.OutputSchema) {
    data.HasOutputSchema = true;
    PydanticMapping output = JSONSchemaToPydantic(prompt.OutputSchema, data.OutputClassName);
    data.OutputPydanticModel = std::move(output.Definitions);
    data.OutputIsModel = contains(output.ClassNames, output.Type);
    data.HasOutputClass = contains(output.ClassNames, data.OutputClassName);
    // The mapped type text can differ from the wanted class name, for example "list[BOutput]" or a
    // Literal. The collision check therefore registers PascalName + "Output", not this field.
    data.OutputClassName = std::move(output.Type);
    // The output schema is encoded compact, while the model config gets a two-space indent.
    data.OutputSchemaRaw = encodeFreeForm(*prompt.OutputSchema, "");
  }
  if (prompt.ModelConfig) data.ModelConfigRaw = encodeFreeForm(*prompt.ModelConfig, "  ");

  // outputSchema and modelConfig are reserved only when the module writes that section; version is
  // reserved always. A prompt without an output schema keeps its own outputSchema metadata key.
  std::vector<std::string_view> own_keys;
  if (data.HasOutputSchema) own_keys.push_back(kOutputSchemaKey);
  // An unencodable model config leaves ModelConfigRaw empty, so its key stays with the prompt as
  // well.
  if (!data.ModelConfigRaw.empty()) own_keys.push_back(kModelConfigKey);
  own_keys.push_back(kVersionKey);
  if (data.Metadata) {
    for (std::string_view key : own_keys) data.Metadata->erase(std::string(key));
  }
  // Fields are read from the prompt's raw metadata, not the erased copy, so the hints are still
  // there. The module's fields pushed next come after the sorted ones, in the order outputSchema,
  // modelConfig, version.
  TypedDictClass metadata{data.MetadataTypeName, buildMetadataFields(prompt.Metadata, own_keys)};
  if (data.HasOutputSchema) metadata.Fields.push_back({std::string(kOutputSchemaKey), "dict[str, Any]", ""});
  if (!data.ModelConfigRaw.empty())
    metadata.Fields.push_back({std::string(kModelConfigKey), "dict[str, Any]", ""});
  metadata.Fields.push_back({std::string(kVersionKey), "str", ""});
  data.TypedDicts.push_back(std::move(metadata));

  // PinsByAlias sets the binding order, which the header documents as sorted by wire name.
  for (const ToolPin* pin : PinsByAlias(prompt.Tools)) {
    const std::string key = pin->ToolKey();
    const ToolTemplateData& tool = *tools_by_key.at(key);
    ToolBindingData binding;
    binding.Alias = pin->Alias;
    binding.SafeAlias = SafePyIdent(pin->Alias);
    binding.BaseName = tool.BaseName;
    binding.InputClassName = tool.InputClassName;
    binding.InputIsModel = tool.InputIsModel;
    binding.IsDraft = pin->Status == "DRAFT";
    data.ToolBindings.push_back(std::move(binding));
  }
  data.HasTools = !data.ToolBindings.empty();
  data.DraftTools = DraftToolAliases(prompt.Tools);
  // ToolDefsRaw stays empty for a prompt without tools.
  if (data.HasTools) data.ToolDefsRaw = PyStringLiteral(ToolDefsJSON(prompt.Tools));
  return data;
}

// Maps each identifier to the first owner that registered it. A repeated registration by the same
// owner is accepted, so names that meet within one prompt raise no error.
class IdentifierRegistry {
 public:
  base::Status Register(const std::string& owner, const std::string& identifier) {
    // emplace never overwrites, so the first owner is kept and is named first in the message.
    const auto [it, added] = owners_.emplace(identifier, owner);
    if (added || it->second == owner) return {};
    return base::Error(
        it->second + " and " + owner + " both generate the identifier " + base::Quote(identifier) +
        "; rename one of them, or install the prompt under a different alias (cuecard add --alias)");
  }

 private:
  std::map<std::string, std::string> owners_;
};

}  // namespace

// The text is returned unchanged when it is empty or already an identifier; otherwise it is
// sanitized.
std::string IdentifierPart(std::string_view text) {
  if (text.empty() || IsPythonIdentifier(text)) return std::string(text);
  // A text that needed changes comes back holding a `_`, which no keyword
  // does, so SanitizeIdentifier adds no keyword suffix here.
  std::string part = SanitizeIdentifier(text);
  // Inside a class body Python mangles a name that starts with two
  // underscores, so the module's methods could not refer to such a class.
  const std::size_t leading = part.find_first_not_of('_');
  // "__x__" (from "{{x}}") has leading == 2, so one underscore is cut, giving "_x__".
  if (leading != std::string::npos && leading > 1) part.erase(0, leading - 1);
  // A text made only of underscores collapses to a single "_".
  if (leading == std::string::npos) part = "_";
  return part;
}

std::string PythonPascalName(std::string_view name) {
  return IdentifierPart(ToPascalCase(name));
}

// A stable sort by display ref fixes the order of prompts, and with it the order of registration
// and the owners named in collision messages.
base::Result<TemplateContext> BuildTemplateData(const std::vector<const PromptData*>& llm_prompts,
                                                const base::Time& now) {
  std::vector<const PromptData*> prompts = llm_prompts;
  std::stable_sort(prompts.begin(), prompts.end(), [](const PromptData* a, const PromptData* b) {
    return a->DisplayRef() < b->DisplayRef();
  });
  auto plan = PlanTools(prompts);
  // A planning error is returned as it is, with no added context.
  if (!plan.ok()) return plan.error();

  TemplateContext context;
  InputAnalysis analysis;
  for (const std::string& key : plan->Keys) {
    // Plan base names are made identifiers here; "9tools" becomes "_9toolsTool".
    const std::string base_name = IdentifierPart(plan->BaseNames.at(key));
    context.Tools.push_back(buildToolData(plan->Pins.at(key), base_name, analysis));
  }
  std::map<std::string, const ToolTemplateData*> tools_by_key;
  // Pointers are taken only after context.Tools is complete, because a later push_back could
  // reallocate and leave them dangling.
  for (std::size_t i = 0; i < plan->Keys.size(); ++i) tools_by_key[plan->Keys[i]] = &context.Tools[i];

  for (const PromptData* prompt : prompts) {
    PromptTemplateData data = buildPromptData(*prompt, tools_by_key, analysis);
    context.AnyHasOutput = context.AnyHasOutput || data.HasOutputSchema;
    // Presence of a model config is counted even when its encoding failed.
    context.AnyHasModelConfig = context.AnyHasModelConfig || prompt->ModelConfig.has_value();
    context.AnyDraftPrompts = context.AnyDraftPrompts || data.Status == "DRAFT";
    context.AnyDraftTools = context.AnyDraftTools || !data.DraftTools.empty();
    context.Prompts.push_back(std::move(data));
  }
  context.AnyHasTools = !plan->Keys.empty();
  context.AnyHasOptional = analysis.HasOptional;
  context.AnyHasUnion = analysis.HasUnion;
  context.Timestamp = base::FormatRFC3339(now);
  context.FencePattern = std::string(kFencePattern);

  // The collision check runs on the finished context, so it sees every prompt and every tool.
  CUECARD_TRY(AssertNoIdentifierCollisions(context));
  return context;
}

base::Status AssertNoIdentifierCollisions(const TemplateContext& context) {
  IdentifierRegistry registry;
  // Registration order is module names, then prompts, then tools; the earlier registrant is named
  // first in an error.
  for (std::string_view name : kModuleIdentifiers) {
    CUECARD_TRY(registry.Register(std::string(kModuleOwner), std::string(name)));
  }
  for (const PromptTemplateData& prompt : context.Prompts) {
    const std::string owner = "prompt " + prompt.Name;
    for (const TypedDictClass& typed_dict : prompt.TypedDicts)
      CUECARD_TRY(registry.Register(owner, typed_dict.Name));
    // Only a class the module defines is an identifier; a type text such
    // as dict[str, Any] is shared by every prompt that maps to it.
    if (prompt.HasOutputSchema && prompt.HasOutputClass) {
      // Registered only when a class is actually written. Two prompts whose outputs both map to
      // str or dict[str, Any] share a type text, not an identifier.
      CUECARD_TRY(registry.Register(owner, prompt.PascalName + "Output"));
    }
    if (prompt.HasTools) CUECARD_TRY(registry.Register(owner, prompt.ToolsTypeName));
  }
  for (const ToolTemplateData& tool : context.Tools) {
    // The owner string includes the version, so two versions of one tool count as distinct owners.
    const std::string owner = "tool " + tool.Ref + "@" + tool.Version;
    CUECARD_TRY(registry.Register(owner, tool.BaseName));
    if (tool.HasInputClass) CUECARD_TRY(registry.Register(owner, tool.BaseName + "Input"));
    for (const TypedDictClass& typed_dict : tool.OutputDicts)
      CUECARD_TRY(registry.Register(owner, typed_dict.Name));
  }
  return {};
}

}  // namespace cuecard::generator::python
