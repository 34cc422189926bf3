/*
 * Builds the registry's GraphQL schema and the JSON shapes that prompt and prompt-version
 * resolvers hand to the engine. BuildSchema merges the local `prompt` query with the query and
 * mutation fields of the authoring, catalog, tool, dataset and eval modules, then registers each
 * module's types and the Prompt, PromptVersion, ModelConfig, PromptFile and ToolPin objects. Every
 * resolver here reads the RequestContext passed as params.context. VisiblePrompt gates a prompt by
 * visibility and membership, and the nested `version` field reads its prompt's name from the
 * parent object that PromptJSON built.
 */
#include "registry/server/schema.h"

#include <vector>

#include "base/semver.h"
#include "base/text.h"
#include "registry/server/authoring.h"
#include "registry/server/catalog.h"
#include "registry/server/datasets.h"
#include "registry/server/evals.h"
#include "registry/server/tools.h"

namespace cuecard::registry::server {

using base::JSONValue;
using base::Result;
using graphql::FieldDef;
using graphql::ResolveParams;
using graphql::Value;

namespace {

// The engine's context is untyped; this cast is only valid because the caller (Server::handle)
// always passes a RequestContext, so executing this schema with any other context type is
// undefined behaviour.
const RequestContext& context(const ResolveParams& params) { return *static_cast<RequestContext*>(params.context); }

// Absent, null and non-string arguments all come back as an empty string, so a missing promptName
// looks up the name "" and a missing constraint reads as "".
std::string stringArg(const ResolveParams& params, const char* name) {
  auto it = params.args.find(name);
  if (it == params.args.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Builds a NOT_FOUND error whose message is the kind, the name as quoted by base::Quote, then "not
// found".
base::Error notFound(const std::string& what, const std::string& name) {
  return base::CodedError(what + " " + base::Quote(name) + " not found", "NOT_FOUND");
}

}  // namespace

// Maps a stored version onto the PromptVersion type; every key here matches a PromptVersion field
// declared in BuildSchema.
JSONValue VersionJSON(const store::VersionRecord& version) {
  JSONValue files = JSONValue::array();
  for (const auto& file : version.files) {
    // A null schema_warnings is turned into an empty array, so clients always receive a list for
    // that field.
    files.push_back({{"name", file.name},
                     {"content", file.content},
                     {"isEntrypoint", file.is_entrypoint},
                     {"format", file.format},
                     {"inputSchema", file.input_schema},
                     {"optionInputSchema", file.option_input_schema},
                     {"schemaWarnings", file.schema_warnings.is_null() ? JSONValue::array() : file.schema_warnings}});
  }
  // Each pin becomes a ToolPin: the tool's name and a nested workspace object seed the ToolVersion
  // object, which ToolVersionJSON completes from pin.detail.
  JSONValue tools = JSONValue::array();
  for (const auto& pin : version.tools) {
    JSONValue tool = {{"name", pin.tool}, {"workspace", {{"name", pin.workspace}}}};
    tools.push_back({{"alias", pin.alias}, {"toolVersion", ToolVersionJSON(pin.detail, std::move(tool))}});
  }
  // modelConfig stays JSON null unless the stored config is an object; inside it, a missing key
  // becomes an explicit null rather than being left out.
  JSONValue model_config;
  if (version.model_config.is_object()) {
    auto member = [&](const char* key) {
      auto it = version.model_config.find(key);
      return it == version.model_config.end() ? JSONValue() : *it;
    };
    model_config = {{"provider", member("provider")}, {"model", member("model")}, {"parameters", member("parameters")}};
  }
  return {{"version", version.version},
          {"status", version.status},
          {"metadata", version.metadata},
          {"outputSchema", version.output_schema},
          {"modelConfig", std::move(model_config)},
          {"files", std::move(files)},
          {"tools", std::move(tools)},
          {"decisionSpec", version.decision_spec},
          {"readme", version.readme},
          {"createdAt", version.created_at},
          {"updatedAt", version.updated_at}};
}

// The lookup is always in the viewer's X-Workspace workspace. A private prompt seen by a
// non-member gets the same NOT_FOUND as a missing one, so its existence is not revealed; store
// failures pass through unchanged.
Result<store::PromptRecord> VisiblePrompt(const RequestContext& ctx, const std::string& name) {
  const Viewer& viewer = ctx.viewer();
  auto prompt = ctx.store().FindPrompt(viewer.workspace, name);
  if (!prompt.ok()) return prompt.error();
  if (!*prompt || ((*prompt)->visibility != "PUBLIC" && !viewer.member)) return notFound("prompt", name);
  return **prompt;
}

JSONValue PromptJSON(const store::PromptRecord& prompt) {
  return {{"name", prompt.name},         {"description", prompt.description}, {"kind", prompt.kind},
          {"visibility", prompt.visibility}, {"createdAt", prompt.created_at},  {"updatedAt", prompt.updated_at}};
}

namespace {

Result<Value> resolvePrompt(const ResolveParams& params) {
  // A missing promptName searches for the name "", which normally ends in NOT_FOUND.
  auto prompt = VisiblePrompt(context(params), stringArg(params, "promptName"));
  if (!prompt.ok()) return prompt.error();
  return Value::Object("Prompt", PromptJSON(*prompt));
}

// The draft for the word draft or the status DRAFT; otherwise the highest
// published version that satisfies the constraint (any when none is given).
Result<Value> resolveVersion(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  // The parent is the Prompt object built by PromptJSON, so "name" is its prompt name; it falls
  // back to "" if absent.
  const std::string prompt = params.parent.json().value("name", "");
  const std::string workspace = ctx.viewer().workspace;
  std::string constraint = stringArg(params, "constraint");
  // The draft test runs before parsing, so the word draft never reaches the semver parser, and
  // status DRAFT wins over any constraint given with it.
  if (constraint == "draft" || stringArg(params, "status") == "DRAFT") {
    auto draft = ctx.store().LoadDraft(workspace, prompt);
    if (!draft.ok()) return draft.error();
    // No draft is a null version, not an error.
    if (!*draft) return Value::Null();
    return Value::Object("PromptVersion", VersionJSON(**draft));
  }
  auto parsed = base::ParseConstraint(constraint);
  // A constraint that does not parse is the caller's fault: BAD_USER_INPUT carrying the parser's
  // own message.
  if (!parsed.ok()) {
    return base::CodedError("invalid constraint " + base::Quote(constraint) + ": " + parsed.error().Text(),
                            "BAD_USER_INPUT");
  }
  auto versions = ctx.store().ListVersions(workspace, prompt);
  if (!versions.ok()) return versions.error();
  std::vector<base::Version> published;
  for (const auto& version : *versions) {
    // Drafts are skipped, and so are published versions whose text is not strict semver; neither
    // is ever chosen.
    if (version.status != "PUBLISHED") continue;
    if (auto semver = base::ParseStrict(version.version); semver.ok()) published.push_back(std::move(*semver));
  }
  // Highest returns a pointer into `published`, or null when no version satisfies the constraint.
  const base::Version* best = parsed->Highest(published);
  if (!best) return Value::Null();
  // The record is reloaded by the version's original text, the same string the store listed it
  // under.
  auto version = ctx.store().LoadVersion(workspace, prompt, best->original);
  if (!version.ok()) return version.error();
  // A version that vanishes between listing and loading also resolves to null.
  if (!*version) return Value::Null();
  return Value::Object("PromptVersion", VersionJSON(**version));
}

}  // namespace

graphql::Schema BuildSchema() {
  graphql::Schema schema;
  schema.AddScalar("JSON");
  schema.AddEnum("PromptVersionStatus", {"DRAFT", "PUBLISHED"});
  std::vector<FieldDef> queries = {
      FieldDef{"prompt", "Prompt", {{"promptName", "ID!"}}, resolvePrompt},
  };
  // Authoring mutations come first; the other modules' fields are appended in the order of these
  // lists, which fixes the order of fields on Query and Mutation.
  std::vector<FieldDef> mutations = AuthoringMutations();
  for (auto more : {AuthoringQueries(), CatalogQueries(), ToolQueries(), DatasetQueries(), EvalQueries()}) {
    for (auto& field : more) queries.push_back(std::move(field));
  }
  for (auto more : {CatalogMutations(), ToolMutations(), DatasetMutations(), EvalMutations()}) {
    for (auto& field : more) mutations.push_back(std::move(field));
  }
  schema.AddObject("Query", std::move(queries));
  schema.AddObject("Mutation", std::move(mutations));
  AddAuthoringTypes(schema);
  AddCatalogTypes(schema);
  AddToolTypes(schema);
  AddDatasetTypes(schema);
  AddEvalTypes(schema);
  // The plain fields match PromptJSON's keys one for one; only versions, version and collection
  // have resolvers.
  schema.AddObject("Prompt", {
                                 {"name", "String!"},
                                 {"description", "String!"},
                                 {"kind", "String!"},
                                 {"visibility", "String!"},
                                 {"createdAt", "String!"},
                                 {"updatedAt", "String!"},
                                 FieldDef{"versions",
                                          "PromptVersionsPage!",
                                          {{"pagination", "PaginationArgs!"}, {"status", "PromptVersionStatus"}},
                                          ResolveVersions},
                                 FieldDef{"version",
                                          "PromptVersion",
                                          {{"constraint", "String"}, {"status", "PromptVersionStatus"}},
                                          resolveVersion},
                                 FieldDef{"collection", "PromptCollection", {}, ResolvePromptCollection},
                             });
  // These field names mirror the keys VersionJSON writes.
  schema.AddObject("PromptVersion", {
                                        {"version", "String!"},
                                        {"status", "PromptVersionStatus!"},
                                        {"metadata", "JSON"},
                                        {"outputSchema", "JSON"},
                                        {"modelConfig", "ModelConfig"},
                                        {"files", "[PromptFile!]!"},
                                        {"tools", "[ToolPin!]!"},
                                        {"decisionSpec", "JSON"},
                                        {"readme", "String!"},
                                        {"createdAt", "String!"},
                                        {"updatedAt", "String!"},
                                    });
  schema.AddObject("ModelConfig", {{"provider", "String"}, {"model", "String"}, {"parameters", "JSON"}});
  // These mirror the keys of each entry VersionJSON puts in "files".
  schema.AddObject("PromptFile", {
                                     {"name", "String!"},
                                     {"content", "String!"},
                                     {"isEntrypoint", "Boolean!"},
                                     {"format", "String!"},
                                     {"inputSchema", "JSON"},
                                     {"optionInputSchema", "JSON"},
                                     {"schemaWarnings", "JSON"},
                                 });
  // alias and toolVersion match the pin objects VersionJSON builds.
  schema.AddObject("ToolPin", {{"alias", "String!"}, {"toolVersion", "ToolVersion!"}});
  return schema;
}

}  // namespace cuecard::registry::server
