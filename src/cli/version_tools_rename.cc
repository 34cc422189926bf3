#include <string>

#include "base/error.h"
#include "base/text.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/toolref.h"
#include "userapi/pins.h"

namespace cuecard::cli {

base::Status runVersionToolsRename(CommandContext& cmd) {
  auto ref = parsePromptVersionRef(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  // A prompt version pins at most one version of a tool, so a version in
  // the tool reference is not needed and ignored.
  auto tool = parseToolRef(cmd.Args()[1], false);
  if (!tool.ok()) return tool.error();
  const std::string alias = cmd.String("as");
  if (alias.empty()) return base::Error("--as is required");
  CUECARD_TRY(checkWireName(alias));

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto updated = userapi::UpdateToolLink(access->Client, ref->Workspace, ref->Name, ref->Version,
                                         tool->Workspace, tool->Name, alias);
  if (!updated.ok()) return mapBearer(updated.error());
  return reportPins(cmd, access->Client, *ref,
                    "Renamed @" + tool->Workspace + "/" + tool->Name + " to " + base::Quote(alias) + " on");
}

}  // namespace cuecard::cli
