/*
 * Implements the command that sets a prompt version's output schema. It reads the --file path,
 * parses it with parseOutputSchema and sends the result in one call. Every input problem is
 * reported before the client is loaded.
 */
#include <ostream>
#include <string>

#include "base/error.h"
#include "base/fs.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/version_inputs.h"
#include "userapi/metadata.h"

namespace cuecard::cli {

base::Status runVersionSetOutputSchema(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  const std::string path = cmd.String("file");
  // An empty --file counts as missing.
  if (path.empty()) return base::Error("--file is required");
  auto text = base::ReadFile(path);
  if (!text.ok()) return text.error().Wrap("reading " + path);
  auto schema = parseOutputSchema(path, *text);
  if (!schema.ok()) return schema.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version = userapi::SetPromptVersionOutputSchema(access->Client, ref->Workspace, ref->Name,
                                                       ref->Version, schema->value_or(base::JSONValue()));
  // Only registry errors go through mapBearer. File and parse errors return unchanged.
  if (!version.ok()) return mapBearer(version.error());

  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());
  cmd.Out() << "Updated output schema on @" << ref->Workspace << "/" << ref->Name << "@" << ref->Version
            << "\n";
  return {};
}

}  // namespace cuecard::cli
