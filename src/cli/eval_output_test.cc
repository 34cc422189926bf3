/*
 * Tests for the eval view helpers: diagnostic grouping and counts, run exit decisions, summary
 * blocks, the cases table, case lookup and its not-found messages, JSON indentation and the
 * per-case drill-down. Small builders (issue, run, caseOf, prompt, drillDownRun) set only the
 * fields these views read and leave the rest at their defaults. Each table-driven test wraps its
 * loop body in SCOPED_TRACE, so a failing expectation reports which named case broke.
 */
#include "cli/eval_output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace cuecard::cli {
namespace {

using userapi::EvalRun;
using userapi::EvalRunDetail;
using userapi::EvalYamlIssue;
using userapi::EvalYamlParseResult;

// Blocking is optional on purpose: the test below checks that a missing value and an explicit
// false both make a note. True makes a blocking error, but only inside Errors.
EvalYamlIssue issue(std::string path, int line, int column, std::string message, std::string code,
                    std::optional<bool> blocking) {
  EvalYamlIssue out;
  out.Path = std::move(path);
  out.Line = line;
  out.Column = column;
  out.Message = std::move(message);
  out.Code = std::move(code);
  out.Blocking = blocking;
  return out;
}

TEST(EvalDiagnosticsTest, GroupsBySeverityWithLocationsAndCodes) {
  EvalYamlParseResult result;
  result.Errors = {
      issue("", 0, 0, "first note", "", std::nullopt),
      issue("judges[0].prompt", 4, 2, "unknown prompt", "UNKNOWN_PROMPT", true),
      issue("", 12, 3, "null blocking is a note", "N1", std::nullopt),
      issue("", -1, 9, "second error", "", true),
      issue("verdict", 0, 0, "explicit false", "", false),
  };
  result.Warnings = {issue("", 7, 1, "advisory", "W", true)};

  std::ostringstream out;
  writeEvalDiagnostics(out, result);
  EXPECT_EQ(out.str(),
            "  error judges[0].prompt: unknown prompt  [UNKNOWN_PROMPT]\n"
            "  error (document): second error\n"
            "  note (document): first note\n"
            "  note line 12:3: null blocking is a note  [N1]\n"
            "  note verdict: explicit false\n"
            "  warning line 7:1: advisory  [W]\n");

  const auto counts = evalDiagnosticCounts(result);
  EXPECT_EQ(counts.Blocking, 2);
  EXPECT_EQ(counts.NonBlocking, 3);
  EXPECT_EQ(counts.Warnings, 1);
  EXPECT_EQ(counts.ToJSON().dump(), R"({"blocking":2,"nonBlocking":3,"warnings":1})");

  // An empty result prints nothing at all, not even a header line.
  std::ostringstream none;
  writeEvalDiagnostics(none, EvalYamlParseResult{});
  EXPECT_EQ(none.str(), "");
}

// Every run shares the ids run-1/ev-1 and the provider and model. CreatedAt carries a +01:00
// offset and a fractional second; the summary keeps the offset and drops the fraction.
EvalRun run(std::string status, std::string verdict, double score, std::optional<double> threshold,
            std::string error = "") {
  EvalRun out;
  out.ID = "run-1";
  out.EvalID = "ev-1";
  out.Status = std::move(status);
  out.Verdict = std::move(verdict);
  out.TotalScore = score;
  out.PassingThreshold = threshold;
  out.ErrorMessage = std::move(error);
  out.Provider = "OPENAI";
  out.Model = "gpt-4o";
  out.CreatedAt = base::MakeTime(2025, 3, 1, 9, 15, 2, 480000000, 3600);
  return out;
}

// The cases cover both failure sources and their precedence. A FAILED status outranks the verdict:
// with no message it gives the bare "eval run failed". A failed verdict quotes the score and
// threshold with two decimals (0.61 against 0.8 gives "0.61 < threshold 0.80") or, without a
// threshold, just "eval run failed verdict". A RUNNING run succeeds even with a FAILED verdict.
TEST(EvalRunViewTest, ExitDecisions) {
  struct Case {
    std::string name;
    EvalRun run;
    std::string error;  // empty: success
  } cases[] = {
      {"passed", run("SUCCEEDED", "PASSED", 0.9, 0.8), ""},
      {"no threshold, no verdict", run("SUCCEEDED", "", 0.1, std::nullopt), ""},
      {"failed verdict under a threshold", run("SUCCEEDED", "FAILED", 0.61, 0.8),
       "eval run failed: score 0.61 < threshold 0.80"},
      {"failed verdict without threshold", run("SUCCEEDED", "FAILED", 0.5, std::nullopt),
       "eval run failed verdict"},
      {"run error with message", run("FAILED", "", 0, 0.8, "provider quota exceeded"),
       "eval run failed: provider quota exceeded"},
      {"run error without message", run("FAILED", "FAILED", 0, 0.8), "eval run failed"},
      {"not terminal", run("RUNNING", "FAILED", 0, 0.8), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto status = evalRunExitError(c.run);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().Text();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().Text(), c.error);
    }
  }
}

