/*
 * Runs end-to-end tests of the registry GraphQL server over real HTTP on the loopback interface.
 * Each test gets a store in a fresh temporary directory seeded from kSeed, plus a Server bound to
 * a free port and running on a background thread; all of it is torn down afterwards. The helpers
 * post JSON to /graphql with an X-Client header, an optional X-Workspace header and an optional
 * Bearer key, then parse the reply. The cases cover which keys see members-only prompts, semver
 * constraint resolution, the full shape of a version answer, version errors, collections, and
 * malformed HTTP requests.
 */
#include "registry/server/server.h"

#include <stdlib.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "base/json.h"
#include "registry/seed/seed.h"

namespace cuecard::registry::server {
namespace {

using base::JSONValue;

// Two workspaces: acme has a live key and a revoked key, one published tool, a public prompt greet
// and a prompt secret with no visibility given, while other has only a key. The greet versions are
// listed out of precedence order, and 1.10.0 ranks above 1.9.0 as semver but below it as text,
// which VersionResolution depends on.
constexpr const char* kSeed = R"(workspaces:
  - name: acme
    api_keys:
      - acme-key
      - {key: acme-old, revoked: true}
    tools:
      - name: search
        versions:
          - {version: 1.0.0, model_description: Search, input_schema: {type: object}}
    prompts:
      - name: greet
        description: Says hello
        visibility: public
        versions:
          - {version: 1.9.0, files: [{name: main, content: v1.9}]}
          - {version: 1.10.0, files: [{name: main, content: v1.10}]}
          - {version: 2.0.0, files: [{name: main, content: v2}]}
          - {version: 1.2.3, files: [{name: main, content: v1.2.3}]}
          - status: DRAFT
            version: 3.0.0-draft
            metadata: {stage: wip}
            files:
              - {name: main, content: draft, format: YAML, schema_warnings: [{path: /x, message: loose}]}
            tools: [{alias: web, tool: search, version: 1.0.0}]
      - name: secret
        kind: SYSTEM_ONE
        versions:
          - version: 0.1.0
            decision_spec: {questions: [{id: q1}]}
    collections:
      - {name: all, prompts: [secret, greet]}
  - name: other
    api_keys: [other-key]
)";

// Asks for every field of a prompt version, so a test can compare the whole response body. The
// status variable is optional, so the same query serves both draft and published fetches.
constexpr const char* kFetchQuery =
    "query ($constraint:String!$promptName:ID!$status:PromptVersionStatus){prompt(promptName: $promptName)"
    "{description,kind,version(constraint: $constraint, status: $status){version,status,metadata,outputSchema,"
    "modelConfig{provider,model,parameters},files{name,content,isEntrypoint,format,inputSchema,"
    "optionInputSchema,schemaWarnings},tools{alias,toolVersion{version,status,modelDescription,inputSchema,"
    "outputSchema,metadata,tool{name,workspace{name}}}},decisionSpec}}}";

// Rebuilds the store, the seed and the server for every test, so no test sees writes made by
// another.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather than a
    // string literal.
    char dir[] = "/tmp/registry_server_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    auto store = store::Store::Open(dir_ + "/registry.db");
    ASSERT_TRUE(store.ok()) << store.error().Text();
    store_ = std::move(*store);
    auto st = seed::Apply(*store_, kSeed, "seed.yaml");
    ASSERT_TRUE(st.ok()) << st.error().Text();
    server_ = std::make_unique<Server>(*store_);
    // Port 0 lets the OS choose a free port; Bind returns the port actually bound, which the
    // helpers then connect to.
    auto port = server_->Bind("127.0.0.1", 0);
    ASSERT_TRUE(port.ok());
    port_ = *port;
    // Run occupies its own thread; the spin after it waits until the server reports running, so
    // the first request cannot race startup.
    thread_ = std::thread([this] { server_->Run(); });
    while (!server_->IsRunning()) std::this_thread::yield();
  }
  // Stop comes before join so the server thread can return, and the server is destroyed before the
  // store it was constructed over.
  void TearDown() override {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Keeps status 0 and a null body when no HTTP response arrived at all.
  struct Answer {
    int status = 0;
    JSONValue body;
  };

  Answer post(const JSONValue& request, const std::string& key = "", const std::string& workspace = "acme") {
    return postRaw(base::EncodeJSON(request).value(), key, workspace);
  }
  // Takes a raw body so callers can send text that is not valid JSON; an empty key or workspace
  // leaves that header out.
  Answer postRaw(const std::string& body, const std::string& key = "", const std::string& workspace = "acme") {
    httplib::Client client("127.0.0.1", port_);
    httplib::Headers headers = {{"X-Client", "cli"}};
    if (!workspace.empty()) headers.emplace("X-Workspace", workspace);
    if (!key.empty()) headers.emplace("Authorization", "Bearer " + key);
    auto res = client.Post("/graphql", headers, body, "application/json");
    if (!res) return {};
    auto json = base::ParseJSON(res->body);
    // A reply that is not JSON is kept as a JSON string of the raw text, so comparisons still show
    // what came back.
    return {res->status, json.ok() ? *json : JSONValue(res->body)};
  }
  // An empty key sends the request anonymously, which only sees public prompts.
  Answer fetch(const std::string& prompt, const std::string& constraint, const std::string& status,
               const std::string& key = "") {
    return post({{"query", kFetchQuery},
                 {"variables", {{"constraint", constraint}, {"promptName", prompt}, {"status", status}}}},
                key);
  }

  std::string dir_;
  std::unique_ptr<store::Store> store_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// An unknown or revoked key is rejected with 401 and no data, but a key of another workspace is
// accepted and simply grants no membership in acme, so secret reads as not found. The column 76 in
// the expected error is where the alias prompt_secret begins in the one-line query: 24 characters
// of query header, 41 for the prompt_greet selection, then 10 for its field block and the
// following space.
TEST_F(ServerTest, KeysDecideWhatIsVisible) {
  const std::string validate =
      "query ValidatePrompts { prompt_greet: prompt(promptName: \"greet\") { name } "
      "prompt_secret: prompt(promptName: \"secret\") { name } }";
  const JSONValue secret_missing = JSONValue::parse(
      R"({"data":{"prompt_greet":{"name":"greet"},"prompt_secret":null},"errors":[{"message":"prompt \"secret\" not found","locations":[{"line":1,"column":76}],"path":["prompt_secret"],"extensions":{"code":"NOT_FOUND"}}]})");
  const JSONValue both = JSONValue::parse(R"({"data":{"prompt_greet":{"name":"greet"},"prompt_secret":{"name":"secret"}}})");
  const JSONValue rejected =
      JSONValue::parse(R"({"errors":[{"message":"invalid API key","extensions":{"code":"UNAUTHENTICATED"}}]})");
  struct Case {
    const char* name;
    std::string key;
    std::string workspace;
    int status;
    JSONValue body;
  };
  const Case cases[] = {
      {"no key", "", "acme", 200, secret_missing},
      {"member key", "acme-key", "acme", 200, both},
      {"key of another workspace", "other-key", "acme", 200, secret_missing},
      {"unknown key", "guess", "acme", 401, rejected},
      {"revoked key", "acme-old", "acme", 401, rejected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = post({{"query", validate}}, c.key, c.workspace);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
  }
}

