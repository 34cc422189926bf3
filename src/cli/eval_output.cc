/*
 * Output helpers shared by the eval commands: reading eval YAML input, counting and printing YAML
 * diagnostics, summarising a run, turning a run's outcome into a command error, and rendering the
 * per-case table and detail view. Lookups are linear scans over the run detail, by case index or
 * by ID. A case detail therefore names an assertion or judge only when the run detail also lists
 * its definition. Aligned blocks use base::ColumnWriter, which is flushed before any plain text
 * that follows.
 */
#include "cli/eval_output.h"

#include <fmt/format.h>

#include <ostream>
#include <vector>

#include "base/columns.h"
#include "base/text.h"
#include "base/timefmt.h"
#include "cli/input.h"

namespace cuecard::cli {

using userapi::EvalRun;
using userapi::EvalYamlIssue;

// --file must be set. "-" reads stdin through readFileOrStdin.
base::Result<std::string> readEvalYamlFile(CommandContext& cmd) {
  const std::string path = cmd.String("file");
  if (path.empty()) return base::Error("--file is required (path to the eval YAML, or - for stdin)");
  return readFileOrStdin(cmd, path);
}

std::string evalIssueLocation(const EvalYamlIssue& issue) {
  if (!issue.Path.empty()) return issue.Path;
  if (issue.Line <= 0) return "(document)";
  return fmt::format("line {}:{}", issue.Line, issue.Column);
}

// Keys are camelCase, as nonBlocking shows, for the JSON output of the commands.
base::JSONValue EvalDiagnosticCounts::ToJSON() const {
  base::JSONValue out = base::JSONValue::object();
  out["blocking"] = Blocking;
  out["nonBlocking"] = NonBlocking;
  out["warnings"] = Warnings;
  return out;
}

// Errors are split by IsBlocking. Warnings are only counted and never tested for blocking.
EvalDiagnosticCounts evalDiagnosticCounts(const userapi::EvalYamlParseResult& result) {
  EvalDiagnosticCounts counts;
  for (const auto& issue : result.Errors) {
    if (issue.IsBlocking()) {
      ++counts.Blocking;
    } else {
      ++counts.NonBlocking;
    }
  }
  counts.Warnings = static_cast<int>(result.Warnings.size());
  return counts;
}

namespace {

void writeIssue(std::ostream& out, std::string_view label, const EvalYamlIssue& issue) {
  std::string code;
  if (!issue.Code.empty()) code = "  [" + issue.Code + "]";
  out << fmt::format("  {} {}: {}{}\n", label, evalIssueLocation(issue), issue.Message, code);
}

// Fixed two decimals, e.g. 0.8333 gives "0.83". Used for scores and thresholds so both line up.
std::string twoDecimals(double value) {
  return fmt::format("{:.2f}", value);
}

}  // namespace

// Errors are walked twice, so all blocking errors come before the notes and warnings come last.
// Each group keeps its input order.
void writeEvalDiagnostics(std::ostream& out, const userapi::EvalYamlParseResult& result) {
  for (const auto& issue : result.Errors) {
    if (issue.IsBlocking()) writeIssue(out, "error", issue);
  }
  for (const auto& issue : result.Errors) {
    if (!issue.IsBlocking()) writeIssue(out, "note", issue);
  }
  for (const auto& issue : result.Warnings) writeIssue(out, "warning", issue);
}

base::Error noEvalError(const promptref::PromptRef& ref) {
  return base::Error(fmt::format("no eval configured for @{}/{}@{} — create one with `cuecard eval push`",
                                 ref.Workspace, ref.Name, ref.Version));
}

std::string evalVerdictDisplay(const EvalRun& run) {
  // An empty verdict shows as an em dash, so the Verdict row is never blank.
  if (run.Verdict.empty()) return "—";
  return run.Verdict;
}

std::string evalScoreDisplay(const EvalRun& run) {
  std::string score = twoDecimals(run.TotalScore);
  // Example: score 0.8 with threshold 0.75 shows "0.80 (threshold 0.75)". With no threshold it
  // shows just "0.80".
  if (!run.PassingThreshold) return score;
  return fmt::format("{} (threshold {})", score, twoDecimals(*run.PassingThreshold));
}

void printRunSummary(std::ostream& out, const EvalRun& run) {
  // Labels and values are tab-separated for alignment. Optional rows appear only when set, and
  // Flush writes out the aligned block.
  base::ColumnWriter block(out);
  block.Write(fmt::format("Run:\t{}\n", run.ID));
  block.Write(fmt::format("Eval:\t{}\n", run.EvalID));
  block.Write(fmt::format("Status:\t{}\n", run.Status));
  block.Write(fmt::format("Verdict:\t{}\n", evalVerdictDisplay(run)));
  block.Write(fmt::format("Score:\t{}\n", evalScoreDisplay(run)));
  block.Write(fmt::format("Cases:\t{}\n", run.ProcessedCases));
  block.Write(fmt::format("Model:\t{} / {}\n", run.Provider, run.Model));
  block.Write(fmt::format("Created:\t{}\n", base::FormatRFC3339(run.CreatedAt)));
  if (run.StartedAt) block.Write(fmt::format("Started:\t{}\n", base::FormatRFC3339(*run.StartedAt)));
  if (run.FinishedAt) block.Write(fmt::format("Finished:\t{}\n", base::FormatRFC3339(*run.FinishedAt)));
  if (!run.ErrorMessage.empty()) block.Write(fmt::format("Error:\t{}\n", run.ErrorMessage));
  if (run.DetailAvailable) block.Write("Detail:\tavailable\n");
  block.Flush();
}

// Only two outcomes become errors: a FAILED status, and a SUCCEEDED run whose verdict is FAILED.
// Example: score 0.5 against threshold 0.7 gives "eval run failed: score 0.50 < threshold 0.70".
// Every other status, including runs still in progress, returns success.
base::Status evalRunExitError(const EvalRun& run) {
  if (run.Status == "FAILED") {
    if (run.ErrorMessage.empty()) return base::Error("eval run failed");
    return base::Error("eval run failed: " + run.ErrorMessage);
  }
  if (run.Status == "SUCCEEDED" && run.Verdict == "FAILED") {
    if (!run.PassingThreshold) return base::Error("eval run failed verdict");
    return base::Error(fmt::format("eval run failed: score {} < threshold {}", twoDecimals(run.TotalScore),
                                   twoDecimals(*run.PassingThreshold)));
  }
  return {};
}

std::string evalDetailUnavailableMsg(const EvalRun& run) {
  // A finished run simply has no detail. A run still in progress is told to wait until it
  // succeeds.
  if (userapi::isTerminalRunStatus(run.Status)) {
    return fmt::format("no per-case detail available for run {} (status {})", run.ID, run.Status);
  }
  return fmt::format("run {} is still {} — per-case detail is available once it succeeds", run.ID, run.Status);
}

// Returns a pointer into detail, valid only while detail lives. The first case with a matching
// index wins, and null means no case has it.
const userapi::EvalRunCaseDetail* caseByIndex(const userapi::EvalRunDetail& detail, std::int64_t index) {
  for (const auto& item : detail.CaseDetails) {
    if (item.CaseIndex == index) return &item;
  }
  return nullptr;
}

base::Error caseNotFoundError(const userapi::EvalRunDetail& detail, std::int64_t index) {
  // With no case details at all, the error explains why instead of listing no valid indices.
  if (detail.CaseDetails.empty()) return base::Error(evalDetailUnavailableMsg(detail.Run));
  std::vector<std::string> indices;
  // Indices are listed in detail order, e.g. "valid indices: 0, 1, 4".
  for (const auto& item : detail.CaseDetails) indices.push_back(std::to_string(item.CaseIndex));
  return base::Error(fmt::format("case {} not found in run {}; valid indices: {}", index, detail.Run.ID,
                                 base::Join(indices, ", ")));
}

void writeCasesTable(std::ostream& out, const userapi::EvalRunDetail& detail, bool failed_only) {
  base::ColumnWriter table(out);
  table.Write("CASE\tPASSED\tASSERTIONS\tJUDGES\tNOTE\n");
  // failed counts every failing case, even rows hidden by failed_only, so the total line describes
  // the whole run.
  std::size_t failed = 0;
  for (const auto& item : detail.CaseDetails) {
    if (!item.Passed) ++failed;
    if (failed_only && item.Passed) continue;
    std::size_t passed_assertions = 0;
    for (const auto& assertion : item.Assertions) {
      if (assertion.Passed) ++passed_assertions;
    }
    // Example row: case 2 failing 3 of 5 assertions with 1 judge and no provider error gives "2 NO
    // 3/5 1 —".
    table.Write(fmt::format("{}\t{}\t{}/{}\t{}\t{}\n", item.CaseIndex, item.Passed ? "yes" : "NO",
                            passed_assertions, item.Assertions.size(), item.Judges.size(),
                            item.ProviderError.empty() ? "—" : "provider error"));
  }
  table.Flush();
  // Written after Flush, so the totals line stays outside the column alignment.
  out << fmt::format("\n{} cases, {} failed\n", detail.CaseDetails.size(), failed);
}

namespace {

// Linear scan by ID. Returns the first match, or null when the run lists no such assertion.
const userapi::EvalRunAssertion* assertionByID(const userapi::EvalRunDetail& detail, std::string_view id) {
  for (const auto& assertion : detail.Assertions) {
    if (assertion.ID == id) return &assertion;
  }
  return nullptr;
}

// Same scan for judges: first match by ID, or null.
const userapi::EvalRunJudge* judgeByID(const userapi::EvalRunDetail& detail, std::string_view id) {
  for (const auto& judge : detail.Judges) {
    if (judge.ID == id) return &judge;
  }
  return nullptr;
}

// Returns a reference to one of its arguments, so the result is valid only while both arguments
// live.
const std::string& firstNonEmpty(const std::string& first, const std::string& second) {
  return first.empty() ? second : first;
}

std::string questionLine(const userapi::EvalCaseQuestion& question) {
  std::string label = question.Key;
  // Example: key "tone" with question "Is it polite?" gives "tone (Is it polite?)". The question
  // is omitted when it equals the key, and the options text is appended when present.
  if (question.Question != question.Key) label += " (" + question.Question + ")";
  if (!userapi::isRawJSONAbsent(question.Options)) label += " — options " + question.Options;
  return label;
}

void writeRenderedPrompts(std::ostream& out, const std::vector<userapi::RenderedPrompt>& prompts) {
  for (const auto& prompt : prompts) {
    out << fmt::format("{} ({}):\n{}\n", prompt.FileName, prompt.Role, prompt.Text);
  }
}

}  // namespace

void writeCaseDetail(std::ostream& out, const userapi::EvalRunDetail& detail,
                     const userapi::EvalRunCaseDetail& item, bool show_prompts) {
  // Sections print in a fixed order: header, inputs, optional state, optional questions, provider
  // error or output, assertions, judges, then the prompts or a hint.
  out << fmt::format("Case {} — {}\n\n", item.CaseIndex, item.Passed ? "PASSED" : "FAILED");
  out << "Inputs:\n" << fmt::format("  {}\n\n", indentJSON(item.ResolvedInputs));
  if (!userapi::isRawJSONAbsent(item.State)) out << "State:\n" << fmt::format("  {}\n\n", indentJSON(item.State));
  if (!item.Questions.empty()) {
    out << "Questions:\n";
    for (const auto& question : item.Questions) out << fmt::format("  {}\n", questionLine(question));
    out << "\n";
  }
  if (!item.ProviderError.empty()) {
    out << "Provider error:\n" << fmt::format("  {}\n\n", item.ProviderError);
  } else {
    out << "Output:\n" << fmt::format("  {}\n\n", formatCaseOutput(item));
  }

  out << "Assertions:\n";
  for (const auto& result : item.Assertions) {
    const char* mark = result.Passed ? "✓" : "✗";
    const auto* assertion = assertionByID(detail, result.EvalRunAssertionID);
    // A result whose assertion ID is not among the run's definitions prints with its ID alone.
    if (assertion == nullptr) {
      out << fmt::format("  {} {}\n", mark, result.EvalRunAssertionID);
      continue;
    }
    // The label falls back to Definition, and the note below falls back from Message to Error.
    out << fmt::format("  {} [{}] {} ({})", mark, assertion->Ordinal,
                       firstNonEmpty(assertion->Label, assertion->Definition), base::ToLower(assertion->Kind));
    const std::string& note = firstNonEmpty(result.Message, result.Error);
    if (!note.empty()) out << " — " << note;
    out << "\n";
  }
  out << "\n";

  out << "Judges:\n";
  // any_prompts covers both the case's own prompts and every judge's, so the hint shows when any
  // of them exist.
  bool any_prompts = !item.RenderedPrompts.empty();
  for (const auto& result : item.Judges) {
    if (!result.RenderedPrompts.empty()) any_prompts = true;
    const auto* judge = judgeByID(detail, result.EvalRunJudgeID);
    if (judge == nullptr) {
      out << fmt::format("  {}\n", result.EvalRunJudgeID);
      continue;
    }
    out << "  " << judge->Alias;
    // The score is optional and is printed only when the judge produced one.
    if (result.Score) out << fmt::format("  score {:.2f}", *result.Score);
    if (!result.Error.empty()) out << " — error: " << result.Error;
    out << "\n";
  }

  // With show_prompts, the case's prompts print first, then each judge's in order, and the hint is
  // skipped.
  if (show_prompts) {
    out << "\nRendered prompts:\n";
    writeRenderedPrompts(out, item.RenderedPrompts);
    for (const auto& result : item.Judges) writeRenderedPrompts(out, result.RenderedPrompts);
    return;
  }
  if (any_prompts) out << "\n(use --prompts to see rendered prompts)\n";
}

// Absent raw JSON and JSON that fails to indent both fall back to the trimmed text, so bad JSON is
// shown as it is instead of raising an error. Callers print two spaces before the result, the same
// two spaces passed as the prefix.
std::string indentJSON(std::string_view raw) {
  const std::string_view trimmed = base::TrimSpace(raw);
  if (userapi::isRawJSONAbsent(raw)) return std::string(trimmed);
  auto indented = base::IndentJSON(raw, "  ", "  ");
  if (!indented.ok()) return std::string(trimmed);
  return std::move(*indented);
}

std::string formatCaseOutput(const userapi::EvalRunCaseDetail& item) {
  // Parsed output is preferred. Without it, the raw output text is shown verbatim.
  if (!userapi::isRawJSONAbsent(item.OutputParsed)) return indentJSON(item.OutputParsed);
  return item.OutputRaw;
}

}  // namespace cuecard::cli