TEST(EvalRunViewTest, SummaryBlocks) {
  EvalRun full = run("SUCCEEDED", "FAILED", 0.756, 0.8, "two cases errored");
  full.ProcessedCases = 12;
  full.StartedAt = base::MakeTime(2025, 3, 1, 8, 16, 0);
  full.FinishedAt = base::MakeTime(2025, 3, 1, 8, 20, 30, 999999999);
  full.DetailAvailable = true;
  struct Case {
    std::string name;
    EvalRun run;
    std::string text;
  } cases[] = {
      {"every line", full,
       "Run:       run-1\n"
       "Eval:      ev-1\n"
       "Status:    SUCCEEDED\n"
       "Verdict:   FAILED\n"
       "Score:     0.76 (threshold 0.80)\n"
       "Cases:     12\n"
       "Model:     OPENAI / gpt-4o\n"
       "Created:   2025-03-01T09:15:02+01:00\n"
       "Started:   2025-03-01T08:16:00Z\n"
       "Finished:  2025-03-01T08:20:30Z\n"
       "Error:     two cases errored\n"
       "Detail:    available\n"},
      {"only the fixed lines", run("QUEUED", "", 0, std::nullopt),
       "Run:      run-1\n"
       "Eval:     ev-1\n"
       "Status:   QUEUED\n"
       "Verdict:  —\n"
       "Score:    0.00\n"
       "Cases:    0\n"
       "Model:    OPENAI / gpt-4o\n"
       "Created:  2025-03-01T09:15:02+01:00\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    printRunSummary(out, c.run);
    EXPECT_EQ(out.str(), c.text);
  }
}

// The first passed_assertions assertions pass and the rest fail, e.g. (3, 1) gives 1/3. Judges are
// default-constructed because the table only counts them.
userapi::EvalRunCaseDetail caseOf(std::int64_t index, bool passed, int assertions, int passed_assertions,
                                  int judges, std::string provider_error = "") {
  userapi::EvalRunCaseDetail out;
  out.CaseIndex = index;
  out.Passed = passed;
  for (int i = 0; i < assertions; ++i) {
    userapi::EvalCaseAssertion assertion;
    assertion.Passed = i < passed_assertions;
    out.Assertions.push_back(assertion);
  }
  out.Judges.resize(static_cast<std::size_t>(judges));
  out.ProviderError = std::move(provider_error);
  return out;
}

// Rows keep the stored order (0, 10, 2), not index order. PASSED prints "yes" or "NO" and
// assertions as passed/total, so none gives "0/0". NOTE reads "provider error" when ProviderError
// is set, else "—". Under failed_only the footer still counts all three cases and both failures.
TEST(EvalCaseViewTest, CasesTableAndMissingCases) {
  EvalRunDetail detail;
  detail.Run = run("SUCCEEDED", "PASSED", 1, std::nullopt);
  detail.CaseDetails = {caseOf(0, true, 2, 2, 1), caseOf(10, false, 3, 1, 0),
                        caseOf(2, false, 0, 0, 2, "timeout")};
  struct Case {
    std::string name;
    bool failed_only;
    std::string text;
  } cases[] = {
      {"all",
       false,
       "CASE  PASSED  ASSERTIONS  JUDGES  NOTE\n"
       "0     yes     2/2         1       —\n"
       "10    NO      1/3         0       —\n"
       "2     NO      0/0         2       provider error\n"
       "\n3 cases, 2 failed\n"},
      {"failed only, counts still of all",
       true,
       "CASE  PASSED  ASSERTIONS  JUDGES  NOTE\n"
       "10    NO      1/3         0       —\n"
       "2     NO      0/0         2       provider error\n"
       "\n3 cases, 2 failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    writeCasesTable(out, detail, c.failed_only);
    EXPECT_EQ(out.str(), c.text);
  }

  // Lookup matches CaseIndex, not position: index 2 finds the third element, and index 1 finds
  // nothing although a second element exists.
  EXPECT_EQ(caseByIndex(detail, 2), &detail.CaseDetails[2]);
  EXPECT_EQ(caseByIndex(detail, 1), nullptr);
  // The valid indices are listed in stored order, comma-separated.
  EXPECT_EQ(caseNotFoundError(detail, 99).Text(), "case 99 not found in run run-1; valid indices: 0, 10, 2");

  // With no case detail the not-found error falls back to the unavailable message. A RUNNING run
  // gets the "still RUNNING" wording; a FAILED run gets the wording that names its status.
  EvalRunDetail empty;
  empty.Run = run("RUNNING", "", 0, std::nullopt);
  EXPECT_EQ(caseNotFoundError(empty, 0).Text(),
            "run run-1 is still RUNNING — per-case detail is available once it succeeds");
  empty.Run.Status = "FAILED";
  EXPECT_EQ(evalDetailUnavailableMsg(empty.Run), "no per-case detail available for run run-1 (status FAILED)");
}

// Only lines after the first get the extra two-space prefix, so nested members land at 4 and 6
// spaces. Key order is kept (b before a), an empty object stays "{}", and the scalar 1.50 keeps
// its text instead of becoming 1.5. Absent input stays empty, and null or invalid text comes back
// trimmed.
TEST(EvalCaseViewTest, IndentJSON) {
  struct Case {
    std::string name;
    std::string raw;
    std::string text;
  } cases[] = {
      {"object", R"({"b":[1,2],"a":{}})", "{\n    \"b\": [\n      1,\n      2\n    ],\n    \"a\": {}\n  }"},
      {"scalar", "1.50", "1.50"},
      {"absent", "", ""},
      {"null with space", "  null ", "null"},
      {"not JSON", "  {oops ", "{oops"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(indentJSON(c.raw), c.text);
  }
}

userapi::RenderedPrompt prompt(std::string file, std::string role, std::string text) {
  userapi::RenderedPrompt out;
  out.FileName = std::move(file);
  out.Role = std::move(role);
  out.Text = std::move(text);
  return out;
}

// A run with two assertions and two judges; the cases below refer to them
// and to ids the run does not know.
EvalRunDetail drillDownRun() {
  EvalRunDetail detail;
  detail.Run = run("SUCCEEDED", "PASSED", 1, std::nullopt);
  // The labelled assertion shows its Label, so its Definition "ignored" must never appear. The
  // bare one shows its Definition instead. Kinds print lowercased.
  userapi::EvalRunAssertion labelled;
  labelled.ID = "a1";
  labelled.Ordinal = 1;
  labelled.Label = "valid json";
  labelled.Kind = "SCHEMA";
  labelled.Definition = "ignored";
  userapi::EvalRunAssertion bare;
  bare.ID = "a2";
  bare.Ordinal = 2;
  bare.Kind = "EXPRESSION";
  bare.Definition = "output.score > 3";
  detail.Assertions = {labelled, bare};
  userapi::EvalRunJudge tone;
  tone.ID = "j1";
  tone.Alias = "tone";
  userapi::EvalRunJudge facts;
  facts.ID = "j2";
  facts.Alias = "facts";
  detail.Judges = {tone, facts};
  return detail;
}

// Blocks are separated by blank lines. OutputParsed is preferred over OutputRaw, and a State of
// "null" omits the State block (see provider_failed). The question whose text equals its key
// prints its options raw after "—". k2, with null options, prints its text in parentheses.
// Assertions and judges are resolved by id against the run: a2 shows its failure message rather
// than its error, and provider_failed's a2 with no message shows the error. Unknown ids a9 and j9
// print bare. A judge error follows "— error:".
TEST(EvalCaseViewTest, CaseDetailBlocks) {
  const EvalRunDetail detail = drillDownRun();

  userapi::EvalRunCaseDetail full;
  full.CaseIndex = 4;
  full.Passed = false;
  full.ResolvedInputs = R"({"q":"hi"})";
  full.OutputRaw = "ignored when parsed";
  full.OutputParsed = R"({"score":2})";
  full.State = R"({"step":1})";
  full.Questions = {{"tone", "tone", R"(["a", "b"])"}, {"k2", "What next?", "null"}};
  full.Assertions = {{"a1", true, "", ""}, {"a2", false, "eval error", "score too low"}, {"a9", false, "e", ""}};
  userapi::EvalCaseJudge scored;
  scored.EvalRunJudgeID = "j1";
  scored.Score = 0.7;
  scored.RenderedPrompts = {prompt("judge.mustache", "system", "Rate it.")};
  userapi::EvalCaseJudge failing;
  failing.EvalRunJudgeID = "j2";
  failing.Error = "judge timed out";
  userapi::EvalCaseJudge unknown;
  unknown.EvalRunJudgeID = "j9";
  full.Judges = {scored, failing, unknown};
  full.RenderedPrompts = {prompt("main.mustache", "user", "Say hi.")};

  userapi::EvalRunCaseDetail provider_failed;
  provider_failed.CaseIndex = 0;
  provider_failed.ResolvedInputs = "{}";
  provider_failed.OutputRaw = "partial";
  provider_failed.State = "null";
  provider_failed.ProviderError = "429 from provider";
  provider_failed.Assertions = {{"a2", false, "only error", ""}};

  userapi::EvalRunCaseDetail raw_output;
  raw_output.CaseIndex = 1;
  raw_output.Passed = true;
  raw_output.ResolvedInputs = "{}";
  raw_output.OutputRaw = "plain text\nanswer";
  raw_output.OutputParsed = "null";
  raw_output.Judges = {scored};

  const std::string full_head =
      "Case 4 — FAILED\n\n"
      "Inputs:\n  {\n    \"q\": \"hi\"\n  }\n\n"
      "State:\n  {\n    \"step\": 1\n  }\n\n"
      "Questions:\n  tone — options [\"a\", \"b\"]\n  k2 (What next?)\n\n"
      "Output:\n  {\n    \"score\": 2\n  }\n\n"
      "Assertions:\n"
      "  ✓ [1] valid json (schema)\n"
      "  ✗ [2] output.score > 3 (expression) — score too low\n"
      "  ✗ a9\n\n"
      "Judges:\n"
      "  tone  score 0.70\n"
      "  facts — error: judge timed out\n"
      "  j9\n";
  // Prompts are counted from the case and from its judges together: raw_output has only a judge
  // prompt and still gets the hint. provider_failed has none, so it gets no hint. With prompts
  // shown, the case's prompts come before the judges', each as "file (role):" and then its text.
  struct Case {
    std::string name;
    const userapi::EvalRunCaseDetail* item;
    bool prompts;
    std::string text;
  } cases[] = {
      {"every block, prompts hinted", &full, false, full_head + "\n(use --prompts to see rendered prompts)\n"},
      {"every block with prompts", &full, true,
       full_head + "\nRendered prompts:\nmain.mustache (user):\nSay hi.\njudge.mustache (system):\nRate it.\n"},
      {"provider error instead of output", &provider_failed, false,
       "Case 0 — FAILED\n\n"
       "Inputs:\n  {}\n\n"
       "Provider error:\n  429 from provider\n\n"
       "Assertions:\n  ✗ [2] output.score > 3 (expression) — only error\n\n"
       "Judges:\n"},
      {"raw output when nothing parsed, judge prompts alone hint", &raw_output, false,
       "Case 1 — PASSED\n\n"
       "Inputs:\n  {}\n\n"
       "Output:\n  plain text\nanswer\n\n"
       "Assertions:\n\n"
       "Judges:\n  tone  score 0.70\n"
       "\n(use --prompts to see rendered prompts)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    writeCaseDetail(out, detail, *c.item, c.prompts);
    EXPECT_EQ(out.str(), c.text);
  }
}

}  // namespace
}  // namespace cuecard::cli
