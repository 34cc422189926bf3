/*
 * Builds the data that the TypeScript client templates are filled from. BuildTemplateData sorts
 * the prompts by display ref and plans their tools with PlanTools. It then turns each planned tool
 * and each prompt into template records that share one map of sanitised base names, and sets the
 * module-wide flags. Last, AssertNoIdentifierCollisions registers every identifier the finished
 * context declares and fails on the first one declared twice.
 */
#include "generator/typescript/context.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/json.h"
#include "base/text.h"
#include "generator/names.h"
#include "generator/tools.h"
#include "generator/typescript/schema_types.h"
#include "generator/typescript/text.h"

namespace cuecard::generator::typescript {
namespace {

// The module's own members of a prompt's metadata object; a metadata entry
// of the same name is left out, since an object literal may not name a
// member twice and the module's value is the one that counts.
constexpr std::string_view kOutputSchemaKey = "outputSchema";
constexpr std::string_view kModelConfigKey = "modelConfig";
constexpr std::string_view kVersionKey = "version";

// Names the module declares itself, which no prompt or tool may generate.
constexpr std::string_view kModuleOwner = "the generated module";
constexpr std::string_view kModuleIdentifiers[] = {
    "PromptName", "ParseResult", "OutputMapping", "ToolMapping", "EntrypointMapping", "ToolExecutionError",
    "ToolDef",    "DispatchResult", "PromptResult", "getPrompt",  "PromptOutput",
};

// The value as JSON with sorted keys and <, > and & escaped; empty when it
// cannot be encoded.
std::string encodeFreeForm(const base::JSONValue& value, std::string indent) {
  base::JSONOptions options;
  options.indent = std::move(indent);
  auto text = base::EncodeJSON(CanonicalFreeForm(value), options);
  if (!text.ok()) return "";
  return std::move(text).value();
}

ToolTemplateData buildToolData(const ToolPin& pin, std::string base_name) {
  ToolTemplateData tool;
  tool.BaseName = std::move(base_name);
  // A missing input schema reaches JSONSchemaToZod as a null pointer, while a missing output
  // schema becomes the type unknown.
  tool.InputZod = JSONSchemaToZod(pin.InputSchema ? &*pin.InputSchema : nullptr, 0);
  tool.OutputType = pin.OutputSchema ? SchemaToTSType(*pin.OutputSchema, 0) : "unknown";
  tool.Ref = pin.Ref;
  tool.Version = pin.Version;
  // Only a Status of exactly DRAFT marks the tool as a draft.
  tool.IsDraft = pin.Status == "DRAFT";
  return tool;
}

void readFiles(const PromptData& prompt, PromptTemplateData& data) {
  if (!prompt.Files) return;
  for (const PromptFile& file : *prompt.Files) {
    // Directives are resolved before escaping, so their output is escaped for the template literal
    // too.
    std::string content = EscapeForTSTemplateLiteral(ResolveDirectives(file.Content, prompt));
    if (!file.IsEntrypoint) {
      data.Partials.push_back({file.Name, std::move(content)});
      continue;
    }
    EntrypointData entry;
    entry.Name = file.Name;
    // The entry part follows "_" in an identifier, so a leading digit would
    // be fine there; the sanitised form is used all the same so that
    // every part of a generated identifier is one on its own.
    entry.PascalEntry = SanitizeTSIdentifier(ToPascalCase(file.Name));
    entry.Template = std::move(content);
    entry.HasInput = file.InputSchema.has_value();
    if (file.InputSchema) entry.InputType = SchemaToTSType(*file.InputSchema, 0);
    data.Entrypoints.push_back(std::move(entry));
  }
  // Stable sorts by name make the order independent of file order, except among files that share a
  // name.
  std::stable_sort(data.Entrypoints.begin(), data.Entrypoints.end(),
                   [](const EntrypointData& a, const EntrypointData& b) { return a.Name < b.Name; });
  std::stable_sort(data.Partials.begin(), data.Partials.end(),
                   [](const PartialData& a, const PartialData& b) { return a.Name < b.Name; });
}

PromptTemplateData buildPromptData(const PromptData& prompt, const std::map<std::string, std::string>& base_names) {
  PromptTemplateData data;
  data.Name = prompt.DisplayRef();
  // The display ref gives both the shown name and, after PascalCase and sanitising, the prefix of
  // every identifier this prompt declares.
  data.PascalName = SanitizeTSIdentifier(ToPascalCase(data.Name));
  data.Description = prompt.Description;
  data.Version = prompt.Version;
  data.Status = prompt.Status;
  data.Metadata = ExtractMetadataValues(prompt.Metadata);
  readFiles(prompt, data);

  if (prompt.OutputSchema) {
    data.HasOutputSchema = true;
    data.OutputSchemaZod = JSONSchemaToZod(&*prompt.OutputSchema, 0);
    data.OutputSchemaRaw = encodeFreeForm(*prompt.OutputSchema, "");
  }
  // Model configs are encoded with a two-space indent, and output schemas with none.
  if (prompt.ModelConfig) data.ModelConfigRaw = encodeFreeForm(*prompt.ModelConfig, "  ");
  // Metadata entries named like members the module writes itself are dropped. version always goes,
  // modelConfig only when an encoded config exists, and outputSchema only when there is an output
  // schema. A model config that fails to encode leaves ModelConfigRaw empty, so its metadata entry
  // is kept.
  if (data.Metadata) {
    data.Metadata->erase(std::string(kVersionKey));
    if (!data.ModelConfigRaw.empty()) data.Metadata->erase(std::string(kModelConfigKey));
    if (data.HasOutputSchema) data.Metadata->erase(std::string(kOutputSchemaKey));
  }

  for (const ToolPin* pin : PinsByAlias(prompt.Tools)) {
    ToolBindingData binding;
    binding.Alias = pin->Alias;
    // at() needs base_names to hold the ToolKey of every pin of this prompt. It does, because
    // BuildTemplateData plans over the same prompts.
    binding.BaseName = base_names.at(pin->ToolKey());
    binding.WireDef = WireDefLiteral(*pin);
    binding.IsDraft = pin->Status == "DRAFT";
    data.ToolBindings.push_back(std::move(binding));
  }
  data.HasTools = !data.ToolBindings.empty();
  data.DraftTools = DraftToolAliases(prompt.Tools);
  return data;
}

class IdentifierRegistry {
 public:
  // Any second declaration fails, also one by the same owner: two
  // entrypoints of one prompt may give one identifier.
  base::Status Register(const std::string& owner, const std::string& identifier) {
    // owners_ maps each identifier to the owner that declared it first, and that owner is named
    // first in the message.
    const auto [it, added] = owners_.emplace(identifier, owner);
    if (added) return {};
    return base::Error(
        it->second + " and " + owner + " both generate the identifier " + base::Quote(identifier) +
        "; rename one of them, or install the prompt under a different alias (cuecard add --alias)");
  }

