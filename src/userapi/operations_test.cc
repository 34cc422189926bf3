/*
 * Checks the GraphQL requests that the userapi operations send and how they read the answers,
 * using a scripted transport in place of a server. Each table-driven test builds a fresh transport
 * and client per case, queues a canned answer, runs one operation through a Call lambda and
 * compares the outcome against literals written out in the case. The first table also compares the
 * recorded request body and X-Workspace header. Operation results are reduced to a base::Status by
 * outcome, so operations of different result types fit one table. The last test pins the provider
 * list order and the case-insensitive provider check.
 */
#include <functional>

#include <gtest/gtest.h>

#include "base/json.h"
#include "userapi/account.h"
#include "userapi/evals.h"
#include "userapi/fake_transport_test.h"
#include "userapi/files.h"
#include "userapi/metadata.h"
#include "userapi/model_providers.h"
#include "userapi/pins.h"
#include "userapi/prompts.h"
#include "userapi/versions.h"

namespace cuecard::userapi {
namespace {

using testing::ScriptedTransport;

// Written out here rather than taken from the code, so that a change to the
// documents the registry receives shows up as a failure.
#define SEL                                                                                                  \
  "{ version status createdAt updatedAt metadata outputSchema decisionSpec modelConfig { provider model "     \
  "parameters } readme files { name content isEntrypoint format } }"

// Runs one operation and reports only its outcome.
using Call = std::function<base::Status(const Client&)>;

// Keeps only the error of a failed result and drops the value of a successful one; the tables
// below expect the default-constructed status returned on success to report ok.
template <typename T>
base::Status outcome(const base::Result<T>& result) {
  // A failed result hands back its error unchanged, so the message text compared by the tests is
  // the operation's own.
  if (!result.ok()) return result.error();
  return {};
}

// Shared input for the SetPromptVersionModelConfig row; the provider is already upper-cased
// because that operation sends the provider as given.
ModelConfig modelConfig() {
  ModelConfig config;
  config.Provider = "ANTHROPIC";
  config.Model = "claude";
  // Listed with temperature first, yet the expected variables carry max_tokens first, so this row
  // also checks that parameter keys are sorted and that 0.5 and 100 keep their values.
  config.Parameters = {{"temperature", 0.5}, {"max_tokens", 100}};
  return config;
}

// With the data member of every answer null, an operation that reads a top-level field must fail
// naming that field, while a row whose missing column is empty must still succeed, which separates
// operations that read their result from those that ignore it.
TEST(OperationsTest, DocumentsVariablesAndMissingFields) {
  // One row per operation call; paired with/without rows show optional arguments left out of the
  // variables when empty, as ListPrompts with search "" sending only pagination
  // {"skip":4,"take":2} for take 2 and skip 4. The tool-link rows return their status directly
  // instead of going through outcome.
  struct Case {
    std::string name;
    Call call;
    std::string workspace;
    std::string document;
    std::string variables;  // compact, keys sorted; empty: no variables member
    std::string missing;    // empty: a null data is not an error
  } cases[] = {
      {"Me", [](const Client& c) { return outcome(GetMe(c)); }, "", "query Me { me { id email } }", "", "me"},
      {"RevokeUserAPIKey", [](const Client& c) { return outcome(RevokeUserAPIKey(c, "key-1")); }, "",
       "mutation RevokeUserApiKey($id: ID!) { revokeUserApiKey(id: $id) }", R"({"id":"key-1"})", ""},
      {"GetPrompt", [](const Client& c) { return outcome(GetPrompt(c, "acme", "greet")); }, "acme",
       "query GetPrompt($promptName: ID!) { prompt(promptName: $promptName) { name description visibility kind "
       "createdAt updatedAt } }",
       R"({"promptName":"greet"})", "prompt"},
      {"ListPrompts with search", [](const Client& c) { return outcome(ListPrompts(c, "acme", "gr", 50, 0)); },
       "acme",
       "query ListPrompts($pagination: PaginationArgs!, $search: String) { prompts(pagination: $pagination, "
       "search: $search) { data { name description visibility kind createdAt updatedAt } total } }",
       R"({"pagination":{"skip":0,"take":50},"search":"gr"})", "prompts"},
      {"ListPrompts without search", [](const Client& c) { return outcome(ListPrompts(c, "acme", "", 2, 4)); },
       "acme",
       "query ListPrompts($pagination: PaginationArgs!, $search: String) { prompts(pagination: $pagination, "
       "search: $search) { data { name description visibility kind createdAt updatedAt } total } }",
       R"({"pagination":{"skip":4,"take":2}})", "prompts"},
      {"CreatePrompt with description and kind",
       [](const Client& c) { return outcome(CreatePrompt(c, "acme", "q", "Decides", "SYSTEM_ONE")); }, "acme",
       "mutation CreatePrompt($name: String!, $description: String, $kind: PromptKind) { createPrompt(name: "
       "$name, description: $description, kind: $kind) { name description visibility kind createdAt updatedAt } }",
       R"({"description":"Decides","kind":"SYSTEM_ONE","name":"q"})", "createPrompt"},
      {"CreatePrompt bare", [](const Client& c) { return outcome(CreatePrompt(c, "acme", "q", "", "")); }, "acme",
       "mutation CreatePrompt($name: String!, $description: String, $kind: PromptKind) { createPrompt(name: "
       "$name, description: $description, kind: $kind) { name description visibility kind createdAt updatedAt } }",
       R"({"name":"q"})", "createPrompt"},
      {"UpdatePromptDescription clearing",
       [](const Client& c) { return outcome(UpdatePromptDescription(c, "acme", "greet", "")); }, "acme",
       "mutation UpdatePrompt($promptName: ID!, $args: UpdatePromptArgs!) { updatePrompt(promptName: "
       "$promptName, args: $args) { name description visibility kind createdAt updatedAt } }",
       R"({"args":{"description":""},"promptName":"greet"})", "updatePrompt"},
      {"CreatePromptVersion", [](const Client& c) { return outcome(CreatePromptVersion(c, "acme", "greet")); },
       "acme",
       "mutation CreatePromptVersion($promptName: ID!) { createPromptVersion(promptName: $promptName) " SEL " }",
       R"({"promptName":"greet"})", "createPromptVersion"},
      {"PublishPromptVersion",
       [](const Client& c) { return outcome(PublishPromptVersion(c, "acme", "greet", "1.2.0")); }, "acme",
       "mutation PublishPromptVersion($promptName: ID!, $version: ID!) { publishPromptVersion(promptName: "
       "$promptName, version: $version) " SEL " }",
       R"({"promptName":"greet","version":"1.2.0"})", "publishPromptVersion"},
      {"DeletePromptVersion",
       [](const Client& c) { return outcome(DeletePromptVersion(c, "acme", "greet", "draft")); }, "acme",
       "mutation DeletePromptVersion($promptName: ID!, $version: ID!) { deletePromptVersion(promptName: "
       "$promptName, version: $version) }",
       R"({"promptName":"greet","version":"draft"})", ""},
      {"GetPromptVersion", [](const Client& c) { return outcome(GetPromptVersion(c, "acme", "greet", "^1.0.0")); },
       "acme",
       "query GetPromptVersion($promptName: ID!, $constraint: String!) { prompt(promptName: $promptName) { "
       "version(constraint: $constraint) " SEL " } }",
       R"({"constraint":"^1.0.0","promptName":"greet"})", "version"},
      {"ListPromptVersions with status",
       [](const Client& c) { return outcome(ListPromptVersions(c, "acme", "greet", "PUBLISHED", 50, 0)); }, "acme",
       "query ListPromptVersions($promptName: ID!, $pagination: PaginationArgs!, $status: PromptVersionStatus) { "
       "prompt(promptName: $promptName) { versions(pagination: $pagination, status: $status) { data " SEL
       " total } } }",
       R"({"pagination":{"skip":0,"take":50},"promptName":"greet","status":"PUBLISHED"})", "versions"},
      {"ListPromptVersions without status",
       [](const Client& c) { return outcome(ListPromptVersions(c, "acme", "greet", "", 1, 2)); }, "acme",
       "query ListPromptVersions($promptName: ID!, $pagination: PaginationArgs!, $status: PromptVersionStatus) { "
       "prompt(promptName: $promptName) { versions(pagination: $pagination, status: $status) { data " SEL
       " total } } }",
       R"({"pagination":{"skip":2,"take":1},"promptName":"greet"})", "versions"},
      {"SetPromptVersionReadme empty",
       [](const Client& c) { return outcome(SetPromptVersionReadme(c, "acme", "greet", "draft", "")); }, "acme",
       "mutation SetReadme($promptName: ID!, $version: ID!, $readme: String!) { promptVersionSetReadme("
       "promptName: $promptName, version: $version, readme: $readme) " SEL " }",
       R"({"promptName":"greet","readme":"","version":"draft"})", "promptVersionSetReadme"},
      {"SetPromptVersionStringMetadata",
       [](const Client& c) { return outcome(SetPromptVersionStringMetadata(c, "acme", "p", "draft", "a", "1=2")); },
       "acme",
       "mutation Set($promptName: ID!, $version: ID!, $metadataKey: String!, $metadataValue: String!) { "
       "promptVersionSetStringMetadata(promptName: $promptName, version: $version, metadataKey: $metadataKey, "
       "metadataValue: $metadataValue) " SEL " }",
       R"({"metadataKey":"a","metadataValue":"1=2","promptName":"p","version":"draft"})",
       "promptVersionSetStringMetadata"},
      {"SetPromptVersionIntegerMetadata",
       [](const Client& c) { return outcome(SetPromptVersionIntegerMetadata(c, "acme", "p", "draft", "n", -7)); },
       "acme",
       "mutation Set($promptName: ID!, $version: ID!, $metadataKey: String!, $metadataValue: Int!) { "
       "promptVersionSetIntegerMetadata(promptName: $promptName, version: $version, metadataKey: $metadataKey, "
       "metadataValue: $metadataValue) " SEL " }",
       R"({"metadataKey":"n","metadataValue":-7,"promptName":"p","version":"draft"})",
       "promptVersionSetIntegerMetadata"},
      {"SetPromptVersionFloatMetadata",
       [](const Client& c) { return outcome(SetPromptVersionFloatMetadata(c, "acme", "p", "draft", "t", 2.0)); },
       "acme",
       "mutation Set($promptName: ID!, $version: ID!, $metadataKey: String!, $metadataValue: Float!) { "
       "promptVersionSetFloatMetadata(promptName: $promptName, version: $version, metadataKey: $metadataKey, "
       "metadataValue: $metadataValue) " SEL " }",
       R"({"metadataKey":"t","metadataValue":2,"promptName":"p","version":"draft"})",
       "promptVersionSetFloatMetadata"},
      {"SetPromptVersionBooleanMetadata",
       [](const Client& c) { return outcome(SetPromptVersionBooleanMetadata(c, "acme", "p", "draft", "b", false)); },
       "acme",
       "mutation Set($promptName: ID!, $version: ID!, $metadataKey: String!, $metadataValue: Boolean!) { "
       "promptVersionSetBooleanMetadata(promptName: $promptName, version: $version, metadataKey: $metadataKey, "
       "metadataValue: $metadataValue) " SEL " }",
       R"({"metadataKey":"b","metadataValue":false,"promptName":"p","version":"draft"})",
       "promptVersionSetBooleanMetadata"},
      {"DeletePromptVersionMetadata",
       [](const Client& c) { return outcome(DeletePromptVersionMetadata(c, "acme", "p", "draft", "a")); }, "acme",
       "mutation DeleteMetadata($promptName: ID!, $version: ID!, $metadataKey: String!) { "
       "promptVersionDeleteMetadata(promptName: $promptName, version: $version, metadataKey: $metadataKey) " SEL
       " }",
       R"({"metadataKey":"a","promptName":"p","version":"draft"})", "promptVersionDeleteMetadata"},
      {"SetPromptVersionOutputSchema null",
       [](const Client& c) { return outcome(SetPromptVersionOutputSchema(c, "acme", "p", "draft", nullptr)); },
       "acme",
       "mutation SetOutputSchema($promptName: ID!, $version: ID!, $outputSchema: JSON) { "
       "promptVersionSetOutputSchema(promptName: $promptName, version: $version, outputSchema: $outputSchema) " SEL
       " }",
       R"({"outputSchema":null,"promptName":"p","version":"draft"})", "promptVersionSetOutputSchema"},
      {"SetPromptVersionOutputSchema object keys sorted",
       [](const Client& c) {
         // The object is built with type before properties, yet the expected variables hold
         // properties first: a JSON value passed as the schema is serialized with sorted keys,
         // unlike the decision spec below.
         return outcome(SetPromptVersionOutputSchema(c, "acme", "p", "draft",
                                                     {{"type", "object"}, {"properties", base::JSONValue::object()}}));
       },
       "acme",
       "mutation SetOutputSchema($promptName: ID!, $version: ID!, $outputSchema: JSON) { "
       "promptVersionSetOutputSchema(promptName: $promptName, version: $version, outputSchema: $outputSchema) " SEL
       " }",
       R"({"outputSchema":{"properties":{},"type":"object"},"promptName":"p","version":"draft"})",
       "promptVersionSetOutputSchema"},
      {"SetPromptVersionModelConfig",
       [](const Client& c) { return outcome(SetPromptVersionModelConfig(c, "acme", "p", "draft", modelConfig())); },
       "acme",
       "mutation SetModelConfig($promptName: ID!, $version: ID!, $modelConfig: ModelConfigInput!) { "
       "promptVersionSetModelConfig(promptName: $promptName, version: $version, modelConfig: $modelConfig) " SEL
       " }",
       R"({"modelConfig":{"model":"claude","parameters":{"max_tokens":100,"temperature":0.5},"provider":"ANTHROPIC"},"promptName":"p","version":"draft"})",
       "promptVersionSetModelConfig"},
      {"SetPromptVersionDecisionSpec keeps the spec's own order",
       [](const Client& c) {
         // The spec is raw text with spaces, keys z before a and a number written 1.0; the
         // expected variables drop the spaces but keep z before a and 1.0, so the text is embedded
         // without re-sorting or reformatting numbers, whereas the float metadata 2.0 above is
         // sent as 2.
         return outcome(SetPromptVersionDecisionSpec(c, "acme", "p", "draft",
                                                     R"({"questions": {"z": {"type": "noul"}, "a": {"score": 1.0}}})"));
       },
       "acme",
       "mutation SetDecisionSpec($promptName: ID!, $version: ID!, $decisionSpec: JSON!) { "
       "promptVersionSetDecisionSpec(promptName: $promptName, version: $version, decisionSpec: $decisionSpec) " SEL
       " }",
       R"({"decisionSpec":{"questions":{"z":{"type":"noul"},"a":{"score":1.0}}},"promptName":"p","version":"draft"})",
       "promptVersionSetDecisionSpec"},
      {"CreatePromptFile without format",
       [](const Client& c) { return outcome(CreatePromptFile(c, "acme", "p", "draft", "system", "", false, "")); },
       "acme",
       "mutation CreatePromptFile($promptName: ID!, $version: ID!, $args: CreatePromptFileInput!) { "
       "createPromptFile(promptName: $promptName, version: $version, args: $args) { name content isEntrypoint "
       "format } }",
       R"({"args":{"content":"","isEntrypoint":false,"name":"system"},"promptName":"p","version":"draft"})",
       "createPromptFile"},
      {"CreatePromptFile with format",
       [](const Client& c) { return outcome(CreatePromptFile(c, "acme", "p", "draft", "q1", "a: b", true, "YAML")); },
       "acme",
       "mutation CreatePromptFile($promptName: ID!, $version: ID!, $args: CreatePromptFileInput!) { "
       "createPromptFile(promptName: $promptName, version: $version, args: $args) { name content isEntrypoint "
       "format } }",
       R"({"args":{"content":"a: b","format":"YAML","isEntrypoint":true,"name":"q1"},"promptName":"p","version":"draft"})",
       "createPromptFile"},
      {"UpdatePromptFile only format",
       [](const Client& c) { return outcome(UpdatePromptFile(c, "acme", "p", "draft", "a", "", "", "YAML")); },
       "acme",
       "mutation UpdatePromptFile($promptName: ID!, $version: ID!, $fileName: ID!, $args: UpdatePromptFileInput!) "
       "{ updatePromptFile(promptName: $promptName, version: $version, fileName: $fileName, args: $args) " SEL " }",
       R"({"args":{"format":"YAML"},"fileName":"a","promptName":"p","version":"draft"})", "updatePromptFile"},
      {"UpdatePromptFile content and rename",
       [](const Client& c) { return outcome(UpdatePromptFile(c, "acme", "p", "draft", "a", "hi", "b", "")); },
       "acme",
       "mutation UpdatePromptFile($promptName: ID!, $version: ID!, $fileName: ID!, $args: UpdatePromptFileInput!) "
       "{ updatePromptFile(promptName: $promptName, version: $version, fileName: $fileName, args: $args) " SEL " }",
       R"({"args":{"content":"hi","name":"b"},"fileName":"a","promptName":"p","version":"draft"})",
       "updatePromptFile"},
      {"DeletePromptFile", [](const Client& c) { return outcome(DeletePromptFile(c, "acme", "p", "draft", "a")); },
       "acme",
       "mutation DeletePromptFile($promptName: ID!, $version: ID!, $fileName: ID!) { deletePromptFile(promptName: "
       "$promptName, version: $version, fileName: $fileName) }",
       R"({"fileName":"a","promptName":"p","version":"draft"})", ""},
      {"SetPromptFileEntrypoint clearing",
       [](const Client& c) { return outcome(SetPromptFileEntrypoint(c, "acme", "p", "draft", "a", false)); },
       "acme",
       "mutation SetPromptFileEntrypoint($promptName: ID!, $version: ID!, $fileName: ID!, $isEntrypoint: "
       "Boolean!) { setPromptFileEntrypoint(promptName: $promptName, version: $version, fileName: $fileName, "
       "isEntrypoint: $isEntrypoint) " SEL " }",
       R"({"fileName":"a","isEntrypoint":false,"promptName":"p","version":"draft"})", "setPromptFileEntrypoint"},
      {"GetPromptVersionTools", [](const Client& c) { return outcome(GetPromptVersionTools(c, "acme", "p", "draft")); },
       "acme",
       "query GetPromptVersionTools($promptName: ID!, $constraint: String!) { prompt(promptName: $promptName) { "
       "version(constraint: $constraint) { tools { alias toolVersion { version status modelDescription tool { "
       "name workspace { name } } } } } } }",
       R"({"constraint":"draft","promptName":"p"})", "prompt.version"},
      {"LinkTool without alias",
       [](const Client& c) { return LinkTool(c, "acme", "p", "draft", "tools", "search", "^1.2.0", ""); }, "acme",
       "mutation LinkTool($promptName: ID!, $version: ID!, $args: LinkToolInput!) { linkTool(promptName: "
       "$promptName, version: $version, args: $args) { version } }",
       R"({"args":{"tool":{"name":"search","version":"^1.2.0","workspace":"tools"}},"promptName":"p","version":"draft"})",
       ""},
      {"LinkTool with alias",
       [](const Client& c) { return LinkTool(c, "acme", "p", "draft", "tools", "search", "draft", "find"); }, "acme",
       "mutation LinkTool($promptName: ID!, $version: ID!, $args: LinkToolInput!) { linkTool(promptName: "
       "$promptName, version: $version, args: $args) { version } }",
       R"({"args":{"alias":"find","tool":{"name":"search","version":"draft","workspace":"tools"}},"promptName":"p","version":"draft"})",
       ""},
      {"UpdateToolLink", [](const Client& c) { return UpdateToolLink(c, "acme", "p", "draft", "tools", "search", "f2"); },
       "acme",
       "mutation UpdateToolLink($promptName: ID!, $version: ID!, $tool: ToolIdentifierInput!, $alias: String!) { "
       "updateToolLink(promptName: $promptName, version: $version, tool: $tool, alias: $alias) { version } }",
       R"({"alias":"f2","promptName":"p","tool":{"name":"search","workspace":"tools"},"version":"draft"})", ""},
      {"UnlinkTool", [](const Client& c) { return UnlinkTool(c, "acme", "p", "draft", "tools", "search"); }, "acme",
       "mutation UnlinkTool($promptName: ID!, $version: ID!, $tool: ToolIdentifierInput!) { unlinkTool(promptName: "
       "$promptName, version: $version, tool: $tool) { version } }",
       R"({"promptName":"p","tool":{"name":"search","workspace":"tools"},"version":"draft"})", ""},
      {"GetEvalYaml", [](const Client& c) { return outcome(GetEvalYaml(c, "acme", "p", "1.0.0")); }, "acme",
       "query EvalYaml($promptName: ID!, $version: ID!) { evalYaml(promptName: $promptName, version: $version) }",
       R"({"promptName":"p","version":"1.0.0"})", ""},
  };
  // Each case gets its own transport and client, so requests and queued answers from one case
  // never reach the next.
  for (const auto& c : cases) {
    // Names the case in any failure message, since all rows share the assertions below.
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    // A single null-data answer serves every row; only the operation's missing-field handling
    // decides whether that is an error.
    transport.Answer(R"({"data":null})");
    auto client = New("http://127.0.0.1:9", "k", false, std::cerr, transport);
    auto status = c.call(client);
    // ASSERT returns from the whole test body on failure, ending the remaining rows too, which
    // keeps requests[0] below from being read when nothing was sent.
    ASSERT_EQ(transport.requests.size(), 1u);
    // The expected body puts query before variables with no spaces; for Me it is {"query":"query
    // Me { me { id email } }"} with no variables member at all.
    std::string body = R"({"query":)" + base::EncodeJSONString(c.document);
    if (!c.variables.empty()) body += R"(,"variables":)" + c.variables;
    body += "}";
    // Compared as exact strings, so any change in spacing, key order or member order of the
    // request fails the row.
    EXPECT_EQ(transport.requests[0].body, body);
    // Me and RevokeUserAPIKey take no workspace and expect an empty value here; every other row
    // expects the workspace argument it passed.
    EXPECT_EQ(base::HeaderValue(transport.requests[0].headers, "X-Workspace"), c.workspace);
    // The message format is fixed, and GetPromptVersionTools must report the dotted path
    // prompt.version rather than a single field name.
    if (c.missing.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().Text();
    } else {
      // ASSERT keeps error() from being read on a status that turned out ok.
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().Text(), "graphql response missing \"" + c.missing + "\" field");
    }
  }
}

// A null met on the way to the wanted field counts as missing and names the field asked for, while
// an empty object still decodes as a version and a null tools list reads as no pins. The last rows
// show that other data members are decoded too: "other":1 fails although the wanted member is well
// formed, and a member named for the integer setter does not satisfy the string setter.
TEST(OperationsTest, NestedFieldsNullOnTheWayAreMissing) {
  struct Case {
    std::string name;
    Call call;
    std::string data;
    std::string error;  // empty: success
  } cases[] = {
      {"version under a null prompt", [](const Client& c) { return outcome(GetPromptVersion(c, "w", "p", "1")); },
       R"({"prompt":null})", "graphql response missing \"version\" field"},
      {"null version", [](const Client& c) { return outcome(GetPromptVersion(c, "w", "p", "1")); },
       R"({"prompt":{"version":null}})", "graphql response missing \"version\" field"},
      {"empty version object is a version",
       [](const Client& c) { return outcome(GetPromptVersion(c, "w", "p", "1")); }, R"({"prompt":{"version":{}}})",
       ""},
      {"null versions", [](const Client& c) { return outcome(ListPromptVersions(c, "w", "p", "", 1, 0)); },
       R"({"prompt":{"versions":null}})", "graphql response missing \"versions\" field"},
      {"tools under a null version",
       [](const Client& c) { return outcome(GetPromptVersionTools(c, "w", "p", "draft")); },
       R"({"prompt":{"version":null}})", "graphql response missing \"prompt.version\" field"},
      {"null tools is no pins", [](const Client& c) { return outcome(GetPromptVersionTools(c, "w", "p", "draft")); },
       R"({"prompt":{"version":{"tools":null}}})", ""},
      {"prompt of the wrong shape", [](const Client& c) { return outcome(GetPrompt(c, "w", "p")); },
       R"({"prompt":"greet"})",
       "decoding graphql data: json: cannot unmarshal string into Go value of type userapi.Prompt"},
      {"metadata answer with another member of the wrong shape",
       [](const Client& c) { return outcome(SetPromptVersionStringMetadata(c, "w", "p", "d", "k", "v")); },
       R"({"promptVersionSetStringMetadata":{"version":"d"},"other":1})",
       "decoding graphql data: json: cannot unmarshal number 1 into Go value of type userapi.PromptVersion"},
      {"metadata answer under another name",
       [](const Client& c) { return outcome(SetPromptVersionStringMetadata(c, "w", "p", "d", "k", "v")); },
       R"({"promptVersionSetIntegerMetadata":{"version":"d"}})",
       "graphql response missing \"promptVersionSetStringMetadata\" field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    // Wraps each row's data in the top-level response object, so {"prompt":null} is answered as
    // {"data":{"prompt":null}}.
    transport.Answer(R"({"data":)" + c.data + "}");
    auto status = c.call(New("http://127.0.0.1:9", "k", false, std::cerr, transport));
    // Only the outcome is compared here; request bodies for these operations are covered by the
    // previous test.
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().Text();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().Text(), c.error);
    }
  }
}

