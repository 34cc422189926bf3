/*
 * Implements the registry's collection operations: each one builds a Request that carries the
 * workspace as X-Workspace, fills its variables, and sends it through Client::Do. Get, create and
 * update hand the request and the name of the data member to call::Record<Collection>, while the
 * field list of Collection::UnmarshalJSON matches kCollectionSelection. The prompt-list and
 * current-collection lookups pass their own decoder, which follows a path in the raw data and
 * stores its result in a local optional. An optional still empty after a successful Do means the
 * decoder never stored anything, and that becomes errMissingData.
 */
#include "userapi/collections.h"

#include <optional>
#include <utility>

#include "userapi/call.h"
#include "userapi/decode.h"

namespace cuecard::userapi {

namespace {

// Shared by get, create and update, so each answer carries the seven members that UnmarshalJSON
// reads and ToJSON writes.
constexpr std::string_view kCollectionSelection =
    "{ name description readme visibility promptCount createdAt updatedAt }";

// Starts with an empty variables object, which Do leaves out of the body when nothing is added.
Request request(std::string_view workspace, std::string query) {
  return Request{std::move(query), base::JSONValue::object(), std::string(workspace)};
}

// One member of a collection's prompt list; only the name is asked for.
struct CollectionPrompt {
  std::string Name;

  // Only `name` is listed, matching the `prompts { name }` selection of the query.
  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw) {
    return decode::Record(raw, "userapi.collectionPrompt",
                          {{"name", [this](std::string_view value) { return decode::String(value, Name); }}});
  }
};

}  // namespace

base::Status Collection::UnmarshalJSON(std::string_view raw) {
  // These helpers build Fields whose lambdas hold references to this object's members, so the
  // fields are usable only during the Record call below.
  auto text = [](std::string_view name, std::string& out) -> decode::Field {
    return {name, [&out](std::string_view value) { return decode::String(value, out); }};
  };
  auto time = [](std::string_view name, base::Time& out) -> decode::Field {
    return {name, [&out](std::string_view value) { return decode::Time(value, out); }};
  };
  return decode::Record(
      raw, "userapi.Collection",
      {text("name", Name),
       text("description", Description),
       text("readme", Readme),
       text("visibility", Visibility),
       {"promptCount", [this](std::string_view value) { return decode::Int(value, PromptCount); }},
       time("createdAt", CreatedAt),
       time("updatedAt", UpdatedAt)});
}

// Writes the same seven members that UnmarshalJSON reads, with both times in RFC 3339 form with
// nanoseconds.
base::JSONValue Collection::ToJSON() const {
  base::JSONValue out = base::JSONValue::object();
  out["name"] = Name;
  out["description"] = Description;
  out["readme"] = Readme;
  out["visibility"] = Visibility;
  out["promptCount"] = PromptCount;
  out["createdAt"] = base::FormatRFC3339Nano(CreatedAt);
  out["updatedAt"] = base::FormatRFC3339Nano(UpdatedAt);
  return out;
}

base::Result<Collection> GetCollection(const Client& client, std::string_view workspace,
                                       std::string_view name) {
  auto req = request(workspace, "query GetCollection($name: ID!) { promptCollection(name: $name) " +
                                    std::string(kCollectionSelection) + " }");
  req.Variables["name"] = std::string(name);
  return call::Record<Collection>(client, req, {"promptCollection"}, "promptCollection");
}

base::Result<std::vector<std::string>> ListCollectionPrompts(const Client& client, std::string_view workspace,
                                                             std::string_view name) {
  auto req =
      request(workspace,
              "query ListCollectionPrompts($name: ID!) { promptCollection(name: $name) { prompts { name } "
              "} }");
  req.Variables["name"] = std::string(name);
  std::optional<std::vector<std::string>> out;
  auto status = client.Do(req, [&](std::string_view data) -> base::Status {
    // When follow gives no promptCollection value, the decoder succeeds without setting `out`, and
    // the missing-field error follows after Do.
    auto collection = call::follow(data, {"promptCollection"});
    if (!collection.ok()) return collection.error();
    if (!*collection) return {};
    std::vector<CollectionPrompt> prompts;
    auto list = decode::Member(**collection, "prompts", "userapi.collectionPrompts");
    if (!list.ok()) return list.error();
    // A `prompts` that is missing or null skips List and yields an empty name list, not an error.
    if (*list) CUECARD_TRY(decode::List(**list, "userapi.collectionPrompt", prompts));
    std::vector<std::string> names;
    for (auto& prompt : prompts) names.push_back(std::move(prompt.Name));
    out = std::move(names);
    return {};
  });
  if (!status.ok()) return status.error();
  // Reached when `data` was absent, so the decoder never ran, or when promptCollection was not
  // found in it.
  if (!out) return errMissingData("promptCollection");
  return std::move(*out);
}

