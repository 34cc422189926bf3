// The eval run commands (run, runs, show, watch) and the case views (cases,
// case) against a scripted authoring API: what they send, what they print,
// and how the verdict decides the exit status.

#include <string>
#include <vector>

#include "api_command_test.h"
#include "base/json.h"

namespace cuecard::e2e {
namespace {

// A run as the registry sends it, with members spliced in at the end (a
// repeated member's last value wins).
std::string runJSON(const std::string& status, const std::string& extra = "") {
  // The base run has an empty verdict, score 0, zero processed cases, no detail, and null
  // threshold and timestamps. `extra` is joined with a leading comma only when it is non-empty, so
  // `runJSON("QUEUED")` closes right after `"finishedAt":null`. `runJSON("RUNNING",
  // R"("processedCases":1)")` ends in `"finishedAt":null,"processedCases":1}`, which overrides the
  // earlier 0.
  return R"({"id":"run-1","evalId":"ev-1","status":")" + status +
         R"(","verdict":"","provider":"OPENAI","model":"gpt-4o-mini","totalScore":0,"passingThreshold":null,)"
         R"("processedCases":0,"errorMessage":"","detailAvailable":false,"createdAt":"2025-03-01T09:15:02.48+01:00",)"
         R"("startedAt":null,"finishedAt":null)" +
         (extra.empty() ? "" : "," + extra) + "}";
}

std::string evalJSON(const std::string& dataset) {
  // Passing an empty dataset gives an eval that exists but has no dataset pinned.
  // `RunRefusesWithoutEvalOrDataset` uses this to stop `eval run` after the GetEval lookup.
  return R"({"eval":{"id":"ev-1","description":"","promptVersionId":"pv","datasetVersionId":")" + dataset +
         R"(","passingThreshold":0.8,"createdAt":"2025-02-01T10:00:00Z","updatedAt":"2025-02-01T10:00:00Z"}})";
}

// Every by-id lookup of a run (show and each watch poll) is compared with this text verbatim. A
// change in field order or selection on the client side fails those checks.
const std::string kRunDocument =
    "query EvalRun($id: ID!) { evalRun(id: $id) { id evalId status verdict provider model totalScore "
    "passingThreshold processedCases errorMessage detailAvailable createdAt startedAt finishedAt } }";

// Tests either use the shared `api_` or build a fresh ScriptedAPI per case when each case needs
// its own scripted answers and its own request log.
class EvalRuns : public APICommandTest {
 protected:
  // Every request sent by run id carries no workspace header.
  void expectNoWorkspace(const std::string& operation) const {
    // Only requests with the given operation are checked, so the helper passes trivially when none
    // of them was sent.
    for (const auto& request : api_.Requests()) {
      if (request.operation != operation) continue;
      // `"<absent>"` is the marker the tests compare against for a header that was not sent. Run
      // ids are looked up without a workspace scope.
      EXPECT_EQ(request.Header("x-workspace"), "<absent>") << operation;
    }
  }
};

TEST_F(EvalRuns, LocalChecksComeBeforeTheCredentials) {
  // With no credentials on disk, every failure here shows which checks run before the login check.
  logOut();
  const std::string need_version = "version is required (use @workspace/name@version)";
  // Each LocalFailure gives a trace name, the argument list, and the message expected after
  // `"Error: "`.
  const std::vector<LocalFailure> cases = {
      {"run without version", {"eval", "run", "@acme/support", "--watch"}, need_version},
      {"runs without version", {"eval", "runs", "@acme/support"}, need_version},
      {"case index with a suffix", {"eval", "case", "abc", "1x"},
       "invalid case index \"1x\": must be an integer"},
      {"case index empty", {"eval", "case", "abc", ""}, "invalid case index \"\": must be an integer"},
  };
  // Argument errors must exit 1, print nothing on stdout, and come before the not-logged-in error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
  }
  // These commands take a well-formed run id and index, so they have nothing to reject locally and
  // reach the credential check instead.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"eval", "show", "run-1"}, {"eval", "watch", "run-1"}, {"eval", "case", "run-1", "7"}}) {
    // `args[1]` is the subcommand, used only to label the trace.
    SCOPED_TRACE(args[1]);
    const Outcome got = run(args);
    EXPECT_EQ(got.err, std::string("Error: ") + kNotLoggedIn + "\n");
  }
  // None of the seven commands above reached the scripted API.
  EXPECT_TRUE(api_.Requests().empty());
}

