#pragma once

#include "base/result.h"
#include "cli/command.h"

namespace cuecard::cli {

/// `eval get @workspace/name@version [--file PATH]`.
base::Status runEvalGet(CommandContext& cmd);

/// `eval validate @workspace/name@version --file PATH`.
base::Status runEvalValidate(CommandContext& cmd);

/// `eval push @workspace/name@version --file PATH`.
base::Status runEvalPush(CommandContext& cmd);

/// `eval delete @workspace/name@version`.
base::Status runEvalDelete(CommandContext& cmd);

/// `eval run @workspace/name@version [--watch] [--interval D] [--timeout D]`.
base::Status runEvalRun(CommandContext& cmd);

/// `eval runs @workspace/name@version [--take N] [--skip N]`.
base::Status runEvalRuns(CommandContext& cmd);

/// `eval show <run-id>`.
base::Status runEvalShow(CommandContext& cmd);

/// `eval watch <run-id> [--interval D] [--timeout D]`.
base::Status runEvalWatch(CommandContext& cmd);

/// `eval cases <run-id> [--failed]`.
base::Status runEvalCases(CommandContext& cmd);

/// `eval case <run-id> <index> [--prompts]`.
base::Status runEvalCase(CommandContext& cmd);

}  // namespace cuecard::cli
