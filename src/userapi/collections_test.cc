/*
 * Checks the collection operations against a scripted transport. Each operation must send exactly
 * one request whose body is the expected GraphQL document followed by compact, key-sorted
 * variables, and must carry the workspace in the X-Workspace header. A null data answer must then
 * become either success or a missing-field error naming the top-level field. A second test feeds
 * canned answers to the two operations that unwrap nested names, and a third checks that a decoded
 * Collection prints its members in a fixed order.
 */
#include "userapi/collections.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/json.h"
#include "userapi/fake_transport_test.h"

namespace cuecard::userapi {
namespace {

using testing::ScriptedTransport;

using Call = std::function<base::Status(const Client&)>;

// Reduces a Result to its Status, so that operations returning values and SetPromptCollection,
// which returns a bare Status, fit the same Call type in the case table.
template <typename T>
base::Status outcome(const base::Result<T>& result) {
  if (!result.ok()) return result.error();
  return {};
}

// Written out rather than taken from the code, so that a change to what the
// registry receives shows up here.
#define COLLECTION_SELECTION "{ name description readme visibility promptCount createdAt updatedAt }"

TEST(CollectionOperationsTest, DocumentsVariablesAndMissingFields) {
  // One row per operation: the exact document and variables it must send, and the field reported
  // when the answer's data is null.
  struct Case {
    std::string name;
    Call call;
    std::string document;
    std::string variables;  // compact, keys sorted
    std::string missing;    // empty: a null data is not an error
  } cases[] = {
      {"GetCollection", [](const Client& c) { return outcome(GetCollection(c, "acme", "docs")); },
       "query GetCollection($name: ID!) { promptCollection(name: $name) " COLLECTION_SELECTION " }",
       R"({"name":"docs"})", "promptCollection"},
      {"ListCollectionPrompts",
       [](const Client& c) { return outcome(ListCollectionPrompts(c, "acme", "docs")); },
       "query ListCollectionPrompts($name: ID!) { promptCollection(name: $name) { prompts { name } } }",
       R"({"name":"docs"})", "promptCollection"},
      {"CreateCollection with description",
       [](const Client& c) { return outcome(CreateCollection(c, "acme", "docs", "Guides")); },
       "mutation CreateCollection($name: String!, $description: String) { createPromptCollection(name: "
       "$name, "
       "description: $description) " COLLECTION_SELECTION " }",
       R"({"description":"Guides","name":"docs"})", "createPromptCollection"},
      {"CreateCollection without description",
       [](const Client& c) { return outcome(CreateCollection(c, "acme", "docs", "")); },
       "mutation CreateCollection($name: String!, $description: String) { createPromptCollection(name: "
       "$name, "
       "description: $description) " COLLECTION_SELECTION " }",
       R"({"name":"docs"})", "createPromptCollection"},
      {"UpdateCollectionDescription clearing",
       [](const Client& c) { return outcome(UpdateCollectionDescription(c, "acme", "docs", "")); },
       "mutation UpdateCollection($name: ID!, $args: UpdatePromptCollectionArgs!) { "
       "updatePromptCollection(name: "
       "$name, args: $args) " COLLECTION_SELECTION " }",
       R"({"args":{"description":""},"name":"docs"})", "updatePromptCollection"},
      {"UpdateCollectionReadme",
       [](const Client& c) { return outcome(UpdateCollectionReadme(c, "acme", "docs", "# Docs\n")); },
       "mutation UpdateCollection($name: ID!, $args: UpdatePromptCollectionArgs!) { "
       "updatePromptCollection(name: "
       "$name, args: $args) " COLLECTION_SELECTION " }",
       R"({"args":{"readme":"# Docs\n"},"name":"docs"})", "updatePromptCollection"},
      {"GetPromptCurrentCollection",
       [](const Client& c) { return outcome(GetPromptCurrentCollection(c, "acme", "greet")); },
       "query GetPromptCollection($promptName: ID!) { prompt(promptName: $promptName) { collection { name } "
       "} }",
       R"({"promptName":"greet"})", "prompt"},
      {"SetPromptCollection", [](const Client& c) { return SetPromptCollection(c, "acme", "greet", "docs"); },
       "mutation SetPromptCollection($promptName: ID!, $collectionName: ID) { "
       "setPromptCollection(promptName: "
       "$promptName, collectionName: $collectionName) { name } }",
       R"({"collectionName":"docs","promptName":"greet"})", ""},
  };
  // Each case gets a fresh transport holding a single answer whose data is null, so the operation
  // has nothing to decode and only the missing-field check decides the outcome.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    transport.Answer(R"({"data":null})");
    // The client is pointed at a local address, but its requests go to the scripted transport,
    // which records them in `requests`.
    auto status = c.call(New("http://127.0.0.1:9", "k", false, std::cerr, transport));
    ASSERT_EQ(transport.requests.size(), 1u);
    // The variables text is compared as written, so key order and omitted keys matter:
    // CreateCollection with an empty description must drop the key, while
    // UpdateCollectionDescription with an empty string must still send it inside args.
    EXPECT_EQ(transport.requests[0].body,
              R"({"query":)" + base::EncodeJSONString(c.document) + R"(,"variables":)" + c.variables + "}");
    EXPECT_EQ(base::HeaderValue(transport.requests[0].headers, "X-Workspace"), "acme");
    // SetPromptCollection is the only row with an empty `missing`, so it is the only call for
    // which a null data counts as success.
    if (c.missing.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().Text();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().Text(), "graphql response missing \"" + c.missing + "\" field");
    }
  }
}

TEST(CollectionOperationsTest, ReadsTheAnswers) {
  ScriptedTransport transport;
  auto client = New("http://127.0.0.1:9", "k", false, std::cerr, transport);

  // Prompt names keep the answer's order, b before a, with no sorting; a null prompts list yields
  // an empty vector rather than an error.
  transport.Answer(R"({"data":{"promptCollection":{"prompts":[{"name":"b"},{"name":"a"}]}}})");
  EXPECT_EQ(ListCollectionPrompts(client, "w", "c").value(), (std::vector<std::string>{"b", "a"}));
  transport.Answer(R"({"data":{"promptCollection":{"prompts":null}}})");
  EXPECT_TRUE(ListCollectionPrompts(client, "w", "c").value().empty());

  // A prompt whose collection is null yields an empty name rather than an error.
  transport.Answer(R"({"data":{"prompt":{"collection":{"name":"old"}}}})");
  EXPECT_EQ(GetPromptCurrentCollection(client, "w", "p").value(), "old");
  transport.Answer(R"({"data":{"prompt":{"collection":null}}})");
  EXPECT_EQ(GetPromptCurrentCollection(client, "w", "p").value(), "");
}

TEST(CollectionRecordTest, PrintsMembersInOrder) {
  Collection collection;
  // The input lists members out of order and adds an unknown extra key; decoding must still
  // succeed, and the printed form below must not contain the extra key.
  ASSERT_TRUE(collection
                  .UnmarshalJSON(R"({"updatedAt": "2026-03-04T05:06:07.500+01:00", "promptCount": 3,
                    "createdAt": "2026-01-02T03:04:05Z", "visibility": "PRIVATE", "readme": "<b>",
                    "description": "Guides", "name": "docs", "extra": true})")
                  .ok());
  EXPECT_EQ(base::PrintJSONText(collection.ToJSON()).value(), R"({
  "name": "docs",
  "description": "Guides",
  "readme": "\u003cb\u003e",
  "visibility": "PRIVATE",
  "promptCount": 3,
  "createdAt": "2026-01-02T03:04:05Z",
  "updatedAt": "2026-03-04T05:06:07.5+01:00"
})"
                                                              "\n");
}

}  // namespace
}  // namespace cuecard::userapi
