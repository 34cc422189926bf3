/*
 * Decodes and prints the tool and tool version records, and builds the GraphQL queries and
 * mutations that read and change them within a workspace. Each operation builds a request with
 * request or toolRequest and fills in its variables. It then passes the request to call::Record,
 * call::Bool or client.Do, which walk the answer's data down to a named member and decode it with
 * the record's UnmarshalJSON. Records decode through decode::Record from a list of key-to-member
 * bindings. ToJSON writes the members back in a fixed order, printing some absent members as null
 * and leaving others out. The five SetToolVersion helpers all call updateToolVersion, and each
 * sends an input object holding one member.
 */
#include "userapi/tools.h"

#include <string>
#include <utility>

#include "base/text.h"
#include "userapi/call.h"
#include "userapi/decode.h"
#include "userapi/fields.h"

namespace cuecard::userapi {

using base::JSONValue;
using base::Status;

namespace {

using fields::text;
using fields::time;
using fields::map;
using fields::integer;
using fields::list;
using fields::optional;
using fields::stamp;
using fields::request;
using fields::pagination;

// Decodes a JSON array of strings for the optional tags member. Items are collected in a local
// vector and moved into out only after the loop ends. A failing element therefore leaves out as it
// was, and a caller never sees a half-filled list.
Status strings(std::string_view raw, std::vector<std::string>& out) {
  auto elements = decode::Elements(raw, "string");
  if (!elements.ok()) return elements.error();
  std::vector<std::string> items;
  for (std::string_view element : **elements) {
    std::string item;
    CUECARD_TRY(decode::String(element, item));
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return {};
}

// The members of a tool as every operation answering one selects them.
constexpr std::string_view kToolSelection = "{ id name description visibility tags createdAt updatedAt }";
// The members of a tool version as every operation answering one selects them.
constexpr std::string_view kToolVersionSelection =
    "{ version status modelDescription inputSchema outputSchema metadata readme createdAt updatedAt }";

// Builds a workspace request and binds the $toolName variable that every per-tool document
// declares. The name is copied into an owned string because the request's variables outlive the
// view passed in.
Request toolRequest(std::string_view workspace, std::string query, std::string_view name) {
  auto req = request(workspace, std::move(query));
  req.Variables["toolName"] = std::string(name);
  return req;
}

}  // namespace

// Binds each member to its JSON key. The type name passed here appears in decode errors; for
// example, a tool given as an array fails with a message naming userapi.Tool.
Status ToolVersion::UnmarshalJSON(std::string_view raw) {
  return decode::Record(
      raw, "userapi.ToolVersion",
      {text("version", Version), text("status", Status), text("modelDescription", ModelDescription),
       map("inputSchema", InputSchema), map("outputSchema", OutputSchema), map("metadata", Metadata),
       text("readme", Readme), time("createdAt", CreatedAt), time("updatedAt", UpdatedAt)});
}

// Always writes inputSchema and metadata, as null when absent. outputSchema is written only when
// it holds an object, so a version without one has no outputSchema key, while an empty object {}
// is kept. SortedKeys orders schema and metadata keys; for example, metadata {"z":1,"a":[true]}
// prints as {"a":[true],"z":1}.
JSONValue ToolVersion::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["version"] = Version;
  out["status"] = Status;
  out["modelDescription"] = ModelDescription;
  out["inputSchema"] = base::SortedKeys(InputSchema);
  if (HasOutputSchema()) out["outputSchema"] = base::SortedKeys(OutputSchema);
  out["metadata"] = base::SortedKeys(Metadata);
  out["readme"] = Readme;
  // A time never set prints as 0001-01-01T00:00:00Z. A fraction keeps its offset but drops
  // trailing zeros, so 10:00:00.250+02:00 prints as 10:00:00.25+02:00.
  out["createdAt"] = stamp(CreatedAt);
  out["updatedAt"] = stamp(UpdatedAt);
  return out;
}

// data decodes element by element as ToolVersion records, and total as an integer.
Status ToolVersionsPage::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.ToolVersionsPage",
                        {list("data", "userapi.ToolVersion", Data), integer("total", Total)});
}

