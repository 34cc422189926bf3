/*
 * Builds the data for the decision section of the generated TypeScript module and checks its
 * identifiers against those of the main section. BuildDecisionContext sorts the decision prompts
 * by display ref, turns each into DecisionTemplateData with BuildDecisionData and stops at the
 * first failure; only after all are built does it run AssertNoDecisionCollisions. That check fills
 * one IdentifierRegistry: names of the main section are taken without checks, then each Questions
 * type and answer schema name of a decision must be new, so a clash with the main section, another
 * decision or the same decision fails with a message naming both owners.
 */
#include "generator/typescript/decision_context.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/json.h"
#include "base/text.h"
#include "generator/decision_def.h"
#include "generator/names.h"
#include "generator/structured.h"
#include "generator/typescript/schema_types.h"
#include "generator/typescript/text.h"

namespace cuecard::generator::typescript {
namespace {

constexpr std::string_view kNoInputs = "Record<string, never>";

// False for an absent or non-object schema and for a properties member that is missing, not an
// object or empty, so {"properties":{}} counts as no inputs.
bool hasProperties(const JSONMap& schema) {
  if (!schema || !schema->is_object()) return false;
  const auto it = schema->find("properties");
  return it != schema->end() && it->is_object() && !it->empty();
}

// The type of a question's inputs or option inputs: the schema's type inside
// <PascalName>Questions, two levels deep.
std::string inputsType(const JSONMap& schema) {
  return hasProperties(schema) ? SchemaToTSType(*schema, 2) : std::string(kNoInputs);
}

// Maps each identifier to the first owner that declared it.
class IdentifierRegistry {
 public:
  // The main section's names are taken as they come: that section checks
  // its own.
  void Take(const std::string& owner, const std::string& identifier) { owners_.emplace(identifier, owner); }

  // On a clash the message names the earlier owner first, e.g. "prompt plain and decision prompt x
  // both generate the identifier ...".
  base::Status Register(const std::string& decision, const std::string& identifier) {
    const std::string owner = "decision prompt " + decision;
    const auto [it, added] = owners_.emplace(identifier, owner);
    if (added) return {};
    return base::Error(it->second + " and " + owner + " both generate the identifier " +
                       base::Quote(identifier) +
                       "; rename one of them, or install under a different alias (cuecard add --alias)");
  }

 private:
  std::map<std::string, std::string> owners_;
};

}  // namespace

// The stem comes from the display ref, e.g. "@acme/route" gives AcmeRoute.
base::Result<DecisionTemplateData> BuildDecisionData(const PromptData& prompt) {
  DecisionTemplateData data;
  data.Name = prompt.DisplayRef();
  data.PascalName = SanitizeTSIdentifier(ToPascalCase(data.Name));
  data.Description = prompt.Description;
  data.Version = prompt.Version;
  data.Status = prompt.Status;

  // The definition checks every question file first: the loop below finds
  // each one.
  auto def = DecisionDefIndentedJSON(prompt);
  // The definition's error is returned as it is, so the missing-file and unreadable-file messages
  // of this function come from that call.
  if (!def.ok()) return def.error();
  data.DefJSON = std::move(def).value();

  // Points into the output schema's properties; stays null without an object schema or object
  // properties, and then every answer keeps z.unknown().
  const base::JSONValue* answers = nullptr;
  if (prompt.OutputSchema && prompt.OutputSchema->is_object()) {
    const auto it = prompt.OutputSchema->find("properties");
    if (it != prompt.OutputSchema->end() && it->is_object()) answers = &*it;
  }
  for (const DecisionQuestion& question : prompt.Decision->Questions) {
    const PromptFile& file = *FindPromptFile(prompt, question.ID);
    DecisionQuestionData q;
    q.ID = question.ID;
    q.Type = question.Type;
    q.InputsType = inputsType(file.InputSchema);
    // Only questions IsOpenChoice accepts get an option type; every other question leaves
    // OptionInputsType empty.
    if (question.IsOpenChoice()) q.OptionInputsType = inputsType(file.OptionInputSchema);
    // Example: "@acme/route" with "pick-one" gives AcmeRoutePickOneAnswerSchema; IDs such as a-b
    // and a_b give one name, which the collision check then rejects.
    q.AnswerSchemaName = SanitizeTSIdentifier(data.PascalName + ToPascalCase(question.ID) + "AnswerSchema");
    q.AnswerZod = "z.unknown()";
    if (answers != nullptr) {
      const auto it = answers->find(question.ID);
      // An answer entry that is not an object, such as true, keeps z.unknown().
      if (it != answers->end() && it->is_object()) q.AnswerZod = JSONSchemaToZod(&*it, 0);
    }
    data.Questions.push_back(std::move(q));
  }
  return data;
}

base::Result<DecisionContext> BuildDecisionContext(const std::vector<const PromptData*>& decision_prompts,
                                                   const TemplateContext& main) {
  // Sorts a copy so the caller's order is untouched; the stable sort keeps equal refs in input
  // order.
  std::vector<const PromptData*> prompts = decision_prompts;
  std::stable_sort(prompts.begin(), prompts.end(), [](const PromptData* a, const PromptData* b) {
    return a->DisplayRef() < b->DisplayRef();
  });
  DecisionContext context;
  context.WholeValuePatternJSON = base::MarshalUnescaped(kWholeValueTagPattern);
  for (const PromptData* prompt : prompts) {
    auto data = BuildDecisionData(*prompt);
    if (!data.ok()) return data.error();
    context.Decisions.push_back(std::move(data).value());
  }
  // Runs once on the whole context, after every decision has been built.
  CUECARD_TRY(AssertNoDecisionCollisions(main, context));
  return context;
}

base::Status AssertNoDecisionCollisions(const TemplateContext& main, const DecisionContext& decisions) {
  IdentifierRegistry registry;
  // Both names are taken for every prompt, whether or not it has an output schema.
  for (const PromptTemplateData& prompt : main.Prompts) {
    registry.Take("prompt " + prompt.Name, prompt.PascalName + "Output");
    registry.Take("prompt " + prompt.Name, prompt.PascalName + "OutputSchema");
  }
  for (const ToolTemplateData& tool : main.Tools) {
    // The empty suffix stands for the bare base name.
    for (std::string_view suffix : {"", "Input", "Output", "InputSchema"}) {
      registry.Take("tool " + tool.Ref, tool.BaseName + std::string(suffix));
    }
  }
  // The Questions name is registered before the answer schemas, so an answer schema named like its
  // own prompt's Questions type fails as "decision prompt x and decision prompt x".
  for (const DecisionTemplateData& decision : decisions.Decisions) {
    CUECARD_TRY(registry.Register(decision.Name, decision.PascalName + "Questions"));
    for (const DecisionQuestionData& question : decision.Questions) {
      CUECARD_TRY(registry.Register(decision.Name, question.AnswerSchemaName));
    }
  }
  return {};
}

}  // namespace cuecard::generator::typescript
