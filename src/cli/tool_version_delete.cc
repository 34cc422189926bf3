/*
 * Body of `tool version delete`: parses a reference that must carry a version and deletes that
 * version through the API. It reports either a JSON object with deleted=true and the version, or
 * one confirmation line.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_tool.h"
#include "cli/toolref.h"
#include "userapi/tools.h"

namespace cuecard::cli {

base::Status runToolVersionDelete(CommandContext& cmd) {
  auto ref = parseToolRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto deleted = userapi::DeleteToolVersion(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!deleted.ok()) return mapBearer(deleted.error());
  if (cmd.Bool("json")) {
    base::JSONValue out = base::JSONValue::object();
    out["deleted"] = true;
    // The version comes from the command line, since the delete call's result is only checked for
    // success.
    out["version"] = ref->Version;
    return printJSON(cmd, out);
  }
  cmd.Out() << fmt::format("Deleted @{}/{}@{}.\n", ref->Workspace, ref->Name, ref->Version);
  return {};
}

}  // namespace cuecard::cli
