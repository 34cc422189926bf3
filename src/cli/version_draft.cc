/*
 * Implements the command that asks the registry to create a new draft version of a prompt and
 * prints the version number it assigned.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_prompt.h"
#include "promptref/promptref.h"
#include "userapi/versions.h"

namespace cuecard::cli {

base::Status runVersionDraft(CommandContext& cmd) {
  // The reference carries no version here: the registry picks it, and the output reads it from the
  // returned draft.
  auto ref = promptref::Parse(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto draft = userapi::CreatePromptVersion(access->Client, ref->Workspace, ref->Name);
  if (!draft.ok()) return mapBearer(draft.error());
  if (cmd.Bool("json")) return printJSON(cmd, draft->ToJSON());
  cmd.Out() << fmt::format("Created draft @{}/{}@{}\n", ref->Workspace, ref->Name, draft->Version);
  return {};
}

}  // namespace cuecard::cli
