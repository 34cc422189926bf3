/*
 * Fetches one prompt by @workspace/name reference. It prints the name, description, visibility and
 * RFC 3339 creation and update times, or the full JSON with --json.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/timefmt.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_prompt.h"
#include "promptref/promptref.h"
#include "userapi/prompts.h"

namespace cuecard::cli {

base::Status runPromptGet(CommandContext& cmd) {
  auto ref = promptref::Parse(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto prompt = userapi::GetPrompt(access->Client, ref->Workspace, ref->Name);
  if (!prompt.ok()) return mapBearer(prompt.error());
  if (cmd.Bool("json")) return printJSON(cmd, prompt->ToJSON());
  // The kind shows only in the JSON form.
  cmd.Out() << fmt::format("Name:        @{}/{}\n", ref->Workspace, prompt->Name)
            << fmt::format("Description: {}\n", prompt->Description)
            << fmt::format("Visibility:  {}\n", prompt->Visibility)
            << fmt::format("Created:     {}\n", base::FormatRFC3339(prompt->CreatedAt))
            << fmt::format("Updated:     {}\n", base::FormatRFC3339(prompt->UpdatedAt));
  return {};
}

}  // namespace cuecard::cli
