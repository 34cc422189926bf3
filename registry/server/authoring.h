#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "registry/graphql/graphql.h"
#include "registry/server/schema.h"
#include "registry/store/store.h"

// The authoring side of the registry's schema: accounts (`me`,
// `revokeUserApiKey`), prompts, versions, files, metadata, schemas, model
// configurations, decision specs, READMEs, tool pins and eval definitions.
//
// Rules the registry enforces:
// - Authoring needs a user API key of a member of the X-Workspace workspace
//   (FORBIDDEN otherwise); reads follow the visibility of prompts.
// - A prompt has at most one draft; edits apply to the draft only (named by
//   its label or the word draft), published versions never change.
// - A new draft is labelled after the latest published version with its
//   patch number raised (0.1.0 when none is published), then "-draft." and
//   the number of drafts the prompt had before: 1.2.4-draft.3.
// - Publishing needs the workspace setting "Allow CLI and agent publishing"
//   (code CLI_PUBLISHING_DISABLED) and a plain x.y.z above the latest
//   published version; the draft becomes that version.
// - A decision spec (decision prompts only) is {"questions": {id: {type,
//   criteria?, optionCriteria?}}} with types noul, choice and score. Setting
//   it creates missing question files (empty, TEXT), makes the question
//   files entrypoints and every other file a partial, and derives the output
//   schema: an object of the questions, noul → boolean, choice → string
//   enum of the criteria keys (string for an open choice), score → number.
namespace cuecard::registry::server {

/// The version as the backing data of a PromptVersion object.
base::JSONValue VersionJSON(const store::VersionRecord& version);
/// The prompt as the backing data of a Prompt object.
base::JSONValue PromptJSON(const store::PromptRecord& prompt);
/// A prompt the viewer may see, or the same not-found error whether it is
/// missing or private to another workspace.
base::Result<store::PromptRecord> VisiblePrompt(const RequestContext& ctx, const std::string& name);

/// The query fields of authoring (`me`, `prompts`, `evalYaml`).
std::vector<graphql::FieldDef> AuthoringQueries();
/// The mutation fields.
std::vector<graphql::FieldDef> AuthoringMutations();
/// The input, enum and object types the authoring fields use.
void AddAuthoringTypes(graphql::Schema& schema);
/// Prompt.versions(pagination, status): newest first.
base::Result<graphql::Value> ResolveVersions(const graphql::ResolveParams& params);

}  // namespace cuecard::registry::server
