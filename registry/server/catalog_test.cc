// Collections, workspaces and provider credentials over GraphQL, with the
// documents the cuecard client sends.
#include "registry/server/catalog.h"

#include "registry/server/schema.h"
#include "registry/server/test_server.h"

namespace cuecard::registry::server {
namespace {

using base::JSONValue;

constexpr const char* kSeed = R"(users:
  - email: ann@example.com
    api_keys: [cck_ann]
  - email: bob@example.com
    api_keys: [cck_bob]
workspaces:
  - name: acme
    display_name: Acme Inc.
    description: Prompts of Acme
    api_keys: [acme-key]
    members:
      - {email: ann@example.com, role: owner}
      - {email: bob@example.com, role: member}
    provider_credentials:
      - {name: Prod, provider: openai, key: sk-live-secret-9876}
      - {name: Broken, provider: anthropic, key: sk-ant-secret-0000, models_error: invalid x-api-key}
      - {name: House, provider: quillon, key: q-secret-4321}
    prompts:
      - {name: greet, visibility: public}
      - {name: inner}
      - {name: spare}
    collections:
      - {name: starter, prompts: [greet, inner]}
  - name: zeta
    members:
      - {email: bob@example.com, role: admin}
)";

constexpr const char* kCollectionFields =
    "name description readme visibility promptCount createdAt updatedAt";

const std::string kGetCollection =
    std::string("query GetCollection($name: ID!) { promptCollection(name: $name) { ") + kCollectionFields +
    " } }";
constexpr const char* kListCollectionPrompts =
    "query ListCollectionPrompts($name: ID!) { promptCollection(name: $name) { prompts { name } } }";
const std::string kCreateCollection =
    std::string(
        "mutation CreateCollection($name: String!, $description: String) { createPromptCollection(name: "
        "$name, description: $description) { ") +
    kCollectionFields + " } }";
const std::string kUpdateCollection =
    std::string(
        "mutation UpdateCollection($name: ID!, $args: UpdatePromptCollectionArgs!) { "
        "updatePromptCollection(name: $name, args: $args) { ") +
    kCollectionFields + " } }";
constexpr const char* kGetPromptCollection =
    "query GetPromptCollection($promptName: ID!) { prompt(promptName: $promptName) { collection { name } } }";
constexpr const char* kSetPromptCollection =
    "mutation SetPromptCollection($promptName: ID!, $collectionName: ID) { setPromptCollection(promptName: "
    "$promptName, collectionName: $collectionName) { name } }";
constexpr const char* kListWorkspaces =
    "query ListWorkspaces { me { memberships { role workspace { name displayName description } } } }";
constexpr const char* kProviders =
    "query Providers { workspace { providerCredentials { id provider name lastFour createdAt } } }";
constexpr const char* kAvailableModels =
    "query AvailableModels($provider: LlmProvider!) { availableModels(provider: $provider) { id provider "
    "displayName contextWindow maxOutputTokens source } }";

class CatalogTest : public TestServer {
 protected:
  void SetUp() override { Start(kSeed); }

  // The data of the one top-level field of a request that must succeed.
  JSONValue ok(const std::string& query, const JSONValue& variables, const std::string& key = "cck_ann",
               const std::string& workspace = "acme") {
    auto answer = Graphql(query, variables, key, workspace);
    EXPECT_EQ(answer.status, 200) << answer.text;
    EXPECT_FALSE(answer.body.contains("errors")) << answer.text;
    if (!answer.body["data"].is_object() || answer.body["data"].empty()) return nullptr;
    return answer.body["data"].begin().value();
  }

  // The code and message of the first error of a request that must fail.
  std::pair<std::string, std::string> failure(const std::string& query, const JSONValue& variables,
                                              const std::string& key = "cck_ann",
                                              const std::string& workspace = "acme") {
    auto answer = Graphql(query, variables, key, workspace);
    const JSONValue& error = answer.body["errors"][0];
    EXPECT_TRUE(error.is_object()) << answer.text;
    if (!error.is_object()) return {};
    return {error["extensions"].value("code", ""), error.value("message", "")};
  }

