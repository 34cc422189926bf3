/*
 * Builds the data for the decision section from prompts that carry a Decision. The prompts are
 * sorted by display name. BuildDecisionData turns each question's file schemas into TypedDicts and
 * its answer schema into pydantic models, sharing one InputAnalysis for the Optional and union
 * flags. Then AssertNoDecisionCollisions registers the main context's identifiers before the
 * decision ones, so a clash with either is reported.
 */
#include "generator/python/decision_context.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/json.h"
#include "base/text.h"
#include "generator/decision_def.h"
#include "generator/names.h"
#include "generator/python/text.h"
#include "generator/structured.h"

namespace cuecard::generator::python {
namespace {

// Only a non-empty "properties" object counts; a schema without properties makes no TypedDict.
bool hasProperties(const JSONMap& schema) {
  if (!schema || !schema->is_object()) return false;
  const auto it = schema->find("properties");
  return it != schema->end() && it->is_object() && !it->empty();
}

class IdentifierRegistry {
 public:
  base::Status Register(const std::string& owner, const std::string& identifier) {
    const auto [it, added] = owners_.emplace(identifier, owner);
    if (added || it->second == owner) return {};
    return base::Error(it->second + " and " + owner + " both generate the identifier " +
                       base::Quote(identifier) +
                       "; rename one of them, or install under a different alias (cuecard add --alias)");
  }

