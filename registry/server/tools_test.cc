// Tool contracts over GraphQL, with the documents the cuecard client sends.
#include "registry/server/tools.h"

#include "registry/server/test_server.h"

namespace cuecard::registry::server {
namespace {

using base::JSONValue;

// Fixture reloaded before every test. The tests rely on these facts: ann (key cck_ann) owns acme,
// which also has its own key acme-key. lookup is public, with one published 1.0.0 and the tags
// wiki and search. billing has no versions at all. Both of greet's prompt versions pin lookup
// 1.0.0. ann has no membership in other, whose secret tool is private and whose shared tool is
// public.
constexpr const char* kSeed = R"(users:
  - email: ann@example.com
    api_keys: [cck_ann]
workspaces:
  - name: acme
    api_keys: [acme-key]
    members:
      - {email: ann@example.com, role: owner}
    tools:
      - name: lookup
        description: Looks things up in the wiki
        visibility: public
        tags: [wiki, search]
        versions:
          - {version: 1.0.0, model_description: Look up, input_schema: {type: object}}
      - name: billing
        description: Charges cards
    prompts:
      - name: greet
        versions:
          - {version: 1.0.0, files: [{name: main, content: Hi}], tools: [{alias: lookup, tool: lookup, version: 1.0.0}]}
          - {version: 1.1.0, files: [{name: main, content: Hi}], tools: [{alias: lookup, tool: lookup, version: 1.0.0}]}
  - name: other
    tools:
      - name: secret
        versions:
          - {version: 1.0.0, input_schema: {type: object}}
      - name: shared
        visibility: public
        versions:
          - {version: 1.0.0, input_schema: {type: object}}
)";

// Field lists spliced into the query strings below by adjacent string-literal concatenation, so
// queries for the same object ask for the same shape.
#define TOOL_FIELDS "id name description visibility tags createdAt updatedAt"
#define TOOL_VERSION_FIELDS \
  "version status modelDescription inputSchema outputSchema metadata readme createdAt updatedAt"

// Every document below selects a single root field, which ok() relies on when it unwraps the first
// entry of data.
constexpr const char* kGetTool =
    "query GetTool($toolName: ID!, $pagination: PaginationArgs!) { tool(toolName: $toolName) { " TOOL_FIELDS
    " dependentCount versions(pagination: $pagination) { data { version status createdAt updatedAt } total } "
    "} }";
constexpr const char* kListTools =
    "query ListTools($pagination: PaginationArgs!, $search: String) { tools(pagination: $pagination, search: "
    "$search) "
    "{ data { " TOOL_FIELDS " } total } }";
constexpr const char* kCreateTool =
    "mutation CreateTool($name: String!, $description: String) { createTool(name: $name, description: "
    "$description) "
    "{ " TOOL_FIELDS " } }";
constexpr const char* kUpdateTool =
    "mutation UpdateTool($toolName: ID!, $args: UpdateToolArgs!) { updateTool(toolName: $toolName, args: "
    "$args) { " TOOL_FIELDS " } }";
// Returns only the version resolved from constraint. The constraint may be a label such as draft
// or 1.0.0, or a range such as ^1.0.0; no match comes back as null.
constexpr const char* kGetToolVersion =
    "query GetToolVersion($toolName: ID!, $constraint: String!) { tool(toolName: $toolName) { "
    "version(constraint: "
    "$constraint) { " TOOL_VERSION_FIELDS " } } }";
constexpr const char* kListToolVersions =
    "query ListToolVersions($toolName: ID!, $pagination: PaginationArgs!, $status: ToolVersionStatus) { "
    "tool(toolName: $toolName) { versions(pagination: $pagination, status: $status) { data { version status "
    "createdAt updatedAt } total } } }";
constexpr const char* kCreateDraft =
    "mutation CreateToolVersionDraft($toolName: ID!) { createToolVersionDraft(toolName: $toolName) "
    "{ " TOOL_VERSION_FIELDS " } }";
constexpr const char* kPublish =
    "mutation PublishToolVersion($toolName: ID!, $version: String!) { publishToolVersion(toolName: "
    "$toolName, "
    "version: $version) { " TOOL_VERSION_FIELDS " } }";
constexpr const char* kDelete =
    "mutation DeleteToolVersion($toolName: ID!, $version: ID!) { deleteToolVersion(toolName: $toolName, "
    "version: "
    "$version) }";
constexpr const char* kUpdateVersion =
    "mutation UpdateToolVersion($toolName: ID!, $version: ID!, $input: UpdateToolVersionInput!) { "
    "updateToolVersion(toolName: $toolName, version: $version, input: $input) { " TOOL_VERSION_FIELDS " } }";
// Returns the prompt draft's whole pin list, so a test can check both the alias and the resolved
// tool version of a pin.
constexpr const char* kLinkTool =
    "mutation LinkTool($promptName: ID!, $version: ID!, $args: LinkToolInput!) { linkTool(promptName: "
    "$promptName, "
    "version: $version, args: $args) { tools { alias toolVersion { version status readme tool { name "
    "description "
    "workspace { name } } } } } }";
constexpr const char* kCreatePromptVersion =
    "mutation CreatePromptVersion($promptName: ID!) { createPromptVersion(promptName: $promptName) { version "
    "} }";
constexpr const char* kPublishPrompt =
    "mutation PublishPromptVersion($promptName: ID!, $version: ID!) { publishPromptVersion(promptName: "
    "$promptName, "
    "version: $version) { version } }";

class ToolsTest : public TestServer {
 protected:
  // Every test starts from the seed, so state one test changes does not carry into the next.
  void SetUp() override { Start(kSeed); }

