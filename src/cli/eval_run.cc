/*
 * Starts a run of the eval attached to a prompt version. It first fetches the eval to check that
 * one exists and that a dataset version is pinned. With --watch it follows the run until it ends;
 * otherwise it prints the new run's id and status, or the run as JSON.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/eval_output.h"
#include "cli/eval_watch.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_eval.h"
#include "cli/version_inputs.h"
#include "userapi/eval_runs.h"
#include "userapi/evals.h"

namespace cuecard::cli {

base::Status runEvalRun(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto eval = userapi::GetEval(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!eval.ok()) return mapBearer(eval.error());
  // A successful GetEval can still hold no eval; that case gets the "create one with push" error.
  if (!*eval) return noEvalError(*ref);
  if ((*eval)->DatasetVersionID.empty()) {
    return base::Error(fmt::format(
        "eval @{}/{}@{} has no dataset pinned — set `dataset.ref` in the eval YAML and `cuecard eval push` first",
        ref->Workspace, ref->Name, ref->Version));
  }

  // The run is started by the eval's ID within the workspace, not by prompt name and version.
  auto run = userapi::RunEval(access->Client, ref->Workspace, (*eval)->ID);
  if (!run.ok()) return mapBearer(run.error());
  const bool json = cmd.Bool("json");
  if (cmd.Bool("watch")) {
    // Under --json the start line is skipped, so stdout holds only the JSON that the watch prints
    // at the end.
    if (!json) cmd.Out() << fmt::format("Eval run started: {}\n", run->ID);
    return watchEvalRun(cmd, access->Client, run->ID);
  }
  if (json) return printJSON(cmd, run->ToJSON());
  cmd.Out() << fmt::format("Eval run started: {} ({})\n", run->ID, run->Status);
  return {};
}

}  // namespace cuecard::cli
