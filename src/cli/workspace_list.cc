/*
 * Lists the workspaces returned for the loaded client, as JSON or as one aligned row per
 * workspace, with no header row.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/columns.h"
#include "base/text.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_collection.h"
#include "userapi/records.h"
#include "userapi/workspaces.h"

namespace cuecard::cli {

base::Status runWorkspaceList(CommandContext& cmd) {
  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto workspaces = userapi::ListWorkspaces(access->Client);
  // Listing errors pass through mapBearer.
  if (!workspaces.ok()) return mapBearer(workspaces.error());
  if (cmd.Bool("json")) return printJSON(cmd, userapi::ToJSON(*workspaces));
  if (workspaces->empty()) {
    cmd.Out() << "No workspaces found.\n";
    return {};
  }
  base::ColumnWriter table(cmd.Out());
  for (const auto& workspace : *workspaces) {
    // An empty display name is shown as a dash so the row keeps a visible cell in that column.
    const std::string display = workspace.DisplayName.empty() ? "—" : workspace.DisplayName;
    // The name gets an @ prefix and the role is lowercased. For example, role "OWNER" for
    // workspace acme prints "@acme  owner  …".
    table.Write(fmt::format("@{}\t{}\t{}\t{}\n", workspace.Name, base::ToLower(workspace.Role), display,
                            workspace.Description));
  }
  table.Flush();
  return {};
}

}  // namespace cuecard::cli
