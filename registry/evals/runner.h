#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "registry/evals/definition.h"
#include "registry/evals/provider.h"

// Running an eval: every dataset case through the candidate, its judges and
// its assertions, and the run's result from the cases.
//
// A case passes when the provider answered, every assertion passed and no
// judge failed. The total score is the fraction of cases that passed. A run
// succeeds unless it has no cases or every case met a provider error (then
// FAILED with the reason). The verdict of a succeeded run is PASSED when the
// score reaches the passing threshold and FAILED below it; without a
// threshold there is no gate and the verdict stays empty.
namespace cuecard::registry::evals {

/// Checks a value against a JSON Schema: the problems found, empty when
/// valid.
using SchemaCheck = std::function<std::vector<std::string>(const base::JSONValue& schema, const base::JSONValue& value)>;

/// Everything a run executes, fixed when the run is enqueued.
struct Plan {
  std::string yaml{};
  Definition definition{};
  PromptSnapshot candidate{};
  std::map<std::string, PromptSnapshot> judges{};  ///< by alias

  /// The snapshot kept with a run: the YAML text and the prompt versions.
  base::JSONValue ToJSON() const;
  /// Reads a snapshot back, parsing the YAML again.
  [[nodiscard]] static base::Result<Plan> FromJSON(const base::JSONValue& json);
};

struct AssertionResult {
  bool passed = false;
  std::string error{};
  std::string message{};
};

struct JudgeResult {
  base::JSONValue input{};
  base::JSONValue output{};
  std::optional<double> score{};
  std::string error{};
  std::vector<RenderedPrompt> prompts{};
};

struct CaseResult {
  std::size_t index = 0;
  bool passed = false;
  base::JSONValue resolved_inputs{};
  std::string output_raw{};
  base::JSONValue output_parsed{};
  base::JSONValue questions{};  ///< [{key, question, options}] of a decision prompt
  std::vector<AssertionResult> assertions{};  ///< one per assertion of the definition
  std::vector<JudgeResult> judges{};          ///< one per judge of the definition
  std::vector<RenderedPrompt> prompts{};
  std::string provider_error{};
};

/// Runs one case.
CaseResult RunCase(const Plan& plan, std::size_t index, const base::JSONValue& case_value, const SchemaCheck& check);

struct Outcome {
  std::string status{};  ///< SUCCEEDED or FAILED
  std::string verdict{};
  double total_score = 0;
  std::string error_message{};
};

/// The result of a run from its cases.
Outcome Decide(const std::vector<CaseResult>& cases, const std::optional<double>& threshold);

/// Run-level ids of assertions and judges: the run id, ":a" or ":j", and the
/// 1-based ordinal.
std::string AssertionID(const std::string& run_id, std::size_t ordinal);
std::string JudgeID(const std::string& run_id, std::size_t ordinal);

/// A case as the registry answers it (caseIndex, passed, resolvedInputs,
/// outputRaw, outputParsed, state, questions, assertions, judges,
/// renderedPrompts, providerError).
base::JSONValue CaseJSON(const std::string& run_id, const CaseResult& result);
/// The run's assertions {id, ordinal, label, kind, definition, status,
/// result, errorMessage}, summed up over the stored cases (CaseJSON form).
base::JSONValue AssertionsJSON(const std::string& run_id, const Plan& plan, const base::JSONValue& cases);
/// The run's judges {id, alias, promptVersionId, provider, model}.
base::JSONValue JudgesJSON(const std::string& run_id, const Plan& plan);

}  // namespace cuecard::registry::evals
