/*
 * Lists one page of runs of a version's eval, paged by --take and --skip. It prints them as JSON
 * or as an aligned table followed by a "Showing N of T" footer. A version without an eval gets the
 * noEvalError message instead of the raw client error.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/columns.h"
#include "base/timefmt.h"
#include "cli/eval_output.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_eval.h"
#include "cli/version_inputs.h"
#include "userapi/eval_runs.h"

namespace cuecard::cli {

base::Status runEvalRuns(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto page = userapi::ListEvalRuns(access->Client, ref->Workspace, ref->Name, ref->Version, cmd.Int("take"),
                                    cmd.Int("skip"));
  if (!page.ok()) {
    // IsNoEval is checked before mapBearer, so the missing-eval case gets its own message.
    if (userapi::IsNoEval(page.error())) return noEvalError(*ref);
    return mapBearer(page.error());
  }
  if (cmd.Bool("json")) return printJSON(cmd, page->ToJSON());
  // Only text mode special-cases an empty page; --json prints the empty page as it is.
  if (page->Data.empty()) {
    cmd.Out() << "No runs yet.\n";
    return {};
  }
  base::ColumnWriter table(cmd.Out());
  table.Write("RUN ID\tSTATUS\tVERDICT\tSCORE\tCASES\tMODEL\tCREATED\n");
  for (const auto& run : page->Data) {
    table.Write(fmt::format("{}\t{}\t{}\t{:.2f}\t{}\t{}\t{}\n", run.ID, run.Status, evalVerdictDisplay(run),
                            run.TotalScore, run.ProcessedCases, run.Model, base::FormatRFC3339(run.CreatedAt)));
  }
  table.Flush();
  // N is the number of rows on this page and T is the page's Total, e.g. "Showing 20 of 57." after
  // --take 20.
  cmd.Out() << fmt::format("\nShowing {} of {}.\n", page->Data.size(), page->Total);
  return {};
}

}  // namespace cuecard::cli
