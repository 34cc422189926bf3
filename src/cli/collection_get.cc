/*
 * Handles `collection get`. It fetches one collection and prints it as JSON or as labelled lines,
 * with both timestamps in RFC 3339 form. Registry errors go through mapBearer, as in the other
 * collection commands.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/timefmt.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_collection.h"
#include "userapi/collections.h"

namespace cuecard::cli {

base::Status runCollectionGet(CommandContext& cmd) {
  auto ref = parseCollectionRef(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto collection = userapi::GetCollection(access->Client, ref->Workspace, ref->Name);
  if (!collection.ok()) return mapBearer(collection.error());
  if (cmd.Bool("json")) return printJSON(cmd, collection->ToJSON());
  std::ostream& out = cmd.Out();
  out << fmt::format("Name:        @{}/+{}\n", ref->Workspace, collection->Name)
      << fmt::format("Description: {}\n", collection->Description)
      << fmt::format("Visibility:  {}\n", collection->Visibility)
      << fmt::format("Prompts:     {}\n", collection->PromptCount)
      << fmt::format("Created:     {}\n", base::FormatRFC3339(collection->CreatedAt))
      << fmt::format("Updated:     {}\n", base::FormatRFC3339(collection->UpdatedAt));
  // The README section, with its separator line, is printed only when the README is non-empty.
  if (!collection->Readme.empty()) out << fmt::format("\n--- README ---\n{}\n", collection->Readme);
  return {};
}

}  // namespace cuecard::cli
