/*
 * Runs file delete: it parses the version argument, requires --name, strips its mustache suffix
 * and asks the registry to remove that file from the version. With --json it prints an object
 * holding the delete result and the stripped name; otherwise one line naming the file and version.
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

base::Status runFileDelete(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  const std::string flag = cmd.String("name");
  if (flag.empty()) return base::Error("--name is required");
  const std::string name = stripMustacheSuffix(flag);

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto deleted = userapi::DeletePromptFile(access->Client, ref->Workspace, ref->Name, ref->Version, name);
  if (!deleted.ok()) return mapBearer(deleted.error());

  if (cmd.Bool("json")) {
    base::JSONValue out = base::JSONValue::object();
    // deleted holds what DeletePromptFile returned, and fileName is the stripped name that was
    // sent, not the raw flag.
    out["deleted"] = *deleted;
    out["fileName"] = name;
    return printJSON(cmd, out);
  }
  cmd.Out() << "Deleted " << name << " from @" << ref->Workspace << "/" << ref->Name << "@" << ref->Version
            << "\n";
  return {};
}

}  // namespace cuecard::cli