  // Expects a 200 answer without errors, then unwraps the first field under data, so ok(kGetTool,
  // ...) yields the tool object itself rather than {tool: {...}}. A failed expectation is recorded
  // and the test goes on. When data is missing or empty the result is null.
  JSONValue ok(const std::string& query, const JSONValue& variables, const std::string& key = "cck_ann") {
    auto answer = Graphql(query, variables, key);
    EXPECT_EQ(answer.status, 200) << answer.text;
    EXPECT_FALSE(answer.body.contains("errors")) << answer.text;
    if (!answer.body["data"].is_object() || answer.body["data"].empty()) return nullptr;
    return answer.body["data"].begin().value();
  }

  std::pair<std::string, std::string> failure(const std::string& query, const JSONValue& variables,
                                              const std::string& key = "cck_ann") {
    auto answer = Graphql(query, variables, key);
    // Only the first error is read, and the code comes from its extensions. Without an error
    // object the pair is empty, so the caller's comparison of the code fails visibly.
    const JSONValue& error = answer.body["errors"][0];
    EXPECT_TRUE(error.is_object()) << answer.text;
    if (!error.is_object()) return {};
    return {error["extensions"].value("code", ""), error.value("message", "")};
  }

  JSONValue version(const std::string& tool, const std::string& constraint,
                    const std::string& key = "cck_ann") {
    // Unwraps tool.version, so a constraint that matches nothing, or draft on a tool without a
    // draft, gives null.
    return ok(kGetToolVersion, {{"toolName", tool}, {"constraint", constraint}}, key)["version"];
  }

