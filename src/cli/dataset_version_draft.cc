/*
 * Creates a new draft version of a dataset. A version in the reference is accepted but never sent,
 * because only the workspace and the name reach CreateDatasetVersion.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/dataset_ref.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/datasets.h"

namespace cuecard::cli {

base::Status runDatasetVersionDraft(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), false);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto draft = userapi::CreateDatasetVersion(access->Client, ref->Workspace, ref->Name);
  if (!draft.ok()) return mapBearer(draft.error());
  if (cmd.Bool("json")) return printJSON(cmd, draft->ToJSON());
  // CaseCount is the number of cases the new draft starts with, reported as carried forward.
  cmd.Out() << fmt::format("Created draft of @{}/{} ({} cases carried forward)\n", ref->Workspace, ref->Name,
                           draft->CaseCount);
  return {};
}

}  // namespace cuecard::cli
