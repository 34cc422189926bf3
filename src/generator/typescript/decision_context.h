#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "generator/prompt_data.h"
#include "generator/typescript/context.h"

namespace cuecard::generator::typescript {

/// One question of a decision prompt.
struct DecisionQuestionData {
  std::string ID;
  std::string Type;
  /// The TypeScript type of the inputs at indentation level 2, or
  /// Record<string, never> when the input schema has no properties.
  std::string InputsType;
  /// For an open choice the type of an option's inputs, like InputsType;
  /// empty for every other question.
  std::string OptionInputsType;
  std::string AnswerSchemaName;  ///< a valid identifier
  /// The zod schema of the answer, z.unknown() without an object schema.
  std::string AnswerZod;
};

/// One decision prompt.
struct DecisionTemplateData {
  std::string Name;        ///< the display name
  std::string PascalName;  ///< a valid identifier
  std::string Description;
  std::string Version;
  std::string Status;
  std::vector<DecisionQuestionData> Questions;  ///< in spec order
  /// The decision definition as indented JSON, safe as a TypeScript
  /// expression (DecisionDefIndentedJSON).
  std::string DefJSON;
};

/// The data the decision section of the module is written from.
struct DecisionContext {
  std::vector<DecisionTemplateData> Decisions;  ///< sorted by display name
  /// The whole-value tag pattern as a JSON string, <, > and & as themselves.
  std::string WholeValuePatternJSON;
};

/// The data of one decision prompt. Fails with "NAME: question file \"ID\"
/// is missing from the version" or with "NAME: ID: " and the error of a
/// structured question file that does not read.
[[nodiscard]] base::Result<DecisionTemplateData> BuildDecisionData(const PromptData& prompt);

/// The context of the decision section, checked against the identifiers of
/// the main section (see AssertNoDecisionCollisions).
[[nodiscard]] base::Result<DecisionContext> BuildDecisionContext(
    const std::vector<const PromptData*>& decision_prompts, const TemplateContext& main);

/// Checks that no decision prompt generates an identifier that an LLM
/// prompt (its Output and OutputSchema names, schema or not), a tool (its
/// base name and the Input, Output and InputSchema names), another decision
/// prompt or the same one generates: "%s and decision prompt %s both
/// generate the identifier %q; rename one of them, or install under a
/// different alias (cuecard add --alias)" with the first owner ("prompt
/// NAME", "tool REF" or "decision prompt NAME").
[[nodiscard]] base::Status AssertNoDecisionCollisions(const TemplateContext& main,
                                                      const DecisionContext& decisions);

}  // namespace cuecard::generator::typescript
