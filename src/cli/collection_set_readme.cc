/*
 * Handles `collection set-readme`. It takes the reference and text from readCollectionText, sends
 * the text as the new README and prints the updated collection as JSON or a confirmation line. The
 * confirmation uses the names from the argument.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_collection.h"
#include "userapi/collections.h"

namespace cuecard::cli {

base::Status runCollectionSetReadme(CommandContext& cmd) {
  auto input = readCollectionText(cmd);
  if (!input.ok()) return input.error();
  const auto& ref = input->collection;

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto collection = userapi::UpdateCollectionReadme(access->Client, ref.Workspace, ref.Name, input->text);
  if (!collection.ok()) return mapBearer(collection.error());
  if (cmd.Bool("json")) return printJSON(cmd, collection->ToJSON());
  cmd.Out() << fmt::format("Updated README on @{}/+{}\n", ref.Workspace, ref.Name);
  return {};
}

}  // namespace cuecard::cli
