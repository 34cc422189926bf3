/*
 * Creates a dataset from an @workspace/name reference with an optional description. It prints the
 * registry's answer as JSON with --json, otherwise one confirmation line.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/dataset_ref.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/datasets.h"

namespace cuecard::cli {

base::Status runDatasetCreate(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), false);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto dataset = userapi::CreateDataset(access->Client, ref->Workspace, ref->Name, cmd.String("description"));
  if (!dataset.ok()) return mapBearer(dataset.error());
  if (cmd.Bool("json")) return printJSON(cmd, dataset->ToJSON());
  // The name shown is the one the registry returned, not the typed one.
  cmd.Out() << fmt::format("Created @{}/{} with an initial draft\n", ref->Workspace, dataset->Name);
  return {};
}

}  // namespace cuecard::cli
