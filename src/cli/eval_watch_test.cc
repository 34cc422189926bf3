/*
 * Tests watchEvalRun by driving it with a scripted poll function and a fake clock, so no real time
 * passes and no request leaves the process. The watch helper builds a WatchClock whose sleep only
 * records the pause and moves a shared time point forward, and a PollRun that hands out the next
 * scripted Poll, adds its duration to that same time point and records the limit it was given.
 * Each test then compares the text written to a FakeContext, the returned error text, the pauses
 * asked for and the number of polls made. The table test covers progress lines, retries, the
 * deadline and the default interval, and the last two tests cover per-poll limits and how the
 * verdict is treated with and without JSON output.
 */
#include "cli/eval_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/fake_context_test.h"
#include "userapi/client.h"

namespace cuecard::cli {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// One scripted poll: the run's status and count, or an error; `takes` is how
// long the request lasts on the fake clock.
struct Poll {
  // Status reported by a successful poll; it is ignored when bearer or error is set.
  std::string status;
  std::int64_t cases = 0;
  std::string error;  // non-empty: the poll fails with this text
  bool bearer = false;  // the poll fails with a rejected bearer
  nanoseconds takes{0};
};

// Builds a successful poll; takes defaults to zero, so the fake clock stands still during the
// request.
Poll ok(std::string status, std::int64_t cases, nanoseconds takes = nanoseconds(0)) {
  return Poll{std::move(status), cases, "", false, takes};
}
// Builds a failing poll with the given text; status and count stay empty because they are never
// read for a failure.
Poll fails(std::string error, nanoseconds takes = nanoseconds(0)) {
  return Poll{"", 0, std::move(error), false, takes};
}

// Everything one watch produced: output, error text, each pause asked of the clock, the limit
// handed to each poll and how many scripted polls were used.
struct Watch {
  std::string out;
  std::string error;  // empty: success
  std::vector<nanoseconds> sleeps;
  std::vector<nanoseconds> limits;  // the time limit each poll was given
  std::size_t polls = 0;
};

// Runs a watch over the script on a fake clock; polling past the end of the
// script fails the test.
Watch watch(const WatchOptions& options, const std::vector<Poll>& script, const std::string& verdict = "PASSED") {
  Watch result;
  // The fake clock starts at a default time point; only sleeps and scripted poll durations ever
  // move it.
  std::chrono::steady_clock::time_point now{};
  // now reads the shared time point, and sleep records the pause and jumps the time point forward
  // by it, so a wait costs nothing in real time.
  WatchClock clock{[&now] { return now; },
                   [&now, &result](nanoseconds pause) {
                     result.sleeps.push_back(pause);
                     now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(pause);
                   }};
  PollRun poll = [&](const std::string& id, nanoseconds limit) -> base::Result<userapi::EvalRun> {
    EXPECT_EQ(id, "run-7");
    result.limits.push_back(limit);
    // Returning an error here keeps the index inside the script, and ADD_FAILURE marks the test
    // failed.
    if (result.polls >= script.size()) {
      ADD_FAILURE() << "polled past the script";
      return base::Error("script exhausted");
    }
    const Poll& step = script[result.polls++];
    // The request's duration is added before its result comes back, so the watch sees the clock as
    // it is after the request; the deadline cases depend on this.
    now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(step.takes);
    // A rejected bearer is checked before the error text, so a step with both set fails as a
    // bearer rejection.
    if (step.bearer) return userapi::ErrBearerRejected().Wrap("fetching run");
    if (!step.error.empty()) return base::Error(step.error);
    userapi::EvalRun run;
    run.ID = "run-7";
    run.EvalID = "ev";
    run.Status = step.status;
    run.ProcessedCases = step.cases;
    // Every successful poll carries the same verdict, score 0.5 and threshold 0.75, which
    // kSummaryPassed and the JSON expectation below spell out.
    run.Verdict = verdict;
    run.TotalScore = 0.5;
    run.PassingThreshold = 0.75;
    run.Provider = "OPENAI";
    run.Model = "m";
    return run;
  };
  testing::FakeContext cmd;
  auto status = watchEvalRun(cmd, options, poll, clock, "run-7");
  result.out = cmd.out.str();
  // Only a failed status fills error, so an empty error means the watch succeeded.
  if (!status.ok()) result.error = status.error().Text();
  return result;
}

// Summary expected after a SUCCEEDED run with verdict PASSED; Created shows a zero time because
// the scripted run never sets one.
const std::string kSummaryPassed =
    "Run:      run-7\nEval:     ev\nStatus:   SUCCEEDED\nVerdict:  PASSED\nScore:    0.50 (threshold 0.75)\n"
    "Cases:    5\nModel:    OPENAI / m\nCreated:  0001-01-01T00:00:00Z\n";

TEST(EvalWatchTest, PollsUntilTheRunEnds) {
  const nanoseconds second = seconds(1);
  // With interval two and timeout five, the deadline case polls at 0, 2 and 4 seconds, the pause
  // after the third is cut to the one second left, and at 5 the watch times out without a fourth
  // poll.
  const nanoseconds two = seconds(2);
  // Options are given as interval, timeout and the JSON switch, in that order.
  struct Case {
    std::string name;
    WatchOptions options;
    std::vector<Poll> script;
    std::string out;
    std::string error;
    std::vector<nanoseconds> sleeps;
  } cases[] = {
      {"progress only on a change of status or count",
       {second, seconds(600), false},
       {ok("QUEUED", 0), ok("QUEUED", 0), ok("RUNNING", 0), ok("RUNNING", 3), ok("RUNNING", 3), ok("SUCCEEDED", 5)},
       "[QUEUED] 0 cases\n[RUNNING] 0 cases\n[RUNNING] 3 cases\n[SUCCEEDED] 5 cases\n" + kSummaryPassed,
       "",
       {second, second, second, second, second}},
      {"two failures in a row are retried; a success clears the count",
       {second, nanoseconds(0), false},
       {fails("dial tcp: refused"), fails("HTTP 502"), ok("RUNNING", 1), fails("again"), fails("and again"),
        ok("SUCCEEDED", 5)},
       "  (poll failed: dial tcp: refused; retrying)\n  (poll failed: HTTP 502; retrying)\n[RUNNING] 1 cases\n"
       "  (poll failed: again; retrying)\n  (poll failed: and again; retrying)\n[SUCCEEDED] 5 cases\n" +
           kSummaryPassed,
       "",
       {second, second, second, second, second}},
      {"the third failure in a row ends the watch with its error",
       {second, nanoseconds(0), false},
       {ok("RUNNING", 1), fails("one"), fails("two"), fails("graphql error: boom")},
       "[RUNNING] 1 cases\n  (poll failed: one; retrying)\n  (poll failed: two; retrying)\n",
       "graphql error: boom",
       {second, second, second}},
      {"a rejected bearer ends the watch at once",
       {second, nanoseconds(0), false},
       {fails("one"), Poll{"", 0, "", true, nanoseconds(0)}},
       "  (poll failed: one; retrying)\n",
       "stored credentials are no longer valid — run `cuecard login` again",
       {second}},
      {"the deadline cuts the last pause short",
       {two, seconds(5), false},
       {ok("RUNNING", 0), ok("RUNNING", 0), ok("RUNNING", 0)},
       "[RUNNING] 0 cases\n",
       "timed out waiting for run run-7 — check later with `cuecard eval show run-7`",
       {two, two, second}},
      {"a request still running at the deadline times out",
       {two, seconds(5), false},
       {ok("RUNNING", 0), ok("SUCCEEDED", 5, seconds(4))},
       "[RUNNING] 0 cases\n",
       "timed out waiting for run run-7 — check later with `cuecard eval show run-7`",
       {two}},
      {"a failure after the deadline is the timeout, not a retry",
       {two, seconds(5), false},
       {fails("slow", seconds(6))},
       "",
       "timed out waiting for run run-7 — check later with `cuecard eval show run-7`",
       {}},
      {"interval 0 polls every 2 seconds; timeout 0 has no limit",
       {nanoseconds(0), nanoseconds(0), false},
       {ok("RUNNING", 0, seconds(3600)), ok("RUNNING", 0, seconds(3600)), ok("SUCCEEDED", 5)},
       "[RUNNING] 0 cases\n[SUCCEEDED] 5 cases\n" + kSummaryPassed,
       "",
       {two, two}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Watch got = watch(c.options, c.script);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.sleeps, c.sleeps);
    // Every scripted poll must be used, so a watch that stops early or retries fewer times than
    // the script expects fails here.
    EXPECT_EQ(got.polls, c.script.size());
  }
}

// A request must not outlast the watch: each poll gets what is left of the
// deadline, and no limit when the watch has none.
TEST(EvalWatchTest, EachPollIsLimitedToWhatIsLeftOfTheDeadline) {
  // The first poll starts at zero with the full five seconds, takes one second and is followed by
  // a two-second pause, so the second starts at three and gets the two seconds left.
  Watch got = watch({seconds(2), seconds(5), false}, {ok("RUNNING", 0, seconds(1)), ok("RUNNING", 0)});
  EXPECT_EQ(got.limits, (std::vector<nanoseconds>{seconds(5), seconds(2)}));
  got = watch({seconds(2), nanoseconds(0), false}, {ok("SUCCEEDED", 5)});
  // A zero timeout hands each poll a zero limit.
  EXPECT_EQ(got.limits, (std::vector<nanoseconds>{nanoseconds(0)}));
}

TEST(EvalWatchTest, VerdictDecidesUnlessJSON) {
  const WatchOptions text{seconds(1), nanoseconds(0), false};
  const WatchOptions json{seconds(1), nanoseconds(0), true};
  // The leading failure is retried first, so the verdict check also holds after a retry.
  const std::vector<Poll> script = {fails("blip"), ok("RUNNING", 2), ok("SUCCEEDED", 5)};

  const Watch failed = watch(text, script, "FAILED");
  // In text mode a FAILED verdict becomes the watch's error, quoting score and threshold to two
  // places, and the summary is still printed.
  EXPECT_EQ(failed.error, "eval run failed: score 0.50 < threshold 0.75");
  EXPECT_NE(failed.out.find("Verdict:  FAILED\n"), std::string::npos);

  // Under --json the final run is the only output and the watch succeeds.
  const Watch quiet = watch(json, script, "FAILED");
  EXPECT_EQ(quiet.error, "");
  // Fields the script never sets come out empty, false, as the zero time or as null.
  EXPECT_EQ(quiet.out,
            "{\n  \"id\": \"run-7\",\n  \"evalId\": \"ev\",\n  \"status\": \"SUCCEEDED\",\n  \"verdict\": \"FAILED\",\n"
            "  \"provider\": \"OPENAI\",\n  \"model\": \"m\",\n  \"totalScore\": 0.5,\n  \"passingThreshold\": 0.75,\n"
            "  \"processedCases\": 5,\n  \"errorMessage\": \"\",\n  \"detailAvailable\": false,\n"
            "  \"createdAt\": \"0001-01-01T00:00:00Z\",\n  \"startedAt\": null,\n  \"finishedAt\": null\n}\n");
}

}  // namespace
}  // namespace cuecard::cli