// Against the seed, ^1.2 admits 1.2.3, 1.9.0 and 1.10.0 and picks 1.10.0 by numeric comparison,
// while ~1.9 admits only 1.9.x. A range can only reach 3.x through the draft, and drafts are
// excluded, so that case yields null.
TEST_F(ServerTest, VersionResolution) {
  struct Case {
    const char* name;
    std::string constraint;
    std::string status;
    JSONValue version;  // the picked label, null for none
  };
  const Case cases[] = {
      {"any picks the highest by precedence", "*", "PUBLISHED", "2.0.0"},
      {"empty is any", "", "PUBLISHED", "2.0.0"},
      {"caret stays in the major", "^1.2", "PUBLISHED", "1.10.0"},
      {"tilde stays in the minor", "~1.9", "PUBLISHED", "1.9.0"},
      {"exact", "1.2.3", "PUBLISHED", "1.2.3"},
      {"nothing matches", ">=5", "PUBLISHED", nullptr},
      {"the draft", "draft", "DRAFT", "3.0.0-draft"},
      {"drafts are never picked by range", ">=3.0.0-a", "PUBLISHED", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = fetch("greet", c.constraint, c.status);
    ASSERT_EQ(answer.status, 200);
    // A constraint that matches nothing must give a null version, not an error.
    EXPECT_FALSE(answer.body.contains("errors")) << answer.body.dump();
    const JSONValue& version = answer.body["data"]["prompt"]["version"];
    EXPECT_EQ(version.is_null() ? JSONValue() : version["version"], c.version);
  }
}

// Fields the seed leaves unset come back as null, kind falls back to LLM, and the single file
// comes back with isEntrypoint true. The tool pin expands into search 1.0.0 together with its
// owning workspace.
TEST_F(ServerTest, DraftAnswerCarriesEveryField) {
  auto answer = fetch("greet", "draft", "DRAFT");
  const JSONValue want = JSONValue::parse(R"({"data":{"prompt":{"description":"Says hello","kind":"LLM","version":{
    "version":"3.0.0-draft","status":"DRAFT","metadata":{"stage":"wip"},"outputSchema":null,"modelConfig":null,
    "files":[{"name":"main","content":"draft","isEntrypoint":true,"format":"YAML","inputSchema":null,
              "optionInputSchema":null,"schemaWarnings":[{"path":"/x","message":"loose"}]}],
    "tools":[{"alias":"web","toolVersion":{"version":"1.0.0","status":"PUBLISHED","modelDescription":"Search",
              "inputSchema":{"type":"object"},"outputSchema":null,"metadata":null,
              "tool":{"name":"search","workspace":{"name":"acme"}}}}],
    "decisionSpec":null}}}})");
  EXPECT_EQ(answer.body, want);

  // secret is only visible with a member key, so its decision spec is fetched with acme-key.
  auto decision = fetch("secret", "*", "PUBLISHED", "acme-key");
  EXPECT_EQ(decision.body["data"]["prompt"]["kind"], "SYSTEM_ONE");
  EXPECT_EQ(decision.body["data"]["prompt"]["version"]["decisionSpec"], JSONValue::parse(R"({"questions":[{"id":"q1"}]})"));
}

