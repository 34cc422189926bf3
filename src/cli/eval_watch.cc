/*
 * Follows an eval run by polling it until its status is terminal, printing a progress line
 * whenever the status or processed count changes. One Deadline object bounds both the per-request
 * limit passed to each poll and every pause between polls. Failed polls are retried until
 * kMaxFailures in a row, except a rejected bearer, which ends the watch at once. The clock and the
 * poll function are parameters, so the loop can run on a fake clock.
 */
#include "cli/eval_watch.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <thread>

#include "cli/eval_output.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_eval.h"

namespace cuecard::cli {

namespace {

using std::chrono::steady_clock;

// Used whenever --interval is zero or negative.
constexpr std::chrono::nanoseconds kDefaultInterval = std::chrono::seconds(2);
// Counts consecutive failed polls; the third in a row ends the watch with that poll's error.
constexpr int kMaxFailures = 3;

// The one deadline of a watch, when it has one.
class Deadline {
 public:
  // A zero or negative timeout leaves at_ empty, which means no deadline at all.
  Deadline(const WatchClock& clock, std::chrono::nanoseconds timeout) : clock_(clock) {
    if (timeout > std::chrono::nanoseconds::zero()) {
      at_ = clock_.now() + std::chrono::duration_cast<steady_clock::duration>(timeout);
    }
  }

  // Always false when there is no deadline.
  bool passed() const { return at_ && clock_.now() >= *at_; }

  // What is left of the deadline for one request: zero when there is no
  // deadline, at least a nanosecond while there is one.
  std::chrono::nanoseconds left() const {
    if (!at_) return std::chrono::nanoseconds::zero();
    // The 1ns floor keeps an already-passed deadline from returning zero, which a poll would read
    // as "no limit". A deadline 3ms in the past gives 1ns.
    return std::max(std::chrono::nanoseconds(1), std::chrono::duration_cast<std::chrono::nanoseconds>(*at_ - clock_.now()));
  }

  // Waits for the interval or until the deadline, whichever comes first;
  // false when the deadline ended the pause.
  bool sleep(std::chrono::nanoseconds interval) const {
    if (!at_) {
      clock_.sleep(interval);
      return true;
    }
    // When the remaining time does not exceed the interval, the pause is cut short and reported as
    // ended by the deadline. With 1.5s left and a 2s interval it sleeps 1.5s and returns false. An
    // exact tie also returns false.
    const auto remaining = *at_ - clock_.now();
    if (remaining <= interval) {
      if (remaining > steady_clock::duration::zero()) clock_.sleep(remaining);
      return false;
    }
    clock_.sleep(interval);
    return true;
  }

 private:
  // Held by reference, so the WatchClock must outlive the Deadline; in watchEvalRun it is a
  // caller's parameter that does.
  const WatchClock& clock_;
  std::optional<steady_clock::time_point> at_;
};

}  // namespace

WatchClock realWatchClock() {
  return WatchClock{[] { return steady_clock::now(); },
                    [](std::chrono::nanoseconds pause) { std::this_thread::sleep_for(pause); }};
}

base::Error watchInterruptError(std::string_view run_id) {
  return base::Error(
      fmt::format("timed out waiting for run {} — check later with `cuecard eval show {}`", run_id, run_id));
}

base::Status watchEvalRun(CommandContext& cmd, const userapi::Client& client, const std::string& run_id) {
  WatchOptions options{cmd.Duration("interval"), cmd.Duration("timeout"), cmd.Bool("json")};
  return watchEvalRun(
      cmd, options,
      [&client](const std::string& id, std::chrono::nanoseconds limit) {
        // The limit is rounded up to milliseconds, so the 1ns floor becomes 1ms rather than 0.
        return userapi::GetEvalRun(client, id, std::chrono::ceil<std::chrono::milliseconds>(limit));
      },
      realWatchClock(), run_id);
}

base::Status watchEvalRun(CommandContext& cmd, const WatchOptions& options, const PollRun& poll,
                          const WatchClock& clock, const std::string& run_id) {
  const auto interval =
      options.interval > std::chrono::nanoseconds::zero() ? options.interval : kDefaultInterval;
  const Deadline deadline(clock, options.timeout);
  // An empty last_status and a count of -1 make the first successful poll always print a progress
  // line.
  std::optional<std::string> last_status;
  std::int64_t last_count = -1;
  int failures = 0;
  std::ostream& out = cmd.Out();

  while (true) {
    auto run = poll(run_id, deadline.left());
    if (!run.ok()) {
      // A rejected bearer cannot succeed on retry, so it returns without counting a failure or
      // checking the deadline.
      if (userapi::IsBearerRejected(run.error())) return mapBearer(run.error());
      // A failure after the deadline reports the timeout, not the poll's error.
      if (deadline.passed()) return watchInterruptError(run_id);
      // With kMaxFailures = 3, the first two failures print the retry line and the third returns
      // its error without printing it.
      if (++failures >= kMaxFailures) return run.error();
      if (!options.json) out << fmt::format("  (poll failed: {}; retrying)\n", run.error().Text());
      if (!deadline.sleep(interval)) return watchInterruptError(run_id);
      continue;
    }
    // An answer that arrives just as the deadline passes counts as one the
    // deadline interrupted.
    if (deadline.passed()) return watchInterruptError(run_id);

    if (!last_status || *last_status != run->Status || last_count != run->ProcessedCases) {
      if (!options.json) out << fmt::format("[{}] {} cases\n", run->Status, run->ProcessedCases);
      last_status = run->Status;
      last_count = run->ProcessedCases;
    }
    // Under --json the watch succeeds whatever the verdict; only text mode returns
    // evalRunExitError.
    if (userapi::isTerminalRunStatus(run->Status)) {
      if (options.json) return printJSON(cmd, run->ToJSON());
      printRunSummary(out, *run);
      return evalRunExitError(*run);
    }
    if (!deadline.sleep(interval)) return watchInterruptError(run_id);
    // Reached only after a successful poll and a full pause, so failures counts only polls that
    // failed in a row.
    failures = 0;
  }
}

// The single argument is the run id.
base::Status runEvalWatch(CommandContext& cmd) {
  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  return watchEvalRun(cmd, access->Client, cmd.Args().at(0));
}

}  // namespace cuecard::cli
