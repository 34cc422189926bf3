/*
 * Lists one page of a workspace's datasets, filtered by --search and paged by --limit and
 * --offset. It prints JSON, or a table followed by a count line.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/columns.h"
#include "base/timefmt.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/datasets.h"

namespace cuecard::cli {

base::Status runDatasetList(CommandContext& cmd) {
  auto workspace = parseWorkspaceRef(cmd.Args().at(0));
  if (!workspace.ok()) return workspace.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto page = userapi::ListDatasets(access->Client, *workspace, cmd.String("search"), cmd.Int("limit"),
                                    cmd.Int("offset"));
  if (!page.ok()) return mapBearer(page.error());
  if (cmd.Bool("json")) return printJSON(cmd, page->ToJSON());
  if (page->Data.empty()) {
    cmd.Out() << "No datasets found.\n";
    return {};
  }
  base::ColumnWriter table(cmd.Out());
  for (const auto& dataset : page->Data) {
    table.Write(
        fmt::format("@{}/{}\t{}\n", *workspace, dataset.Name, base::FormatRFC3339(dataset.UpdatedAt)));
  }
  table.Flush();
  // The page size is compared with the registry's total: with 20 rows of 57 this prints "Showing
  // 20 of 57.".
  cmd.Out() << fmt::format("\nShowing {} of {}.\n", page->Data.size(), page->Total);
  return {};
}

}  // namespace cuecard::cli
