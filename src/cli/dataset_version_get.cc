/*
 * Shows one dataset version, either as the full record in JSON or as text lines. The text gives
 * the resolved version, the status, the case count and gzipped size, a schema summary, and the
 * validation report.
 */
#include <fmt/format.h>

#include <cstdint>
#include <ostream>

#include "cli/dataset_output.h"
#include "cli/dataset_ref.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/datasets.h"

namespace cuecard::cli {

base::Status runDatasetVersionGet(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version = userapi::GetDatasetVersion(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!version.ok()) return mapBearer(version.error());
  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());

  std::ostream& out = cmd.Out();
  // The version comes from the registry's response. A reference such as @ws/name@draft can
  // therefore print a different version than the one typed.
  out << fmt::format("@{}/{}@{}\n", ref->Workspace, ref->Name, version->Version);
  out << fmt::format("status: {}\n", version->Status);
  // ByteSize is cast to a 64-bit integer, so it always prints as a whole number.
  out << fmt::format("cases: {} ({} bytes gzipped)\n", version->CaseCount,
                     static_cast<std::int64_t>(version->ByteSize));
  out << fmt::format("schema: {}\n", schemaSummary(version->Schema));
  writeDatasetValidation(out, version->Validation);
  return {};
}

}  // namespace cuecard::cli
