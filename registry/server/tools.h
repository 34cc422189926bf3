#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/json.h"
#include "registry/graphql/graphql.h"
#include "registry/store/store.h"

// Tool contracts in the registry's schema: the catalogue (`tools`, `tool`,
// `createTool`, `updateTool`) and the draft-first lifecycle of versions.
//
// Rules the registry enforces:
// - Tool names match ^[a-z][a-z0-9_-]{0,63}$ (the name doubles as the wire
//   name a model sees) and are unique per workspace; new tools are private
//   and open with a draft. Private tools are seen only by members and keys
//   of their workspace.
// - A tool has at most one draft, labelled like prompt drafts
//   (0.1.0-draft.0, then after the latest published version). A new draft
//   carries the latest published contract forward.
// - Edits (updateToolVersion) apply to the draft only; published versions
//   never change and cannot be deleted; a draft pinned by a prompt version
//   cannot be deleted either.
// - Publishing needs the workspace's CLI publishing setting
//   (CLI_PUBLISHING_DISABLED), an input schema, and a plain x.y.z above the
//   latest published version.
// - Limits: catalogue description kMaxToolDescription characters, model
//   description kMaxModelDescription characters, README kMaxToolReadme
//   characters; schemas are JSON objects (the output schema may be removed
//   with null), metadata a JSON object.
namespace cuecard::registry::server {

inline constexpr std::size_t kMaxToolDescription = 1000;
inline constexpr std::size_t kMaxModelDescription = 10000;
inline constexpr std::size_t kMaxToolReadme = 20000;

/// The backing data of a Tool object of `workspace`.
base::JSONValue ToolJSON(const std::string& workspace, const store::ToolRecord& tool);
/// The backing data of a ToolVersion object; `tool` backs its `tool` field.
base::JSONValue ToolVersionJSON(const store::ToolVersionRecord& version, base::JSONValue tool);

/// The query fields `tools` and `tool`.
std::vector<graphql::FieldDef> ToolQueries();
/// The mutation fields of tools and tool versions.
std::vector<graphql::FieldDef> ToolMutations();
/// Tool, ToolVersion, their pages, ToolVersionStatus and the input types.
void AddToolTypes(graphql::Schema& schema);

}  // namespace cuecard::registry::server
