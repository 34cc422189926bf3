#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "cli/command.h"
#include "userapi/client.h"
#include "userapi/eval_runs.h"

namespace cuecard::cli {

/// The time source and the pause of a watch; tests substitute a fake clock
/// so that nothing really waits.
struct WatchClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::nanoseconds)> sleep;
};

/// The monotonic clock and a real sleep.
WatchClock realWatchClock();

/// How a watch polls.
struct WatchOptions {
  std::chrono::nanoseconds interval{0};  ///< 0 or less: 2 seconds
  std::chrono::nanoseconds timeout{0};   ///< 0 or less: no limit
  bool json = false;
};

/// One poll of the run, to be given up after `limit` when it is above zero
/// (what is left of the watch's deadline).
using PollRun =
    std::function<base::Result<userapi::EvalRun>(const std::string& run_id, std::chrono::nanoseconds limit)>;

/// "timed out waiting for run %s — check later with `cuecard eval show %s`".
base::Error watchInterruptError(std::string_view run_id);

/// Follows a run until it ends, reading --interval, --timeout and --json and
/// polling with GetEvalRun on the real clock.
base::Status watchEvalRun(CommandContext& cmd, const userapi::Client& client, const std::string& run_id);

/// Polls until the run ends. Progress lines "[STATUS] N cases" when the
/// status or the count changes, "  (poll failed: ERR; retrying)" after a
/// failed poll (neither under json). A rejected bearer ends the watch with
/// the stale-credentials message, the third failure in a row with its own
/// error, and the deadline (covering requests and pauses) with
/// watchInterruptError. At the end: under json the run is printed and the
/// watch succeeds; otherwise the run summary and evalRunExitError.
base::Status watchEvalRun(CommandContext& cmd, const WatchOptions& options, const PollRun& poll,
                          const WatchClock& clock, const std::string& run_id);

}  // namespace cuecard::cli
