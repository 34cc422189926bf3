/*
 * Prints a prompt version's pinned tools. reportPins is called by add, remove and rename after
 * their change: it fetches the pins again and prints a headline and an indented list.
 * runVersionToolsList prints the same pins as a table with a header row. In JSON mode both print
 * the same serialized pin list.
 */
#include <ostream>
#include <string>

#include "base/columns.h"
#include "base/error.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/toolref.h"
#include "userapi/pins.h"

namespace cuecard::cli {

// The headline is finished here. For example, "Removed @acme/search from" becomes "Removed
// @acme/search from @acme/greet@3.".
base::Status reportPins(CommandContext& cmd, const userapi::Client& client, const promptref::PromptRef& ref,
                        const std::string& headline) {
  // The change itself stays made when this listing fails.
  auto pins = userapi::GetPromptVersionTools(client, ref.Workspace, ref.Name, ref.Version);
  if (!pins.ok()) return mapBearer(pins.error());
  // JSON output drops the headline, so it matches runVersionToolsList exactly.
  if (cmd.Bool("json")) return printJSON(cmd, userapi::ToJSON(*pins));
  cmd.Out() << headline << " @" << ref.Workspace << "/" << ref.Name << "@" << ref.Version << ".\n";
  if (pins->empty()) {
    cmd.Out() << "\nNo tools pinned.\n";
    return {};
  }
  cmd.Out() << "\npinned tools:\n";
  // ColumnWriter aligns the tab-separated cells. Rows reach the stream through Flush after the
  // last one.
  base::ColumnWriter table(cmd.Out());
  for (const userapi::PromptToolPin& pin : *pins) {
    // Tool and version share one cell here as ref@version, while the list command gives them
    // separate columns.
    table.Write("  " + pin.Alias + "\t" + pin.ToolVersion.Tool.Ref() + "@" + pin.ToolVersion.Version + "\t" +
                pin.ToolVersion.Status + "\n");
  }
  table.Flush();
  return {};
}

base::Status runVersionToolsList(CommandContext& cmd) {
  auto ref = parsePromptVersionRef(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto pins = userapi::GetPromptVersionTools(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!pins.ok()) return mapBearer(pins.error());

  if (cmd.Bool("json")) return printJSON(cmd, userapi::ToJSON(*pins));
  if (pins->empty()) {
    cmd.Out() << "No tools pinned.\n";
    return {};
  }
  base::ColumnWriter table(cmd.Out());
  // The header row is written through the same writer so its columns line up with the data.
  table.Write("WIRE NAME\tTOOL\tVERSION\tSTATUS\n");
  for (const userapi::PromptToolPin& pin : *pins) {
    table.Write(pin.Alias + "\t" + pin.ToolVersion.Tool.Ref() + "\t" + pin.ToolVersion.Version + "\t" +
                pin.ToolVersion.Status + "\n");
  }
  table.Flush();
  return {};
}

}  // namespace cuecard::cli
