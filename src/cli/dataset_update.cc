#include <fmt/format.h>

#include <ostream>

#include "base/error.h"
#include "cli/dataset_ref.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/datasets.h"

namespace cuecard::cli {

base::Status runDatasetUpdate(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), false);
  if (!ref.ok()) return ref.error();
  // An empty value is a request to clear the description, so only a missing
  // flag is refused.
  if (!cmd.Changed("description")) return base::Error("--description is required");

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto dataset = userapi::UpdateDataset(access->Client, ref->Workspace, ref->Name, cmd.String("description"));
  if (!dataset.ok()) return mapBearer(dataset.error());
  if (cmd.Bool("json")) return printJSON(cmd, dataset->ToJSON());
  cmd.Out() << fmt::format("Updated @{}/{}\n", ref->Workspace, dataset->Name);
  return {};
}

}  // namespace cuecard::cli
