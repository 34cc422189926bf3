/*
 * Serves the GraphQL fields for prompt collections, the viewer's workspace, its provider
 * credentials, memberships and the supported-model catalogue. CatalogQueries, CatalogMutations and
 * AddCatalogTypes hand the resolvers and type definitions to the schema. Every resolver scopes
 * store calls to the workspace of the request's viewer and builds its reply as a Value. The
 * mutations call RequireMember, validate, write, then read the record back and render it through
 * collectionValue. Non-members see only PUBLIC collections, and each collection lists only the
 * member prompts that VisiblePrompt returns.
 */
#include "registry/server/catalog.h"

#include <regex>

#include "base/text.h"
#include "registry/server/authoring.h"
#include "registry/server/fields.h"
#include "registry/server/schema.h"
#include "userapi/model_providers.h"

namespace cuecard::registry::server {

using base::JSONValue;
using base::Result;
using base::Status;
using graphql::FieldDef;
using graphql::ResolveParams;
using graphql::Value;
using namespace fields;

namespace {

// Only ASCII a–z change; every other byte is copied as is, so "admin" becomes "ADMIN" and
// non-ASCII bytes are left alone.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

const std::regex& collectionNamePattern() {
  // The first character must be a letter or digit, then 0 to 127 more of letters, digits, '.', '_'
  // or '-', so names are 1 to 128 characters long: "a" passes, while ".a" and the empty string
  // fail. The static local is compiled once and then shared.
  static const std::regex pattern("^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$");
  return pattern;
}

bool visible(const RequestContext& ctx, const store::CollectionRecord& collection) {
  // The comparison is exact and case-sensitive: only the string "PUBLIC" is open to everyone, and
  // any other visibility value is shown to members only.
  return collection.visibility == "PUBLIC" || ctx.viewer().member;
}

// The collection with the prompts the viewer may see, in collection order.
Result<Value> collectionValue(const RequestContext& ctx, const store::CollectionRecord& collection) {
  auto members = ctx.store().CollectionMembers(ctx.viewer().workspace, collection.name);
  if (!members.ok()) return members.error();
  JSONValue prompts = JSONValue::array();
  // A store result that holds no member list is treated as an empty list, so the collection still
  // renders, with no prompts.
  for (const auto& member : members->value_or(std::vector<std::string>{})) {
    auto prompt = VisiblePrompt(ctx, member);
    if (prompt.ok()) {
      prompts.push_back(PromptJSON(*prompt));
      continue;
    }
    // A member that VisiblePrompt reports as NOT_FOUND is skipped silently. Any other error aborts
    // the whole collection.
    if (prompt.error().ErrorCode() != "NOT_FOUND") return prompt.error();
  }
  // The count covers the prompts that were actually listed, not all members. For example, 5
  // members with 2 NOT_FOUND give a promptCount of 3.
  std::size_t count = prompts.size();
  return Value::Object("PromptCollection", {{"name", collection.name},
                                            {"description", collection.description},
                                            {"readme", collection.readme},
                                            {"visibility", collection.visibility},
                                            {"promptCount", count},
                                            {"createdAt", collection.created_at},
                                            {"updatedAt", collection.updated_at},
                                            {"prompts", std::move(prompts)}});
}

// A collection of the workspace for a writer: NOT_FOUND when missing.
Result<store::CollectionRecord> existingCollection(const RequestContext& ctx, const std::string& name) {
  auto collection = ctx.store().FindCollection(ctx.viewer().workspace, name);
  if (!collection.ok()) return collection.error();
  // There are three outcomes: a store failure is passed through, a missing record becomes
  // NOT_FOUND, and otherwise the record is moved out of the result.
  if (!*collection) return NotFound("collection " + base::Quote(name) + " not found");
  return std::move(**collection);
}

Result<Value> resolveCollection(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto collection = ctx.store().FindCollection(ctx.viewer().workspace, Text(params.args, "name"));
  if (!collection.ok()) return collection.error();
  // A missing collection and a hidden one both resolve to null, so a caller gets the same answer
  // for either case.
  if (!*collection || !visible(ctx, **collection)) return Value::Null();
  return collectionValue(ctx, **collection);
}

Status checkDescription(const std::string& description) {
  return CheckCharacters("collection description", description, kMaxCollectionDescription);
}

Result<Value> resolveCreateCollection(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  CUECARD_TRY(RequireMember(ctx));
  // Only the name and description are filled in here. The remaining fields keep their defaults
  // until the store saves the record.
  store::CollectionRecord collection{Text(params.args, "name"), Text(params.args, "description")};
  if (!std::regex_match(collection.name, collectionNamePattern())) {
    return BadInput("invalid collection name " + base::Quote(collection.name) +
                    ": use up to 128 letters, digits, '.', '_' or '-', starting with a letter or digit");
  }
  CUECARD_TRY(checkDescription(collection.description));
  const std::string& workspace = ctx.viewer().workspace;
  auto existing = ctx.store().FindCollection(workspace, collection.name);
  if (!existing.ok()) return existing.error();
  // The name is checked for a duplicate by reading the store before the write.
  if (*existing) return BadInput("collection " + base::Quote(collection.name) + " already exists");
  CUECARD_TRY(ctx.store().CreateCollection(workspace, collection));
  // Reading the record back makes the reply show what the store saved, not the partly filled
  // record built above.
  auto created = existingCollection(ctx, collection.name);
  if (!created.ok()) return created.error();
  return collectionValue(ctx, *created);
}

Result<Value> resolveUpdateCollection(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  CUECARD_TRY(RequireMember(ctx));
  auto collection = existingCollection(ctx, Text(params.args, "name"));
  if (!collection.ok()) return collection.error();
  // The optional fields sit under the nested "args" input object rather than at the top level of
  // the field's arguments.
  const JSONValue& args = params.args.at("args");
  // An update with neither field given is rejected before anything is changed.
  if (!Given(args, "description") && !Given(args, "readme")) {
    return BadInput("nothing to update: give description or readme");
  }
  if (Given(args, "description")) {
    collection->description = Text(args, "description");
    CUECARD_TRY(checkDescription(collection->description));
  }
  if (Given(args, "readme")) {
    collection->readme = Text(args, "readme");
    // The README limit counts bytes through size(). The description goes through CheckCharacters
    // instead. Failing here returns before UpdateCollection, so nothing is written.
    if (collection->readme.size() > kMaxCollectionReadme) {
      return BadInput("collection README has " + std::to_string(collection->readme.size()) +
                      " bytes; the limit is " + std::to_string(kMaxCollectionReadme));
    }
  }
  // The record is written only after every given field has passed its check.
  CUECARD_TRY(ctx.store().UpdateCollection(ctx.viewer().workspace, *collection));
  auto updated = existingCollection(ctx, collection->name);
  if (!updated.ok()) return updated.error();
  return collectionValue(ctx, *updated);
}

Result<Value> resolveSetPromptCollection(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  CUECARD_TRY(RequireMember(ctx));
  const std::string& workspace = ctx.viewer().workspace;
  std::string name = Text(params.args, "promptName");
  auto prompt = ctx.store().FindPrompt(workspace, name);
  if (!prompt.ok()) return prompt.error();
  if (!*prompt) return NotFound("prompt " + base::Quote(name) + " not found");
  std::optional<std::string> target;
  // When collectionName is absent or null, target stays empty and SetPromptCollection receives no
  // collection. When it is given, the name must refer to an existing collection, or NOT_FOUND is
  // returned.
  if (auto it = params.args.find("collectionName"); it != params.args.end() && !it->is_null()) {
    auto collection = existingCollection(ctx, it->get<std::string>());
    if (!collection.ok()) return collection.error();
    // The target takes the name from the stored record rather than the raw argument.
    target = collection->name;
  }
  CUECARD_TRY(ctx.store().SetPromptCollection(workspace, name, target));
  return Value::Object("Prompt", PromptJSON(**prompt));
}

Result<Value> resolveWorkspace(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  CUECARD_TRY(RequireMember(ctx));
  auto workspace = ctx.store().FindWorkspace(ctx.viewer().workspace);
  if (!workspace.ok()) return workspace.error();
  if (!*workspace) return NotFound("workspace " + base::Quote(ctx.viewer().workspace) + " not found");
  return Value::Object("Workspace", {{"name", (*workspace)->name},
                                     {"displayName", (*workspace)->display_name},
                                     {"description", (*workspace)->description}});
}

// Credentials stay within their workspace: only its members list them, and
// only as the X-Workspace workspace.
Result<Value> resolveProviderCredentials(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  CUECARD_TRY(RequireMember(ctx));
  // This field can also be reached through Membership, which builds Workspace objects for other
  // workspaces. The parent's name is therefore compared with the request's workspace, and any
  // mismatch is refused.
  std::string workspace = params.parent.json().value("name", "");
  if (workspace != ctx.viewer().workspace) {
    return Forbidden("provider credentials of workspace " + base::Quote(workspace) +
                     " are listed only with X-Workspace: " + workspace);
  }
  auto credentials = ctx.store().ProviderCredentials(workspace);
  if (!credentials.ok()) return credentials.error();
  JSONValue out = JSONValue::array();
  for (const auto& credential : *credentials) {
    // Each entry exposes only the stored last_four, alongside the id, provider, name and creation
    // time.
    out.push_back({{"id", credential.id},
                   {"provider", credential.provider},
                   {"name", credential.name},
                   {"lastFour", credential.last_four},
                   {"createdAt", credential.created_at}});
  }
  return Value::Leaf(std::move(out));
}

Result<Value> resolveAvailableModels(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  CUECARD_TRY(RequireMember(ctx));
  const std::string& workspace = ctx.viewer().workspace;
  std::string provider = Text(params.args, "provider");
  auto credentials = ctx.store().ProviderCredentials(workspace);
  if (!credentials.ok()) return credentials.error();
  // The first credential of the provider is the one the listing uses.
  const store::ProviderCredentialRecord* used = nullptr;
  // The search follows the order the store returns and stops at the first credential whose
  // provider matches exactly.
  for (const auto& credential : *credentials) {
    if (credential.provider == provider) {
      used = &credential;
      break;
    }
  }
  // A provider with catalogue entries but no credential in this workspace still gets NOT_FOUND.
  if (!used) return NotFound("workspace " + base::Quote(workspace) + " has no " + provider + " credential");
  // When the credential carries a stored models_error, that error is reported as PROVIDER_ERROR in
  // place of the list.
  if (!used->models_error.empty()) {
    return base::CodedError("listing " + provider + " models failed: " + used->models_error,
                            "PROVIDER_ERROR");
  }
  JSONValue out = JSONValue::array();
  // The list comes from the static catalogue, filtered by the provider string. The enum values and
  // the catalogue entries are both uppercase, so the match has to be exact.
  for (const auto& model : ModelCatalogue()) {
    if (provider != model.provider) continue;
    out.push_back({{"id", model.id},
                   {"provider", model.provider},
                   {"displayName", model.display_name},
                   {"contextWindow", model.context_window},
                   {"maxOutputTokens", model.max_output_tokens},
                   {"source", "catalogue"}});
  }
  return Value::Leaf(std::move(out));
}

}  // namespace

std::vector<std::string> LlmProviders() {
  std::vector<std::string> out;
  // Each configured provider becomes one value of the LlmProvider enum, uppercased by upper().
  for (auto provider : userapi::modelConfigProviders) out.push_back(upper(provider));
  return out;
}

const std::vector<CatalogModel>& ModelCatalogue() {
  // Each entry holds the provider, model id, display name, context window and maximum output
  // tokens. The vector is built once on first call. An entry is listed only when its provider
  // matches the requested provider exactly, and that provider must also have a credential.
  static const std::vector<CatalogModel> models = {
      {"ANTHROPIC", "claude-sonnet-4", "Claude Sonnet 4", 200000, 64000},
      {"ANTHROPIC", "claude-haiku-3-5", "Claude Haiku 3.5", 200000, 8192},
      {"OPENAI", "gpt-4o", "GPT-4o", 128000, 16384},
      {"OPENAI", "gpt-4o-mini", "GPT-4o mini", 128000, 16384},
      {"GOOGLE", "gemini-2.0-flash", "Gemini 2.0 Flash", 1048576, 8192},
      {"MISTRAL", "mistral-large-latest", "Mistral Large", 131072, 4096},
      {"DEEPSEEK", "deepseek-chat", "DeepSeek Chat", 65536, 8192},
      {"XAI", "grok-2", "Grok 2", 131072, 4096},
      {"GROQ", "llama-3.3-70b-versatile", "Llama 3.3 70B Versatile", 131072, 32768},
      {"TOGETHER", "meta-llama/Llama-3.3-70B-Instruct-Turbo", "Llama 3.3 70B Instruct Turbo", 131072, 4096},
      // The house model publishes no context window.
      {"QUILLON", "zet-latest", "Zet (latest)", 0, 0},
  };
  return models;
}

Result<Value> ResolvePromptCollection(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  // The parent prompt's "name" (or "" if absent) is looked up first to get its collection name,
  // then the collection itself. The field is null when the prompt has no collection, or when that
  // collection is missing or hidden from the viewer.
  auto name = ctx.store().CollectionOf(ctx.viewer().workspace, params.parent.json().value("name", ""));
  if (!name.ok()) return name.error();
  if (!*name) return Value::Null();
  auto collection = ctx.store().FindCollection(ctx.viewer().workspace, **name);
  if (!collection.ok()) return collection.error();
  if (!*collection || !visible(ctx, **collection)) return Value::Null();
  return collectionValue(ctx, **collection);
}

Result<Value> ResolveMemberships(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  // Memberships are looked up by the parent's "id", and "" is used when it is absent.
  auto memberships = ctx.store().Memberships(params.parent.json().value("id", ""));
  if (!memberships.ok()) return memberships.error();
  JSONValue out = JSONValue::array();
  for (const auto& membership : *memberships) {
    // The nested workspace carries name, displayName and description. Its providerCredentials
    // field is resolved with this object as parent, so it fails unless it matches the request's
    // workspace.
    out.push_back({{"role", upper(membership.role)},
                   {"workspace",
                    {{"name", membership.workspace.name},
                     {"displayName", membership.workspace.display_name},
                     {"description", membership.workspace.description}}}});
  }
  return Value::Leaf(std::move(out));
}

// The promptCollection field never calls RequireMember, so non-members can read PUBLIC
// collections. The other two query fields call RequireMember.
std::vector<FieldDef> CatalogQueries() {
  return {
      FieldDef{"promptCollection", "PromptCollection", {{"name", "ID!"}}, resolveCollection},
      FieldDef{"workspace", "Workspace", {}, resolveWorkspace},
      FieldDef{
          "availableModels", "[SupportedModel!]", {{"provider", "LlmProvider!"}}, resolveAvailableModels},
  };
}

// Each mutation resolver is wrapped in Atomically. In setPromptCollection, collectionName is a
// nullable ID, and null leaves the prompt's target empty.
std::vector<FieldDef> CatalogMutations() {
  return {
      FieldDef{"createPromptCollection",
               "PromptCollection!",
               {{"name", "String!"}, {"description", "String"}},
               Atomically(resolveCreateCollection)},
      FieldDef{"updatePromptCollection",
               "PromptCollection!",
               {{"name", "ID!"}, {"args", "UpdatePromptCollectionArgs!"}},
               Atomically(resolveUpdateCollection)},
      FieldDef{"setPromptCollection",
               "Prompt!",
               {{"promptName", "ID!"}, {"collectionName", "ID"}},
               Atomically(resolveSetPromptCollection)},
  };
}

// Registers the enum, input and object types that the field definitions above refer to by name.
// LlmProvider takes its values from LlmProviders(), so the availableModels argument accepts only
// the uppercased configured providers.
void AddCatalogTypes(graphql::Schema& schema) {
  schema.AddEnum("LlmProvider", LlmProviders());
  schema.AddInputObject("UpdatePromptCollectionArgs", {{"description", "String"}, {"readme", "String"}});
  schema.AddObject("PromptCollection", {
                                           {"name", "String!"},
                                           {"description", "String!"},
                                           {"readme", "String!"},
                                           {"visibility", "String!"},
                                           {"promptCount", "Int!"},
                                           {"createdAt", "String!"},
                                           {"updatedAt", "String!"},
                                           {"prompts", "[Prompt!]!"},
                                       });
  // Workspaces reached through a tool pin carry only their name.
  schema.AddObject(
      "Workspace",
      {
          {"name", "String!"},
          {"displayName", "String"},
          {"description", "String"},
          FieldDef{"providerCredentials", "[ProviderCredential!]!", {}, resolveProviderCredentials},
      });
  schema.AddObject("Membership", {{"role", "String!"}, {"workspace", "Workspace!"}});
  schema.AddObject("ProviderCredential", {{"id", "ID!"},
                                          {"provider", "String!"},
                                          {"name", "String!"},
                                          {"lastFour", "String!"},
                                          {"createdAt", "String!"}});
  schema.AddObject("SupportedModel", {{"id", "String!"},
                                      {"provider", "String!"},
                                      {"displayName", "String!"},
                                      {"contextWindow", "Int!"},
                                      {"maxOutputTokens", "Int!"},
                                      {"source", "String!"}});
}

}  // namespace cuecard::registry::server