 private:
  std::map<std::string, std::string> owners_;
};

}  // namespace

base::Result<TemplateContext> BuildTemplateData(const std::vector<const PromptData*>& llm_prompts,
                                                const base::Time& now) {
  // A sorted copy makes the output independent of the caller's order. Because PlanTools keeps the
  // first pin met per key, the pin kept comes from the prompt with the lowest display ref.
  std::vector<const PromptData*> prompts = llm_prompts;
  std::stable_sort(prompts.begin(), prompts.end(), [](const PromptData* a, const PromptData* b) {
    return a->DisplayRef() < b->DisplayRef();
  });
  auto plan = PlanTools(prompts);
  if (!plan.ok()) return plan.error();

  TemplateContext context;
  std::map<std::string, std::string> base_names;
  for (const std::string& key : plan->Keys) {
    // The sanitised name is stored once, so the tool records and every prompt's bindings use the
    // same identifier.
    std::string base_name = SanitizeTSIdentifier(plan->BaseNames.at(key));
    base_names[key] = base_name;
    context.Tools.push_back(buildToolData(plan->Pins.at(key), std::move(base_name)));
  }
  for (const PromptData* prompt : prompts) {
    PromptTemplateData data = buildPromptData(*prompt, base_names);
    context.AnyHasOutput = context.AnyHasOutput || data.HasOutputSchema;
    context.AnyDraftTools = context.AnyDraftTools || !data.DraftTools.empty();
    context.Prompts.push_back(std::move(data));
  }
  // Taken from the plan, so it is true when any prompt pins any tool.
  context.AnyHasTools = !plan->Keys.empty();
  context.Timestamp = base::FormatRFC3339(now);
  context.FencePattern = std::string(kFencePattern);

  // Runs on the finished context, so it compares identifiers after sanitising, as the records hold
  // them.
  CUECARD_TRY(AssertNoIdentifierCollisions(context));
  return context;
}

base::Status AssertNoIdentifierCollisions(const TemplateContext& context) {
  IdentifierRegistry registry;
  // Module names are registered first, so a prompt or tool that clashes with one is reported
  // against the generated module. For example, a prompt whose PascalName is Prompt and that has an
  // output schema registers PromptOutput, which is already taken.
  for (std::string_view name : kModuleIdentifiers) {
    CUECARD_TRY(registry.Register(std::string(kModuleOwner), std::string(name)));
  }
  for (const PromptTemplateData& prompt : context.Prompts) {
    const std::string owner = "prompt " + prompt.Name;
    if (prompt.HasOutputSchema) {
      CUECARD_TRY(registry.Register(owner, prompt.PascalName + "Output"));
      CUECARD_TRY(registry.Register(owner, prompt.PascalName + "OutputSchema"));
    }
    for (const EntrypointData& entry : prompt.Entrypoints) {
      if (!entry.HasInput) continue;
      CUECARD_TRY(registry.Register(owner, prompt.PascalName + "_" + entry.PascalEntry + "Input"));
    }
  }
  for (const ToolTemplateData& tool : context.Tools) {
    const std::string owner = "tool " + tool.Ref + "@" + tool.Version;
    // Each tool claims its base name itself plus three suffixed forms.
    for (std::string_view suffix : {"", "Input", "Output", "InputSchema"}) {
      CUECARD_TRY(registry.Register(owner, tool.BaseName + std::string(suffix)));
    }
  }
  return {};
}

}  // namespace cuecard::generator::typescript
