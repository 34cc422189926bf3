/*
 * Runs the entrypoint command: it marks the named file as its version's entrypoint, or with
 * --clear removes that mark, and reports the updated version as JSON or as one line of text.
 */
#include <ostream>
#include <string>

#include "base/error.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/version_inputs.h"
#include "userapi/files.h"

namespace cuecard::cli {

base::Status runFileSetEntrypoint(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  const std::string flag = cmd.String("name");
  if (flag.empty()) return base::Error("--name is required");
  const std::string name = stripMustacheSuffix(flag);
  const bool clear = cmd.Bool("clear");

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version =
      userapi::SetPromptFileEntrypoint(access->Client, ref->Workspace, ref->Name, ref->Version, name, !clear);
  if (!version.ok()) return mapBearer(version.error());

  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());
  cmd.Out() << (clear ? "Cleared" : "Marked") << " entrypoint " << name << " on @" << ref->Workspace << "/"
            << ref->Name << "@" << ref->Version << "\n";
  return {};
}

}  // namespace cuecard::cli