TEST_F(EvalRuns, RunEnqueuesAfterCheckingTheEval) {
  // The `--json` run further down sends the same two operations again and is served by these same
  // answers.
  api_.AnswerData("GetEval", evalJSON("dv-1"));
  api_.AnswerData("RunEval", R"({"runEval":)" + runJSON("QUEUED") + "}");
  // The reference splits into workspace `acme`, prompt name `support` and version `1.2.0`, as the
  // variables and workspace checks below confirm.
  Outcome got = run({"eval", "run", "@acme/support@1.2.0"});
  ASSERT_EQ(got.status, 0) << got.err;
  // Without `--watch`, the command prints the id and status from the RunEval answer and stops.
  EXPECT_EQ(got.out, "Eval run started: run-1 (QUEUED)\n");
  auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].operation, "GetEval");
  EXPECT_EQ(requests[0].query,
            "query GetEval($promptName: ID!, $version: ID!) { eval(promptName: $promptName, version: $version) { "
            "id description promptVersionId datasetVersionId passingThreshold createdAt updatedAt } }");
  // GetEval runs first so that the eval id, not the prompt reference, can go into RunEval.
  EXPECT_EQ(plainOf(requests[0].variables), plain(R"({"promptName":"support","version":"1.2.0"})"));
  EXPECT_EQ(requests[1].operation, "RunEval");
  EXPECT_EQ(requests[1].query,
            "mutation RunEval($input: RunEvalInput!) { runEval(input: $input) { id evalId status verdict provider "
            "model totalScore passingThreshold processedCases errorMessage detailAvailable createdAt startedAt "
            "finishedAt } }");
  // The input carries only the `id` from GetEval's answer (`ev-1`).
  EXPECT_EQ(plainOf(requests[1].variables), plain(R"({"input":{"evalId":"ev-1"}})"));
  // Both lookups by prompt reference are scoped to workspace `acme`, unlike the by-id queries in
  // later tests.
  for (const auto& request : requests) EXPECT_EQ(request.workspace, "acme");

  got = run({"eval", "run", "@acme/support@1.2.0", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  // The JSON output keeps the registry's timestamp with its fractional seconds
  // (`09:15:02.48+01:00`). The human summary trims that to `09:15:02+01:00`.
  EXPECT_EQ(plain(got.out), plain(runJSON("QUEUED", R"("createdAt":"2025-03-01T09:15:02.48+01:00")")));
  // `rfind` from position 0 acts as a starts-with test. The output is indented by two spaces and
  // keeps the registry's member order, `id` then `evalId`.
  EXPECT_EQ(got.out.rfind("{\n  \"id\": \"run-1\",\n  \"evalId\": \"ev-1\",\n", 0), 0u) << got.out;
}

TEST_F(EvalRuns, RunRefusesWithoutEvalOrDataset) {
  struct Case {
    std::string name;
    std::string eval;
    std::string error;
  } cases[] = {
      {"no eval", R"({"eval":null})",
       "no eval configured for @acme/support@1.2.0 — create one with `cuecard eval push`"},
      {"no dataset", evalJSON(""),
       "eval @acme/support@1.2.0 has no dataset pinned — set `dataset.ref` in the eval YAML and `cuecard eval "
       "push` first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh ScriptedAPI per case, with credentials under the test home, means the request count
    // below covers this case alone.
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData("GetEval", c.eval);
    // `--watch` is passed, yet both failures happen before any run is enqueued.
    const Outcome got = run({"eval", "run", "@acme/support@1.2.0", "--watch"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
    const auto requests = api.Requests();
    // Only GetEval was sent, so RunEval is never attempted when the eval or its dataset is
    // missing.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].operation, "GetEval");
  }
}

TEST_F(EvalRuns, WatchedRunDecidesTheExitStatus) {
  // These members are spliced in ahead of each case's verdict and score, making a finished run
  // with a threshold of 0.8 and three cases.
  const std::string finished =
      R"("startedAt":"2025-03-01T08:16:00Z","finishedAt":"2025-03-01T08:20:30Z","detailAvailable":true,)"
      R"("processedCases":3,"passingThreshold":0.8)";
  struct Case {
    // `final_run` is the fifth EvalRun answer, the one that ends the watch.
    std::string name;
    std::string final_run;
    // The expected exit status, which follows the verdict or the run's failure.
    int status;
    std::string tail;  // the output after the progress lines
    // The expected stderr, empty when the watch succeeds.
    std::string err;
  } cases[] = {
      {"passed the threshold",
       runJSON("SUCCEEDED", finished + R"(,"verdict":"PASSED","totalScore":0.9)"), 0,
       "[SUCCEEDED] 3 cases\n"
       "Run:       run-1\nEval:      ev-1\nStatus:    SUCCEEDED\nVerdict:   PASSED\nScore:     0.90 (threshold 0.80)\n"
       "Cases:     3\nModel:     OPENAI / gpt-4o-mini\nCreated:   2025-03-01T09:15:02+01:00\n"
       "Started:   2025-03-01T08:16:00Z\nFinished:  2025-03-01T08:20:30Z\nDetail:    available\n",
       ""},
      {"missed the threshold",
       runJSON("SUCCEEDED", finished + R"(,"verdict":"FAILED","totalScore":0.61)"), 1,
       "[SUCCEEDED] 3 cases\n"
       "Run:       run-1\nEval:      ev-1\nStatus:    SUCCEEDED\nVerdict:   FAILED\nScore:     0.61 (threshold 0.80)\n"
       "Cases:     3\nModel:     OPENAI / gpt-4o-mini\nCreated:   2025-03-01T09:15:02+01:00\n"
       "Started:   2025-03-01T08:16:00Z\nFinished:  2025-03-01T08:20:30Z\nDetail:    available\n",
       "Error: eval run failed: score 0.61 < threshold 0.80\n"},
      {"no threshold and no verdict", runJSON("SUCCEEDED", R"("processedCases":3,"totalScore":0.25)"), 0,
       "[SUCCEEDED] 3 cases\n"
       "Run:      run-1\nEval:     ev-1\nStatus:   SUCCEEDED\nVerdict:  —\nScore:    0.25\nCases:    3\n"
       "Model:    OPENAI / gpt-4o-mini\nCreated:  2025-03-01T09:15:02+01:00\n",
       ""},
      {"the run errored", runJSON("FAILED", R"("processedCases":3,"errorMessage":"provider quota exceeded")"), 1,
       "[FAILED] 3 cases\n"
       "Run:      run-1\nEval:     ev-1\nStatus:   FAILED\nVerdict:  —\nScore:    0.00\nCases:    3\n"
       "Model:    OPENAI / gpt-4o-mini\nCreated:  2025-03-01T09:15:02+01:00\nError:    provider quota exceeded\n",
       "Error: eval run failed: provider quota exceeded\n"},
  };
  // The summary's label column grows with the longest label present. Runs with a Finished line pad
  // labels to 11 characters (`"Finished:"` plus two spaces). Runs without one pad to 10.
  // `"Verdict:  —"` stands in for an empty verdict, and the score has no threshold part when the
  // threshold is null.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData("GetEval", evalJSON("dv-1"));
    api.AnswerData("RunEval", R"({"runEval":)" + runJSON("QUEUED") + "}");
    // Two identical QUEUED polls print only one `[QUEUED] 0 cases` line, so a progress line
    // appears only when the run's state or case count changes.
    api.AnswerData("EvalRun", R"({"evalRun":)" + runJSON("QUEUED") + "}");
    api.AnswerData("EvalRun", R"({"evalRun":)" + runJSON("QUEUED") + "}");
    // A 500 on a poll becomes a "retrying" note on stdout, and polling goes on.
    api.Answer("EvalRun", 500, "upstream hiccup");
    api.AnswerData("EvalRun", R"({"evalRun":)" + runJSON("RUNNING", R"("processedCases":1)") + "}");
    api.AnswerData("EvalRun", R"({"evalRun":)" + c.final_run + "}");
    // A 10ms interval keeps the five polls fast.
    const Outcome got = run({"eval", "run", "@acme/support@1.2.0", "--watch", "--interval", "10ms"});
    EXPECT_EQ(got.status, c.status);
    // Under `--watch` the start line omits the `(QUEUED)` status that a plain `run` prints.
    EXPECT_EQ(got.out,
              "Eval run started: run-1\n[QUEUED] 0 cases\n"
              "  (poll failed: graphql request returned 500: upstream hiccup; retrying)\n"
              "[RUNNING] 1 cases\n" +
                  c.tail);
    EXPECT_EQ(got.err, c.err);
    const auto requests = api.Requests();
    // The total is 7: GetEval, RunEval, and five polls. Every scripted answer is used once, and
    // the watch stops at the first finished status.
    ASSERT_EQ(requests.size(), 7u);
    // Index 2 onward are the polls. They look up the run by id without a workspace header,
    // although the run was started in workspace `acme`.
    for (std::size_t i = 2; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].operation, "EvalRun");
      EXPECT_EQ(requests[i].query, kRunDocument);
      EXPECT_EQ(plainOf(requests[i].variables), plain(R"({"id":"run-1"})"));
      EXPECT_EQ(requests[i].Header("x-workspace"), "<absent>");
    }
  }
}

TEST_F(EvalRuns, WatchEndsOnRepeatedFailuresOrPrintsJSON) {
  // This single 502 answer serves every poll.
  api_.Answer("EvalRun", 502, "bad gateway");
  Outcome got = run({"eval", "watch", "run-1", "--interval", "10ms"});
  EXPECT_EQ(got.status, 1);
  // The first two failures are noted and retried. The third ends the watch with the error on
  // stderr and exit 1.
  EXPECT_EQ(got.out,
            "  (poll failed: graphql request returned 502: bad gateway; retrying)\n"
            "  (poll failed: graphql request returned 502: bad gateway; retrying)\n");
  EXPECT_EQ(got.err, "Error: graphql request returned 502: bad gateway\n");
  // Three polls in total: the watch gives up on the third consecutive failure.
  EXPECT_EQ(api_.Requests().size(), 3u);

  // A 401 ends the watch on the first poll with no retry note. The request log grows from 3 to 4.
  api_.Answer("EvalRun", 401, "");
  got = run({"eval", "watch", "run-1", "--interval", "10ms", "--json"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  // Under `--json`, the error is printed to stderr as a one-member JSON object and stdout stays
  // empty.
  EXPECT_EQ(got.err, std::string("{\"error\":\"") + kStaleCredentials + "\"}\n");
  EXPECT_EQ(api_.Requests().size(), 4u);

  // Under --json a failed verdict still ends successfully, with the run as
  // the only output.
  const std::string failed = runJSON("SUCCEEDED", R"("verdict":"FAILED","totalScore":0.5,"passingThreshold":0.9)");
  // The RUNNING poll prints no progress line under `--json`.
  api_.AnswerData("EvalRun", R"({"evalRun":)" + runJSON("RUNNING") + "}");
  api_.AnswerData("EvalRun", R"({"evalRun":)" + failed + "}");
  got = run({"eval", "watch", "run-1", "--interval", "10ms", "--json"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(plain(got.out), plain(failed));
  expectNoWorkspace("EvalRun");
}

// A registry that stops answering mid-watch does not hold the watch past
// its deadline: the poll in flight is given up when the time is over, while
// the registry still holds it.
TEST_F(EvalRuns, WatchDeadlineCutsAHangingPollShort) {
  // The first poll answers RUNNING. Every poll after it is held without a reply.
  api_.AnswerData("EvalRun", R"({"evalRun":)" + runJSON("RUNNING") + "}");
  api_.Hang("EvalRun");
  // A 500ms timeout with a 10ms interval leaves the second poll hanging until the deadline.
  const Outcome got = run({"eval", "watch", "run-1", "--interval", "10ms", "--timeout", "500ms"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "[RUNNING] 0 cases\n");
  EXPECT_EQ(got.err, "Error: timed out waiting for run run-1 — check later with `cuecard eval show run-1`\n");
  // Two requests: the answered poll and the hanging one. No poll was started after the deadline.
  EXPECT_EQ(api_.Requests().size(), 2u);
  // The hung request is still held by the scripted API when the command has already returned.
  EXPECT_EQ(api_.Held(), 1);
}

TEST_F(EvalRuns, RunsTable) {
  // Two runs on one page, with a total of 9 so that the footer can tell the page apart from the
  // whole list.
  const std::string page =
      R"({"eval":{"runs":{"data":[)" +
      runJSON("SUCCEEDED", R"("id":"run-22","verdict":"PASSED","totalScore":0.875,"processedCases":12)") + "," +
      runJSON("RUNNING", R"("model":"claude-3","processedCases":4,"createdAt":"2025-02-28T23:00:00Z")") +
      R"(],"total":9}}})";
  api_.AnswerData("ListEvalRuns", page);
  Outcome got = run({"eval", "runs", "@acme/support@1.2.0", "--take", "2", "--skip", "3"});
  ASSERT_EQ(got.status, 0) << got.err;
  // Columns are padded to their widest cell plus two spaces. A score of 0.875 prints as 0.88 and 0
  // as 0.00. An empty verdict shows as `—`. The footer reports the rows shown against the
  // registry's total, here 2 of 9.
  EXPECT_EQ(got.out,
            "RUN ID  STATUS     VERDICT  SCORE  CASES  MODEL        CREATED\n"
            "run-22  SUCCEEDED  PASSED   0.88   12     gpt-4o-mini  2025-03-01T09:15:02+01:00\n"
            "run-1   RUNNING    —        0.00   4      claude-3     2025-02-28T23:00:00Z\n"
            "\nShowing 2 of 9.\n");
  auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query,
            "query ListEvalRuns($promptName: ID!, $version: ID!, $pagination: PaginationArgs!) { eval(promptName: "
            "$promptName, version: $version) { runs(pagination: $pagination) { data { id evalId status verdict "
            "provider model totalScore passingThreshold processedCases errorMessage detailAvailable createdAt "
            "startedAt finishedAt } total } } }");
  // `--take` and `--skip` go into the pagination object as numbers.
  EXPECT_EQ(plainOf(requests[0].variables),
            plain(R"({"promptName":"support","version":"1.2.0","pagination":{"take":2,"skip":3}})"));
  // The run list, like GetEval, is scoped to the workspace from the reference.
  EXPECT_EQ(requests[0].workspace, "acme");

  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string data;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"empty", {"eval", "runs", "@acme/support@1.2.0"}, R"({"eval":{"runs":{"data":[],"total":0}}})", 0,
       "No runs yet.\n", ""},
      {"empty --json", {"eval", "runs", "@acme/support@1.2.0", "--json"}, R"({"eval":{"runs":{"data":[],"total":0}}})",
       0, "{\n  \"data\": [],\n  \"total\": 0\n}\n", ""},
      {"no eval", {"eval", "runs", "@acme/support@1.2.0"}, R"({"eval":null})", 1, "",
       "Error: no eval configured for @acme/support@1.2.0 — create one with `cuecard eval push`\n"},
      {"no page", {"eval", "runs", "@acme/support@1.2.0"}, R"({"eval":{"runs":null}})", 1, "",
       "Error: graphql response missing \"runs\" field\n"},
  };
  // Each case gets its own ScriptedAPI.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData("ListEvalRuns", c.data);
    got = run(c.args);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    const auto sent = api.Requests();
    ASSERT_EQ(sent.size(), 1u);
    // Without `--take` and `--skip`, the pagination defaults to take 20 and skip 0.
    EXPECT_EQ(plainOf(sent[0].variables),
              plain(R"({"promptName":"support","version":"1.2.0","pagination":{"take":20,"skip":0}})"));
  }
}

TEST_F(EvalRuns, ShowPrintsTheSummary) {
  // This one answer serves both `show` and `show --json` below.
  api_.AnswerData("EvalRun", R"({"evalRun":)" + runJSON("RUNNING", R"("processedCases":2)") + "}");
  Outcome got = run({"eval", "show", "run-1"});
  ASSERT_EQ(got.status, 0) << got.err;
  // A RUNNING run has no verdict, threshold or timestamps besides Created, so the labels pad to 10
  // characters.
  EXPECT_EQ(got.out,
            "Run:      run-1\nEval:     ev-1\nStatus:   RUNNING\nVerdict:  —\nScore:    0.00\nCases:    2\n"
            "Model:    OPENAI / gpt-4o-mini\nCreated:  2025-03-01T09:15:02+01:00\n");
  got = run({"eval", "show", "run-1", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(plain(got.out), plain(runJSON("RUNNING", R"("processedCases":2)")));
  auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].query, kRunDocument);
  EXPECT_EQ(plainOf(requests[0].variables), plain(R"({"id":"run-1"})"));
  expectNoWorkspace("EvalRun");

  // A null run is reported as a missing `evalRun` field and exits 1.
  api_.AnswerData("EvalRun", R"({"evalRun":null})");
  got = run({"eval", "show", "gone"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "Error: graphql response missing \"evalRun\" field\n");
}

// A run with detail: three cases, the middle one failed.
std::string detailJSON() {
  // Case 0 passes with parsed output, one passed assertion, one judge scored 0.7 and rendered
  // prompts. Case 1 fails: its output does not parse, so `outputParsed` is null, and assertion a1
  // fails with `no ok`. Case 2 passes with everything empty. The run-level `assertions` and
  // `judges` give the ordinal, definition, kind and alias that case results refer to by id.
  return R"({"evalRun":)" +
         runJSON("SUCCEEDED",
                 R"("detailAvailable":true,"processedCases":3,)"
                 R"("assertions":[{"id":"a1","ordinal":1,"label":"","kind":"EXPRESSION","definition":"output.ok",)"
                 R"("status":"","result":"","errorMessage":""}],)"
                 R"("judges":[{"id":"j1","alias":"tone","promptVersionId":"pv-j","provider":"OPENAI","model":"m"}],)"
                 R"("caseDetails":[)"
                 R"({"caseIndex":0,"passed":true,"resolvedInputs":{"q":"hi"},"outputRaw":"{\"ok\":true}",)"
                 R"("outputParsed":{"ok":true},"state":null,"questions":null,)"
                 R"("assertions":[{"evalRunAssertionId":"a1","passed":true,"error":"","message":""}],)"
                 R"("judges":[{"evalRunJudgeId":"j1","input":{},"output":{},"score":0.7,"error":"",)"
                 R"("renderedPrompts":[{"fileName":"judge","role":"system","renderedPrompt":"Rate."}]}],)"
                 R"("renderedPrompts":[{"fileName":"main","role":"user","renderedPrompt":"Say hi."}],"providerError":""},)"
                 R"({"caseIndex":1,"passed":false,"resolvedInputs":{"q":"<x>"},"outputRaw":"not json",)"
                 R"("outputParsed":null,"state":null,"questions":[],)"
                 R"("assertions":[{"evalRunAssertionId":"a1","passed":false,"error":"no ok","message":""}],)"
                 R"("judges":[],"renderedPrompts":[],"providerError":""},)"
                 R"({"caseIndex":2,"passed":true,"resolvedInputs":{},"outputRaw":"","outputParsed":null,)"
                 R"("state":null,"questions":[],"assertions":[],"judges":[],"renderedPrompts":[],"providerError":""}])") +
         "}";
}

TEST_F(EvalRuns, CaseViews) {
  // This single answer serves all eight commands in the table and the `--json` listing after it.
  api_.AnswerData("EvalRunDetail", detailJSON());
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"cases",
       {"eval", "cases", "run-1"},
       0,
       "CASE  PASSED  ASSERTIONS  JUDGES  NOTE\n"
       "0     yes     1/1         1       —\n"
       "1     NO      0/1         0       —\n"
       "2     yes     0/0         0       —\n"
       "\n3 cases, 1 failed\n",
       ""},
      {"cases --failed",
       {"eval", "cases", "run-1", "--failed"},
       0,
       "CASE  PASSED  ASSERTIONS  JUDGES  NOTE\n"
       "1     NO      0/1         0       —\n"
       "\n3 cases, 1 failed\n",
       ""},
      {"case",
       {"eval", "case", "run-1", "0"},
       0,
       "Case 0 — PASSED\n\nInputs:\n  {\n    \"q\": \"hi\"\n  }\n\nOutput:\n  {\n    \"ok\": true\n  }\n\n"
       "Assertions:\n  ✓ [1] output.ok (expression)\n\nJudges:\n  tone  score 0.70\n"
       "\n(use --prompts to see rendered prompts)\n",
       ""},
      {"case --prompts",
       {"eval", "case", "run-1", "0", "--prompts"},
       0,
       "Case 0 — PASSED\n\nInputs:\n  {\n    \"q\": \"hi\"\n  }\n\nOutput:\n  {\n    \"ok\": true\n  }\n\n"
       "Assertions:\n  ✓ [1] output.ok (expression)\n\nJudges:\n  tone  score 0.70\n"
       "\nRendered prompts:\nmain (user):\nSay hi.\njudge (system):\nRate.\n",
       ""},
      {"case with raw output",
       {"eval", "case", "run-1", "+1"},
       0,
       "Case 1 — FAILED\n\nInputs:\n  {\n    \"q\": \"<x>\"\n  }\n\nOutput:\n  not json\n\n"
       "Assertions:\n  ✗ [1] output.ok (expression) — no ok\n\nJudges:\n",
       ""},
      {"case --json",
       {"eval", "case", "run-1", "2", "--json"},
       0,
       "{\n  \"caseIndex\": 2,\n  \"passed\": true,\n  \"resolvedInputs\": {},\n  \"outputRaw\": \"\",\n"
       "  \"outputParsed\": null,\n  \"state\": null,\n  \"questions\": [],\n  \"assertions\": [],\n  \"judges\": [],\n"
       "  \"renderedPrompts\": [],\n  \"providerError\": \"\"\n}\n",
       ""},
      {"case not found",
       {"eval", "case", "run-1", "99"},
       1,
       "",
       "Error: case 99 not found in run run-1; valid indices: 0, 1, 2\n"},
      {"case not found --json",
       {"eval", "case", "run-1", "99", "--json"},
       1,
       "",
       "{\"error\":\"case 99 not found in run run-1; valid indices: 0, 1, 2\"}\n"},
  };
  // The ASSERTIONS column counts passed over total per case. `--failed` hides passing rows but
  // keeps the full "3 cases, 1 failed" footer. An assertion is labelled by its ordinal, definition
  // and lower-cased kind. A judge's alias comes from the run-level judges. `+1` is accepted as
  // index 1, where `1x` is rejected. Without parsed output the raw text is printed. The prompts
  // hint appears only when the case has rendered prompts.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
  }
  const auto requests = api_.Requests();
  // Each command sends exactly one EvalRunDetail request.
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0].query,
            "query EvalRunDetail($id: ID!) { evalRun(id: $id) { id evalId status verdict provider model totalScore "
            "passingThreshold processedCases errorMessage detailAvailable createdAt startedAt finishedAt assertions "
            "{ id ordinal label kind definition status result errorMessage } judges { id alias promptVersionId "
            "provider model } caseDetails { caseIndex passed resolvedInputs outputRaw outputParsed state questions "
            "assertions judges renderedPrompts { fileName role renderedPrompt } providerError } } }");
  EXPECT_EQ(plainOf(requests[0].variables), plain(R"({"id":"run-1"})"));
  expectNoWorkspace("EvalRunDetail");

  // `cases --json` prints the whole run, not just the case list.
  const Outcome json = run({"eval", "cases", "run-1", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto whole = plain(json.out);
  EXPECT_EQ(whole["caseDetails"].size(), 3u);
  EXPECT_EQ(whole["caseDetails"][1]["resolvedInputs"], plain(R"({"q":"<x>"})"));
  EXPECT_NE(json.out.find(R"("q": "\u003cx\u003e")"), std::string::npos);
  // Run-level members such as `judges` are present too.
  EXPECT_EQ(whole["judges"][0]["alias"], "tone");
}

TEST_F(EvalRuns, RunsWithoutDetail) {
  struct Case {
    std::string name;
    std::string status;
    std::vector<std::string> args;
    int exit;
    std::string out;
    std::string err;
  } cases[] = {
      {"cases of a running run", "RUNNING", {"eval", "cases", "run-1"}, 0,
       "run run-1 is still RUNNING — per-case detail is available once it succeeds\n", ""},
      {"case of a purged run", "SUCCEEDED", {"eval", "case", "run-1", "0"}, 0,
       "no per-case detail available for run run-1 (status SUCCEEDED)\n", ""},
      {"case --json without detail is an error", "QUEUED", {"eval", "case", "run-1", "0", "--json"}, 1, "",
       "{\"error\":\"run run-1 is still QUEUED — per-case detail is available once it succeeds\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    // `caseDetails` is null, so the run has no per-case detail whatever its status.
    api.AnswerData("EvalRunDetail", R"({"evalRun":)" + runJSON(c.status, R"("caseDetails":null)") + "}");
    // For a run that is not finished, the message says it is still in that status. A SUCCEEDED run
    // without detail gets the "no per-case detail" message instead. Both exit 0 in human output,
    // but exit 1 with a JSON error under `--json`.
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, c.exit);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
  }
}

}  // namespace
}  // namespace cuecard::e2e
