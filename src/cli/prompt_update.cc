/*
 * Changes a prompt's description on the registry and prints a confirmation, or the updated prompt
 * as JSON. A rejected bearer becomes a login hint.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/error.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_prompt.h"
#include "promptref/promptref.h"
#include "userapi/prompts.h"

namespace cuecard::cli {

base::Status runPromptUpdate(CommandContext& cmd) {
  auto ref = promptref::Parse(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();
  // An empty --description clears the description, so only its absence is
  // an error.
  if (!cmd.Changed("description")) return base::Error("--description is required");

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto prompt =
      userapi::UpdatePromptDescription(access->Client, ref->Workspace, ref->Name, cmd.String("description"));
  if (!prompt.ok()) return mapBearer(prompt.error());
  if (cmd.Bool("json")) return printJSON(cmd, prompt->ToJSON());
  // The name printed is the registry's; the workspace is the argument's.
  cmd.Out() << fmt::format("Updated @{}/{}\n", ref->Workspace, prompt->Name);
  return {};
}

}  // namespace cuecard::cli
