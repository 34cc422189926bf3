#include <fmt/format.h>

#include <ostream>

#include "base/error.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_tool.h"
#include "cli/toolref.h"
#include "userapi/tools.h"

namespace cuecard::cli {

base::Status runToolVersionSetReadme(CommandContext& cmd) {
  auto ref = parseToolRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();
  auto input = readReadmeInput(cmd);
  if (!input.ok()) return input.error();
  if (input->content_set && input->file_set)
    return base::Error("--content and --file are mutually exclusive");
  if (!input->content_set && !input->file_set) return base::Error("nothing to set: pass --content or --file");

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version =
      userapi::SetToolVersionReadme(access->Client, ref->Workspace, ref->Name, ref->Version, input->text);
  if (!version.ok()) return mapBearer(version.error());
  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());
  cmd.Out() << fmt::format("Set the README on @{}/{}@{}.\n", ref->Workspace, ref->Name, version->Version);
  return {};
}

}  // namespace cuecard::cli
