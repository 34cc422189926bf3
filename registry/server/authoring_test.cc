/*
 * Exercises the registry's GraphQL authoring API end to end through TestServer: SetUp seeds the
 * server from kSeed before each test, and each test sends one of the query strings below with JSON
 * variables and an API key, then checks the answer's data or errors. The ok helper covers requests
 * that must succeed, while the error test calls Graphql directly to inspect messages and codes.
 * Workspace settings, stored eval YAML and extra user keys are changed through store_ rather than
 * through GraphQL, because the tests need them as preconditions.
 */
#include "registry/server/test_server.h"

namespace cuecard::registry::server {
namespace {

using base::JSONValue;

// Fixture data: cck_ann is the user key of acme's owner and is the default key of ok; cck_bob
// belongs to a user who is only in workspace other, so acme authoring with it fails FORBIDDEN;
// acme-key is a workspace key, which cannot author or call me. Tool search has two published
// versions and one DRAFT, so a range such as ^1.0.0 has more than one published candidate. Prompt
// greet is public with one published version, which is why anonymous listing sees it.
constexpr const char* kSeed = R"(users:
  - email: ann@example.com
    api_keys: [cck_ann]
  - email: bob@example.com
    api_keys: [cck_bob]
workspaces:
  - name: acme
    api_keys: [acme-key]
    members:
      - {email: ann@example.com, role: owner}
    tools:
      - name: search
        versions:
          - {version: 1.0.0, model_description: Search v1}
          - {version: 1.2.0, model_description: Search v1.2}
          - {version: 2.0.0-draft, status: DRAFT, model_description: Search next}
    prompts:
      - name: greet
        visibility: public
        versions:
          - version: 1.0.0
            metadata: {team: core}
            files: [{name: main, content: Hello}]
  - name: other
    members:
      - {email: bob@example.com, role: member}
)";

// A macro rather than a constexpr string so that it expands to a literal that adjacent-literal
// concatenation can splice into the query constants below.
#define VERSION_FIELDS \
  "version status createdAt updatedAt metadata outputSchema decisionSpec modelConfig { provider model parameters } " \
  "readme files { name content isEntrypoint format }"

// description and kind are optional variables; when kind is omitted the created prompt comes back
// as LLM and PRIVATE.
constexpr const char* kCreatePrompt =
    "mutation CreatePrompt($name: String!, $description: String, $kind: PromptKind) { createPrompt(name: $name, "
    "description: $description, kind: $kind) { name description visibility kind createdAt updatedAt } }";
constexpr const char* kUpdatePrompt =
    "mutation UpdatePrompt($promptName: ID!, $args: UpdatePromptArgs!) { updatePrompt(promptName: $promptName, args: "
    "$args) { name description visibility kind createdAt updatedAt } }";
constexpr const char* kListPrompts =
    "query ListPrompts($pagination: PaginationArgs!, $search: String) { prompts(pagination: $pagination, search: "
    "$search) { data { name description visibility kind createdAt updatedAt } total } }";
// Takes only the prompt name: the server picks the draft label itself, and the tests check that
// label against the rule in the header.
constexpr const char* kCreateVersion =
    "mutation CreatePromptVersion($promptName: ID!) { createPromptVersion(promptName: $promptName) { " VERSION_FIELDS
    " } }";
// $version is the new plain x.y.z the draft becomes, not the draft's label; the draft to publish
// is implied because a prompt has at most one.
constexpr const char* kPublish =
    "mutation PublishPromptVersion($promptName: ID!, $version: ID!) { publishPromptVersion(promptName: $promptName, "
    "version: $version) { " VERSION_FIELDS " } }";
constexpr const char* kDeleteVersion =
    "mutation DeletePromptVersion($promptName: ID!, $version: ID!) { deletePromptVersion(promptName: $promptName, "
    "version: $version) }";
// $constraint accepts an exact version, the word draft, or a range; when no version matches draft,
// version resolves to null rather than an error.
constexpr const char* kGetVersion =
    "query GetPromptVersion($promptName: ID!, $constraint: String!) { prompt(promptName: $promptName) { "
    "version(constraint: $constraint) { " VERSION_FIELDS " } } }";
// $status is optional; total counts every version that passes the filter, independent of take and
// skip.
constexpr const char* kListVersions =
    "query ListPromptVersions($promptName: ID!, $pagination: PaginationArgs!, $status: PromptVersionStatus) { "
    "prompt(promptName: $promptName) { versions(pagination: $pagination, status: $status) { data { " VERSION_FIELDS
    " } total } } }";
constexpr const char* kSetReadme =
    "mutation SetReadme($promptName: ID!, $version: ID!, $readme: String!) { promptVersionSetReadme(promptName: "
    "$promptName, version: $version, readme: $readme) { " VERSION_FIELDS " } }";
constexpr const char* kCreateFile =
    "mutation CreatePromptFile($promptName: ID!, $version: ID!, $args: CreatePromptFileInput!) { "
    "createPromptFile(promptName: $promptName, version: $version, args: $args) { name content isEntrypoint format } }";
// args is partial: only the members given change, and an empty object is rejected with "nothing to
// update".
constexpr const char* kUpdateFile =
    "mutation UpdatePromptFile($promptName: ID!, $version: ID!, $fileName: ID!, $args: UpdatePromptFileInput!) { "
    "updatePromptFile(promptName: $promptName, version: $version, fileName: $fileName, args: $args) { " VERSION_FIELDS
    " } }";
constexpr const char* kDeleteFile =
    "mutation DeletePromptFile($promptName: ID!, $version: ID!, $fileName: ID!) { deletePromptFile(promptName: "
    "$promptName, version: $version, fileName: $fileName) }";
constexpr const char* kSetEntrypoint =
    "mutation SetPromptFileEntrypoint($promptName: ID!, $version: ID!, $fileName: ID!, $isEntrypoint: Boolean!) { "
    "setPromptFileEntrypoint(promptName: $promptName, version: $version, fileName: $fileName, isEntrypoint: "
    "$isEntrypoint) { " VERSION_FIELDS " } }";
constexpr const char* kDeleteMetadata =
    "mutation DeleteMetadata($promptName: ID!, $version: ID!, $metadataKey: String!) { "
    "promptVersionDeleteMetadata(promptName: $promptName, version: $version, metadataKey: $metadataKey) { " VERSION_FIELDS
    " } }";
// $outputSchema is nullable so a schema can be cleared; a non-object such as [1] is rejected.
constexpr const char* kSetOutputSchema =
    "mutation SetOutputSchema($promptName: ID!, $version: ID!, $outputSchema: JSON) { "
    "promptVersionSetOutputSchema(promptName: $promptName, version: $version, outputSchema: $outputSchema) { " VERSION_FIELDS
    " } }";
constexpr const char* kSetModelConfig =
    "mutation SetModelConfig($promptName: ID!, $version: ID!, $modelConfig: ModelConfigInput!) { "
    "promptVersionSetModelConfig(promptName: $promptName, version: $version, modelConfig: $modelConfig) { " VERSION_FIELDS
    " } }";
constexpr const char* kSetDecisionSpec =
    "mutation SetDecisionSpec($promptName: ID!, $version: ID!, $decisionSpec: JSON!) { "
    "promptVersionSetDecisionSpec(promptName: $promptName, version: $version, decisionSpec: $decisionSpec) { " VERSION_FIELDS
    " } }";
constexpr const char* kGetTools =
    "query GetPromptVersionTools($promptName: ID!, $constraint: String!) { prompt(promptName: $promptName) { "
    "version(constraint: $constraint) { tools { alias toolVersion { version status modelDescription tool { name "
    "workspace { name } } } } } } }";
// The alias inside LinkToolInput is optional; without it the pin's wire name is the tool name, as
// the "already pinned as \"search\"" case shows.
constexpr const char* kLinkTool =
    "mutation LinkTool($promptName: ID!, $version: ID!, $args: LinkToolInput!) { linkTool(promptName: $promptName, "
    "version: $version, args: $args) { version } }";
// The tool is named without a version here, since a prompt version pins a tool at most once.
constexpr const char* kUpdateToolLink =
    "mutation UpdateToolLink($promptName: ID!, $version: ID!, $tool: ToolIdentifierInput!, $alias: String!) { "
    "updateToolLink(promptName: $promptName, version: $version, tool: $tool, alias: $alias) { version } }";
constexpr const char* kUnlinkTool =
    "mutation UnlinkTool($promptName: ID!, $version: ID!, $tool: ToolIdentifierInput!) { unlinkTool(promptName: "
    "$promptName, version: $version, tool: $tool) { version } }";
// $version goes through the same resolution as other version arguments, so a range such as ^1
// works.
constexpr const char* kEvalYaml =
    "query EvalYaml($promptName: ID!, $version: ID!) { evalYaml(promptName: $promptName, version: $version) }";
constexpr const char* kMe = "query Me { me { id email } }";
// Returns a boolean: true when the key was revoked, false when it was already revoked; a key id
// the caller does not own is NOT_FOUND.
constexpr const char* kRevoke = "mutation RevokeUserApiKey($id: ID!) { revokeUserApiKey(id: $id) }";

// Builds one of the typed metadata mutations, varying the field and the GraphQL type of
// $metadataValue, e.g. ("promptVersionSetIntegerMetadata", "Int!") declares $metadataValue: Int!.
std::string setMetadata(const std::string& mutation, const std::string& type) {
  return "mutation Set($promptName: ID!, $version: ID!, $metadataKey: String!, $metadataValue: " + type + ") { " +
         mutation + "(promptName: $promptName, version: $version, metadataKey: $metadataKey, metadataValue: "
         "$metadataValue) { " VERSION_FIELDS " } }";
}

// Fixture that adds two helpers to TestServer; store_ and Graphql come from the base class.
class AuthoringTest : public TestServer {
 protected:
  void SetUp() override { Start(kSeed); }

