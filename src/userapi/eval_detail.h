#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "userapi/client.h"
#include "userapi/eval_runs.h"

namespace cuecard::userapi {

// The per-case detail of a finished run. JSON values the registry sends
// untyped are kept as the text received and printed back from it.

/// Whether a JSON value held as text is absent: empty, or null after
/// trimming white space.
bool isRawJSONAbsent(std::string_view raw);

/// One assertion of the eval as the run snapshotted it.
struct EvalRunAssertion {
  std::string ID;
  std::int64_t Ordinal = 0;  ///< the assertion's number within the eval
  std::string Label;         ///< may be empty
  std::string Kind;
  std::string Definition;
  std::string Status;
  std::string Result;
  std::string ErrorMessage;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// One judge of the eval as the run snapshotted it.
struct EvalRunJudge {
  std::string ID;
  std::string Alias;
  std::string PromptVersionID;
  std::string Provider;
  std::string Model;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// One prompt file as it was rendered and sent.
struct RenderedPrompt {
  std::string FileName;
  std::string Role;
  std::string Text;  ///< JSON member "renderedPrompt"

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// A decision question a case answered.
struct EvalCaseQuestion {
  std::string Key;
  std::string Question;
  std::string Options;  ///< raw JSON; may be absent

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The result of one assertion on one case.
struct EvalCaseAssertion {
  std::string EvalRunAssertionID;  ///< the ID of an EvalRunAssertion
  bool Passed = false;
  std::string Error;
  std::string Message;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The result of one judge on one case.
struct EvalCaseJudge {
  std::string EvalRunJudgeID;  ///< the ID of an EvalRunJudge
  std::string Input;           ///< raw JSON
  std::string Output;          ///< raw JSON
  std::optional<double> Score;  ///< printed as null when absent
  std::string Error;
  std::vector<RenderedPrompt> RenderedPrompts;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// One dataset case of a run.
struct EvalRunCaseDetail {
  std::int64_t CaseIndex = 0;  ///< the case's position in the dataset version
  bool Passed = false;
  std::string ResolvedInputs;  ///< raw JSON
  std::string OutputRaw;
  std::string OutputParsed;  ///< raw JSON; may be absent
  std::string State;         ///< raw JSON; may be absent
  std::vector<EvalCaseQuestion> Questions;
  std::vector<EvalCaseAssertion> Assertions;
  std::vector<EvalCaseJudge> Judges;
  std::vector<RenderedPrompt> RenderedPrompts;  ///< the candidate's
  std::string ProviderError;                    ///< set when the provider call failed

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// A run with its assertions, judges and per-case results.
struct EvalRunDetail {
  EvalRun Run;
  std::vector<EvalRunAssertion> Assertions;
  std::vector<EvalRunJudge> Judges;
  std::vector<EvalRunCaseDetail> CaseDetails;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  /// The run's members at the top level, then assertions, judges and
  /// caseDetails.
  base::JSONValue ToJSON() const;
};

/// The whole detail of the run `id`, asked without workspace header.
/// Missing field: "evalRun".
[[nodiscard]] base::Result<EvalRunDetail> GetEvalRunDetail(const Client& client, std::string_view id);

}  // namespace cuecard::userapi
