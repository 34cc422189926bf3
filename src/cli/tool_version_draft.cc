/*
 * Body of `tool version draft`: parses the tool reference and opens a draft version through the
 * API. It prints either the new draft as JSON or one line naming the tool.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_tool.h"
#include "cli/toolref.h"
#include "userapi/tools.h"

namespace cuecard::cli {

base::Status runToolVersionDraft(CommandContext& cmd) {
  auto ref = parseToolRef(cmd.Args().at(0), false);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto draft = userapi::CreateToolVersionDraft(access->Client, ref->Workspace, ref->Name);
  if (!draft.ok()) return mapBearer(draft.error());
  if (cmd.Bool("json")) return printJSON(cmd, draft->ToJSON());
  cmd.Out() << fmt::format("Opened a draft version of @{}/{}.\n", ref->Workspace, ref->Name);
  return {};
}

}  // namespace cuecard::cli