base::Result<Collection> CreateCollection(const Client& client, std::string_view workspace,
                                          std::string_view name, std::string_view description) {
  auto req = request(workspace,
                     "mutation CreateCollection($name: String!, $description: String) { "
                     "createPromptCollection(name: $name, description: $description) " +
                         std::string(kCollectionSelection) + " }");
  req.Variables["name"] = std::string(name);
  // An empty description is left out here, unlike the update operations, which send empty text to
  // clear it.
  if (!description.empty()) req.Variables["description"] = std::string(description);
  return call::Record<Collection>(client, req, {"createPromptCollection"}, "createPromptCollection");
}

base::Result<Collection> updateCollection(const Client& client, std::string_view workspace,
                                          std::string_view name, base::JSONValue changes) {
  auto req = request(workspace,
                     "mutation UpdateCollection($name: ID!, $args: UpdatePromptCollectionArgs!) { "
                     "updatePromptCollection(name: $name, args: $args) " +
                         std::string(kCollectionSelection) + " }");
  req.Variables["name"] = std::string(name);
  // `changes` becomes the whole `args` object, so only its members are sent; each public updater
  // puts exactly one in it.
  req.Variables["args"] = std::move(changes);
  return call::Record<Collection>(client, req, {"updatePromptCollection"}, "updatePromptCollection");
}

base::Result<Collection> UpdateCollectionDescription(const Client& client, std::string_view workspace,
                                                     std::string_view name, std::string_view description) {
  return updateCollection(client, workspace, name, {{"description", std::string(description)}});
}

base::Result<Collection> UpdateCollectionReadme(const Client& client, std::string_view workspace,
                                                std::string_view name, std::string_view readme) {
  return updateCollection(client, workspace, name, {{"readme", std::string(readme)}});
}

base::Result<std::string> GetPromptCurrentCollection(const Client& client, std::string_view workspace,
                                                     std::string_view prompt) {
  auto req = request(workspace,
                     "query GetPromptCollection($promptName: ID!) { prompt(promptName: $promptName) { "
                     "collection { name } } }");
  req.Variables["promptName"] = std::string(prompt);
  std::optional<std::string> out;
  auto status = client.Do(req, [&](std::string_view data) -> base::Status {
    auto found = call::follow(data, {"prompt"});
    if (!found.ok()) return found.error();
    // A missing prompt leaves `out` unset and becomes the missing-field error, while a prompt
    // whose collection or name is missing gives the empty name.
    if (!*found) return {};
    auto name = call::follow(**found, {"collection", "name"});
    if (!name.ok()) return name.error();
    std::string collection;
    if (*name) CUECARD_TRY(decode::String(**name, collection));
    out = std::move(collection);
    return {};
  });
  if (!status.ok()) return status.error();
  if (!out) return errMissingData("prompt");
  return std::move(*out);
}

base::Status SetPromptCollection(const Client& client, std::string_view workspace, std::string_view prompt,
                                 std::string_view collection) {
  auto req =
      request(workspace,
              "mutation SetPromptCollection($promptName: ID!, $collectionName: ID) { "
              "setPromptCollection(promptName: $promptName, collectionName: $collectionName) { name } }");
  req.Variables["promptName"] = std::string(prompt);
  // Always set, even to the empty string, although the mutation declares collectionName as a
  // nullable ID.
  req.Variables["collectionName"] = std::string(collection);
  // No decoder is passed, so success needs only a 200 answer that parses and carries no GraphQL
  // errors.
  return client.Do(req);
}

}  // namespace cuecard::userapi