// A bad constraint is a field error inside a 200 response, not an HTTP failure. An anonymous fetch
// of secret reads as not found, and a member asking secret for a draft it lacks gets the prompt
// with a null version.
TEST_F(ServerTest, VersionErrors) {
  auto invalid = fetch("greet", "not a version", "PUBLISHED");
  ASSERT_EQ(invalid.status, 200);
  ASSERT_EQ(invalid.body["errors"].size(), 1u);
  // rfind from position 0 only tests for the prefix, because the parser's explanation after the
  // colon is not pinned down.
  EXPECT_EQ(invalid.body["errors"][0]["message"].get<std::string>().rfind("invalid constraint \"not a version\": ", 0), 0u);
  EXPECT_EQ(invalid.body["errors"][0]["path"], JSONValue::parse(R"(["prompt","version"])"));

  auto hidden = fetch("secret", "*", "PUBLISHED");
  EXPECT_EQ(hidden.body["data"]["prompt"], nullptr);
  EXPECT_EQ(hidden.body["errors"][0]["message"], "prompt \"secret\" not found");
  EXPECT_EQ(hidden.body["errors"][0]["extensions"]["code"], "NOT_FOUND");

  auto no_draft = fetch("secret", "draft", "DRAFT", "acme-key");
  EXPECT_EQ(no_draft.body, JSONValue::parse(R"({"data":{"prompt":{"description":"","kind":"SYSTEM_ONE","version":null}}})"));
}

// Members see every prompt in the collection in its seeded order (secret before greet, not
// alphabetical), and anonymous viewers see only public members. An unknown collection is null data
// with no errors entry, since the whole body is compared.
TEST_F(ServerTest, Collections) {
  const std::string query = "query ($name:ID!){promptCollection(name: $name){prompts{name}}}";
  struct Case {
    const char* name;
    std::string collection;
    std::string key;
    JSONValue data;
  };
  const Case cases[] = {
      {"member sees all in order", "all", "acme-key", JSONValue::parse(R"({"promptCollection":{"prompts":[{"name":"secret"},{"name":"greet"}]}})")},
      {"public viewer sees public members", "all", "", JSONValue::parse(R"({"promptCollection":{"prompts":[{"name":"greet"}]}})")},
      {"absent collection", "none", "", JSONValue::parse(R"({"promptCollection":null})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = post({{"query", query}, {"variables", {{"name", c.collection}}}}, c.key);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, JSONValue({{"data", c.data}}));
  }
}

// Each failure, including ones outside GraphQL such as 404, 405 and 413, must still carry a JSON
// body with an errors array.
TEST_F(ServerTest, MalformedRequestsGetJSONErrors) {
  httplib::Client client("127.0.0.1", port_);
  struct Case {
    const char* name;
    std::function<httplib::Result()> send;
    int status;
  };
  const Case cases[] = {
      {"other path", [&] { return client.Post("/other", "{}", "application/json"); }, 404},
      {"GET on the endpoint", [&] { return client.Get("/graphql"); }, 405},
      {"not JSON", [&] { return client.Post("/graphql", "{oops", "application/json"); }, 400},
      {"no query", [&] { return client.Post("/graphql", "{\"variables\":{}}", "application/json"); }, 400},
      {"body too large",
       [&] { return client.Post("/graphql", std::string(Server::kMaxBody + 1, ' '), "application/json"); }, 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = c.send();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    auto body = base::ParseJSON(res->body);
    ASSERT_TRUE(body.ok()) << res->body;
    EXPECT_TRUE((*body)["errors"].is_array()) << res->body;
  }
  // The server still answers afterwards.
  EXPECT_EQ(fetch("greet", "*", "PUBLISHED").status, 200);
}

}  // namespace
}  // namespace cuecard::registry::server
