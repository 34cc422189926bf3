/*
 * Tests the tool operations against a scripted transport that answers each request with a canned
 * GraphQL body, and tests the JSON form of the tool records. The first table answers every call
 * with null data. It checks each operation's exact query document, its compact variables, the
 * X-Workspace header and the error it then gives. The second table feeds nested and scalar data to
 * check how null, absent and wrongly shaped members become results or errors. The last test
 * decodes raw records and compares their printed JSON, fixing member order, key sorting, time
 * format and which absent members are left out.
 */
#include "userapi/tools.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/json.h"
#include "userapi/fake_transport_test.h"

namespace cuecard::userapi {
namespace {

using testing::ScriptedTransport;

// Written out here rather than taken from the code, so that a change to the
// documents the registry receives shows up as a failure.
#define TOOL_SEL "{ id name description visibility tags createdAt updatedAt }"
// Macros rather than constants so that adjacent string literals can splice the selections into the
// case documents at compile time.
#define VERSION_SEL \
  "{ version status modelDescription inputSchema outputSchema metadata readme createdAt updatedAt }"

using Call = std::function<base::Status(const Client&)>;

// Reduces a Result to its status and drops the value, so every case lambda has the one Call type
// regardless of what the operation returns.
template <typename T>
base::Status outcome(const base::Result<T>& result) {
  if (!result.ok()) return result.error();
  return {};
}

// Lets DeleteToolVersion, which returns a plain status, fit the same Call shape as the
// Result-returning operations.
base::Status outcome(const base::Status& status) {
  return status;
}

// Each call builds a new client over the given transport, so a case sees only the requests it
// makes.
Client client(ScriptedTransport& transport) {
  return New("http://127.0.0.1:9", "k", false, std::cerr, transport);
}

TEST(ToolOperationsTest, DocumentsVariablesAndMissingFields) {
  struct Case {
    std::string name;
    Call call;
    std::string document;
    std::string variables;  // compact, keys sorted
    std::string missing;    // the error a null data gives
  } cases[] = {
      {"GetTool", [](const Client& c) { return outcome(GetTool(c, "acme", "search")); },
       "query GetTool($toolName: ID!, $pagination: PaginationArgs!) { tool(toolName: $toolName) { id name "
       "description visibility tags createdAt updatedAt dependentCount versions(pagination: $pagination) { "
       "data "
       "{ version status createdAt updatedAt } total } } }",
       R"({"pagination":{"skip":0,"take":100},"toolName":"search"})",
       R"(graphql response missing "tool" field)"},
      {"ListTools with search", [](const Client& c) { return outcome(ListTools(c, "acme", "se", 50, 0)); },
       "query ListTools($pagination: PaginationArgs!, $search: String) { tools(pagination: $pagination, "
       "search: "
       "$search) { data " TOOL_SEL " total } }",
       R"({"pagination":{"skip":0,"take":50},"search":"se"})", R"(graphql response missing "tools" field)"},
      {"ListTools without search", [](const Client& c) { return outcome(ListTools(c, "acme", "", 3, 6)); },
       "query ListTools($pagination: PaginationArgs!, $search: String) { tools(pagination: $pagination, "
       "search: "
       "$search) { data " TOOL_SEL " total } }",
       R"({"pagination":{"skip":6,"take":3}})", R"(graphql response missing "tools" field)"},
      {"CreateTool with description",
       [](const Client& c) { return outcome(CreateTool(c, "acme", "search", "Finds <things>")); },
       "mutation CreateTool($name: String!, $description: String) { createTool(name: $name, description: "
       "$description) " TOOL_SEL " }",
       R"({"description":"Finds \u003cthings\u003e","name":"search"})",
       R"(graphql response missing "createTool" field)"},
      {"CreateTool without description",
       [](const Client& c) { return outcome(CreateTool(c, "acme", "s", "")); },
       "mutation CreateTool($name: String!, $description: String) { createTool(name: $name, description: "
       "$description) " TOOL_SEL " }",
       R"({"name":"s"})", R"(graphql response missing "createTool" field)"},
      {"UpdateTool clearing", [](const Client& c) { return outcome(UpdateTool(c, "acme", "search", "")); },
       "mutation UpdateTool($toolName: ID!, $args: UpdateToolArgs!) { updateTool(toolName: $toolName, args: "
       "$args) " TOOL_SEL " }",
       R"({"args":{"description":""},"toolName":"search"})",
       R"(graphql response missing "updateTool" field)"},
      {"GetToolVersion",
       [](const Client& c) { return outcome(GetToolVersion(c, "acme", "search", "^1.0.0")); },
       "query GetToolVersion($toolName: ID!, $constraint: String!) { tool(toolName: $toolName) { "
       "version(constraint: $constraint) " VERSION_SEL " } }",
       R"({"constraint":"^1.0.0","toolName":"search"})", R"(graphql response missing "tool" field)"},
      {"ListToolVersions with status",
       [](const Client& c) { return outcome(ListToolVersions(c, "acme", "search", "DRAFT", 50, 0)); },
       "query ListToolVersions($toolName: ID!, $pagination: PaginationArgs!, $status: ToolVersionStatus) { "
       "tool(toolName: $toolName) { versions(pagination: $pagination, status: $status) { data { version "
       "status "
       "createdAt updatedAt } total } } }",
       R"({"pagination":{"skip":0,"take":50},"status":"DRAFT","toolName":"search"})",
       R"(graphql response missing "tool.versions" field)"},
      {"ListToolVersions without status",
       [](const Client& c) { return outcome(ListToolVersions(c, "acme", "search", "", 5, 10)); },
       "query ListToolVersions($toolName: ID!, $pagination: PaginationArgs!) { tool(toolName: $toolName) { "
       "versions(pagination: $pagination) { data { version status createdAt updatedAt } total } } }",
       R"({"pagination":{"skip":10,"take":5},"toolName":"search"})",
       R"(graphql response missing "tool.versions" field)"},
      {"CreateToolVersionDraft",
       [](const Client& c) { return outcome(CreateToolVersionDraft(c, "acme", "s")); },
       "mutation CreateToolVersionDraft($toolName: ID!) { createToolVersionDraft(toolName: "
       "$toolName) " VERSION_SEL " }",
       R"({"toolName":"s"})", R"(graphql response missing "createToolVersionDraft" field)"},
      {"PublishToolVersion",
       [](const Client& c) { return outcome(PublishToolVersion(c, "acme", "s", "1.2.0")); },
       "mutation PublishToolVersion($toolName: ID!, $version: String!) { publishToolVersion(toolName: "
       "$toolName, "
       "version: $version) " VERSION_SEL " }",
       R"({"toolName":"s","version":"1.2.0"})", R"(graphql response missing "publishToolVersion" field)"},
      {"DeleteToolVersion",
       [](const Client& c) { return outcome(DeleteToolVersion(c, "acme", "s", "draft")); },
       "mutation DeleteToolVersion($toolName: ID!, $version: ID!) { deleteToolVersion(toolName: $toolName, "
       "version: $version) }",
       R"({"toolName":"s","version":"draft"})", R"(tool version "draft" was not deleted)"},
#define UPDATE_DOC                                                                                \
  "mutation UpdateToolVersion($toolName: ID!, $version: ID!, $input: UpdateToolVersionInput!) { " \
  "updateToolVersion(toolName: $toolName, version: $version, input: $input) " VERSION_SEL " }"
      {"SetToolVersionModelDescription empty",
       [](const Client& c) { return outcome(SetToolVersionModelDescription(c, "acme", "s", "draft", "")); },
       UPDATE_DOC, R"({"input":{"modelDescription":""},"toolName":"s","version":"draft"})",
       R"(graphql response missing "updateToolVersion" field)"},
      {"SetToolVersionReadme",
       [](const Client& c) { return outcome(SetToolVersionReadme(c, "acme", "s", "draft", "# S\n")); },
       UPDATE_DOC, R"({"input":{"readme":"# S\n"},"toolName":"s","version":"draft"})",
       R"(graphql response missing "updateToolVersion" field)"},
      {"SetToolVersionInputSchema keys sorted",
       [](const Client& c) {
         // The schema is given with type before properties, but the expected body lists properties
         // first, which fixes the sorted key order.
         return outcome(SetToolVersionInputSchema(
             c, "acme", "s", "draft", {{"type", "object"}, {"properties", base::JSONValue::object()}}));
       },
       UPDATE_DOC,
       R"({"input":{"inputSchema":{"properties":{},"type":"object"}},"toolName":"s","version":"draft"})",
       R"(graphql response missing "updateToolVersion" field)"},
      {"SetToolVersionOutputSchema absent is null",
       [](const Client& c) {
         // nullopt must appear as an explicit "outputSchema":null; leaving the member out would
         // fail the body comparison.
         return outcome(SetToolVersionOutputSchema(c, "acme", "s", "draft", std::nullopt));
       },
       UPDATE_DOC, R"({"input":{"outputSchema":null},"toolName":"s","version":"draft"})",
       R"(graphql response missing "updateToolVersion" field)"},
      {"SetToolVersionOutputSchema object",
       [](const Client& c) {
         // A non-null schema is passed through unchanged inside input.
         return outcome(
             SetToolVersionOutputSchema(c, "acme", "s", "draft", base::JSONValue{{"type", "string"}}));
       },
       UPDATE_DOC, R"({"input":{"outputSchema":{"type":"string"}},"toolName":"s","version":"draft"})",
       R"(graphql response missing "updateToolVersion" field)"},
      {"SetToolVersionMetadata whole object",
       [](const Client& c) {
         // Keys given as b then a come out as a then b, including nested objects.
         return outcome(SetToolVersionMetadata(c, "acme", "s", "draft", {{"b", 1}, {"a", {{"x", true}}}}));
       },
       UPDATE_DOC, R"({"input":{"metadata":{"a":{"x":true},"b":1}},"toolName":"s","version":"draft"})",
       R"(graphql response missing "updateToolVersion" field)"},
#undef UPDATE_DOC
  };
  // Each case gets its own transport with one scripted answer, so requests and answers cannot
  // carry over between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    // Null data makes every record operation take its missing-field path. DeleteToolVersion
    // instead ends in its not-deleted error, as its expected text shows.
    transport.Answer(R"({"data":null})");
    auto status = c.call(client(transport));
    // Each operation must send exactly one request; a second one would find no scripted answer.
    ASSERT_EQ(transport.requests.size(), 1u);
    // The document is encoded as a JSON string and the variables are pasted as given, matching the
    // compact, key-sorted form the client sends.
    EXPECT_EQ(transport.requests[0].body,
              R"({"query":)" + base::EncodeJSONString(c.document) + R"(,"variables":)" + c.variables + "}");
    // The workspace goes only in this header; none of the expected variables carry it.
    EXPECT_EQ(base::HeaderValue(transport.requests[0].headers, "X-Workspace"), "acme");
    // Null data must never count as success, so a failure here means an operation accepted an
    // empty answer.
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Text(), c.missing);
  }
}

