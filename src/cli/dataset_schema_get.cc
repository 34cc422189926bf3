/*
 * Fetches the schema of one dataset version from the registry and writes it as JSON, either to
 * standard output or atomically to a file. The reference must carry a version. It is parsed before
 * any client is loaded, so a bad argument fails without contacting the registry.
 */
#include <fmt/format.h>

#include <ostream>
#include <string>

#include "base/fs.h"
#include "cli/dataset_output.h"
#include "cli/dataset_ref.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/datasets.h"

namespace cuecard::cli {

// --json changes nothing here: the output is JSON already.
base::Status runDatasetSchemaGet(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();
  const std::string path = cmd.String("file");

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version = userapi::GetDatasetVersion(access->Client, ref->Workspace, ref->Name, ref->Version);
  // Registry failures pass through mapBearer. Local parse and encode failures are returned
  // unchanged.
  if (!version.ok()) return mapBearer(version.error());
  auto text = encodeDatasetSchema(version->Schema);
  if (!text.ok()) return text.error();

  // An empty --file or "-" prints to stdout. The confirmation for a written file goes to the error
  // stream, so stdout carries only schema text.
  if (path.empty() || path == "-") {
    cmd.Out() << *text;
    return {};
  }
  auto written = base::WriteFileAtomic(path, *text, 0644);
  if (!written.ok()) return written.error().Wrap("writing " + path);
  cmd.Err() << fmt::format("Wrote schema to {}\n", path);
  return {};
}

}  // namespace cuecard::cli
