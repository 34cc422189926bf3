/*
 * Body of `tool get`: fetches the tool and prints it either as JSON or as a header followed by
 * optional lines for description, tags and dependents. It ends with an aligned table of versions,
 * or "No versions." when none are listed. Each optional line is printed only when its field is
 * present and, for text fields, not empty.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/columns.h"
#include "base/text.h"
#include "base/timefmt.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_tool.h"
#include "cli/toolref.h"
#include "userapi/tools.h"

namespace cuecard::cli {

base::Status runToolGet(CommandContext& cmd) {
  auto ref = parseToolRef(cmd.Args().at(0), false);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto tool = userapi::GetTool(access->Client, ref->Workspace, ref->Name);
  if (!tool.ok()) return mapBearer(tool.error());
  if (cmd.Bool("json")) return printJSON(cmd, tool->ToJSON());

  std::ostream& out = cmd.Out();
  out << fmt::format("@{}/{}\n", ref->Workspace, tool->Name);
  out << fmt::format("visibility: {}\n", tool->Visibility);
  if (!tool->Description.empty()) out << fmt::format("description: {}\n", tool->Description);
  // Tags are optional: the line is left out both when the field is absent and when the list is
  // empty.
  if (tool->Tags && !tool->Tags->empty()) out << fmt::format("tags: {}\n", base::FormatList(*tool->Tags));
  if (tool->DependentCount) {
    out << fmt::format("dependents: {} published prompt version(s)\n", *tool->DependentCount);
  }
  // An absent version list and an empty one are treated the same way, and the function returns
  // before the table is set up.
  if (!tool->Versions || tool->Versions->Data.empty()) {
    out << "\nNo versions.\n";
    return {};
  }
  out << "\nversions:\n";
  // Each row is tab-separated cells; Flush is called after the last row so the writer's output is
  // complete before the function returns.
  base::ColumnWriter table(out);
  for (const auto& version : tool->Versions->Data) {
    table.Write(fmt::format("  {}\t{}\t{}\n", version.Version, version.Status,
                            base::FormatRFC3339(version.UpdatedAt)));
  }
  table.Flush();
  return {};
}

}  // namespace cuecard::cli