  // The data of the one top-level field of a request that must succeed.
  JSONValue ok(const std::string& query, const JSONValue& variables, const std::string& key = "cck_ann") {
    // Runs with the caller's key, cck_ann when none is given, so most calls act as acme's owner.
    auto answer = Graphql(query, variables, key);
    EXPECT_EQ(answer.status, 200) << answer.text;
    EXPECT_FALSE(answer.body.contains("errors")) << answer.text;
    // Returns null instead of indexing into missing data, so the caller's own EXPECTs fail after
    // the logged errors above.
    if (!answer.body["data"].is_object() || answer.body["data"].empty()) return nullptr;
    // Takes the first member of data, so each operation sent through ok must select exactly one
    // top-level field.
    return answer.body["data"].begin().value();
  }

  // Keeps the order the server returns, so comparisons against a vector also check file order.
  static std::vector<std::string> fileNames(const JSONValue& version) {
    std::vector<std::string> out;
    for (const auto& file : version["files"]) out.push_back(file["name"]);
    return out;
  }
};

// Walks one prompt through its lifecycle: the seeded draft, a refused and then allowed publish,
// new drafts and their labels, paging, and listing with and without a key.
TEST_F(AuthoringTest, VersionsAreDraftFirst) {
  JSONValue prompt = ok(kCreatePrompt, {{"name", "chat"}, {"description", "Talks"}});
  EXPECT_EQ(prompt["kind"], "LLM");
  EXPECT_EQ(prompt["visibility"], "PRIVATE");
  JSONValue draft = ok(kGetVersion, {{"promptName", "chat"}, {"constraint", "draft"}})["version"];
  // Nothing is published yet, so the base is 0.1.0, and the prompt had zero drafts before, giving
  // 0.1.0-draft.0; an LLM prompt starts with two empty TEXT entrypoints.
  EXPECT_EQ(draft["version"], "0.1.0-draft.0");
  EXPECT_EQ(draft["files"], JSONValue::parse(R"([{"name":"systemPrompt","content":"","isEntrypoint":true,"format":"TEXT"},
    {"name":"userPrompt","content":"","isEntrypoint":true,"format":"TEXT"}])"));

  // Publishing is refused until the workspace setting is on; the store call below turns it on
  // directly.
  auto refused = Graphql(kPublish, {{"promptName", "chat"}, {"version", "1.0.0"}}, "cck_ann");
  EXPECT_EQ(refused.body["errors"][0]["extensions"]["code"], "CLI_PUBLISHING_DISABLED");
  EXPECT_EQ(refused.body["errors"][0]["message"], "CLI publishing is disabled for workspace \"acme\"");
  ASSERT_TRUE(store_->SetCLIPublishing("acme", true).ok());

  JSONValue published = ok(kPublish, {{"promptName", "chat"}, {"version", "1.0.0"}});
  EXPECT_EQ(published["version"], "1.0.0");
  EXPECT_EQ(published["status"], "PUBLISHED");
  // An equal createdAt shows the draft itself became 1.0.0 rather than being copied into a new
  // record.
  EXPECT_EQ(published["createdAt"], draft["createdAt"]);
  // After publishing there is no draft, and the draft constraint resolves to null without an
  // error.
  EXPECT_EQ(ok(kGetVersion, {{"promptName", "chat"}, {"constraint", "draft"}})["version"], nullptr);

  // A new draft forks the latest published version; labels are never reused.
  JSONValue fork = ok(kCreateVersion, {{"promptName", "chat"}});
  // Traced: the latest published is 1.0.0, its patch raised gives 1.0.1, and the prompt had one
  // draft before (0.1.0-draft.0), giving 1.0.1-draft.1.
  EXPECT_EQ(fork["version"], "1.0.1-draft.1");
  EXPECT_EQ(fileNames(fork), (std::vector<std::string>{"systemPrompt", "userPrompt"}));
  EXPECT_EQ(ok(kDeleteVersion, {{"promptName", "chat"}, {"version", "1.0.1-draft.1"}}), true);
  // The deleted draft still counts: drafts before are 0.1.0-draft.0 and 1.0.1-draft.1, so the next
  // label ends in .2 and a deleted label is never handed out again.
  EXPECT_EQ(ok(kCreateVersion, {{"promptName", "chat"}})["version"], "1.0.1-draft.2");
  ok(kSetReadme, {{"promptName", "chat"}, {"version", "draft"}, {"readme", "# Chat"}});
  // The README set on the draft survives publishing as 1.1.0.
  EXPECT_EQ(ok(kPublish, {{"promptName", "chat"}, {"version", "1.1.0"}})["readme"], "# Chat");

  // take 1 returns only the newest published version, while total still counts both 1.0.0 and
  // 1.1.0.
  JSONValue page = ok(kListVersions, {{"promptName", "chat"}, {"pagination", {{"take", 1}, {"skip", 0}}}})["versions"];
  EXPECT_EQ(page["total"], 2);
  ASSERT_EQ(page["data"].size(), 1u);
  EXPECT_EQ(page["data"][0]["version"], "1.1.0");
  // Zero drafts, because publishing 1.1.0 consumed the only draft.
  JSONValue drafts = ok(kListVersions, {{"promptName", "chat"}, {"pagination", {{"take", 5}, {"skip", 0}}},
                                        {"status", "DRAFT"}})["versions"];
  EXPECT_EQ(drafts["total"], 0);

  ok(kUpdatePrompt, {{"promptName", "chat"}, {"args", {{"description", ""}}}});
  ok(kCreatePrompt, {{"name", "chatter"}});
  // The search matches chat and chatter but not greet; skipping one leaves chatter, so chat is
  // listed first.
  JSONValue prompts = ok(kListPrompts, {{"pagination", {{"take", 1}, {"skip", 1}}}, {"search", "chat"}});
  EXPECT_EQ(prompts["total"], 2);
  EXPECT_EQ(prompts["data"][0]["name"], "chatter");
  // Without a key only public prompts are listed.
  JSONValue anonymous = ok(kListPrompts, {{"pagination", {{"take", 10}, {"skip", 0}}}}, "");
  EXPECT_EQ(anonymous["total"], 1);
  EXPECT_EQ(anonymous["data"][0]["name"], "greet");
}

// Forks greet and edits the draft through every authoring mutation, then checks the draft's final
// state and that the published 1.0.0 it came from did not change.
TEST_F(AuthoringTest, DraftEditsLandOnTheDraft) {
  // The fork copies greet 1.0.0's file main and its metadata team: core into the draft.
  ok(kCreateVersion, {{"promptName", "greet"}});
  JSONValue target = {{"promptName", "greet"}, {"version", "draft"}};
  // Merges extra variables into the shared draft target; vars is a copy, so target stays the same
  // across calls.
  auto with = [&](JSONValue more) {
    JSONValue vars = target;
    vars.update(more);
    return vars;
  };
  JSONValue file = ok(kCreateFile, with({{"args", {{"name", "q1"}, {"content", "a: 1"}, {"isEntrypoint", false},
                                                   {"format", "YAML"}}}}));
  EXPECT_EQ(file, JSONValue::parse(R"({"name":"q1","content":"a: 1","isEntrypoint":false,"format":"YAML"})"));
  // One update both renames q1 to q2 and changes its format; content is left as "a: 1".
  ok(kUpdateFile, with({{"fileName", "q1"}, {"args", {{"name", "q2"}, {"format", "TEXT"}}}}));
  ok(kSetEntrypoint, with({{"fileName", "q2"}, {"isEntrypoint", true}}));
  ok(kUpdateFile, with({{"fileName", "main"}, {"args", {{"content", "Hi {{name}}"}}}}));
  // main is edited and then deleted, so the final draft holds only q2.
  EXPECT_EQ(ok(kDeleteFile, with({{"fileName", "main"}})), true);

  // This value is 2^53 + 1, which a double cannot hold, so the exact digits checked below show the
  // integer is kept exactly.
  ok(setMetadata("promptVersionSetIntegerMetadata", "Int!"), with({{"metadataKey", "big"}, {"metadataValue", 9007199254740993}}));
  ok(setMetadata("promptVersionSetFloatMetadata", "Float!"), with({{"metadataKey", "ratio"}, {"metadataValue", 2}}));
  ok(setMetadata("promptVersionSetBooleanMetadata", "Boolean!"), with({{"metadataKey", "on"}, {"metadataValue", true}}));
  // Overwrites the team value copied from 1.0.0; the key keeps its first position in the encoded
  // metadata below.
  ok(setMetadata("promptVersionSetStringMetadata", "String!"), with({{"metadataKey", "team"}, {"metadataValue", "ai"}}));
  // on is set and then deleted, which is why it is missing from the metadata checked below.
  ok(kDeleteMetadata, with({{"metadataKey", "on"}}));
  ok(kSetOutputSchema, with({{"outputSchema", {{"type", "object"}}}}));
  // A null parameters value comes back as an empty object when the draft is read.
  ok(kSetModelConfig, with({{"modelConfig", {{"provider", "OPENAI"}, {"model", "gpt-4o"}, {"parameters", nullptr}}}}));

  // ^1.0.0 matches the published 1.0.0 and 1.2.0 and the pin resolves to 1.2.0, as the check below
  // shows; the 2.0.0-draft is not a candidate.
  ok(kLinkTool, with({{"args", {{"tool", {{"workspace", "acme"}, {"name", "search"}, {"version", "^1.0.0"}}}}}}));
  ok(kUpdateToolLink, with({{"tool", {{"workspace", "acme"}, {"name", "search"}}}, {"alias", "web_search"}}));
  JSONValue tools = ok(kGetTools, {{"promptName", "greet"}, {"constraint", "draft"}})["version"]["tools"];
  EXPECT_EQ(tools, JSONValue::parse(R"([{"alias":"web_search","toolVersion":{"version":"1.2.0","status":"PUBLISHED",
    "modelDescription":"Search v1.2","tool":{"name":"search","workspace":{"name":"acme"}}}}])"));
  ok(kUnlinkTool, with({{"tool", {{"workspace", "acme"}, {"name", "search"}}}}));
  // After unlinking, the tool is pinned again to its draft version under the alias next, which the
  // later read shows as 2.0.0-draft.
  ok(kLinkTool, with({{"args", {{"tool", {{"workspace", "acme"}, {"name", "search"}, {"version", "draft"}}}, {"alias", "next"}}}}));

  JSONValue draft = ok(kGetVersion, {{"promptName", "greet"}, {"constraint", "draft"}})["version"];
  EXPECT_EQ(draft["files"], JSONValue::parse(R"([{"name":"q2","content":"a: 1","isEntrypoint":true,"format":"TEXT"}])"));
  // Compared as encoded text so both the values and the key order are checked: the overwritten
  // team first, then big and ratio in the order they were set.
  EXPECT_EQ(base::EncodeJSON(draft["metadata"]).value(), R"({"team":"ai","big":9007199254740993,"ratio":2})");
  EXPECT_EQ(draft["outputSchema"], JSONValue({{"type", "object"}}));
  EXPECT_EQ(draft["modelConfig"], JSONValue::parse(R"({"provider":"OPENAI","model":"gpt-4o","parameters":{}})"));
  EXPECT_EQ(ok(kGetTools, {{"promptName", "greet"}, {"constraint", "draft"}})["version"]["tools"][0]["toolVersion"]["version"],
            "2.0.0-draft");
  // The published version it was forked from is untouched.
  JSONValue original = ok(kGetVersion, {{"promptName", "greet"}, {"constraint", "1.0.0"}})["version"];
  EXPECT_EQ(fileNames(original), std::vector<std::string>{"main"});
  EXPECT_EQ(original["metadata"], JSONValue({{"team", "core"}}));
}