JSONValue ToolVersionsPage::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["data"] = userapi::ToJSON(Data);
  out["total"] = Total;
  return out;
}

// tags, versions and dependentCount are optional, so null or absent leaves them empty instead of
// failing. Keys match whatever their case, as with "VERSIONS". A tags value that is not a string
// array, such as "a", fails the whole decode.
Status Tool::UnmarshalJSON(std::string_view raw) {
  return decode::Record(
      raw, "userapi.Tool",
      {text("id", ID), text("name", Name), text("description", Description), text("visibility", Visibility),
       optional("tags", Tags, strings), time("createdAt", CreatedAt), time("updatedAt", UpdatedAt),
       optional("versions", Versions,
                [](std::string_view value, ToolVersionsPage& page) { return page.UnmarshalJSON(value); }),
       optional("dependentCount", DependentCount,
                [](std::string_view value, std::int64_t& count) { return decode::Int(value, count); })});
}

// tags is always written: an empty list prints as [] and an absent one as null. versions and
// dependentCount appear only when present.
JSONValue Tool::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["id"] = ID;
  out["name"] = Name;
  out["description"] = Description;
  out["visibility"] = Visibility;
  if (Tags) {
    JSONValue tags = JSONValue::array();
    for (const auto& tag : *Tags) tags.push_back(tag);
    out["tags"] = std::move(tags);
  } else {
    out["tags"] = nullptr;
  }
  out["createdAt"] = stamp(CreatedAt);
  out["updatedAt"] = stamp(UpdatedAt);
  if (Versions) out["versions"] = Versions->ToJSON();
  // This tests whether the optional holds a value, not the value itself, so a count of 0 is still
  // printed.
  if (DependentCount) out["dependentCount"] = *DependentCount;
  return out;
}

Status ToolsPage::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.ToolsPage",
                        {list("data", "userapi.Tool", Data), integer("total", Total)});
}

JSONValue ToolsPage::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["data"] = userapi::ToJSON(Data);
  out["total"] = Total;
  return out;
}

// Selects only version, status and timestamps for each version, with the page fixed at take 100,
// skip 0. A tool with more versions shows its first 100, while total counts them all. When the
// tool is null, the error names the "tool" field.
base::Result<Tool> GetTool(const Client& client, std::string_view workspace, std::string_view name) {
  auto req =
      toolRequest(workspace,
                  "query GetTool($toolName: ID!, $pagination: PaginationArgs!) { tool(toolName: $toolName) "
                  "{ id name description visibility tags createdAt updatedAt dependentCount "
                  "versions(pagination: $pagination) { data { version status createdAt updatedAt } total "
                  "} } }",
                  name);
  req.Variables["pagination"] = pagination(100, 0);
  return call::Record<Tool>(client, req, {"tool"}, "tool");
}

// $search is always declared in the document, but its variable is set only for a non-empty search.
// For example, an empty search with take 3 and skip 6 sends just
// {"pagination":{"skip":6,"take":3}}.
base::Result<ToolsPage> ListTools(const Client& client, std::string_view workspace, std::string_view search,
                                  std::int64_t take, std::int64_t skip) {
  auto req = request(workspace,
                     "query ListTools($pagination: PaginationArgs!, $search: String) { tools(pagination: "
                     "$pagination, search: $search) { data " +
                         std::string(kToolSelection) + " total } }");
  req.Variables["pagination"] = pagination(take, skip);
  if (!search.empty()) req.Variables["search"] = std::string(search);
  return call::Record<ToolsPage>(client, req, {"tools"}, "tools");
}

// Same pattern as ListTools: $description is declared every time but sent only when non-empty, so
// an empty description sends just the name.
base::Result<Tool> CreateTool(const Client& client, std::string_view workspace, std::string_view name,
                              std::string_view description) {
  auto req = request(workspace,
                     "mutation CreateTool($name: String!, $description: String) { createTool(name: $name, "
                     "description: $description) " +
                         std::string(kToolSelection) + " }");
  req.Variables["name"] = std::string(name);
  if (!description.empty()) req.Variables["description"] = std::string(description);
  return call::Record<Tool>(client, req, {"createTool"}, "createTool");
}

