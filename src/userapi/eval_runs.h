#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/timefmt.h"
#include "userapi/client.h"
#include "userapi/decode.h"
#include "userapi/records.h"

namespace cuecard::userapi {

// Runs of a version's eval: enqueued by eval id within a workspace, read
// back by run id without one.

/// One run of an eval.
struct EvalRun {
  std::string ID;
  std::string EvalID;
  std::string Status;   ///< SUCCEEDED and FAILED end a run; anything else is still going
  std::string Verdict;  ///< empty until decided; FAILED when the score missed the threshold
  std::string Provider;
  std::string Model;
  double TotalScore = 0;
  std::optional<double> PassingThreshold;  ///< absent: no gate; printed as null
  std::int64_t ProcessedCases = 0;
  std::string ErrorMessage;
  bool DetailAvailable = false;
  base::Time CreatedAt = kZeroTime;
  std::optional<base::Time> StartedAt;   ///< printed as null when absent
  std::optional<base::Time> FinishedAt;  ///< printed as null when absent

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
  /// The fields UnmarshalJSON reads, for records that embed a run.
  std::vector<decode::Field> fields();
  /// Adds the members of ToJSON to `out`, in order.
  void appendJSON(base::JSONValue& out) const;
};

/// Whether a run has ended: SUCCEEDED or FAILED.
bool isTerminalRunStatus(std::string_view status);

/// A page of runs, newest first; Total counts every run of the eval.
struct EvalRunsPage {
  std::vector<EvalRun> Data;
  std::int64_t Total = 0;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// Enqueues a run of the eval `eval_id`. Missing field: "runEval".
[[nodiscard]] base::Result<EvalRun> RunEval(const Client& client, std::string_view workspace,
                                            std::string_view eval_id);

/// The members of a run every operation answering one selects, in order.
inline constexpr std::string_view kEvalRunFields =
    "id evalId status verdict provider model totalScore passingThreshold processedCases errorMessage "
    "detailAvailable createdAt startedAt finishedAt";

/// The run `id`, asked without workspace header, within `timeout` when it
/// is above zero. Missing field: "evalRun".
[[nodiscard]] base::Result<EvalRun> GetEvalRun(const Client& client, std::string_view id,
                                               std::chrono::milliseconds timeout = {});

/// The runs of the version's eval. No eval: ErrNoEval(); a null page:
/// missing field "runs".
[[nodiscard]] base::Result<EvalRunsPage> ListEvalRuns(const Client& client, std::string_view workspace,
                                                      std::string_view prompt, std::string_view version,
                                                      std::int64_t take, std::int64_t skip);

}  // namespace cuecard::userapi
