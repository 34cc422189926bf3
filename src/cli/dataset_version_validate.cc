/*
 * Reports the validation state of a dataset version. The command returns an error when cases
 * violate the schema, so the result can gate scripts. Reading the version is the only registry
 * call.
 */
#include <fmt/format.h>

#include "base/error.h"
#include "base/json.h"
#include "cli/dataset_output.h"
#include "cli/dataset_ref.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/datasets.h"

namespace cuecard::cli {

base::Status runDatasetVersionValidate(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  // The registry keeps the report live, so reading the version is the check.
  auto version = userapi::GetDatasetVersion(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!version.ok()) return mapBearer(version.error());
  const auto& report = version->Validation;
  if (cmd.Bool("json")) {
    // A version without a report prints JSON null. CUECARD_TRY leaves early only if printing
    // itself fails.
    CUECARD_TRY(printJSON(cmd, report ? report->ToJSON() : base::JSONValue(nullptr)));
  } else {
    writeDatasetValidation(cmd.Out(), report);
  }
  // The report is printed before the error is returned, so output appears even on failure. A
  // missing report counts as success.
  if (report && !report->Valid) {
    return base::Error(fmt::format("{} case violation(s)", report->Violations.size()));
  }
  return {};
}

}  // namespace cuecard::cli