// Feeds real data shapes. An empty expected error means the call must succeed; otherwise the error
// text must match exactly.
TEST(ToolOperationsTest, NestedAndScalarAnswers) {
  struct Case {
    std::string name;
    Call call;
    std::string data;
    std::string error;  // empty: success
  } cases[] = {
      {"null version of a present tool",
       [](const Client& c) { return outcome(GetToolVersion(c, "w", "search", "^2")); },
       R"({"tool":{"version":null}})", R"(no version of tool "search" matches "^2")"},
      {"version absent from a present tool",
       [](const Client& c) { return outcome(GetToolVersion(c, "w", "search", "draft")); }, R"({"tool":{}})",
       R"(no version of tool "search" matches "draft")"},
      {"empty version object is a version",
       [](const Client& c) { return outcome(GetToolVersion(c, "w", "s", "1")); },
       R"({"tool":{"version":{}}})", ""},
      {"null versions", [](const Client& c) { return outcome(ListToolVersions(c, "w", "s", "", 1, 0)); },
       R"({"tool":{"versions":null}})", R"(graphql response missing "tool.versions" field)"},
      {"null tool under versions",
       [](const Client& c) { return outcome(ListToolVersions(c, "w", "s", "", 1, 0)); }, R"({"tool":null})",
       R"(graphql response missing "tool.versions" field)"},
      {"deleted", [](const Client& c) { return outcome(DeleteToolVersion(c, "w", "s", "draft")); },
       R"({"deleteToolVersion":true})", ""},
      {"not deleted", [](const Client& c) { return outcome(DeleteToolVersion(c, "w", "s", "draft")); },
       R"({"deleteToolVersion":false})", R"(tool version "draft" was not deleted)"},
      {"tags of the wrong shape", [](const Client& c) { return outcome(GetTool(c, "w", "s")); },
       R"({"tool":{"tags":"a"}})",
       "decoding graphql data: json: cannot unmarshal string into Go value of type []string"},
      {"tool of the wrong shape", [](const Client& c) { return outcome(GetTool(c, "w", "s")); },
       R"({"tool":[1]})",
       "decoding graphql data: json: cannot unmarshal array into Go value of type userapi.Tool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    // Each case gives only the data member; it is wrapped into a full GraphQL answer here.
    transport.Answer(R"({"data":)" + c.data + "}");
    auto status = c.call(client(transport));
    if (c.error.empty()) {
      // On an unexpected failure, the error text is streamed into the assertion message so the
      // cause is visible.
      EXPECT_TRUE(status.ok()) << status.error().Text();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().Text(), c.error);
    }
  }
}

