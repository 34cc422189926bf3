// The fetcher over real HTTP against the shared fake registry.

#include <gtest/gtest.h>

#include "base/http.h"
#include "fakes/fake_registry.h"
#include "fetcher/fetcher.h"

namespace cuecard::fetcher {
namespace {

using base::ErrorKind;
using base::JSONValue;
using fakes::FakeFailure;
using fakes::FakeFile;
using fakes::FakePrompt;
using fakes::FakeRegistry;
using fakes::FakeToolPin;
using fakes::FakeVersion;

// Every client made through client() shares one CurlTransport, so the test can count how many
// connections the registry saw.
class FetcherE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Workspace "acme" is reachable with key "sk-acme"; the other keys used below see only public
    // prompts.
    registry_.AddWorkspace("acme", {"sk-acme"});
    FakeVersion v1{.version = "1.0.0"};
    // 1.2.0 is the highest published 1.x version, and it carries metadata, a model config, two
    // files and two tools, so one fetch covers every decoder path.
    FakeVersion v12{
        .version = "1.2.0",
        .metadata = JSONValue::parse(R"({"team":"growth"})"),
        .model_config = JSONValue::parse(R"({"provider":"openai","model":"gpt-4o","parameters":{"temperature":0.2}})"),
        .files = {FakeFile{.name = "main",
                           .content = "Hello {{name}}",
                           .input_schema = JSONValue::parse(R"({"type":"object"})"),
                           .schema_warnings = JSONValue::parse(R"([{"path":"/","message":"open object"}])")},
                  FakeFile{.name = "q", .content = "k: v", .is_entrypoint = false, .format = "YAML"}},
        .tools = {FakeToolPin{.alias = "search", .workspace = "acme", .tool = "web-search", .status = "DRAFT"},
                  FakeToolPin{.alias = "calc", .workspace = "shared", .tool = "calculator"}},
    };
    // 2.0.0 lies outside "^1", so that fetch must pick 1.2.0; the draft is visible only when
    // asking for DRAFT.
    FakeVersion v2{.version = "2.0.0"};
    FakeVersion draft{.version = "2.1.0-draft", .status = "DRAFT"};
    registry_.AddPrompt("acme", FakePrompt{.name = "greeting", .description = "Greets", .versions = {v1, v12, v2, draft}});
    // Public, so it stays reachable with no key or a foreign key.
    registry_.AddPrompt("acme", FakePrompt{.name = "faq", .is_public = true, .versions = {v1}});
    registry_.AddCollection("acme", "onboarding", {"greeting", "faq"});
  }

  // Verbose is off, so requests go straight to the shared transport.
  std::unique_ptr<Client> client(const std::string& key) {
    return NewClient(registry_.Endpoint(), key, "acme", false, transport_);
  }

  FakeRegistry registry_;
  base::CurlTransport transport_;
};

// Makes five requests in order: validate, fetch, draft fetch, list, and an unmatched fetch.
TEST_F(FetcherE2ETest, ProjectWorkflowOnOneConnection) {
  auto fetcher = client("sk-acme");
  ASSERT_TRUE(fetcher->ValidatePrompts({"greeting", "faq"}).ok());

  auto data = fetcher->FetchPromptVersion("greeting", "^1", kStatusPublished);
  ASSERT_TRUE(data.ok()) << data.error().Text();
  EXPECT_EQ(data->Name, "greeting");
  EXPECT_EQ(data->Version, "1.2.0");
  EXPECT_EQ(data->Status, "PUBLISHED");
  EXPECT_EQ(data->Description, "Greets");
  EXPECT_EQ((*data->ModelConfig)["parameters"]["temperature"], 0.2);
  ASSERT_EQ(data->Files->size(), 2u);
  // The first file had no format, so decodeFile leaves it empty.
  EXPECT_EQ((*data->Files)[0].Format, "");
  ASSERT_EQ((*data->Files)[0].SchemaWarnings->size(), 1u);
  EXPECT_EQ((*data->Files)[0].SchemaWarnings->front().Message, "open object");
  EXPECT_EQ((*data->Files)[1].Format, "YAML");
  ASSERT_EQ(data->Tools.size(), 2u);
  // Tools are sorted by alias, so calc comes before search.
  EXPECT_EQ(data->Tools[0].ToolKey(), "@shared/calculator@1.0.0");
  EXPECT_EQ(data->Tools[1].ToolKey(), "@acme/web-search@1.0.0");
  EXPECT_EQ(data->Tools[1].Status, "DRAFT");

  auto draft = fetcher->FetchPromptVersion("greeting", "draft", kStatusDraft);
  ASSERT_TRUE(draft.ok()) << draft.error().Text();
  EXPECT_EQ(draft->Version, "2.1.0-draft");

  auto members = fetcher->ListCollectionPrompts("onboarding");
  ASSERT_TRUE(members.ok()) << members.error().Text();
  EXPECT_EQ(*members, (std::vector<std::string>{"greeting", "faq"}));

  // No version matches "^3", so the kind is kNoPublishedVersion.
  auto none = fetcher->FetchPromptVersion("greeting", "^3", kStatusPublished);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().Kind(), ErrorKind::kNoPublishedVersion);

  auto requests = registry_.Requests();
  ASSERT_EQ(requests.size(), 5u);
  // Request 1 is the first fetch; its variables hold exactly the three values.
  EXPECT_EQ(requests[1].variables, JSONValue::parse(R"({"constraint":"^1","promptName":"greeting","status":"PUBLISHED"})"));
  for (const auto& request : requests) {
    EXPECT_EQ(base::HeaderValue(request.headers, "Authorization"), "Bearer sk-acme");
    EXPECT_EQ(base::HeaderValue(request.headers, "X-Workspace"), "acme");
    EXPECT_EQ(base::HeaderValue(request.headers, "X-Client"), "cli");
  }
  // All five requests shared one connection.
  EXPECT_EQ(registry_.Connections(), 1u);
}

