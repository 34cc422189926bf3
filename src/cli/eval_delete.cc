/*
 * Deletes the eval attached to a prompt version named by parseVersionArg, then confirms in text or
 * as {"deleted":true}.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_eval.h"
#include "cli/version_inputs.h"
#include "userapi/evals.h"

namespace cuecard::cli {

base::Status runEvalDelete(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  // The registry's boolean adds nothing: a failed removal comes as an error.
  auto deleted = userapi::DeleteEval(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!deleted.ok()) return mapBearer(deleted.error());
  if (cmd.Bool("json")) {
    base::JSONValue out = base::JSONValue::object();
    out["deleted"] = true;
    return printJSON(cmd, out);
  }
  // The version printed is the one from the argument, not from a registry response.
  cmd.Out() << fmt::format("Deleted eval on @{}/{}@{}\n", ref->Workspace, ref->Name, ref->Version);
  return {};
}

}  // namespace cuecard::cli