// Unlike CreateTool, the description is always put in args. An empty one is therefore sent as
// {"description":""} rather than left out.
base::Result<Tool> UpdateTool(const Client& client, std::string_view workspace, std::string_view name,
                              std::string_view description) {
  auto req = toolRequest(workspace,
                         "mutation UpdateTool($toolName: ID!, $args: UpdateToolArgs!) { updateTool(toolName: "
                         "$toolName, args: $args) " +
                             std::string(kToolSelection) + " }",
                         name);
  req.Variables["args"] = {{"description", std::string(description)}};
  return call::Record<Tool>(client, req, {"updateTool"}, "updateTool");
}

// Calls client.Do directly instead of call::Record, because a null tool and a tool with no
// matching version must give different errors. The callback records whether the tool was present
// and keeps the decoded version; the errors are chosen after Do returns.
base::Result<ToolVersion> GetToolVersion(const Client& client, std::string_view workspace,
                                         std::string_view name, std::string_view constraint) {
  auto req =
      toolRequest(workspace,
                  "query GetToolVersion($toolName: ID!, $constraint: String!) { tool(toolName: $toolName) "
                  "{ version(constraint: $constraint) " +
                      std::string(kToolVersionSelection) + " } }",
                  name);
  req.Variables["constraint"] = std::string(constraint);
  // A missing tool and a constraint nothing matches are told apart.
  bool tool_present = false;
  std::optional<ToolVersion> out;
  auto status = client.Do(req, [&](std::string_view data) -> Status {
    auto tool = call::follow(data, {"tool"});
    if (!tool.ok()) return tool.error();
    // A null or absent tool returns success from the callback; tool_present stays false and the
    // missing-field error is raised after Do.
    if (!*tool) return {};
    tool_present = true;
    auto raw = call::follow(**tool, {"version"});
    if (!raw.ok()) return raw.error();
    // A present tool with a null or absent version also succeeds here. out then stays empty, which
    // leads to the no-match error.
    if (!*raw) return {};
    ToolVersion version;
    // An empty version object {} still decodes, so out is set and the call succeeds with default
    // members.
    CUECARD_TRY(version.UnmarshalJSON(**raw));
    out = std::move(version);
    return {};
  });
  if (!status.ok()) return status.error();
  // This gives the same "graphql response missing \"tool\" field" text that call::Record produces
  // for other operations.
  if (!tool_present) return errMissingData("tool");
  if (!out)
    return base::Error("no version of tool " + base::Quote(name) + " matches " + base::Quote(constraint));
  return std::move(*out);
}

base::Result<ToolVersionsPage> ListToolVersions(const Client& client, std::string_view workspace,
                                                std::string_view name, std::string_view status,
                                                std::int64_t take, std::int64_t skip) {
  bool filtered = !status.empty();
  std::string query = "query ListToolVersions(";
  query += "$toolName: ID!, $pagination: PaginationArgs!";
  if (filtered) query += ", $status: ToolVersionStatus";
  query += ") { tool(toolName: $toolName) { versions(pagination: $pagination";
  if (filtered) query += ", status: $status";
  query += ") { data { ";
  query += "version status createdAt updatedAt";
  query += " } total } } }";
  auto req = toolRequest(workspace, std::move(query), name);
  req.Variables["pagination"] = pagination(take, skip);
  if (filtered) req.Variables["status"] = std::string(status);
  return call::Record<ToolVersionsPage>(client, req, {"tool", "versions"}, "tool.versions");
}

// Only toolName is sent; the answer is decoded with the full version selection.
base::Result<ToolVersion> CreateToolVersionDraft(const Client& client, std::string_view workspace,
                                                 std::string_view name) {
  auto req = toolRequest(workspace,
                         "mutation CreateToolVersionDraft($toolName: ID!) { createToolVersionDraft(toolName: "
                         "$toolName) " +
                             std::string(kToolVersionSelection) + " }",
                         name);
  return call::Record<ToolVersion>(client, req, {"createToolVersionDraft"}, "createToolVersionDraft");
}

