#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "cli/command.h"
#include "promptref/promptref.h"

namespace cuecard::cli {

// Collection commands. Each checks its arguments and flags before the
// credentials are read; the collection's workspace goes in the X-Workspace
// header.

/// `collection create @ws/+name [--description D]`.
base::Status runCollectionCreate(CommandContext& cmd);
/// `collection get @ws/+name`.
base::Status runCollectionGet(CommandContext& cmd);
/// `collection list-prompts @ws/+name`: one @ws/prompt per line.
base::Status runCollectionListPrompts(CommandContext& cmd);
/// `collection link @ws/+name @ws/prompt [--force]`; prints its line also
/// under --json.
base::Status runCollectionLink(CommandContext& cmd);
/// `collection set-readme @ws/+name --content S | --file PATH`.
base::Status runCollectionSetReadme(CommandContext& cmd);
/// `collection set-description @ws/+name --content S | --file PATH`.
base::Status runCollectionSetDescription(CommandContext& cmd);

/// A versionless reference written with the collection marker: the failures
/// of promptref::Parse, and "%q is not a collection reference — collections
/// are written @workspace/+name" without the marker.
base::Result<promptref::PromptRef> parseCollectionRef(std::string_view arg);

/// The collection and the text of `--content` or `--file` of set-readme and
/// set-description, checked in this order: the reference, reading the file,
/// "--content and --file are mutually exclusive", "nothing to set: pass
/// --content or --file".
struct CollectionTextInput {
  promptref::PromptRef collection;
  std::string text;
};
base::Result<CollectionTextInput> readCollectionText(CommandContext& cmd);

// Workspace commands.

/// `workspace list`: the signed-in user's workspaces and roles.
base::Status runWorkspaceList(CommandContext& cmd);
/// `workspace providers @ws [--models]`: the workspace's provider
/// credentials, with each provider's models under --models.
base::Status runWorkspaceProviders(CommandContext& cmd);

/// The name of a workspace written `@name`: "workspace must be written as
/// @workspace" without the '@', "invalid workspace %q (expected @workspace)"
/// when the name is empty or holds '/' or '@'.
base::Result<std::string> parseWorkspaceArg(std::string_view arg);

}  // namespace cuecard::cli
