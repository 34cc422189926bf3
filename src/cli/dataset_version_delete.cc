/*
 * Deletes one dataset version named by a reference that must include a version, then confirms in
 * text or as a JSON object.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/json.h"
#include "cli/dataset_ref.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/datasets.h"

namespace cuecard::cli {

base::Status runDatasetVersionDelete(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto deleted = userapi::DeleteDatasetVersion(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!deleted.ok()) return mapBearer(deleted.error());
  if (cmd.Bool("json")) {
    base::JSONValue out = base::JSONValue::object();
    // Unlike eval delete, the JSON holds the value the registry returned rather than a fixed true.
    out["deleted"] = *deleted;
    return printJSON(cmd, out);
  }
  // The text output echoes the version exactly as it was written in the reference.
  cmd.Out() << fmt::format("Deleted @{}/{}@{}\n", ref->Workspace, ref->Name, ref->Version);
  return {};
}

}  // namespace cuecard::cli