// An encoding failure is turned into an "error: " string, so it shows up as a mismatch in the
// comparison rather than stopping the test.
std::string printed(const base::JSONValue& value) {
  auto text = base::EncodeJSON(value);
  return text.ok() ? *text : "error: " + text.error().Text();
}

TEST(ToolRecordsTest, JSONFormKeepsOrderAndLeavesOutAbsentMembers) {
  struct Case {
    std::string name;
    std::string raw;
    std::string json;
  } tools[] = {
      {"bare tool: tags null, no versions or count", R"({"name":"s"})",
       R"({"id":"","name":"s","description":"","visibility":"","tags":null,"createdAt":"0001-01-01T00:00:00Z",)"
       R"("updatedAt":"0001-01-01T00:00:00Z"})"},
      {"full tool, members in any order and case",
       R"({"dependentCount":0,"VERSIONS":{"total":1,"data":[{"version":"1.0.0","status":"PUBLISHED",)"
       R"("updatedAt":"2024-05-01T10:00:00.250+02:00"}]},"tags":[],"updatedAt":"2024-05-02T00:00:00Z",)"
       R"("createdAt":"2024-05-01T00:00:00Z","visibility":"PRIVATE","description":"d","name":"s","id":"t1"})",
       R"({"id":"t1","name":"s","description":"d","visibility":"PRIVATE","tags":[],)"
       R"("createdAt":"2024-05-01T00:00:00Z","updatedAt":"2024-05-02T00:00:00Z","versions":{"data":[{)"
       R"("version":"1.0.0","status":"PUBLISHED","modelDescription":"","inputSchema":null,"metadata":null,)"
       R"("readme":"","createdAt":"0001-01-01T00:00:00Z","updatedAt":"2024-05-01T10:00:00.25+02:00"}],)"
       R"("total":1},"dependentCount":0})"},
      {"null optional members stay absent", R"({"tags":null,"versions":null,"dependentCount":null})",
       R"({"id":"","name":"","description":"","visibility":"","tags":null,"createdAt":"0001-01-01T00:00:00Z",)"
       R"("updatedAt":"0001-01-01T00:00:00Z"})"},
  };
  for (const auto& c : tools) {
    SCOPED_TRACE(c.name);
    Tool tool;
    auto status = tool.UnmarshalJSON(c.raw);
    // Decoding must succeed for every case here; only the printed form is under test.
    ASSERT_TRUE(status.ok()) << status.error().Text();
    EXPECT_EQ(printed(tool.ToJSON()), c.json);
  }

  // outputSchema is an empty object, so HasOutputSchema is true and it prints as {}. inputSchema
  // and metadata keys come back sorted, and the unset timestamps print as the zero time.
  ToolVersion version;
  ASSERT_TRUE(version
                  .UnmarshalJSON(R"({"version":"draft","status":"DRAFT","modelDescription":"m",)"
                                 R"("inputSchema":{"type":"object","properties":{"q":{"type":"string"}}},)"
                                 R"("outputSchema":{},"metadata":{"z":1,"a":[true]},"readme":"r"})")
                  .ok());
  EXPECT_TRUE(version.HasOutputSchema());
  EXPECT_EQ(printed(version.ToJSON()),
            R"({"version":"draft","status":"DRAFT","modelDescription":"m",)"
            R"("inputSchema":{"properties":{"q":{"type":"string"}},"type":"object"},"outputSchema":{},)"
            R"("metadata":{"a":[true],"z":1},"readme":"r","createdAt":"0001-01-01T00:00:00Z",)"
            R"("updatedAt":"0001-01-01T00:00:00Z"})");
}

}  // namespace
}  // namespace cuecard::userapi
