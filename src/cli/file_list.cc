/*
 * Runs file list: it fetches the prompt version named by the first argument and prints its files
 * as JSON under --json, as "No files." when there are none, and otherwise as aligned columns of
 * name and entrypoint mark.
 */
#include <ostream>
#include <string>

#include "base/columns.h"
#include "base/error.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/version_inputs.h"
#include "userapi/versions.h"

namespace cuecard::cli {

base::Status runFileList(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version = userapi::GetPromptVersion(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!version.ok()) return mapBearer(version.error());

  if (cmd.Bool("json")) return printJSON(cmd, userapi::ToJSON(version->Files));
  if (version->Files.empty()) {
    cmd.Out() << "No files.\n";
    return {};
  }
  base::ColumnWriter table(cmd.Out());
  for (const userapi::PromptFile& file : version->Files) {
    // Name and mark are separated by a tab; a file that is not the entrypoint gets an empty second
    // cell.
    table.Write(file.Name + "\t" + (file.IsEntrypoint ? "(entrypoint)" : "") + "\n");
  }
  // Rows are flushed once, after all of them have been written.
  table.Flush();
  return {};
}

}  // namespace cuecard::cli