// Checks the seeded spec of a decision prompt, how a new spec reshapes files and the output
// schema, and how eval YAML is served when stored and when none is stored.
TEST_F(AuthoringTest, DecisionSpecShapesFilesAndOutputSchema) {
  // A SYSTEM_ONE prompt's first draft is seeded with one noul question isRelevant and a single
  // file of the same name.
  ok(kCreatePrompt, {{"name", "judge"}, {"kind", "SYSTEM_ONE"}});
  JSONValue seeded = ok(kGetVersion, {{"promptName", "judge"}, {"constraint", "draft"}})["version"];
  EXPECT_EQ(seeded["decisionSpec"], JSONValue::parse(R"({"questions":{"isRelevant":{"type":"noul"}}})"));
  EXPECT_EQ(seeded["modelConfig"], JSONValue::parse(R"({"provider":"QUILLON","model":"zet-latest","parameters":{}})"));
  EXPECT_EQ(fileNames(seeded), std::vector<std::string>{"isRelevant"});

  // One question of each shape: tone is a closed choice whose keys are its options even where the
  // criterion is null; topic is an open choice through optionCriteria; quality is a score; isSpam
  // is a noul.
  JSONValue decision = JSONValue::parse(R"({"questions":{
    "tone":{"type":"choice","criteria":{"warm":"Friendly","cold":null}},
    "topic":{"type":"choice","optionCriteria":"{{description}}"},
    "quality":{"type":"score","criteria":["bad","good"]},
    "isSpam":{"type":"noul","criteria":{"true":"Spam"}}}})");
  JSONValue version = ok(kSetDecisionSpec, {{"promptName", "judge"}, {"version", "draft"}, {"decisionSpec", decision}});
  // The spec is stored as given, compared as encoded text so the question order is kept too.
  EXPECT_EQ(base::EncodeJSON(version["decisionSpec"]).value(), base::EncodeJSON(decision).value());
  // isRelevant is no longer a question but its file stays, turned into a partial; the new question
  // files are appended empty and TEXT, in spec order, as entrypoints.
  EXPECT_EQ(version["files"], JSONValue::parse(R"([
    {"name":"isRelevant","content":"","isEntrypoint":false,"format":"TEXT"},
    {"name":"tone","content":"","isEntrypoint":true,"format":"TEXT"},
    {"name":"topic","content":"","isEntrypoint":true,"format":"TEXT"},
    {"name":"quality","content":"","isEntrypoint":true,"format":"TEXT"},
    {"name":"isSpam","content":"","isEntrypoint":true,"format":"TEXT"}])"));
  // Each type maps as the header says: the closed choice becomes an enum of its keys, the open
  // choice a plain string, score a number, noul a boolean; required lists all questions in spec
  // order and isRelevant is absent.
  EXPECT_EQ(base::EncodeJSON(version["outputSchema"]).value(),
            R"({"type":"object","properties":{"tone":{"type":"string","enum":["warm","cold"]},"topic":{"type":"string"},)"
            R"("quality":{"type":"number"},"isSpam":{"type":"boolean"}},"required":["tone","topic","quality","isSpam"],)"
            R"("additionalProperties":false})");

  ASSERT_TRUE(store_->PutEvalYaml("acme", "greet", "1.0.0", "description: stored\n").ok());
  // Stored YAML comes back verbatim; ^1 resolves to greet's only published version, 1.0.0.
  EXPECT_EQ(ok(kEvalYaml, {{"promptName", "greet"}, {"version", "^1"}}), "description: stored\n");
  // No YAML is stored for judge, so one is generated: its dataset ref is null and it lists only
  // entrypoint files, so tone appears and the partial isRelevant does not.
  std::string yaml = ok(kEvalYaml, {{"promptName", "judge"}, {"version", "draft"}});
  EXPECT_NE(yaml.find("dataset:\n    ref: null\n"), std::string::npos) << yaml;
  EXPECT_NE(yaml.find("- file: tone\n"), std::string::npos) << yaml;
  EXPECT_EQ(yaml.find("- file: isRelevant\n"), std::string::npos) << yaml;
}

