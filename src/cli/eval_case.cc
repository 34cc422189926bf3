/*
 * Shows one case of an eval run, chosen by its case index (the second argument) rather than by its
 * position in the list.
 */
#include <ostream>

#include "base/text.h"
#include "cli/eval_output.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_eval.h"
#include "cli/version_inputs.h"
#include "userapi/eval_detail.h"

namespace cuecard::cli {

base::Status runEvalCase(CommandContext& cmd) {
  const std::string& index_text = cmd.Args().at(1);
  // The index is parsed before the client is loaded, so a non-integer fails without contacting the
  // registry.
  auto index = parseDecimalInt(index_text);
  if (!index.ok()) return base::Error("invalid case index " + base::Quote(index_text) + ": must be an integer");

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto detail = userapi::GetEvalRunDetail(access->Client, cmd.Args().at(0));
  if (!detail.ok()) return mapBearer(detail.error());
  const auto* item = caseByIndex(*detail, *index);
  if (cmd.Bool("json")) {
    // In JSON mode a missing case is always an error. caseNotFoundError itself explains the case
    // where the run has no detail.
    if (item == nullptr) return caseNotFoundError(*detail, *index);
    return printJSON(cmd, item->ToJSON());
  }
  // In text mode, a run with no per-case detail prints the explanation and succeeds.
  if (detail->CaseDetails.empty()) {
    cmd.Out() << evalDetailUnavailableMsg(detail->Run) << "\n";
    return {};
  }
  if (item == nullptr) return caseNotFoundError(*detail, *index);
  writeCaseDetail(cmd.Out(), *detail, *item, cmd.Bool("prompts"));
  return {};
}

}  // namespace cuecard::cli
