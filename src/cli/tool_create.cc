/*
 * Body of `tool create`: parses the tool reference, loads the user API client and creates the tool
 * with the --description value. Errors from the API go through mapBearer, while errors from
 * parsing or from the client are returned unchanged. On success it prints the tool as JSON or one
 * confirmation line with its visibility.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_tool.h"
#include "cli/toolref.h"
#include "userapi/tools.h"

namespace cuecard::cli {

base::Status runToolCreate(CommandContext& cmd) {
  auto ref = parseToolRef(cmd.Args().at(0), false);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto tool = userapi::CreateTool(access->Client, ref->Workspace, ref->Name, cmd.String("description"));
  if (!tool.ok()) return mapBearer(tool.error());
  if (cmd.Bool("json")) return printJSON(cmd, tool->ToJSON());
  cmd.Out() << fmt::format("Created @{}/{} ({}) with a draft version.\n", ref->Workspace, tool->Name,
                           tool->Visibility);
  return {};
}

}  // namespace cuecard::cli
