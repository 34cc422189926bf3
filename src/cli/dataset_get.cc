/*
 * Shows one dataset. With --json it prints the registry object; otherwise a header, the
 * description if any, and one aligned row per version with status, case count and update time.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/columns.h"
#include "base/timefmt.h"
#include "cli/dataset_ref.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/datasets.h"

namespace cuecard::cli {

base::Status runDatasetGet(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), false);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto dataset = userapi::GetDataset(access->Client, ref->Workspace, ref->Name);
  if (!dataset.ok()) return mapBearer(dataset.error());
  if (cmd.Bool("json")) return printJSON(cmd, dataset->ToJSON());

  std::ostream& out = cmd.Out();
  out << fmt::format("@{}/{}\n", ref->Workspace, dataset->Name);
  if (!dataset->Description.empty()) out << fmt::format("description: {}\n", dataset->Description);
  // A missing version list and an empty one both print "No versions.".
  if (!dataset->Versions || dataset->Versions->Data.empty()) {
    out << "\nNo versions.\n";
    return {};
  }
  out << "\nversions:\n";
  // Rows are written through ColumnWriter, and Flush is called after the last one so the aligned
  // table reaches the stream.
  base::ColumnWriter table(out);
  for (const auto& version : dataset->Versions->Data) {
    table.Write(fmt::format("  {}\t{}\t{} cases\t{}\n", version.Version, version.Status, version.CaseCount,
                            base::FormatRFC3339(version.UpdatedAt)));
  }
  table.Flush();
  return {};
}

}  // namespace cuecard::cli
