/*
 * Implements the command that shows one prompt version: raw JSON with --json, otherwise a
 * fixed-width table of its fields followed by its file names. Two helpers turn the metadata and
 * the model config into single lines for that table.
 */
#include <fmt/format.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "base/timefmt.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_prompt.h"
#include "cli/version_inputs.h"
#include "userapi/versions.h"

namespace cuecard::cli {
namespace {

// Lists the metadata's top-level keys in sorted order, joined by ", ". Anything that is not an
// object, or an empty object, gives "(none)".
std::string metadataKeys(const base::JSONValue& metadata) {
  std::vector<std::string> keys;
  if (metadata.is_object()) {
    for (const auto& [key, value] : metadata.items()) keys.push_back(key);
  }
  if (keys.empty()) return "(none)";
  std::sort(keys.begin(), keys.end());
  return base::Join(keys, ", ");
}

// Renders the provider lower-cased, then the model, then the parameters as compact JSON with
// sorted keys. For example, OPENAI, gpt-4o and {temperature: 0.5} give openai gpt-4o
// {"temperature":0.5}. Null parameters or a failed encoding show as {}.
std::string modelConfigLine(const std::optional<userapi::ModelConfig>& config) {
  if (!config) return "(none)";
  std::string parameters = "{}";
  if (!config->Parameters.is_null()) {
    auto encoded = base::EncodeJSON(config->Parameters, {.sort_keys = true});
    if (encoded.ok()) parameters = std::move(*encoded);
  }
  return fmt::format("{} {} {}", base::ToLower(config->Provider), config->Model, parameters);
}

}  // namespace

base::Status runVersionGet(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version = userapi::GetPromptVersion(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!version.ok()) return mapBearer(version.error());
  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());

  std::ostream& out = cmd.Out();
  out << fmt::format("Prompt:        @{}/{}\n", ref->Workspace, ref->Name)
      << fmt::format("Version:       {}\n", version->Version)
      << fmt::format("Status:        {}\n", version->Status)
      << fmt::format("Created:       {}\n", base::FormatRFC3339(version->CreatedAt))
      << fmt::format("Updated:       {}\n", base::FormatRFC3339(version->UpdatedAt))
      << fmt::format("Metadata:      {}\n", metadataKeys(version->Metadata))
      << fmt::format("Output schema: {}\n", version->HasOutputSchema() ? "set" : "(none)")
      << fmt::format("Model config:  {}\n", modelConfigLine(version->ModelConfig))
      << fmt::format("Files ({}):\n", version->Files.size());
  // Entrypoint files are marked with a trailing " *".
  for (const auto& file : version->Files)
    out << fmt::format("  {}{}\n", file.Name, file.IsEntrypoint ? " *" : "");
  return {};
}

}  // namespace cuecard::cli
