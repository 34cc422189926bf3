/*
 * Handles `collection create`. It parses an @workspace/+name reference and creates the collection
 * through the user API client with the --description text. It then prints the returned collection
 * as JSON or a one-line confirmation that uses the name from the response.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_collection.h"
#include "userapi/collections.h"

namespace cuecard::cli {

base::Status runCollectionCreate(CommandContext& cmd) {
  auto ref = parseCollectionRef(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto collection =
      userapi::CreateCollection(access->Client, ref->Workspace, ref->Name, cmd.String("description"));
  if (!collection.ok()) return mapBearer(collection.error());
  if (cmd.Bool("json")) return printJSON(cmd, collection->ToJSON());
  cmd.Out() << fmt::format("Created @{}/+{}\n", ref->Workspace, collection->Name);
  return {};
}

}  // namespace cuecard::cli
