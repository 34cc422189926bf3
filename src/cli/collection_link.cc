#include <fmt/format.h>

#include <ostream>

#include "base/error.h"
#include "base/text.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_collection.h"
#include "userapi/collections.h"

namespace cuecard::cli {

base::Status runCollectionLink(CommandContext& cmd) {
  auto collection = parseCollectionRef(cmd.Args().at(0));
  if (!collection.ok()) return collection.error();
  const std::string& prompt_arg = cmd.Args().at(1);
  auto prompt = promptref::Parse(prompt_arg);
  if (!prompt.ok()) return prompt.error();
  if (prompt->IsCollection) {
    return base::Error(
        fmt::format("second argument {} must be a prompt, not a collection", base::Quote(prompt_arg)));
  }
  if (prompt->Workspace != collection->Workspace) {
    return base::Error(fmt::format("prompt and collection must be in the same workspace (@{} vs @{})",
                                   prompt->Workspace, collection->Workspace));
  }

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto current = userapi::GetPromptCurrentCollection(access->Client, prompt->Workspace, prompt->Name);
  if (!current.ok()) return mapBearer(current.error());
  // Linking to the collection the prompt is already in is sent again: it
  // changes nothing and confirms the link exists.
  if (!current->empty() && *current != collection->Name && !cmd.Bool("force")) {
    return base::Error(fmt::format("@{}/{} is already in collection @{}/+{} — re-run with --force to move it",
                                   prompt->Workspace, prompt->Name, prompt->Workspace, *current));
  }
  auto linked =
      userapi::SetPromptCollection(access->Client, collection->Workspace, prompt->Name, collection->Name);
  if (!linked.ok()) return mapBearer(linked.error());
  // There is no JSON form of a link: the line is printed under --json too.
  cmd.Out() << fmt::format("Linked @{}/{} to @{}/+{}\n", prompt->Workspace, prompt->Name,
                           collection->Workspace, collection->Name);
  return {};
}

}  // namespace cuecard::cli