// Table of requests that break a rule, each checked for its message and extensions code; rows with
// an empty message must succeed and only set up later rows.
TEST_F(AuthoringTest, RuleViolationsAreGraphQLErrors) {
  // Publishing is switched on first so the publish rows reach the version checks instead of
  // stopping at CLI_PUBLISHING_DISABLED.
  ASSERT_TRUE(store_->SetCLIPublishing("acme", true).ok());
  ok(kCreatePrompt, {{"name", "judge"}, {"kind", "SYSTEM_ONE"}});
  // greet's draft becomes 1.0.1-draft.0: base 1.0.1 from 1.0.0, and greet had no draft before;
  // several messages below quote this label.
  ok(kCreateVersion, {{"promptName", "greet"}});
  JSONValue draft = {{"promptName", "greet"}, {"version", "draft"}};
  // base is taken by value, so merging never changes the shared draft variables.
  auto with = [](JSONValue base, JSONValue more) {
    base.update(more);
    return base;
  };
  struct Case {
    const char* name;
    std::string query;
    JSONValue variables;
    std::string key;
    std::string message;
    std::string code;
  };
  // Rows run in order and share one server: creating file x comes before the rename onto main, and
  // pinning search at 1.0.0 comes before the second pin, so reordering changes the results. Equal
  // versions fail publishing because it needs a strictly greater version, and 20001 characters is
  // one over the README limit.
  const Case cases[] = {
      {"workspace key cannot author", kCreateVersion, {{"promptName", "greet"}}, "acme-key",
       "this operation needs a user API key", "FORBIDDEN"},
      {"not a member", kCreatePrompt, {{"name", "x"}}, "cck_bob", "you are not a member of workspace \"acme\"",
       "FORBIDDEN"},
      {"bad prompt name", kCreatePrompt, {{"name", "a/b"}}, "cck_ann",
       "invalid prompt name \"a/b\": use up to 128 letters, digits, '.', '_' or '-', starting with a letter or digit",
       "BAD_USER_INPUT"},
      {"prompt exists", kCreatePrompt, {{"name", "greet"}}, "cck_ann", "prompt \"greet\" already exists",
       "BAD_USER_INPUT"},
      {"second draft", kCreateVersion, {{"promptName", "greet"}}, "cck_ann",
       "prompt \"greet\" already has a draft (1.0.1-draft.0)", "BAD_USER_INPUT"},
      {"missing prompt", kCreateVersion, {{"promptName", "ghost"}}, "cck_ann", "prompt \"ghost\" not found",
       "NOT_FOUND"},
      {"publish a pre-release", kPublish, {{"promptName", "greet"}, {"version", "1.1.0-rc.1"}}, "cck_ann",
       "version \"1.1.0-rc.1\" must be a plain x.y.z semantic version", "BAD_USER_INPUT"},
      {"publish not greater", kPublish, {{"promptName", "greet"}, {"version", "1.0.0"}}, "cck_ann",
       "version 1.0.0 must be greater than the latest published version 1.0.0", "BAD_USER_INPUT"},
      {"delete published", kDeleteVersion, {{"promptName", "greet"}, {"version", "1.0.0"}}, "cck_ann",
       "version 1.0.0 of prompt \"greet\" is published and cannot be deleted", "BAD_USER_INPUT"},
      {"edit published", kSetReadme, {{"promptName", "greet"}, {"version", "1.0.0"}, {"readme", ""}}, "cck_ann",
       "version 1.0.0 of prompt \"greet\" is published and cannot change", "BAD_USER_INPUT"},
      {"unknown version", kSetReadme, {{"promptName", "greet"}, {"version", "9.9.9"}, {"readme", ""}}, "cck_ann",
       "version \"9.9.9\" of prompt \"greet\" not found", "NOT_FOUND"},
      {"README too long", kSetReadme, with(draft, {{"readme", std::string(20001, 'x')}}), "cck_ann",
       "README has 20001 characters; the limit is 20000", "BAD_USER_INPUT"},
      {"duplicate file", kCreateFile, with(draft, {{"args", {{"name", "main"}, {"content", ""}, {"isEntrypoint", true}}}}),
       "cck_ann", "file \"main\" already exists", "BAD_USER_INPUT"},
      {"file name with a slash", kCreateFile,
       with(draft, {{"args", {{"name", "a/b"}, {"content", ""}, {"isEntrypoint", true}}}}), "cck_ann",
       "file name \"a/b\" must not contain /, \\ or control characters", "BAD_USER_INPUT"},
      {"rename onto another file", kCreateFile,
       with(draft, {{"args", {{"name", "x"}, {"content", ""}, {"isEntrypoint", true}}}}), "cck_ann", "", ""},
      {"rename onto another file", kUpdateFile, with(draft, {{"fileName", "x"}, {"args", {{"name", "main"}}}}),
       "cck_ann", "file \"main\" already exists", "BAD_USER_INPUT"},
      {"update nothing", kUpdateFile, with(draft, {{"fileName", "main"}, {"args", JSONValue::object()}}), "cck_ann",
       "nothing to update: give content, name or format", "BAD_USER_INPUT"},
      {"delete missing file", kDeleteFile, with(draft, {{"fileName", "nope"}}), "cck_ann",
       "file \"nope\" not found in version 1.0.1-draft.0", "NOT_FOUND"},
      {"delete missing metadata", kDeleteMetadata, with(draft, {{"metadataKey", "nope"}}), "cck_ann",
       "metadata key \"nope\" not found", "NOT_FOUND"},
      {"schema not an object", kSetOutputSchema, with(draft, {{"outputSchema", {1}}}), "cck_ann",
       "output schema must be a JSON object or null", "BAD_USER_INPUT"},
      {"schema of a decision prompt", kSetOutputSchema, {{"promptName", "judge"}, {"version", "draft"}, {"outputSchema", nullptr}},
       "cck_ann", "the output schema of a decision prompt is derived from its decision spec", "BAD_USER_INPUT"},
      {"model parameters not an object", kSetModelConfig,
       with(draft, {{"modelConfig", {{"provider", "GOOGLE"}, {"model", "g"}, {"parameters", "x"}}}}), "cck_ann",
       "model config parameters must be a JSON object", "BAD_USER_INPUT"},
      {"decision spec on an LLM prompt", kSetDecisionSpec, with(draft, {{"decisionSpec", {{"questions", JSONValue::object()}}}}),
       "cck_ann", "prompt \"greet\" is not a decision prompt; only SYSTEM_ONE prompts have a decision spec",
       "BAD_USER_INPUT"},
      {"decision spec without questions", kSetDecisionSpec,
       {{"promptName", "judge"}, {"version", "draft"}, {"decisionSpec", {{"question", JSONValue::object()}}}}, "cck_ann",
       "decision spec has an unknown member \"question\"", "BAD_USER_INPUT"},
      {"unknown question type", kSetDecisionSpec,
       {{"promptName", "judge"}, {"version", "draft"}, {"decisionSpec", JSONValue::parse(R"({"questions":{"q":{"type":"yesno"}}})")}},
       "cck_ann", "question \"q\": type must be noul, choice or score (got \"yesno\")", "BAD_USER_INPUT"},
      {"closed choice without criteria", kSetDecisionSpec,
       {{"promptName", "judge"}, {"version", "draft"}, {"decisionSpec", JSONValue::parse(R"({"questions":{"q":{"type":"choice"}}})")}},
       "cck_ann", "question \"q\": a choice needs criteria or optionCriteria", "BAD_USER_INPUT"},
      {"score criteria not a list", kSetDecisionSpec,
       {{"promptName", "judge"}, {"version", "draft"},
        {"decisionSpec", JSONValue::parse(R"({"questions":{"q":{"type":"score","criteria":{"a":1}}}})")}},
       "cck_ann", "question \"q\": score criteria must be a list of levels", "BAD_USER_INPUT"},
      {"tool without version", kLinkTool, with(draft, {{"args", {{"tool", {{"workspace", "acme"}, {"name", "search"}}}}}}),
       "cck_ann", "tool version is required (a constraint or draft)", "BAD_USER_INPUT"},
      {"unknown tool", kLinkTool,
       with(draft, {{"args", {{"tool", {{"workspace", "acme"}, {"name", "fetch"}, {"version", "*"}}}}}}), "cck_ann",
       "tool @acme/fetch not found", "NOT_FOUND"},
      {"no tool version satisfies", kLinkTool,
       with(draft, {{"args", {{"tool", {{"workspace", "acme"}, {"name", "search"}, {"version", "^3.0.0"}}}}}}), "cck_ann",
       "no version of tool @acme/search satisfies \"^3.0.0\"", "NOT_FOUND"},
      {"bad wire name", kLinkTool,
       with(draft, {{"args", {{"tool", {{"workspace", "acme"}, {"name", "search"}, {"version", "1.0.0"}}}, {"alias", "a b"}}}}),
       "cck_ann", "wire name \"a b\" must match ^[a-zA-Z0-9_-]{1,64}$", "BAD_USER_INPUT"},
      {"pin a tool", kLinkTool,
       with(draft, {{"args", {{"tool", {{"workspace", "acme"}, {"name", "search"}, {"version", "1.0.0"}}}}}}), "cck_ann",
       "", ""},
      {"pin the same tool twice", kLinkTool,
       with(draft, {{"args", {{"tool", {{"workspace", "acme"}, {"name", "search"}, {"version", "1.2.0"}}}, {"alias", "s2"}}}}),
       "cck_ann", "tool @acme/search is already pinned as \"search\"", "BAD_USER_INPUT"},
      {"rename a tool that is not pinned", kUpdateToolLink,
       with(draft, {{"tool", {{"workspace", "other"}, {"name", "search"}}}, {"alias", "x"}}), "cck_ann",
       "tool @other/search is not pinned", "NOT_FOUND"},
      {"me without a user key", kMe, nullptr, "acme-key", "this operation needs a user API key", "FORBIDDEN"},
      {"revoke a key of another user", kRevoke, {{"id", "2"}}, "cck_ann", "API key \"2\" not found", "NOT_FOUND"},
  };
  // SCOPED_TRACE tags each failure with the row's name; because rule violations come back with
  // HTTP 200 and errors in the body, an ASSERT on status stops the whole loop at the first
  // unexpected status.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = Graphql(c.query, c.variables, c.key);
    ASSERT_EQ(answer.status, 200) << answer.text;
    if (c.message.empty()) {
      EXPECT_FALSE(answer.body.contains("errors")) << answer.text;
      continue;
    }
    // Asserted before errors is indexed, so a request that wrongly succeeds fails here instead of
    // at the message check.
    ASSERT_TRUE(answer.body.contains("errors")) << answer.text;
    EXPECT_EQ(answer.body["errors"][0]["message"], c.message);
    EXPECT_EQ(answer.body["errors"][0]["extensions"]["code"], c.code);
  }
}

