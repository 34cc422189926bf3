#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "cli/command.h"
#include "promptref/promptref.h"
#include "userapi/eval_detail.h"
#include "userapi/eval_runs.h"
#include "userapi/evals.h"

namespace cuecard::cli {

// What the eval commands share: reading the YAML, the diagnostics, the run
// summary and exit decision, and the per-case views.

/// The text of `--file`: "-" reads standard input ("reading stdin: %w"),
/// any other path that file ("reading %s: %w"). Empty: "--file is required
/// (path to the eval YAML, or - for stdin)".
base::Result<std::string> readEvalYamlFile(CommandContext& cmd);

/// Where a diagnostic points: its path; else "(document)" without a
/// position; else "line L:C".
std::string evalIssueLocation(const userapi::EvalYamlIssue& issue);

/// The diagnostics by severity.
struct EvalDiagnosticCounts {
  int Blocking = 0;     ///< entries of errors that stop a push
  int NonBlocking = 0;  ///< notes: the other entries of errors
  int Warnings = 0;

  /// {"blocking", "nonBlocking", "warnings"}.
  base::JSONValue ToJSON() const;
};

EvalDiagnosticCounts evalDiagnosticCounts(const userapi::EvalYamlParseResult& result);

/// One line per diagnostic, "  SEVERITY LOCATION: MESSAGE[  [CODE]]": the
/// blocking errors, then the notes, then the warnings, each group in
/// received order.
void writeEvalDiagnostics(std::ostream& out, const userapi::EvalYamlParseResult& result);

/// "no eval configured for @W/N@V — create one with `cuecard eval push`".
base::Error noEvalError(const promptref::PromptRef& ref);

/// The verdict, or "—" while there is none.
std::string evalVerdictDisplay(const userapi::EvalRun& run);

/// The score with two decimals, followed by " (threshold T)" when the run
/// has a threshold.
std::string evalScoreDisplay(const userapi::EvalRun& run);

/// The aligned label/value block describing a run.
void printRunSummary(std::ostream& out, const userapi::EvalRun& run);

/// The exit decision for a finished run: an error for a FAILED run or a
/// failed verdict, success otherwise.
base::Status evalRunExitError(const userapi::EvalRun& run);

/// Why a run has no per-case detail, worded by whether it has ended.
std::string evalDetailUnavailableMsg(const userapi::EvalRun& run);

/// The first case of the detail with that index; null when none.
const userapi::EvalRunCaseDetail* caseByIndex(const userapi::EvalRunDetail& detail, std::int64_t index);

/// "case %d not found in run %s; valid indices: ..." when the run has case
/// detail, else the evalDetailUnavailableMsg text.
base::Error caseNotFoundError(const userapi::EvalRunDetail& detail, std::int64_t index);

/// The overview table of the cases (only the failing ones with
/// `failed_only`), then the count of all cases and of all failed ones.
void writeCasesTable(std::ostream& out, const userapi::EvalRunDetail& detail, bool failed_only);

/// The drill-down of one case; `show_prompts` adds the rendered prompts of
/// the candidate and of the judges.
void writeCaseDetail(std::ostream& out, const userapi::EvalRunDetail& detail,
                     const userapi::EvalRunCaseDetail& item, bool show_prompts);

/// Raw JSON re-indented by two spaces per level, every line after the first
/// prefixed by two spaces; invalid or absent values as their trimmed text.
std::string indentJSON(std::string_view raw);

/// The parsed output re-indented when there is one, else the raw output.
std::string formatCaseOutput(const userapi::EvalRunCaseDetail& item);

}  // namespace cuecard::cli