  std::vector<std::string> promptsOf(const std::string& collection, const std::string& key = "cck_ann") {
    std::vector<std::string> out;
    JSONValue data = ok(kListCollectionPrompts, {{"name", collection}}, key);
    if (data.is_null()) return out;
    for (const auto& prompt : data["prompts"]) out.push_back(prompt["name"]);
    return out;
  }
};

TEST(CatalogSchema, EveryTypeIsKnown) {
  auto st = BuildSchema().Check();
  EXPECT_TRUE(st.ok()) << st.error().Text();
}

TEST_F(CatalogTest, CollectionsAreCreatedPrivateAndFilledByMoves) {
  JSONValue created = ok(kCreateCollection, {{"name", "docs"}, {"description", "Documentation"}});
  EXPECT_EQ(created["name"], "docs");
  EXPECT_EQ(created["description"], "Documentation");
  EXPECT_EQ(created["readme"], "");
  EXPECT_EQ(created["visibility"], "PRIVATE");
  EXPECT_EQ(created["promptCount"], 0);
  EXPECT_EQ(created["createdAt"], created["updatedAt"]);
  // Private collections read like missing ones from outside the workspace.
  EXPECT_EQ(ok(kGetCollection, {{"name", "docs"}}, ""), nullptr);
  EXPECT_EQ(ok(kGetCollection, {{"name", "docs"}}, "acme-key")["name"], "docs");

  EXPECT_EQ(ok(kGetPromptCollection, {{"promptName", "greet"}})["collection"]["name"], "starter");
  EXPECT_EQ(ok(kGetPromptCollection, {{"promptName", "spare"}})["collection"], nullptr);

  // Setting moves: a prompt is in one collection at most.
  EXPECT_EQ(ok(kSetPromptCollection, {{"promptName", "greet"}, {"collectionName", "docs"}})["name"], "greet");
  ok(kSetPromptCollection, {{"promptName", "spare"}, {"collectionName", "docs"}});
  EXPECT_EQ(promptsOf("docs"), (std::vector<std::string>{"greet", "spare"}));
  EXPECT_EQ(promptsOf("starter"), (std::vector<std::string>{"inner"}));
  EXPECT_EQ(ok(kGetPromptCollection, {{"promptName", "greet"}})["collection"]["name"], "docs");
  EXPECT_EQ(ok(kGetCollection, {{"name", "docs"}})["promptCount"], 2);

  // A public collection shows only the prompts the caller may see.
  EXPECT_EQ(promptsOf("starter", ""), std::vector<std::string>{});
  EXPECT_EQ(ok(kGetCollection, {{"name", "starter"}}, "")["promptCount"], 0);
  ok(kSetPromptCollection, {{"promptName", "spare"}, {"collectionName", nullptr}});
  EXPECT_EQ(promptsOf("docs"), (std::vector<std::string>{"greet"}));
}

TEST_F(CatalogTest, CollectionRulesAnswerCodedErrors) {
  struct Case {
    const char* name;
    std::string query;
    JSONValue variables;
    const char* key;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"bad name",
       kCreateCollection,
       {{"name", ".docs"}},
       "cck_ann",
       "BAD_USER_INPUT",
       "invalid collection name \".docs\": use up to 128 letters, digits, '.', '_' or '-', starting with a "
       "letter or "
       "digit"},
      {"name too long",
       kCreateCollection,
       {{"name", std::string(129, 'a')}},
       "cck_ann",
       "BAD_USER_INPUT",
       nullptr},
      {"taken name",
       kCreateCollection,
       {{"name", "starter"}},
       "cck_ann",
       "BAD_USER_INPUT",
       "collection \"starter\" already exists"},
      {"long description on create",
       kCreateCollection,
       {{"name", "d"}, {"description", std::string(1001, 'x')}},
       "cck_ann",
       "BAD_USER_INPUT",
       "collection description has 1001 characters; the limit is 1000"},
      {"workspace key cannot write",
       kCreateCollection,
       {{"name", "d"}},
       "acme-key",
       "FORBIDDEN",
       "this operation needs a user API key"},
      {"update of a missing collection",
       kUpdateCollection,
       {{"name", "ghost"}, {"args", {{"readme", ""}}}},
       "cck_ann",
       "NOT_FOUND",
       "collection \"ghost\" not found"},
      {"empty update",
       kUpdateCollection,
       {{"name", "starter"}, {"args", JSONValue::object()}},
       "cck_ann",
       "BAD_USER_INPUT",
       "nothing to update: give description or readme"},
      {"README over the byte limit",
       kUpdateCollection,
       {{"name", "starter"}, {"args", {{"readme", std::string(100001, 'r')}}}},
       "cck_ann",
       "BAD_USER_INPUT",
       "collection README has 100001 bytes; the limit is 100000"},
      {"link into a missing collection",
       kSetPromptCollection,
       {{"promptName", "greet"}, {"collectionName", "ghost"}},
       "cck_ann",
       "NOT_FOUND",
       "collection \"ghost\" not found"},
      {"link of a missing prompt",
       kSetPromptCollection,
       {{"promptName", "ghost"}, {"collectionName", "starter"}},
       "cck_ann",
       "NOT_FOUND",
       "prompt \"ghost\" not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [code, message] = failure(c.query, c.variables, c.key);
    EXPECT_EQ(code, c.code);
    if (c.message) {
      EXPECT_EQ(message, c.message);
    }
  }
  // Nothing of the refused requests was stored.
  EXPECT_EQ(ok(kGetCollection, {{"name", "d"}}), nullptr);
  EXPECT_EQ(promptsOf("starter"), (std::vector<std::string>{"greet", "inner"}));
}

TEST_F(CatalogTest, CollectionTextsUpToTheirLimitsAreKept) {
  // Characters, not bytes, count for the description: 1000 two-byte letters fit.
  std::string description;
  for (int i = 0; i < 1000; ++i) description += "\xc3\xa9";
  std::string readme(100000, 'r');
  JSONValue updated = ok(kUpdateCollection, {{"name", "starter"}, {"args", {{"description", description}}}});
  EXPECT_EQ(updated["description"], description);
  updated = ok(kUpdateCollection, {{"name", "starter"}, {"args", {{"readme", readme}}}});
  EXPECT_EQ(updated["readme"], readme);
  EXPECT_EQ(updated["description"], description);
  // Empty texts clear.
  updated = ok(kUpdateCollection, {{"name", "starter"}, {"args", {{"description", ""}, {"readme", ""}}}});
  EXPECT_EQ(updated["description"], "");
  EXPECT_EQ(updated["readme"], "");
  EXPECT_EQ(updated["visibility"], "PUBLIC");
}

TEST_F(CatalogTest, MembershipsListWorkspacesWithUpperCaseRoles) {
  JSONValue bob = ok(kListWorkspaces, nullptr, "cck_bob", "");
  EXPECT_EQ(bob["memberships"], JSONValue::parse(R"([
    {"role": "MEMBER", "workspace": {"name": "acme", "displayName": "Acme Inc.", "description": "Prompts of Acme"}},
    {"role": "ADMIN", "workspace": {"name": "zeta", "displayName": "", "description": ""}}])"));
  EXPECT_EQ(ok(kListWorkspaces, nullptr, "cck_ann", "")["memberships"][0]["role"], "OWNER");
}

TEST_F(CatalogTest, ProviderCredentialsShowOnlyTheLastFour) {
  JSONValue workspace = ok(kProviders, nullptr);
  const JSONValue& credentials = workspace["providerCredentials"];
  ASSERT_EQ(credentials.size(), 3u);
  EXPECT_EQ(credentials[0]["provider"], "OPENAI");
  EXPECT_EQ(credentials[0]["name"], "Prod");
  EXPECT_EQ(credentials[0]["lastFour"], "9876");
  EXPECT_EQ(credentials[1]["lastFour"], "0000");
  EXPECT_FALSE(credentials[0]["id"].get<std::string>().empty());
  EXPECT_FALSE(credentials[0]["createdAt"].get<std::string>().empty());
  auto answer = Graphql(kProviders, nullptr, "cck_ann");
  EXPECT_EQ(answer.text.find("secret"), std::string::npos);

  struct Case {
    const char* name;
    const char* key;
    const char* workspace;
    const char* code;
    const char* message;
  };
  const Case refused[] = {
      {"no key", "", "acme", "FORBIDDEN", "this operation needs a user API key"},
      {"workspace key", "acme-key", "acme", "FORBIDDEN", "this operation needs a user API key"},
      {"not a member", "cck_ann", "zeta", "FORBIDDEN", "you are not a member of workspace \"zeta\""},
      {"no such workspace", "cck_ann", "nowhere", "NOT_FOUND", "workspace \"nowhere\" not found"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto [code, message] = failure(kProviders, nullptr, c.key, c.workspace);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(CatalogTest, ModelListingsComeFromTheCatalogueOrFailPerCredential) {
  JSONValue openai = ok(kAvailableModels, {{"provider", "OPENAI"}});
  ASSERT_FALSE(openai.empty());
  for (const auto& model : openai) {
    EXPECT_EQ(model["provider"], "OPENAI");
    EXPECT_GT(model["contextWindow"].get<int>(), 0);
    EXPECT_EQ(model["source"], "catalogue");
  }
  EXPECT_EQ(ok(kAvailableModels, {{"provider", "QUILLON"}})[0]["contextWindow"], 0);

  struct Case {
    const char* provider;
    const char* code;
    const char* message;
  };
  const Case failing[] = {
      {"ANTHROPIC", "PROVIDER_ERROR", "listing ANTHROPIC models failed: invalid x-api-key"},
      {"GOOGLE", "NOT_FOUND", "workspace \"acme\" has no GOOGLE credential"},
  };
  for (const auto& c : failing) {
    SCOPED_TRACE(c.provider);
    auto [code, message] = failure(kAvailableModels, {{"provider", c.provider}});
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message, c.message);
  }
  auto unknown = Graphql(kAvailableModels, {{"provider", "openai"}}, "cck_ann");
  EXPECT_EQ(unknown.status, 400) << unknown.text;

  // Every provider a credential may name has a catalogue.
  for (const auto& provider : LlmProviders()) {
    SCOPED_TRACE(provider);
    bool listed = false;
    for (const auto& model : ModelCatalogue()) listed = listed || provider == model.provider;
    EXPECT_TRUE(listed);
  }
}

}  // namespace
}  // namespace cuecard::registry::server
