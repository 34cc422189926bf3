/*
 * Implements the command that deletes one prompt version by its @workspace/name@version reference
 * and confirms it as JSON or as a line of text.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/json.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_prompt.h"
#include "cli/version_inputs.h"
#include "userapi/versions.h"

namespace cuecard::cli {

base::Status runVersionDelete(CommandContext& cmd) {
  const std::string& arg = cmd.Args().at(0);
  auto ref = parseVersionArg(arg);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  // Registry failures go through mapBearer, as in the other version commands.
  auto deleted = userapi::DeletePromptVersion(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!deleted.ok()) return mapBearer(deleted.error());
  if (cmd.Bool("json")) {
    base::JSONValue result = base::JSONValue::object();
    result["deleted"] = *deleted;
    // The argument is echoed exactly as typed, not rebuilt from the parsed parts.
    result["ref"] = arg;
    return printJSON(cmd, result);
  }
  // The registry's boolean shows only in the JSON form.
  cmd.Out() << fmt::format("Deleted @{}/{}@{}\n", ref->Workspace, ref->Name, ref->Version);
  return {};
}

}  // namespace cuecard::cli
