/*
 * Drives the workspace operations against a ScriptedTransport that hands out queued answers and
 * records each request. The first test checks the exact bodies and headers sent. The second runs a
 * table of null answers at each level through described(). The third checks that records keep the
 * registry's order and print with members in declaration order.
 */
#include "userapi/workspaces.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/json.h"
#include "userapi/fake_transport_test.h"

namespace cuecard::userapi {
namespace {

using testing::HeaderLines;
using testing::ScriptedTransport;

template <typename T>
std::string printed(const std::vector<T>& items) {
  // Applies ToJSON to the whole vector and pretty-prints it; the expected texts below end in a
  // newline.
  return base::PrintJSONText(ToJSON(items)).value();
}

// The printed list, or the error's text.
template <typename T>
std::string described(const base::Result<std::vector<T>>& result) {
  // Folds both outcomes into one string, so a table row can expect either a printed list or an
  // error text.
  return result.ok() ? printed(*result) : result.error().Text();
}

TEST(WorkspaceOperationsTest, DocumentsHeadersAndVariables) {
  ScriptedTransport transport;
  auto client = New("http://127.0.0.1:9", "k", false, std::cerr, transport);
  // One queued answer per call, in the order the three calls below are made.
  transport.Answer(R"({"data":{"me":{"memberships":[]}}})");
  transport.Answer(R"({"data":{"workspace":{"providerCredentials":[]}}})");
  transport.Answer(R"({"data":{"availableModels":[]}})");
  ASSERT_TRUE(ListWorkspaces(client).ok());
  ASSERT_TRUE(ListProviderCredentials(client, "acme").ok());
  ASSERT_TRUE(AvailableModels(client, "acme", "ANTHROPIC").ok());
  ASSERT_EQ(transport.requests.size(), 3u);

  // The workspace list is account-level: no X-Workspace header at all.
  EXPECT_EQ(
      transport.requests[0].body,
      R"({"query":"query ListWorkspaces { me { memberships { role workspace { name displayName description } } } }"})");
  // Compares all the header lines exactly, so the absence of X-Workspace is checked rather than
  // assumed.
  EXPECT_EQ(HeaderLines(transport.requests[0]),
            "Content-Type: application/json\nAuthorization: Bearer k\nX-Client: cli\n");
  // The provider listing names its workspace only in the header.
  EXPECT_EQ(
      transport.requests[1].body,
      R"({"query":"query Providers { workspace { providerCredentials { id provider name lastFour createdAt } } }"})");
  EXPECT_EQ(base::HeaderValue(transport.requests[1].headers, "X-Workspace"), "acme");
  // Only this operation has variables, so only its body carries a variables member.
  EXPECT_EQ(
      transport.requests[2].body,
      R"({"query":"query AvailableModels($provider: LlmProvider!) { availableModels(provider: $provider) { id provider displayName contextWindow maxOutputTokens source } }","variables":{"provider":"ANTHROPIC"}})");
  EXPECT_EQ(base::HeaderValue(transport.requests[2].headers, "X-Workspace"), "acme");
}

TEST(WorkspaceOperationsTest, NullAnswers) {
  struct Case {
    std::string name;
    std::function<std::string(const Client&)> call;  // the error text, or the printed list
    std::string data;
    std::string want;
  } cases[] = {
      {"no account", [](const Client& c) { return described(ListWorkspaces(c)); }, R"({"me":null})",
       "graphql response missing \"me\" field"},
      {"no memberships", [](const Client& c) { return described(ListWorkspaces(c)); },
       R"({"me":{"memberships":null}})", "[]\n"},
      {"no workspace", [](const Client& c) { return described(ListProviderCredentials(c, "w")); },
       R"({"workspace":null})", "graphql response missing \"workspace\" field"},
      {"no credentials", [](const Client& c) { return described(ListProviderCredentials(c, "w")); },
       R"({"workspace":{"providerCredentials":null}})", "[]\n"},
      {"null models are no models",
       [](const Client& c) { return described(AvailableModels(c, "w", "OPENAI")); },
       R"({"availableModels":null})", "[]\n"},
      {"null data is no models", [](const Client& c) { return described(AvailableModels(c, "w", "OPENAI")); },
       "null", "[]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    // Wraps the case's data as the data member, so the "null" case sends {"data":null}.
    transport.Answer(R"({"data":)" + c.data + "}");
    // A fresh transport and client for each case keep one case's answer from reaching the next.
    EXPECT_EQ(c.call(New("http://127.0.0.1:9", "k", false, std::cerr, transport)), c.want);
  }
}

TEST(WorkspaceOperationsTest, RecordsKeepTheRegistryOrderAndPrintInDeclarationOrder) {
  ScriptedTransport transport;
  auto client = New("http://127.0.0.1:9", "k", false, std::cerr, transport);
  transport.Answer(R"({"data":{"me":{"memberships":[
      {"workspace":{"description":"Docs & <more>","displayName":"","name":"zeta"},"role":"OWNER"},
      {"role":"MEMBER","workspace":{"name":"acme","displayName":"Acme Inc","description":""}}]}}})");
  // The two workspaces come out in the order the registry sent them, zeta before acme, not sorted
  // by name.
  EXPECT_EQ(printed(ListWorkspaces(client).value()), R"([
  {
    "name": "zeta",
    "displayName": "",
    "description": "Docs \u0026 \u003cmore\u003e",
    "role": "OWNER"
  },
  {
    "name": "acme",
    "displayName": "Acme Inc",
    "description": "",
    "role": "MEMBER"
  }
])"
                                                     "\n");

  transport.Answer(R"({"data":{"workspace":{"providerCredentials":[
      {"createdAt":"2026-02-03T04:05:06.250-05:00","lastFour":"abcd","name":"Main","provider":"OPENAI","id":"c1"}]}}})");
  // A fractional .250 prints as .25, and the -05:00 offset is kept rather than converted.
  EXPECT_EQ(printed(ListProviderCredentials(client, "acme").value()), R"([
  {
    "id": "c1",
    "provider": "OPENAI",
    "name": "Main",
    "lastFour": "abcd",
    "createdAt": "2026-02-03T04:05:06.25-05:00"
  }
])"
                                                                      "\n");

  transport.Answer(R"({"data":{"availableModels":[
      {"source":"live","maxOutputTokens":4096,"contextWindow":128000,"displayName":"GPT","provider":"OPENAI","id":"gpt-x"}]}})");
  // contextWindow and maxOutputTokens print as JSON numbers, not strings.
  EXPECT_EQ(printed(AvailableModels(client, "acme", "OPENAI").value()), R"([
  {
    "id": "gpt-x",
    "provider": "OPENAI",
    "displayName": "GPT",
    "contextWindow": 128000,
    "maxOutputTokens": 4096,
    "source": "live"
  }
])"
                                                                        "\n");
}

}  // namespace
}  // namespace cuecard::userapi
