/*
 * Body of `tool list`: parses a workspace reference and passes --search, --limit and --offset
 * unchanged to ListTools. It prints the page as JSON, or "No tools found.", or an aligned table
 * followed by a count line.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/columns.h"
#include "base/timefmt.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_tool.h"
#include "userapi/tools.h"

namespace cuecard::cli {

base::Status runToolList(CommandContext& cmd) {
  auto workspace = parseWorkspaceRef(cmd.Args().at(0));
  if (!workspace.ok()) return workspace.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto page = userapi::ListTools(access->Client, *workspace, cmd.String("search"), cmd.Int("limit"),
                                 cmd.Int("offset"));
  if (!page.ok()) return mapBearer(page.error());
  if (cmd.Bool("json")) return printJSON(cmd, page->ToJSON());
  if (page->Data.empty()) {
    cmd.Out() << "No tools found.\n";
    return {};
  }
  base::ColumnWriter table(cmd.Out());
  for (const auto& tool : page->Data) {
    table.Write(fmt::format("@{}/{}\t{}\t{}\n", *workspace, tool.Name, tool.Visibility,
                            base::FormatRFC3339(tool.UpdatedAt)));
  }
  table.Flush();
  // Compares this page's rows with the server's total, so with 20 rows out of 57 matches it prints
  // "Showing 20 of 57.".
  cmd.Out() << fmt::format("\nShowing {} of {}.\n", page->Data.size(), page->Total);
  return {};
}

}  // namespace cuecard::cli