TEST_F(FetcherE2ETest, AnonymousAccessSeesPublicPromptsOnly) {
  for (const std::string key : {"", "sk-other"}) {
    SCOPED_TRACE(key);
    auto fetcher = client(key);
    // The last name exercises escapeStringLiteral and maps to alias "prompt_a_b_c".
    auto status = fetcher->ValidatePrompts({"greeting", "faq", "nope", "a\"b\\c"});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Kind(), ErrorKind::kValidation);
    // Missing names follow the order of the registry's errors.
    EXPECT_EQ(status.error().Text(), "prompts not found: greeting, nope, a\"b\\c");

    auto data = fetcher->FetchPromptVersion("greeting", "*", kStatusPublished);
    ASSERT_FALSE(data.ok());
    // The registry's error comes back in the friendly form under the fetch prefix.
    EXPECT_EQ(data.error().Text(), "fetching prompt version: graphql error: prompt \"greeting\" not found");

    auto faq = fetcher->FetchPromptVersion("faq", "*", kStatusPublished);
    ASSERT_TRUE(faq.ok()) << faq.error().Text();
    EXPECT_EQ(faq->Version, "1.0.0");
  }
}

TEST_F(FetcherE2ETest, InjectedFailuresThenRecovery) {
  const std::string endpoint = registry_.Endpoint();
  struct Case {
    std::string name;
    FakeFailure failure;
    std::string error;
  } cases[] = {
      {"status", {.kind = FakeFailure::Kind::kStatus, .status = 503, .body = "down"},
       "fetching collection \"onboarding\": non-200 OK status code: 503 Service Unavailable body: \"down\""},
      {"malformed", {.kind = FakeFailure::Kind::kMalformedBody},
       "fetching collection \"onboarding\": invalid character 'o' looking for beginning of value"},
      {"graphql", {.kind = FakeFailure::Kind::kGraphQLError, .message = "boom"},
       "fetching collection \"onboarding\": graphql error: boom"},
      {"closed", {.kind = FakeFailure::Kind::kCloseConnection},
       "fetching collection \"onboarding\": Post \"" + endpoint + "\": EOF"},
  };
  // Each case injects one failure, checks its exact text, then checks that the next call succeeds.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    registry_.ClearRequests();
    // A fresh connection: libcurl quietly resends a request whose reused
    // connection closes before the answer.
    base::CurlTransport transport;
    auto fetcher = NewClient(endpoint, "sk-acme", "acme", false, transport);
    // The failure is armed for the next request only.
    registry_.FailNext(1, c.failure);
    auto failed = fetcher->ListCollectionPrompts("onboarding");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().Text(), c.error);
    auto again = fetcher->ListCollectionPrompts("onboarding");
    EXPECT_TRUE(again.ok()) << again.error().Text();
    // Exactly the failed request and the retry reached the registry, with no hidden resend.
    EXPECT_EQ(registry_.Requests().size(), 2u);
  }
}

}  // namespace
}  // namespace cuecard::fetcher
