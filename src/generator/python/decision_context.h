#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "generator/prompt_data.h"
#include "generator/python/context.h"
#include "generator/python/schema_types.h"

namespace cuecard::generator::python {

/// One question of a decision prompt.
struct DecisionQuestionData {
  std::string ID;
  std::string IDLiteral;  ///< PyStringLiteral of the id
  /// The TypedDict type of the inputs; empty when the question file's input
  /// schema has no properties.
  std::string InputsType;
  bool Open = false;  ///< an open choice: callers may add options
  /// For an open choice the TypedDict type of an option's inputs, or
  /// dict[str, Any]; empty otherwise.
  std::string OptionInputsType;
  std::string AnswerClass;  ///< the answer's pydantic type, or Any
  /// Whether AnswerClass is a model class the module defines.
  bool AnswerIsClass = false;
};

/// One decision prompt.
struct DecisionTemplateData {
  std::string Name;
  std::string PascalName;
  /// The part of the private class names _<ClassStem>Batch and
  /// _<ClassStem>Decision: PascalName without leading underscores, since
  /// Python mangles a name that starts with two inside class bodies.
  std::string ClassStem;
  std::string Description;
  std::string Version;
  std::string Status;
  /// The pydantic definitions of every answer schema, joined with one empty
  /// line.
  std::string AnswerModels;
  /// The input and option-input TypedDicts, in question order.
  std::vector<TypedDictClass> TypedDicts;
  std::vector<DecisionQuestionData> Questions;  ///< in spec order
  /// The decision definition (metadata, questions, files, partials) as a
  /// Python string literal of its compact JSON text.
  std::string DefJSONStringLiteral;
};

/// The data the decision section of the module is written from.
struct DecisionContext {
  std::vector<DecisionTemplateData> Decisions;  ///< sorted by display name
  std::string WholeValuePatternLiteral;
  bool HasOptional = false;
  bool HasUnion = false;
};

/// The data of one decision prompt; `analysis` collects what its TypedDicts
/// need imported. Fails with "NAME: question file \"ID\" is missing from the
/// version" or with "NAME: ID: " and the error of a structured question file
/// that does not read.
[[nodiscard]] base::Result<DecisionTemplateData> BuildDecisionData(const PromptData& prompt,
                                                                   InputAnalysis& analysis);

/// The context of the decision section, checked against the identifiers of
/// the main section (see AssertNoDecisionCollisions).
[[nodiscard]] base::Result<DecisionContext> BuildDecisionContext(
    const std::vector<const PromptData*>& decision_prompts, const TemplateContext& main);

/// Checks that no decision prompt generates an identifier the main section
/// or another decision prompt already generates: "%s and %s both generate
/// the identifier %q; rename one of them, or install under a different alias
/// (cuecard add --alias)" with owners "prompt NAME", "tool REF" and
/// "decision prompt NAME".
[[nodiscard]] base::Status AssertNoDecisionCollisions(const TemplateContext& main,
                                                      const DecisionContext& decisions);

}  // namespace cuecard::generator::python