// Revokes the default key and checks that it stops working, that revoking twice reports false, and
// that a fresh key of the same user still authors and reads private prompts.
TEST_F(AuthoringTest, RevokedUserKeysAreRejected) {
  JSONValue me = ok(kMe, nullptr);
  EXPECT_EQ(me["email"], "ann@example.com");
  // me returns the user's id and email, not the key's id, so the key id is read from the store.
  std::string key_id = (*store_->LookupUserAPIKey("cck_ann"))->id;
  EXPECT_EQ(ok(kRevoke, {{"id", key_id}}), true);
  // A revoked key fails authentication with HTTP 401 rather than a GraphQL error in the body.
  EXPECT_EQ(Graphql(kRevoke, {{"id", key_id}}, "cck_ann").status, 401);
  auto key = store_->PutUserAPIKey("ann@example.com", "cck_ann2", "");
  ASSERT_TRUE(key.ok());
  // Revoking the already revoked key with the new key returns false rather than an error.
  EXPECT_EQ(ok(kRevoke, {{"id", key_id}}, "cck_ann2"), false);
  // A member's user key also reads the workspace's private prompts.
  ok(kCreatePrompt, {{"name", "hidden"}}, "cck_ann2");
  EXPECT_EQ(ok(kGetVersion, {{"promptName", "hidden"}, {"constraint", "draft"}}, "cck_ann2")["version"]["version"],
            "0.1.0-draft.0");
  // A non-member gets the same not-found message as for a prompt that does not exist, so private
  // prompt names do not leak.
  EXPECT_EQ(Graphql(kGetVersion, {{"promptName", "hidden"}, {"constraint", "draft"}}, "cck_bob").body["errors"][0]["message"],
            "prompt \"hidden\" not found");
}

}  // namespace
}  // namespace cuecard::registry::server
