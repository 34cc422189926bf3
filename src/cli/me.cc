/*
 * Prints the logged-in account's email and ID, or its JSON with --json; a rejected bearer becomes
 * a hint to log in again.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_prompt.h"
#include "userapi/account.h"

namespace cuecard::cli {

base::Status runMe(CommandContext& cmd) {
  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto me = userapi::GetMe(access->Client);
  if (!me.ok()) return mapBearer(me.error());
  if (cmd.Bool("json")) return printJSON(cmd, me->ToJSON());
  cmd.Out() << fmt::format("Email: {}\nID:    {}\n", me->Email, me->ID);
  return {};
}

}  // namespace cuecard::cli
