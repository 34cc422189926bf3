/*
 * Implements the tools remove command. It parses the prompt version and the tool reference,
 * unlinks the tool by workspace and name alone, then prints the remaining pins through reportPins.
 */
#include <string>

#include "base/error.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/toolref.h"
#include "userapi/pins.h"

namespace cuecard::cli {

base::Status runVersionToolsRemove(CommandContext& cmd) {
  auto ref = parsePromptVersionRef(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  // False here, as in rename, and no tool version reaches UnlinkTool.
  auto tool = parseToolRef(cmd.Args()[1], false);
  if (!tool.ok()) return tool.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto unlinked = userapi::UnlinkTool(access->Client, ref->Workspace, ref->Name, ref->Version,
                                      tool->Workspace, tool->Name);
  if (!unlinked.ok()) return mapBearer(unlinked.error());
  // Runs only after a successful unlink. If this listing fails, the removal stays made.
  return reportPins(cmd, access->Client, *ref, "Removed @" + tool->Workspace + "/" + tool->Name + " from");
}

}  // namespace cuecard::cli
