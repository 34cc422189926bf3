#pragma once

#include "base/error.h"
#include "cli/command.h"

namespace cuecard::cli {

/// Reports the failure of a command that reports its own errors, on its
/// error stream: with a true `--json` flag (own or inherited) as one line
/// {"code":"...","error":"..."} (code only for coded errors), else as
/// "Error: <text>".
void handleError(CommandContext& cmd, const base::Error& err);

}  // namespace cuecard::cli
