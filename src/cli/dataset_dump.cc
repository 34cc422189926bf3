/*
 * Downloads one dataset version into a directory. It prepares the directory, fetches the dataset
 * and the version metadata, downloads the cases and writes them with writeDatasetDump. It then
 * reports a short summary as JSON or as one line.
 */
#include <fmt/format.h>

#include <ostream>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "cli/dataset_output.h"
#include "cli/dataset_ref.h"
#include "cli/dump_dir.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/dataset_transfer.h"
#include "userapi/datasets.h"

namespace cuecard::cli {

base::Status runDatasetDump(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();
  const std::string dir = cmd.String("to");
  if (dir.empty()) return base::Error("--to is required");
  // The destination is prepared before the credentials are read, so it may
  // exist even when a later step fails.
  CUECARD_TRY(prepareDumpDir(dir, cmd.Bool("force")));

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  // The dataset itself is fetched for its name and description, which go into dataset.yaml.
  auto dataset = userapi::GetDataset(access->Client, ref->Workspace, ref->Name);
  if (!dataset.ok()) return mapBearer(dataset.error());
  auto version =
      userapi::GetDatasetVersionForDownload(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!version.ok()) return mapBearer(version.error());
  auto cases = downloadVersionCases(access->Client, *version);
  if (!cases.ok()) return cases.error();

  CUECARD_TRY(writeDatasetDump(dir, *dataset, *version, *cases));
  if (cmd.Bool("json")) {
    base::JSONValue out = base::JSONValue::object();
    out["caseCount"] = version->CaseCount;
    out["directory"] = dir;
    // hasSchema is true only for a non-empty object, the same test schemaSummary uses for "none".
    out["hasSchema"] = version->Schema.is_object() && !version->Schema.empty();
    out["status"] = version->Status;
    out["version"] = version->Version;
    return printJSON(cmd, out);
  }
  // The version printed is version->Version as the registry returned it, not the text of the
  // reference.
  cmd.Out() << fmt::format("Dumped @{}/{}@{} to {} ({} cases)\n", ref->Workspace, ref->Name, version->Version,
                           dir, version->CaseCount);
  return {};
}

}  // namespace cuecard::cli
