/*
 * Provides the tool part of the GraphQL schema: queries that list and fetch tools, mutations that
 * create a tool and create, edit, publish or delete its versions, and the resolvers of the Tool
 * and ToolVersion object types. Resolvers take the viewer's workspace and membership from the
 * request context and read or write through the store; visibleTool makes a private tool read as
 * missing to non-members. A tool holds at most one draft, which createToolVersionDraft enforces.
 * Published versions never change, and only the draft is edited, deleted or published. Tool
 * objects are JSON built by ToolJSON; tools reached through a pin carry only a name and workspace,
 * and toolMember loads their other fields on demand.
 */
#include "registry/server/tools.h"

#include <algorithm>
#include <optional>
#include <regex>

#include "base/semver.h"
#include "base/text.h"
#include "registry/server/fields.h"
#include "registry/server/schema.h"

namespace cuecard::registry::server {

using base::JSONValue;
using base::Result;
using base::Status;
using graphql::FieldDef;
using graphql::ResolveParams;
using graphql::Value;
using namespace fields;

namespace {

// One lowercase letter followed by at most 63 lowercase letters, digits, underscores or hyphens:
// web-search_2 passes, while Search and 2fa fail.
constexpr const char* kToolNamePattern = "^[a-z][a-z0-9_-]{0,63}$";

// --- looking tools and versions up ------------------------------------------------

// The workspace and name of the Tool object a field belongs to.
struct ToolKey {
  std::string workspace;
  std::string name;
};

// The workspace comes from the parent's workspace.name when it is set, otherwise from the viewer,
// so a pinned tool of another workspace is looked up in its own workspace.
ToolKey keyOf(const ResolveParams& params) {
  const JSONValue& data = params.parent.json();
  std::string workspace = data.contains("workspace") ? Text(data["workspace"], "name") : "";
  if (workspace.empty()) workspace = Context(params).viewer().workspace;
  return {workspace, Text(data, "name")};
}

// A tool of the X-Workspace workspace the viewer may see; a private tool
// of another workspace reads exactly like a missing one.
Result<store::ToolRecord> visibleTool(const RequestContext& ctx, const std::string& name) {
  // Looks only in the viewer's workspace; a tool name is not qualified by workspace here.
  auto tool = ctx.store().FindTool(ctx.viewer().workspace, name);
  if (!tool.ok()) return tool.error();
  // An absent tool and a hidden one return the same message, so a non-member cannot tell them
  // apart.
  if (!*tool || ((*tool)->visibility != "PUBLIC" && !ctx.viewer().member)) {
    return NotFound("tool " + base::Quote(name) + " not found");
  }
  return std::move(**tool);
}

// Membership is checked first, so a non-member gets the membership error even for a public tool.
Result<store::ToolRecord> memberTool(const RequestContext& ctx, const std::string& name) {
  CUECARD_TRY(RequireMember(ctx));
  return visibleTool(ctx, name);
}

Result<std::vector<store::ToolVersionRecord>> versionsOf(const RequestContext& ctx,
                                                         const std::string& workspace,
                                                         const std::string& tool) {
  // Store not-found errors are raised again through NotFound with the same text; every other error
  // passes through unchanged.
  auto versions = ctx.store().ListToolVersions(workspace, tool);
  if (!versions.ok() && versions.error().Is(base::ErrorKind::kNotFound))
    return NotFound(versions.error().Text());
  return versions;
}

// The word draft matches the first record with DRAFT status, whatever its label; any other label
// must equal a version string exactly. The first match in the store's order wins.
std::optional<store::ToolVersionRecord> labelled(const std::vector<store::ToolVersionRecord>& versions,
                                                 const std::string& label) {
  for (const auto& version : versions) {
    if (label == "draft" ? version.status == "DRAFT" : version.version == label) return version;
  }
  return std::nullopt;
}

// Published labels that fail strict semver parsing are skipped without an error.
std::vector<base::Version> publishedOf(const std::vector<store::ToolVersionRecord>& versions) {
  std::vector<base::Version> out;
  for (const auto& version : versions) {
    if (version.status != "PUBLISHED") continue;
    if (auto semver = base::ParseStrict(version.version); semver.ok()) out.push_back(std::move(*semver));
  }
  return out;
}

// Returns the maximum under base::Version's ordering, or nullopt for an empty list.
std::optional<base::Version> latest(const std::vector<base::Version>& versions) {
  if (versions.empty()) return std::nullopt;
  return *std::max_element(versions.begin(), versions.end());
}

// A version named by its label or the word draft, for an edit.
Result<store::ToolVersionRecord> namedVersion(const RequestContext& ctx, const std::string& tool,
                                              const std::string& label) {
  auto versions = versionsOf(ctx, ctx.viewer().workspace, tool);
  if (!versions.ok()) return versions.error();
  if (auto version = labelled(*versions, label)) return std::move(*version);
  if (label == "draft") return NotFound("tool " + base::Quote(tool) + " has no draft");
  return NotFound("version " + base::Quote(label) + " of tool " + base::Quote(tool) + " not found");
}

// Reads the versions from the store again, so the returned object reflects a write made just
// before.
Result<Value> versionValue(const RequestContext& ctx, const store::ToolRecord& tool,
                           const std::string& label) {
  auto version = namedVersion(ctx, tool.name, label);
  if (!version.ok()) return version.error();
  return Value::Object("ToolVersion", ToolVersionJSON(*version, ToolJSON(ctx.viewer().workspace, tool)));
}

Result<Value> toolValue(const RequestContext& ctx, const std::string& name) {
  auto tool = visibleTool(ctx, name);
  if (!tool.ok()) return tool.error();
  return Value::Object("Tool", ToolJSON(ctx.viewer().workspace, *tool));
}

// The label of the next draft: the latest published version with its patch
// raised (0.1.0 when none), "-draft." and the number of drafts made before.
Result<std::string> draftLabel(const RequestContext& ctx, const std::string& tool,
                               const std::vector<store::ToolVersionRecord>& versions) {
  // Example: with 1.4.2 the latest published version and CountToolDraft returning 3, the label is
  // 1.4.3-draft.3; with nothing published and a count of 0 it is 0.1.0-draft.0.
  std::string base = "0.1.0";
  if (auto top = latest(publishedOf(versions))) {
    // Built from the numeric parts only, so any prerelease or build suffix of the top version is
    // dropped.
    base =
        std::to_string(top->major) + "." + std::to_string(top->minor) + "." + std::to_string(top->patch + 1);
  }
  auto before = ctx.store().CountToolDraft(ctx.viewer().workspace, tool);
  if (!before.ok()) return before.error();
  return base + "-draft." + std::to_string(*before);
}

// --- Tool fields -------------------------------------------------------------------

// Tools reached through a prompt version's pin carry only their name and
// workspace; the other members are read from the store when asked for.
graphql::Resolver toolMember(const char* member) {
  // A member already present in the parent JSON is returned as it is; otherwise the whole record
  // is loaded. A tool that has since disappeared becomes a NotFound error, not null.
  return [member](const ResolveParams& params) -> Result<Value> {
    const JSONValue& data = params.parent.json();
    if (data.contains(member)) return Value::Leaf(data[member]);
    ToolKey key = keyOf(params);
    auto tool = Context(params).store().FindTool(key.workspace, key.name);
    if (!tool.ok()) return tool.error();
    if (!*tool) return NotFound("tool " + base::Quote(key.name) + " not found");
    // The member is taken from ToolJSON's output, so each name passed to toolMember must be one of
    // that function's keys.
    return Value::Leaf(ToolJSON(key.workspace, **tool)[member]);
  };
}

Result<Value> resolveDependentCount(const ResolveParams& params) {
  ToolKey key = keyOf(params);
  auto count = Context(params).store().DependentCount(key.workspace, key.name);
  if (!count.ok()) return count.error();
  return Value::Leaf(*count);
}

// Newest first, like a prompt's versions.
Result<Value> resolveToolVersions(const ResolveParams& params) {
  // The pagination arguments are validated before any store read.
  auto page = PageOf(params.args);
  if (!page.ok()) return page.error();
  ToolKey key = keyOf(params);
  auto versions = versionsOf(Context(params), key.workspace, key.name);
  if (!versions.ok()) return versions.error();
  std::string status = Text(params.args, "status");
  JSONValue all = JSONValue::array();
  for (auto it = versions->rbegin(); it != versions->rend(); ++it) {
    if (!status.empty() && it->status != status) continue;
    // Each version embeds the parent's JSON as its tool, so a partial pinned tool stays partial
    // and keeps resolving through toolMember.
    all.push_back(ToolVersionJSON(*it, params.parent.json()));
  }
  return Value::Object("ToolVersionsPage", PageJSON(all, *page));
}

// The draft for the word draft, a version by its exact label, or else the
// highest published version satisfying the constraint; null when none.
Result<Value> resolveToolVersion(const ResolveParams& params) {
  ToolKey key = keyOf(params);
  auto versions = versionsOf(Context(params), key.workspace, key.name);
  if (!versions.ok()) return versions.error();
  std::string constraint = Text(params.args, "constraint");
  // An exact label is tried before any parsing, so a label such as 1.2.3 or a prerelease is found
  // directly, and the word draft is never parsed as a constraint.
  auto found = labelled(*versions, constraint);
  if (!found && constraint != "draft") {
    auto parsed = base::ParseConstraint(constraint);
    if (!parsed.ok()) {
      return BadInput("invalid constraint " + base::Quote(constraint) + ": " + parsed.error().Text());
    }
    std::vector<base::Version> published = publishedOf(*versions);
    // Highest picks among published versions only, and its original label maps back to the record.
    // Example: with 1.9.0 and 1.10.0 published, ^1.2 returns 1.10.0.
    if (const base::Version* best = parsed->Highest(published)) found = labelled(*versions, best->original);
  }
  // No match is a null field with no error, while an unparsable constraint is an error.
  if (!found) return Value::Null();
  return Value::Object("ToolVersion", ToolVersionJSON(*found, params.parent.json()));
}

// --- queries -----------------------------------------------------------------------

bool matches(const store::ToolRecord& tool, const std::string& search) {
  if (search.empty()) return true;
  std::string needle = base::ToLower(search);
  return base::ToLower(tool.name).find(needle) != std::string::npos ||
         base::ToLower(tool.description).find(needle) != std::string::npos;
}

Result<Value> resolveTools(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto page = PageOf(params.args);
  if (!page.ok()) return page.error();
  const std::string& workspace = ctx.viewer().workspace;
  // Checked first so that an unknown workspace is an error rather than an empty page.
  auto exists = ctx.store().WorkspaceExists(workspace);
  if (!exists.ok()) return exists.error();
  if (!*exists) return NotFound("workspace " + base::Quote(workspace) + " not found");
  auto tools = ctx.store().ListTools(workspace);
  if (!tools.ok()) return tools.error();
  std::string search = Text(params.args, "search");
  JSONValue all = JSONValue::array();
  for (const auto& tool : *tools) {
    // Non-members see only PUBLIC tools, and the search is applied after that filter.
    if (tool.visibility != "PUBLIC" && !ctx.viewer().member) continue;
    if (matches(tool, search)) all.push_back(ToolJSON(workspace, tool));
  }
  return Value::Object("ToolsPage", PageJSON(all, *page));
}

Result<Value> resolveTool(const ResolveParams& params) {
  return toolValue(Context(params), Text(params.args, "toolName"));
}

// --- mutations ---------------------------------------------------------------------

Result<Value> resolveCreateTool(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  CUECARD_TRY(RequireMember(ctx));
  // Static, so the pattern is compiled once and then shared by every call.
  static const std::regex pattern(kToolNamePattern);
  store::ToolRecord tool;
  tool.name = Text(params.args, "name");
  tool.description = Text(params.args, "description");
  if (!std::regex_match(tool.name, pattern)) {
    return BadInput("invalid tool name " + base::Quote(tool.name) + ": it must match " + kToolNamePattern);
  }
  CUECARD_TRY(CheckCharacters("tool description", tool.description, kMaxToolDescription));
  const std::string& workspace = ctx.viewer().workspace;
  auto existing = ctx.store().FindTool(workspace, tool.name);
  if (!existing.ok()) return existing.error();
  // A duplicate name is refused before anything is written.
  if (*existing) return BadInput("tool " + base::Quote(tool.name) + " already exists");
  CUECARD_TRY(ctx.store().PutTool(workspace, tool));
  store::ToolVersionRecord draft;
  draft.status = "DRAFT";
  // A new tool has no versions, so its first draft is labelled 0.1.0-draft. plus the store's
  // count.
  auto label = draftLabel(ctx, tool.name, {});
  if (!label.ok()) return label.error();
  draft.version = *label;
  CUECARD_TRY(ctx.store().PutToolVersion(workspace, tool.name, draft));
  return toolValue(ctx, tool.name);
}

Result<Value> resolveUpdateTool(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto tool = memberTool(ctx, Text(params.args, "toolName"));
  if (!tool.ok()) return tool.error();
  // The schema makes args required, so at() finds it; without a description the tool is still
  // written back unchanged.
  const JSONValue& args = params.args.at("args");
  if (Given(args, "description")) {
    tool->description = Text(args, "description");
    CUECARD_TRY(CheckCharacters("tool description", tool->description, kMaxToolDescription));
  }
  CUECARD_TRY(ctx.store().PutTool(ctx.viewer().workspace, *tool));
  return toolValue(ctx, tool->name);
}

Result<Value> resolveCreateDraft(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto tool = memberTool(ctx, Text(params.args, "toolName"));
  if (!tool.ok()) return tool.error();
  const std::string& workspace = ctx.viewer().workspace;
  auto versions = versionsOf(ctx, workspace, tool->name);
  if (!versions.ok()) return versions.error();
  if (auto current = labelled(*versions, "draft")) {
    // Refused, so a tool never has two drafts.
    return BadInput("tool " + base::Quote(tool->name) + " already has a draft (" + current->version + ")");
  }
  store::ToolVersionRecord draft;
  // The draft starts as a copy of the latest published record, carrying its schemas, description
  // and readme; with nothing published it starts blank. top's original label comes from this same
  // list, so labelled finds it. Status and label are then overwritten.
  if (auto top = latest(publishedOf(*versions))) draft = *labelled(*versions, top->original);
  draft.status = "DRAFT";
  auto label = draftLabel(ctx, tool->name, *versions);
  if (!label.ok()) return label.error();
  draft.version = *label;
  CUECARD_TRY(ctx.store().PutToolVersion(workspace, tool->name, draft));
  return versionValue(ctx, *tool, "draft");
}

// Checks run in order: membership, the workspace's CLI publishing flag, an existing draft, a plain
// x.y.z label, a label above the latest published version, and an object input schema on the
// draft. Example: with 1.4.2 the latest published version, 1.4.2 is refused, 1.5.0-rc.1 is refused
// as not plain, and 1.5.0 is accepted.
Result<Value> resolvePublish(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto tool = memberTool(ctx, Text(params.args, "toolName"));
  if (!tool.ok()) return tool.error();
  const std::string& workspace = ctx.viewer().workspace;
  auto allowed = ctx.store().CLIPublishing(workspace);
  if (!allowed.ok()) return allowed.error();
  if (!*allowed) {
    return base::CodedError("CLI publishing is disabled for workspace " + base::Quote(workspace),
                            "CLI_PUBLISHING_DISABLED");
  }
  auto versions = versionsOf(ctx, workspace, tool->name);
  if (!versions.ok()) return versions.error();
  auto draft = labelled(*versions, "draft");
  if (!draft) return BadInput("tool " + base::Quote(tool->name) + " has no draft to publish");
  std::string label = Text(params.args, "version");
  auto version = base::ParseStrict(label);
  if (!version.ok() || !version->IsPlain()) {
    return BadInput("version " + base::Quote(label) + " must be a plain x.y.z semantic version");
  }
  if (auto top = latest(publishedOf(*versions)); top && !(*version > *top)) {
    return BadInput("version " + label + " must be greater than the latest published version " +
                    top->original);
  }
  if (!draft->input_schema.is_object()) {
    return BadInput("the draft of tool " + base::Quote(tool->name) +
                    " has no input schema; set one before publishing");
  }
  // The draft is published under the requested label, then read back by that label.
  CUECARD_TRY(ctx.store().PublishToolDraft(workspace, tool->name, label));
  return versionValue(ctx, *tool, label);
}

Result<Value> resolveDeleteVersion(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto tool = memberTool(ctx, Text(params.args, "toolName"));
  if (!tool.ok()) return tool.error();
  // Accepts either the word draft or an exact label.
  auto version = namedVersion(ctx, tool->name, Text(params.args, "version"));
  if (!version.ok()) return version.error();
  if (version->status == "PUBLISHED") {
    return BadInput("version " + version->version + " of tool " + base::Quote(tool->name) +
                    " is published and cannot be deleted");
  }
  // The store call takes no label: once the named version is known not to be published, it deletes
  // the tool's draft. Its errors become BadInput with the same text.
  auto deleted = ctx.store().DeleteToolDraft(ctx.viewer().workspace, tool->name);
  if (!deleted.ok()) return BadInput(deleted.error().Text());
  return Value::Leaf(*deleted);
}

// At least one member must be given. Each given member is checked before it is assigned, and
// earlier members may already be copied into draft when a later one fails; only the caller's
// PutToolVersion writes anything. The input schema can be replaced but not cleared, the output
// schema may be set to null to clear it, and metadata must be an object.
Status applyInput(const JSONValue& input, store::ToolVersionRecord& draft) {
  static constexpr const char* kMembers[] = {"modelDescription", "readme", "inputSchema", "outputSchema",
                                             "metadata"};
  if (std::none_of(std::begin(kMembers), std::end(kMembers),
                   [&](const char* m) { return Given(input, m); })) {
    return BadInput(
        "nothing to update: give modelDescription, readme, inputSchema, outputSchema or metadata");
  }
  if (Given(input, "modelDescription")) {
    draft.model_description = Text(input, "modelDescription");
    CUECARD_TRY(CheckCharacters("model description", draft.model_description, kMaxModelDescription));
  }
  if (Given(input, "readme")) {
    draft.readme = Text(input, "readme");
    CUECARD_TRY(CheckCharacters("README", draft.readme, kMaxToolReadme));
  }
  if (Given(input, "inputSchema")) {
    if (!input["inputSchema"].is_object()) {
      return BadInput("input schema must be a JSON object; a tool's input schema cannot be removed");
    }
    draft.input_schema = input["inputSchema"];
  }
  if (Given(input, "outputSchema")) {
    const JSONValue& schema = input["outputSchema"];
    if (!schema.is_null() && !schema.is_object())
      return BadInput("output schema must be a JSON object or null");
    draft.output_schema = schema;
  }
  if (Given(input, "metadata")) {
    if (!input["metadata"].is_object()) return BadInput("metadata must be a JSON object");
    draft.metadata = input["metadata"];
  }
  return {};
}

Result<Value> resolveUpdateVersion(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto tool = memberTool(ctx, Text(params.args, "toolName"));
  if (!tool.ok()) return tool.error();
  auto version = namedVersion(ctx, tool->name, Text(params.args, "version"));
  if (!version.ok()) return version.error();
  if (version->status == "PUBLISHED") {
    return BadInput("version " + version->version + " of tool " + base::Quote(tool->name) +
                    " is published and cannot change");
  }
  CUECARD_TRY(applyInput(params.args.at("input"), *version));
  CUECARD_TRY(ctx.store().PutToolVersion(ctx.viewer().workspace, tool->name, *version));
  // Read back by the record's real label, so a request that named the word draft returns the draft
  // under its stored label.
  return versionValue(ctx, *tool, version->version);
}

}  // namespace

// The workspace is nested as {name}, which is the shape keyOf reads back.
JSONValue ToolJSON(const std::string& workspace, const store::ToolRecord& tool) {
  return {{"id", tool.id},
          {"name", tool.name},
          {"description", tool.description},
          {"visibility", tool.visibility},
          {"tags", tool.tags},
          {"createdAt", tool.created_at},
          {"updatedAt", tool.updated_at},
          {"workspace", {{"name", workspace}}}};
}

// The tool JSON is embedded as given, whether it is full or a pin's partial form.
JSONValue ToolVersionJSON(const store::ToolVersionRecord& version, JSONValue tool) {
  return {{"version", version.version},
          {"status", version.status},
          {"modelDescription", version.model_description},
          {"inputSchema", version.input_schema},
          {"outputSchema", version.output_schema},
          {"metadata", version.metadata},
          {"readme", version.readme},
          {"createdAt", version.created_at},
          {"updatedAt", version.updated_at},
          {"tool", std::move(tool)}};
}

std::vector<FieldDef> ToolQueries() {
  return {
      FieldDef{
          "tools", "ToolsPage!", {{"pagination", "PaginationArgs!"}, {"search", "String"}}, resolveTools},
      FieldDef{"tool", "Tool", {{"toolName", "ID!"}}, resolveTool},
  };
}

// Every mutation except updateTool is wrapped in Atomically.
std::vector<FieldDef> ToolMutations() {
  return {
      FieldDef{"createTool",
               "Tool!",
               {{"name", "String!"}, {"description", "String"}},
               Atomically(resolveCreateTool)},
      FieldDef{"updateTool", "Tool!", {{"toolName", "ID!"}, {"args", "UpdateToolArgs!"}}, resolveUpdateTool},
      FieldDef{
          "createToolVersionDraft", "ToolVersion!", {{"toolName", "ID!"}}, Atomically(resolveCreateDraft)},
      FieldDef{"publishToolVersion",
               "ToolVersion!",
               {{"toolName", "ID!"}, {"version", "String!"}},
               Atomically(resolvePublish)},
      FieldDef{"deleteToolVersion",
               "Boolean!",
               {{"toolName", "ID!"}, {"version", "ID!"}},
               Atomically(resolveDeleteVersion)},
      FieldDef{"updateToolVersion",
               "ToolVersion!",
               {{"toolName", "ID!"}, {"version", "ID!"}, {"input", "UpdateToolVersionInput!"}},
               Atomically(resolveUpdateVersion)},
  };
}

void AddToolTypes(graphql::Schema& schema) {
  // These values are the same status strings the resolvers above compare against.
  schema.AddEnum("ToolVersionStatus", {"DRAFT", "PUBLISHED"});
  schema.AddInputObject("UpdateToolArgs", {{"description", "String"}});
  schema.AddInputObject("UpdateToolVersionInput", {{"modelDescription", "String"},
                                                   {"readme", "String"},
                                                   {"inputSchema", "JSON"},
                                                   {"outputSchema", "JSON"},
                                                   {"metadata", "JSON"}});
  // Fields resolved by toolMember work for both full and pinned tool JSON; dependentCount and
  // versions always query the store by keyOf's key.
  schema.AddObject("Tool",
                   {
                       FieldDef{"id", "ID!", {}, toolMember("id")},
                       {"name", "String!"},
                       FieldDef{"description", "String!", {}, toolMember("description")},
                       FieldDef{"visibility", "String!", {}, toolMember("visibility")},
                       FieldDef{"tags", "[String!]", {}, toolMember("tags")},
                       FieldDef{"createdAt", "String!", {}, toolMember("createdAt")},
                       FieldDef{"updatedAt", "String!", {}, toolMember("updatedAt")},
                       {"workspace", "Workspace!"},
                       FieldDef{"dependentCount", "Int!", {}, resolveDependentCount},
                       FieldDef{"versions",
                                "ToolVersionsPage!",
                                {{"pagination", "PaginationArgs!"}, {"status", "ToolVersionStatus"}},
                                resolveToolVersions},
                       FieldDef{"version", "ToolVersion", {{"constraint", "String!"}}, resolveToolVersion},
                   });
  schema.AddObject("ToolVersion", {
                                      {"version", "String!"},
                                      {"status", "ToolVersionStatus!"},
                                      {"modelDescription", "String!"},
                                      {"inputSchema", "JSON"},
                                      {"outputSchema", "JSON"},
                                      {"metadata", "JSON"},
                                      {"readme", "String!"},
                                      {"createdAt", "String!"},
                                      {"updatedAt", "String!"},
                                      {"tool", "Tool!"},
                                  });
  schema.AddObject("ToolsPage", {{"data", "[Tool!]!"}, {"total", "Int!"}});
  schema.AddObject("ToolVersionsPage", {{"data", "[ToolVersion!]!"}, {"total", "Int!"}});
}

}  // namespace cuecard::registry::server