  // PaginationArgs as sent in variables. The server refuses negative values, and take 0 gives an
  // empty page with a full total.
  static JSONValue page(int take, int skip) { return {{"take", take}, {"skip", skip}}; }
};

// Walks one tool through its whole lifecycle; each step depends on the state the previous ones
// left, so statement order matters.
TEST_F(ToolsTest, ToolsGoFromDraftToPublishedContracts) {
  // The name mixes a hyphen, an underscore and a digit, all allowed after the leading letter.
  JSONValue tool = ok(kCreateTool, {{"name", "web-search_2"}, {"description", "Finds pages"}});
  EXPECT_EQ(tool["name"], "web-search_2");
  EXPECT_EQ(tool["visibility"], "PRIVATE");
  // A tool created without tags reads tags as null, not as an empty list.
  EXPECT_EQ(tool["tags"], nullptr);
  EXPECT_FALSE(tool["id"].get<std::string>().empty());

  JSONValue draft = version("web-search_2", "draft");
  // createTool opens this draft itself, and the draft has no input schema yet.
  EXPECT_EQ(draft["version"], "0.1.0-draft.0");
  EXPECT_EQ(draft["status"], "DRAFT");
  EXPECT_EQ(draft["inputSchema"], nullptr);

  // The draft still has no input schema here, yet the answer is CLI_PUBLISHING_DISABLED: the
  // workspace setting is checked before the draft's contents.
  auto [code, message] = failure(kPublish, {{"toolName", "web-search_2"}, {"version", "1.0.0"}});
  EXPECT_EQ(code, "CLI_PUBLISHING_DISABLED");
  EXPECT_EQ(message, "CLI publishing is disabled for workspace \"acme\"");
  // Switched on through the store rather than GraphQL, so the publishes below can pass.
  ASSERT_TRUE(store_->SetCLIPublishing("acme", true).ok());

  JSONValue target = {{"toolName", "web-search_2"}, {"version", "draft"}};
  // Each edit copies the target variables and adds one input, so every call sends its own
  // variables object.
  auto edit = [&](JSONValue input) {
    JSONValue vars = target;
    vars["input"] = std::move(input);
    return ok(kUpdateVersion, vars);
  };
  // Fields are set one per call. The checks below show that a later edit leaves fields set by
  // earlier edits intact.
  edit({{"modelDescription", "Search the web"}});
  edit({{"readme", "# Search"}});
  edit({{"inputSchema", {{"type", "object"}}}});
  edit({{"outputSchema", {{"type", "array"}}}});
  JSONValue edited = edit({{"metadata", {{"owner", "platform"}}}});
  EXPECT_EQ(edited["modelDescription"], "Search the web");
  EXPECT_EQ(edited["readme"], "# Search");
  EXPECT_EQ(edited["outputSchema"], JSONValue({{"type", "array"}}));
  // Null removes the output schema only; the input schema set earlier survives.
  edited = edit({{"outputSchema", nullptr}});
  EXPECT_EQ(edited["outputSchema"], nullptr);
  EXPECT_EQ(edited["inputSchema"], JSONValue({{"type", "object"}}));

  // The version number is chosen at publish time. createdAt matching the draft's shows that the
  // draft itself became the published version rather than a copy of it.
  JSONValue published = ok(kPublish, {{"toolName", "web-search_2"}, {"version", "1.0.0"}});
  EXPECT_EQ(published["version"], "1.0.0");
  EXPECT_EQ(published["status"], "PUBLISHED");
  EXPECT_EQ(published["metadata"], JSONValue({{"owner", "platform"}}));
  EXPECT_EQ(published["createdAt"], draft["createdAt"]);
  EXPECT_EQ(version("web-search_2", "draft"), nullptr);

  // The next draft carries the published contract forward under a fresh label.
  JSONValue next = ok(kCreateDraft, {{"toolName", "web-search_2"}});
  // Worked label: the latest published version is 1.0.0, so the draft is numbered 1.0.1. Its
  // counter is 1 because the tool's first draft used 0.
  EXPECT_EQ(next["version"], "1.0.1-draft.1");
  EXPECT_EQ(next["modelDescription"], "Search the web");
  EXPECT_EQ(next["readme"], "# Search");
  EXPECT_EQ(next["metadata"], JSONValue({{"owner", "platform"}}));
  EXPECT_EQ(ok(kDelete, {{"toolName", "web-search_2"}, {"version", "1.0.1-draft.1"}}), true);
  // The deleted draft's counter is not reused, so the next draft is .2 rather than .1 again.
  EXPECT_EQ(ok(kCreateDraft, {{"toolName", "web-search_2"}})["version"], "1.0.1-draft.2");
  // A draft labelled 1.0.1-draft.2 may still be published as 1.1.0; the draft label does not bind
  // the final number.
  ok(kPublish, {{"toolName", "web-search_2"}, {"version", "1.1.0"}});

  // Constraints pick the highest published version; labels pick exactly.
  EXPECT_EQ(version("web-search_2", "^1.0.0")["version"], "1.1.0");
  EXPECT_EQ(version("web-search_2", "1.0.0")["version"], "1.0.0");
  // ~1.0.0 stays within 1.0.x, so 1.1.0 is skipped and 1.0.0 is the highest match. ^2.0.0 has no
  // published match and yields null.
  EXPECT_EQ(version("web-search_2", "~1.0.0")["version"], "1.0.0");
  EXPECT_EQ(version("web-search_2", "^2.0.0"), nullptr);

  // Two versions in total, because the last publish consumed the draft; data lists the newest
  // version first.
  JSONValue got = ok(kGetTool, {{"toolName", "web-search_2"}, {"pagination", page(100, 0)}});
  EXPECT_EQ(got["versions"]["total"], 2);
  EXPECT_EQ(got["versions"]["data"][0]["version"], "1.1.0");
  EXPECT_EQ(got["dependentCount"], 0);

  // An empty description is accepted and stored, clearing the one given at creation.
  ok(kUpdateTool, {{"toolName", "web-search_2"}, {"args", {{"description", ""}}}});
  EXPECT_EQ(ok(kGetTool, {{"toolName", "web-search_2"}, {"pagination", page(1, 0)}})["description"], "");
}

// Every case below fails, so shared state such as fresh's empty draft is the same for each case
// regardless of order.
TEST_F(ToolsTest, RulesAnswerCodedErrors) {
  // Publishing is enabled first so the publish cases reach the checks behind the workspace
  // setting.
  ASSERT_TRUE(store_->SetCLIPublishing("acme", true).ok());
  // fresh opens with draft 0.1.0-draft.0 and no input schema, which several cases rely on.
  ok(kCreateTool, {{"name", "fresh"}});
  auto update = [](const char* tool, const char* label, JSONValue input) {
    return JSONValue{{"toolName", tool}, {"version", label}, {"input", std::move(input)}};
  };
  // A null message means only the error code is compared.
  struct Case {
    const char* name;
    std::string query;
    JSONValue variables;
    const char* code;
    const char* message;
  };
  // Boundary cases: 'a' plus 64 'b's is 65 characters, one over what the name pattern allows. The
  // 1001-character description, the 20001-character README and the 10001-character model
  // description are each one over their limit. The pre-release case targets fresh, whose draft
  // also lacks an input schema, so the version format is checked before the schema.
  const Case cases[] = {
      {"upper-case name",
       kCreateTool,
       {{"name", "My.Tool"}},
       "BAD_USER_INPUT",
       "invalid tool name \"My.Tool\": it must match ^[a-z][a-z0-9_-]{0,63}$"},
      {"65 characters", kCreateTool, {{"name", "a" + std::string(64, 'b')}}, "BAD_USER_INPUT", nullptr},
      {"leading digit", kCreateTool, {{"name", "1tool"}}, "BAD_USER_INPUT", nullptr},
      {"taken name", kCreateTool, {{"name", "lookup"}}, "BAD_USER_INPUT", "tool \"lookup\" already exists"},
      {"description too long",
       kCreateTool,
       {{"name", "longer"}, {"description", std::string(1001, 'd')}},
       "BAD_USER_INPUT",
       "tool description has 1001 characters; the limit is 1000"},
      {"missing tool", kCreateDraft, {{"toolName", "ghost"}}, "NOT_FOUND", "tool \"ghost\" not found"},
      {"second draft",
       kCreateDraft,
       {{"toolName", "fresh"}},
       "BAD_USER_INPUT",
       "tool \"fresh\" already has a draft (0.1.0-draft.0)"},
      {"publish without input schema",
       kPublish,
       {{"toolName", "fresh"}, {"version", "1.0.0"}},
       "BAD_USER_INPUT",
       "the draft of tool \"fresh\" has no input schema; set one before publishing"},
      {"publish without draft",
       kPublish,
       {{"toolName", "lookup"}, {"version", "2.0.0"}},
       "BAD_USER_INPUT",
       "tool \"lookup\" has no draft to publish"},
      {"publish a pre-release",
       kPublish,
       {{"toolName", "fresh"}, {"version", "1.0.0-rc.1"}},
       "BAD_USER_INPUT",
       "version \"1.0.0-rc.1\" must be a plain x.y.z semantic version"},
      {"delete a published version",
       kDelete,
       {{"toolName", "lookup"}, {"version", "1.0.0"}},
       "BAD_USER_INPUT",
       "version 1.0.0 of tool \"lookup\" is published and cannot be deleted"},
      {"delete a missing version",
       kDelete,
       {{"toolName", "lookup"}, {"version", "9.9.9"}},
       "NOT_FOUND",
       "version \"9.9.9\" of tool \"lookup\" not found"},
      {"edit a published version", kUpdateVersion, update("lookup", "1.0.0", {{"readme", "x"}}),
       "BAD_USER_INPUT", "version 1.0.0 of tool \"lookup\" is published and cannot change"},
      {"edit without draft", kUpdateVersion, update("lookup", "draft", {{"readme", "x"}}), "NOT_FOUND",
       "tool \"lookup\" has no draft"},
      {"empty edit", kUpdateVersion, update("fresh", "draft", JSONValue::object()), "BAD_USER_INPUT",
       "nothing to update: give modelDescription, readme, inputSchema, outputSchema or metadata"},
      {"removing the input schema", kUpdateVersion, update("fresh", "draft", {{"inputSchema", nullptr}}),
       "BAD_USER_INPUT", "input schema must be a JSON object; a tool's input schema cannot be removed"},
      {"array output schema", kUpdateVersion,
       update("fresh", "draft", {{"outputSchema", JSONValue::array()}}), "BAD_USER_INPUT",
       "output schema must be a JSON object or null"},
      {"list metadata", kUpdateVersion, update("fresh", "draft", {{"metadata", {1, 2}}}), "BAD_USER_INPUT",
       "metadata must be a JSON object"},
      {"README too long", kUpdateVersion, update("fresh", "draft", {{"readme", std::string(20001, 'r')}}),
       "BAD_USER_INPUT", "README has 20001 characters; the limit is 20000"},
      {"model description too long", kUpdateVersion,
       update("fresh", "draft", {{"modelDescription", std::string(10001, 'm')}}), "BAD_USER_INPUT",
       "model description has 10001 characters; the limit is 10000"},
      {"bad constraint",
       kGetToolVersion,
       {{"toolName", "lookup"}, {"constraint", "^^1"}},
       "BAD_USER_INPUT",
       nullptr},
      {"negative page",
       kListTools,
       {{"pagination", page(-1, 0)}},
       "BAD_USER_INPUT",
       "pagination take and skip must not be negative"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [code, message] = failure(c.query, c.variables);
    EXPECT_EQ(code, c.code);
    // Cases with a null message compare only the code.
    if (c.message) {
      EXPECT_EQ(message, c.message);
    }
  }
  // A refused edit leaves the draft as it was.
  EXPECT_EQ(version("fresh", "draft")["readme"], "");

  // Versions only go up.
  ok(kUpdateVersion, update("fresh", "draft", {{"inputSchema", {{"type", "object"}}}}));
  // Nothing was published before, and the first published number may still skip ahead to 1.2.0;
  // being above the latest is all that counts.
  ok(kPublish, {{"toolName", "fresh"}, {"version", "1.2.0"}});
  // A new draft is needed here; without one, the publish below would fail for lack of a draft
  // instead of on ordering.
  ok(kCreateDraft, {{"toolName", "fresh"}});
  // A number equal to the latest is refused too, so the new number must be strictly greater.
  auto [code, message] = failure(kPublish, {{"toolName", "fresh"}, {"version", "1.2.0"}});
  EXPECT_EQ(code, "BAD_USER_INPUT");
  EXPECT_EQ(message, "version 1.2.0 must be greater than the latest published version 1.2.0");
}

// acme's tools sorted by name are alpha, beta, billing, gamma and lookup. The other workspace's
// tools appear in none of the expected lists.
TEST_F(ToolsTest, ListsPageSearchAndHidePrivateTools) {
  // Each new tool is private and holds only its draft, which the status filters at the end count.
  for (const char* name : {"alpha", "beta", "gamma"}) ok(kCreateTool, {{"name", name}});
  struct Case {
    const char* name;
    JSONValue variables;
    const char* key;
    std::vector<std::string> names;
    int total;
  };
  // Worked paging: skip 1, take 2 over the five names gives beta and billing, and skip 9 gives an
  // empty page. total counts every match, not just the page. Searching 'a' matches alpha, beta and
  // gamma by name and billing by its description 'Charges cards', hence total 4 with only alpha on
  // the page.
  const Case cases[] = {
      {"all, by name",
       {{"pagination", page(50, 0)}},
       "cck_ann",
       {"alpha", "beta", "billing", "gamma", "lookup"},
       5},
      {"a page", {{"pagination", page(2, 1)}}, "cck_ann", {"beta", "billing"}, 5},
      {"beyond the end", {{"pagination", page(2, 9)}}, "cck_ann", {}, 5},
      {"search in descriptions, any case",
       {{"pagination", page(50, 0)}, {"search", "CARDS"}},
       "cck_ann",
       {"billing"},
       1},
      {"search in names", {{"pagination", page(1, 0)}, {"search", "a"}}, "cck_ann", {"alpha"}, 4},
      {"anonymous sees public tools", {{"pagination", page(50, 0)}}, "", {"lookup"}, 1},
      {"workspace key sees all", {{"pagination", page(0, 0)}}, "acme-key", {}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JSONValue tools = ok(kListTools, c.variables, c.key);
    std::vector<std::string> names;
    for (const auto& tool : tools["data"]) names.push_back(tool["name"]);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(tools["total"], c.total);
  }
  // An anonymous search for wiki finds lookup, whose tags come back in seed order.
  JSONValue lookup = ok(kListTools, {{"pagination", page(1, 0)}, {"search", "wiki"}}, "")["data"][0];
  EXPECT_EQ(lookup["tags"], JSONValue({"wiki", "search"}));
  // An anonymous caller gets the same not-found answer for the private billing as for a tool that
  // does not exist.
  auto [code, message] = failure(kGetTool, {{"toolName", "billing"}, {"pagination", page(1, 0)}}, "");
  EXPECT_EQ(code, "NOT_FOUND");
  EXPECT_EQ(message, "tool \"billing\" not found");

  // alpha holds only its draft, so filtering by DRAFT counts 1 and filtering by PUBLISHED counts
  // 0.
  JSONValue versions =
      ok(kListToolVersions, {{"toolName", "alpha"}, {"pagination", page(5, 0)}, {"status", "DRAFT"}});
  EXPECT_EQ(versions["versions"]["total"], 1);
  versions =
      ok(kListToolVersions, {{"toolName", "alpha"}, {"pagination", page(5, 0)}, {"status", "PUBLISHED"}});
  EXPECT_EQ(versions["versions"]["total"], 0);
}

TEST_F(ToolsTest, PinsResolveAgainstCreatedToolsAndCountDependents) {
  ASSERT_TRUE(store_->SetCLIPublishing("acme", true).ok());
  // The seed has two published prompt versions that pin the tool "lookup".
  EXPECT_EQ(ok(kGetTool, {{"toolName", "lookup"}, {"pagination", page(1, 0)}})["dependentCount"], 2);

  ok(kCreateTool, {{"name", "weather"}, {"description", "Forecasts"}});
  // weather's draft gets a readme but no input schema yet; the schema is added only before
  // publishing.
  ok(kUpdateVersion, {{"toolName", "weather"}, {"version", "draft"}, {"input", {{"readme", "# Weather"}}}});
  // Opens a prompt draft for greet; linkTool below addresses it by the label draft.
  ok(kCreatePromptVersion, {{"promptName", "greet"}});
  // The tool is pinned by its draft label rather than a range, so the pin resolves to
  // 0.1.0-draft.0.
  JSONValue args = {{"tool", {{"workspace", "acme"}, {"name", "weather"}, {"version", "draft"}}}};
  JSONValue linked = ok(kLinkTool, {{"promptName", "greet"}, {"version", "draft"}, {"args", args}});
  // Read at index 1 because the lookup pin carried into greet's draft is expected at index 0. No
  // alias was sent, and the pin's alias is the tool name.
  JSONValue pin = linked["tools"][1];
  EXPECT_EQ(pin["alias"], "weather");
  EXPECT_EQ(pin["toolVersion"]["version"], "0.1.0-draft.0");
  EXPECT_EQ(pin["toolVersion"]["readme"], "# Weather");
  EXPECT_EQ(pin["toolVersion"]["tool"]["description"], "Forecasts");

  // greet's draft pins this draft, so it cannot be deleted; the message counts the pinning prompt
  // versions, drafts included.
  auto [code, message] = failure(kDelete, {{"toolName", "weather"}, {"version", "draft"}});
  EXPECT_EQ(code, "BAD_USER_INPUT");
  EXPECT_EQ(message, "the draft 0.1.0-draft.0 of tool \"weather\" is pinned by 1 prompt version(s)");

  // Drafts pinning a tool do not count; published prompt versions do.
  EXPECT_EQ(ok(kGetTool, {{"toolName", "weather"}, {"pagination", page(1, 0)}})["dependentCount"], 0);
  ok(kUpdateVersion,
     {{"toolName", "weather"}, {"version", "draft"}, {"input", {{"inputSchema", {{"type", "object"}}}}}});
  ok(kPublish, {{"toolName", "weather"}, {"version", "1.0.0"}});
  // Publishing greet as 1.2.0, above its latest 1.1.0, makes its pins count as dependents. weather
  // now counts 1, and lookup counts 3: the two seeded versions plus this one.
  ok(kPublishPrompt, {{"promptName", "greet"}, {"version", "1.2.0"}});
  EXPECT_EQ(ok(kGetTool, {{"toolName", "weather"}, {"pagination", page(1, 0)}})["dependentCount"], 1);
  EXPECT_EQ(ok(kGetTool, {{"toolName", "lookup"}, {"pagination", page(1, 0)}})["dependentCount"], 3);
}

TEST_F(ToolsTest, PinsReachOnlyOwnAndPublicTools) {
  ok(kCreatePromptVersion, {{"promptName", "greet"}});
  // Pins the tool under ^1.0.0 and returns the raw answer, so callers can inspect its errors.
  auto link = [&](const char* workspace, const char* tool) {
    JSONValue args = {{"tool", {{"workspace", workspace}, {"name", tool}, {"version", "^1.0.0"}}}};
    return Graphql(kLinkTool, {{"promptName", "greet"}, {"version", "draft"}, {"args", args}}, "cck_ann");
  };
  // Another workspace's private tool reads as missing, exactly like one
  // that does not exist; its public tools can be pinned.
  for (const char* tool : {"secret", "absent"}) {
    SCOPED_TRACE(tool);
    auto answer = link("other", tool);
    ASSERT_TRUE(answer.body["errors"][0].is_object()) << answer.text;
    EXPECT_EQ(answer.body["errors"][0]["extensions"]["code"], "NOT_FOUND");
    EXPECT_EQ(answer.body["errors"][0]["message"], std::string("tool @other/") + tool + " not found");
  }
  // other's public tool shared can be pinned even though ann is not a member of other.
  auto shared = link("other", "shared");
  EXPECT_FALSE(shared.body.contains("errors")) << shared.text;
  // billing is visible to its own workspace, so the failure concerns the range: it has no
  // published version to satisfy ^1.0.0, and the answer is not NOT_FOUND.
  auto own = link("acme", "billing");
  EXPECT_EQ(own.body["errors"][0]["message"], "no version of tool @acme/billing satisfies \"^1.0.0\"") << own.text;
}

}  // namespace
}  // namespace cuecard::registry::server
