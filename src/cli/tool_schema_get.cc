/*
 * Body of `tool schema get`: fetches one version and prints its input schema, or its output schema
 * with --output, as JSON with sorted keys and two-space indentation plus a newline. With --file
 * the text goes atomically to that path instead, and only a confirmation line is printed. Asking
 * for an output schema that the version lacks is an error.
 */
#include <fmt/format.h>

#include <ostream>
#include <string>

#include "base/error.h"
#include "base/fs.h"
#include "base/json.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_toolschema.h"
#include "cli/toolref.h"
#include "userapi/tools.h"

namespace cuecard::cli {

// --json changes nothing here: the output is JSON already.
base::Status runToolSchemaGet(CommandContext& cmd) {
  auto ref = parseToolRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();
  // Both flags are read before the client is loaded, but they are only acted on after the version
  // has been fetched.
  const bool output = cmd.Bool("output");
  const std::string path = cmd.String("file");

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version = userapi::GetToolVersion(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!version.ok()) return mapBearer(version.error());

  if (output && !version->HasOutputSchema()) {
    return base::Error(fmt::format("@{}/{}@{} has no output schema", ref->Workspace, ref->Name, version->Version));
  }
  const base::JSONValue& schema = output ? version->OutputSchema : version->InputSchema;
  // escape_html is not set here, unlike in tool_output.cc's dump files, so these options leave <,
  // > and & as they are.
  auto encoded = base::EncodeJSON(schema, {.indent = "  ", .sort_keys = true});
  if (!encoded.ok()) return encoded.error().Wrap("rendering schema");
  const std::string text = *encoded + "\n";

  // Without --file the schema goes to stdout with no extra line, so the output can be redirected
  // to a file.
  if (path.empty()) {
    cmd.Out() << text;
    return {};
  }
  auto written = base::WriteFileAtomic(path, text, 0644);
  if (!written.ok()) return written.error().Wrap("writing " + path);
  cmd.Out() << "Wrote " << path << ".\n";
  return {};
}

}  // namespace cuecard::cli