 private:
  std::map<std::string, std::string> owners_;
};

}  // namespace

base::Result<DecisionTemplateData> BuildDecisionData(const PromptData& prompt, InputAnalysis& analysis) {
  DecisionTemplateData data;
  data.Name = prompt.DisplayRef();
  data.PascalName = PythonPascalName(data.Name);
  // ClassStem is PascalName without its leading underscores: "_1st" gives "1st". When the name has
  // no other character, npos is clamped to size and the stem is empty.
  data.ClassStem =
      data.PascalName.substr(std::min(data.PascalName.find_first_not_of('_'), data.PascalName.size()));
  data.Description = prompt.Description;
  data.Version = prompt.Version;
  data.Status = prompt.Status;

  // Points into prompt.OutputSchema, so it is valid only while the prompt lives.
  const base::JSONValue* answers = nullptr;
  if (prompt.OutputSchema && prompt.OutputSchema->is_object()) {
    const auto it = prompt.OutputSchema->find("properties");
    if (it != prompt.OutputSchema->end() && it->is_object()) answers = &*it;
  }

  // The definition checks every question file first: the loop below finds
  // each one.
  auto def = DecisionDefJSON(prompt);
  // A failed definition check returns before any question data is built.
  if (!def.ok()) return def.error();
  data.DefJSONStringLiteral = PyStringLiteral(*def);

  std::vector<std::string> answer_models;
  for (const DecisionQuestion& question : prompt.Decision->Questions) {
    const PromptFile& file = *FindPromptFile(prompt, question.ID);

    DecisionQuestionData q;
    q.ID = question.ID;
    q.IDLiteral = PyStringLiteral(question.ID);
    q.Open = question.IsOpenChoice();
    const std::string stem = IdentifierPart(data.PascalName + ToPascalCase(question.ID));
    if (hasProperties(file.InputSchema)) {
      q.InputsType = CollectTypedDicts(*file.InputSchema, stem + "Input", data.TypedDicts, true, analysis);
    }
    // An open question without option-input properties falls back to dict[str, Any].
    if (q.Open) {
      q.OptionInputsType = hasProperties(file.OptionInputSchema)
                               ? CollectTypedDicts(*file.OptionInputSchema, stem + "OptionInput",
                                                   data.TypedDicts, true, analysis)
                               : "dict[str, Any]";
    }
    // Any stays when the output schema has no object entry under the question's ID.
    q.AnswerClass = "Any";
    if (answers != nullptr) {
      const auto it = answers->find(question.ID);
      if (it != answers->end() && it->is_object()) {
        PydanticMapping answer = JSONSchemaToPydantic(*it, stem + "Answer");
        // Only non-empty definitions are kept, so the joined text has no empty blocks.
        if (!answer.Definitions.empty()) answer_models.push_back(std::move(answer.Definitions));
        q.AnswerIsClass = std::find(answer.ClassNames.begin(), answer.ClassNames.end(), answer.Type) !=
                          answer.ClassNames.end();
        q.AnswerClass = std::move(answer.Type);
      }
    }
    data.Questions.push_back(std::move(q));
  }
  data.AnswerModels = base::Join(answer_models, "\n\n");
  return data;
}

base::Result<DecisionContext> BuildDecisionContext(const std::vector<const PromptData*>& decision_prompts,
                                                   const TemplateContext& main) {
  std::vector<const PromptData*> prompts = decision_prompts;
  std::stable_sort(prompts.begin(), prompts.end(), [](const PromptData* a, const PromptData* b) {
    return a->DisplayRef() < b->DisplayRef();
  });
  DecisionContext context;
  context.WholeValuePatternLiteral = PyStringLiteral(kWholeValueTagPattern);
  // This analysis is separate from the main context's, so these flags describe decision types
  // only.
  InputAnalysis analysis;
  for (const PromptData* prompt : prompts) {
    auto data = BuildDecisionData(*prompt, analysis);
    if (!data.ok()) return data.error();
    context.Decisions.push_back(std::move(data).value());
  }
  context.HasOptional = analysis.HasOptional;
  context.HasUnion = analysis.HasUnion;
  CUECARD_TRY(AssertNoDecisionCollisions(main, context));
  return context;
}

// Main prompts and tools are registered again without the module's own names. A tool owner here is
// "tool REF" with no version, unlike the main check.
base::Status AssertNoDecisionCollisions(const TemplateContext& main, const DecisionContext& decisions) {
  IdentifierRegistry registry;
  for (const PromptTemplateData& prompt : main.Prompts) {
    const std::string owner = "prompt " + prompt.Name;
    for (const TypedDictClass& typed_dict : prompt.TypedDicts)
      CUECARD_TRY(registry.Register(owner, typed_dict.Name));
    if (prompt.HasOutputSchema && prompt.HasOutputClass) {
      CUECARD_TRY(registry.Register(owner, prompt.PascalName + "Output"));
    }
    if (prompt.HasTools) CUECARD_TRY(registry.Register(owner, prompt.ToolsTypeName));
  }
  for (const ToolTemplateData& tool : main.Tools) {
    const std::string owner = "tool " + tool.Ref;
    CUECARD_TRY(registry.Register(owner, tool.BaseName));
    if (tool.HasInputClass) CUECARD_TRY(registry.Register(owner, tool.BaseName + "Input"));
    for (const TypedDictClass& typed_dict : tool.OutputDicts)
      CUECARD_TRY(registry.Register(owner, typed_dict.Name));
  }
  for (const DecisionTemplateData& decision : decisions.Decisions) {
    const std::string owner = "decision prompt " + decision.Name;
    // Every decision reserves both the _StemDecision and the _StemBatch class names, whether or
    // not it has questions.
    CUECARD_TRY(registry.Register(owner, "_" + decision.ClassStem + "Decision"));
    CUECARD_TRY(registry.Register(owner, "_" + decision.ClassStem + "Batch"));
    for (const TypedDictClass& typed_dict : decision.TypedDicts) {
      CUECARD_TRY(registry.Register(owner, typed_dict.Name));
    }
    // Only a class the module defines is an identifier: a type such as str
    // or list[...] may be the answer of any number of questions.
    for (const DecisionQuestionData& question : decision.Questions) {
      if (question.AnswerIsClass) CUECARD_TRY(registry.Register(owner, question.AnswerClass));
    }
  }
  return {};
}

}  // namespace cuecard::generator::python
