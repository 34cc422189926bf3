#include <fmt/format.h>

#include <ostream>

#include "base/error.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_tool.h"
#include "cli/toolref.h"
#include "userapi/tools.h"

namespace cuecard::cli {

base::Status runToolUpdate(CommandContext& cmd) {
  auto ref = parseToolRef(cmd.Args().at(0), false);
  if (!ref.ok()) return ref.error();
  // An empty --description is a request to clear it, so only a missing flag
  // is refused.
  if (!cmd.Changed("description")) return base::Error("--description is required");

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto tool = userapi::UpdateTool(access->Client, ref->Workspace, ref->Name, cmd.String("description"));
  if (!tool.ok()) return mapBearer(tool.error());
  if (cmd.Bool("json")) return printJSON(cmd, tool->ToJSON());
  cmd.Out() << fmt::format("Updated @{}/{}.\n", ref->Workspace, tool->Name);
  return {};
}

}  // namespace cuecard::cli