// Checks operations whose answer is a scalar rather than an object: the boolean is passed through
// both ways, and a null evalYaml becomes an empty string rather than an error.
TEST(OperationsTest, ScalarAnswers) {
  ScriptedTransport transport;
  auto client = New("http://127.0.0.1:9", "k", false, std::cerr, transport);
  // All four answers are queued before any call, and the four calls below expect them served one
  // per call in the order queued.
  transport.Answer(R"({"data":{"revokeUserApiKey":true}})");
  transport.Answer(R"({"data":{"revokeUserApiKey":false}})");
  transport.Answer(R"({"data":{"evalYaml":"name: x"}})");
  transport.Answer(R"({"data":{"evalYaml":null}})");
  // value() is called directly because these calls are expected to succeed; the boolean returned
  // is the one in the answer, not whether the request worked.
  EXPECT_TRUE(RevokeUserAPIKey(client, "k1").value());
  EXPECT_FALSE(RevokeUserAPIKey(client, "k1").value());
  EXPECT_EQ(GetEvalYaml(client, "w", "p", "1").value(), "name: x");
  // The null answer yields an empty string, matching the GetEvalYaml row above whose missing
  // column is empty.
  EXPECT_EQ(GetEvalYaml(client, "w", "p", "1").value(), "");
}

// Joins the array with plain commas to pin the order in which help texts and error messages list
// the providers.
TEST(ModelProvidersTest, ListAndCaseInsensitiveCheck) {
  std::string joined;
  for (auto provider : modelConfigProviders) joined += std::string(provider) + ",";
  EXPECT_EQ(joined, "anthropic,openai,google,mistral,deepseek,xai,groq,together,quillon,");
  // Mixed and upper-case spellings pass because the check lower-cases its input before comparing.
  for (const char* ok : {"anthropic", "OpenAI", "QUILLON", "xAI"}) EXPECT_TRUE(isValidModelConfigProvider(ok)) << ok;
  // Empty, unknown, trailing-space and hyphenated names fail: nothing is trimmed or normalized
  // beyond case.
  for (const char* bad : {"", "foo", "anthropic ", "open-ai"}) EXPECT_FALSE(isValidModelConfigProvider(bad)) << bad;
}

}  // namespace
}  // namespace cuecard::userapi
