/*
 * Fetches one run by the id given as argument and prints it as JSON or as the summary block.
 */
#include "cli/eval_output.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_eval.h"
#include "userapi/eval_runs.h"

namespace cuecard::cli {

base::Status runEvalShow(CommandContext& cmd) {
  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto run = userapi::GetEvalRun(access->Client, cmd.Args().at(0));
  if (!run.ok()) return mapBearer(run.error());
  if (cmd.Bool("json")) return printJSON(cmd, run->ToJSON());
  // Unlike a watch, this command succeeds whatever the run's status or verdict.
  printRunSummary(cmd.Out(), *run);
  return {};
}

}  // namespace cuecard::cli
