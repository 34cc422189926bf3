/*
 * Replaces the schema on a dataset version with JSON read from a file or from standard input, then
 * reports the updated version and its validation report. The input is read and parsed before the
 * client is loaded, so malformed JSON fails without a network call. A JSON null is accepted and
 * passed on as "no schema".
 */
#include <fmt/format.h>

#include <ostream>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "cli/dataset_output.h"
#include "cli/dataset_ref.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/datasets.h"
#include "userapi/decode.h"

namespace cuecard::cli {
namespace {

// One JSON object, or null for no schema; the content is the registry's
// to judge.
base::Result<base::JSONValue> parseSchemaObject(std::string_view data) {
  // CheckJSON rejects malformed text first. Only after that is the trimmed text decoded as a map.
  // Either failure is wrapped with the same context, so the user sees one message shape.
  base::JSONValue schema;
  base::Status parsed = base::CheckJSON(data);
  if (parsed.ok()) parsed = userapi::decode::Map(base::TrimSpace(data), schema);
  if (!parsed.ok()) return parsed.error().Wrap("parsing schema as a JSON object");
  return schema;
}

}  // namespace

base::Status runDatasetSchemaSet(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();
  const std::string path = cmd.String("file");
  // --file has no default here, unlike schema get. "-" selects stdin through readFileOrStdin.
  if (path.empty()) return base::Error("--file is required (path to a JSON Schema, or - for stdin)");
  auto data = readFileOrStdin(cmd, path);
  if (!data.ok()) return data.error();
  auto schema = parseSchemaObject(*data);
  if (!schema.ok()) return schema.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version = userapi::SetDatasetSchema(access->Client, ref->Workspace, ref->Name, ref->Version, *schema);
  if (!version.ok()) return mapBearer(version.error());
  // With --json the whole version record is printed and the separate validation block is skipped.
  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());
  // The version printed is the one in the registry's response, which can differ from the one
  // written in the reference.
  cmd.Out() << fmt::format("Updated schema on @{}/{}@{}\n", ref->Workspace, ref->Name, version->Version);
  writeDatasetValidation(cmd.Out(), version->Validation);
  return {};
}

}  // namespace cuecard::cli
