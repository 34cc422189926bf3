/*
 * Lists the cases of an eval run as a table, or prints the whole run detail as JSON.
 */
#include <ostream>

#include "cli/eval_output.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_eval.h"
#include "userapi/eval_detail.h"

namespace cuecard::cli {

base::Status runEvalCases(CommandContext& cmd) {
  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto detail = userapi::GetEvalRunDetail(access->Client, cmd.Args().at(0));
  if (!detail.ok()) return mapBearer(detail.error());
  if (cmd.Bool("json")) return printJSON(cmd, detail->ToJSON());
  // Empty detail prints an explanation instead of an empty table and still succeeds. --failed only
  // filters the table rows.
  if (detail->CaseDetails.empty()) {
    cmd.Out() << evalDetailUnavailableMsg(detail->Run) << "\n";
    return {};
  }
  writeCasesTable(cmd.Out(), *detail, cmd.Bool("failed"));
  return {};
}

}  // namespace cuecard::cli