base::Result<ToolVersion> PublishToolVersion(const Client& client, std::string_view workspace,
                                             std::string_view name, std::string_view version) {
  auto req = toolRequest(workspace,
                         "mutation PublishToolVersion($toolName: ID!, $version: String!) { "
                         "publishToolVersion(toolName: $toolName, version: $version) " +
                             std::string(kToolVersionSelection) + " }",
                         name);
  req.Variables["version"] = std::string(version);
  return call::Record<ToolVersion>(client, req, {"publishToolVersion"}, "publishToolVersion");
}

// The mutation has no selection because it answers with a scalar boolean, read by call::Bool. A
// false answer becomes an error naming the version. The test table shows that null data also ends
// in this message rather than a missing-field error.
Status DeleteToolVersion(const Client& client, std::string_view workspace, std::string_view name,
                         std::string_view version) {
  auto req = toolRequest(workspace,
                         "mutation DeleteToolVersion($toolName: ID!, $version: ID!) { "
                         "deleteToolVersion(toolName: $toolName, version: $version) }",
                         name);
  req.Variables["version"] = std::string(version);
  auto deleted = call::Bool(client, req, "deleteToolVersion");
  if (!deleted.ok()) return deleted.error();
  if (!*deleted) return base::Error("tool version " + base::Quote(version) + " was not deleted");
  return {};
}

// input is sent exactly as given, so only the members it holds are part of the update. Here
// $version is typed ID!, while PublishToolVersion declares it String!.
base::Result<ToolVersion> updateToolVersion(const Client& client, std::string_view workspace,
                                            std::string_view name, std::string_view version,
                                            const JSONValue& input) {
  auto req =
      toolRequest(workspace,
                  "mutation UpdateToolVersion($toolName: ID!, $version: ID!, $input: "
                  "UpdateToolVersionInput!) { updateToolVersion(toolName: $toolName, version: $version, "
                  "input: $input) " +
                      std::string(kToolVersionSelection) + " }",
                  name);
  req.Variables["version"] = std::string(version);
  req.Variables["input"] = input;
  return call::Record<ToolVersion>(client, req, {"updateToolVersion"}, "updateToolVersion");
}

// The text is always sent, even when empty, as {"modelDescription":""}.
base::Result<ToolVersion> SetToolVersionModelDescription(const Client& client, std::string_view workspace,
                                                         std::string_view name, std::string_view version,
                                                         std::string_view text) {
  return updateToolVersion(client, workspace, name, version, {{"modelDescription", std::string(text)}});
}

// The text is always sent, even when empty, for example {"readme":"# S\n"}.
base::Result<ToolVersion> SetToolVersionReadme(const Client& client, std::string_view workspace,
                                               std::string_view name, std::string_view version,
                                               std::string_view text) {
  return updateToolVersion(client, workspace, name, version, {{"readme", std::string(text)}});
}

// The schema is passed through as given. In the request body its keys appear sorted, so
// type-then-properties is sent as properties-then-type.
base::Result<ToolVersion> SetToolVersionInputSchema(const Client& client, std::string_view workspace,
                                                    std::string_view name, std::string_view version,
                                                    const JSONValue& schema) {
  JSONValue input = JSONValue::object();
  input["inputSchema"] = schema;
  return updateToolVersion(client, workspace, name, version, input);
}

// nullopt becomes an explicit JSON null, so "outputSchema":null is sent rather than the member
// being left out. A schema that is itself JSON null is sent the same way.
base::Result<ToolVersion> SetToolVersionOutputSchema(const Client& client, std::string_view workspace,
                                                     std::string_view name, std::string_view version,
                                                     const std::optional<JSONValue>& schema) {
  JSONValue input = JSONValue::object();
  input["outputSchema"] = schema ? *schema : JSONValue(nullptr);
  return updateToolVersion(client, workspace, name, version, input);
}

// The whole object is sent as the new metadata; nested keys appear sorted in the body, for example
// {"a":{"x":true},"b":1}.
base::Result<ToolVersion> SetToolVersionMetadata(const Client& client, std::string_view workspace,
                                                 std::string_view name, std::string_view version,
                                                 const JSONValue& metadata) {
  JSONValue input = JSONValue::object();
  input["metadata"] = metadata;
  return updateToolVersion(client, workspace, name, version, input);
}

}  // namespace cuecard::userapi
