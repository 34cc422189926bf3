/*
 * Uploads a cases file, or standard input, to one dataset version and reports what the registry
 * made of it. The reference, --file, upload file name and input bytes are all checked before the
 * API client is loaded, so input mistakes surface first.
 */
#include <fmt/format.h>

#include <ostream>
#include <string>

#include "base/error.h"
#include "cli/dataset_output.h"
#include "cli/dataset_ref.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/dataset_transfer.h"

namespace cuecard::cli {

base::Status runDatasetCasesPush(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();
  const std::string path = cmd.String("file");
  if (path.empty()) return base::Error("--file is required (path to a cases file, or - for stdin)");
  // The name sent decides the format. --format wins over the path's base name, and "-" needs
  // --format.
  auto filename = casesUploadFilename(path, cmd.String("format"));
  if (!filename.ok()) return filename.error();
  // The bytes go up unchanged: the registry reads the format from the name.
  auto data = readFileOrStdin(cmd, path);
  if (!data.ok()) return data.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto ingested =
      userapi::IngestCases(access->Client, ref->Workspace, ref->Name, ref->Version, *filename, *data);
  // Registry errors go through mapBearer; errors from the local steps above are returned
  // unchanged.
  if (!ingested.ok()) return mapBearer(ingested.error());
  if (cmd.Bool("json")) return printJSON(cmd, ingested->ToJSON());

  std::ostream& out = cmd.Out();
  out << fmt::format("Uploaded {} case(s) to @{}/{}@{}\n", ingested->CaseCount, ref->Workspace, ref->Name,
                     ref->Version);
  if (ingested->SchemaInferred) out << "schema: inferred from this upload\n";
  // One line per suggested enum field, its values shown as formatValueList writes them, for
  // example "[en fr]".
  for (const auto& suggestion : ingested->EnumSuggestions) {
    out << fmt::format("enum suggestion: {} → {}\n", suggestion.Field, formatValueList(suggestion.Values));
  }
  writeDatasetValidation(out, ingested->Validation);
  return {};
}

}  // namespace cuecard::cli
