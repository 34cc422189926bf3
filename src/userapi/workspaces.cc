/*
 * Decodes the registry's answers about the signed-in user's workspaces, a workspace's provider
 * credentials and a provider's models, and prints each record back as JSON with members in
 * declaration order. The two list operations under a top-level field go through listAt, which runs
 * the request through client.Do and decodes inside the callback. ListWorkspaces then flattens each
 * Membership, whose role sits beside its nested workspace, into one Workspace. AvailableModels
 * decodes in its own callback because a null answer there is an empty list rather than a missing
 * field.
 */
#include "userapi/workspaces.h"

#include <optional>
#include <utility>

#include "userapi/call.h"
#include "userapi/decode.h"
#include "userapi/fields.h"

namespace cuecard::userapi {

namespace {

using fields::text;
using fields::integer;

// The registry nests the workspace of a membership beside the role.
struct Membership {
  std::string Role;
  Workspace Of;

  // Decodes the nested workspace into Of's name fields only; Of.Role stays empty here and is
  // filled from Role by ListWorkspaces. The test shows role and workspace decode in either member
  // order.
  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw) {
    decode::Field workspace{"workspace", [this](std::string_view value) {
                              return decode::Record(
                                  value, "userapi.membershipWorkspace",
                                  {text("name", Of.Name), text("displayName", Of.DisplayName),
                                   text("description", Of.Description)});
                            }};
    return decode::Record(raw, "userapi.membership", {text("role", Role), std::move(workspace)});
  }
};

// Reads the list `list` inside the top-level `field`: a null list is empty,
// a null field is missing.
template <typename T>
base::Result<std::vector<T>> listAt(const Client& client, const Request& request, std::string_view field,
                                    std::string_view list, std::string_view type) {
  // Stays unset unless the callback reaches a non-null field. That is how a null field becomes the
  // missing-field error below, while a null list becomes an empty vector.
  std::optional<std::vector<T>> out;
  auto status = client.Do(request, [&](std::string_view data) -> base::Status {
    auto parent = call::follow(data, {field});
    if (!parent.ok()) return parent.error();
    // A null field returns success without setting out, so {"me":null} ends as graphql response
    // missing "me" field.
    if (!*parent) return {};
    auto raw = decode::Member(**parent, list, "userapi.response");
    if (!raw.ok()) return raw.error();
    std::vector<T> items;
    // A null list skips decoding and leaves items empty; a decoding error returns from the
    // callback at once.
    if (*raw) CUECARD_TRY(decode::List(**raw, type, items));
    out = std::move(items);
    return {};
  });
  if (!status.ok()) return status.error();
  if (!out) return errMissingData(field);
  return std::move(*out);
}

}  // namespace

base::JSONValue Workspace::ToJSON() const {
  base::JSONValue out = base::JSONValue::object();
  out["name"] = Name;
  out["displayName"] = DisplayName;
  out["description"] = Description;
  out["role"] = Role;
  return out;
}

base::Status ProviderCredential::UnmarshalJSON(std::string_view raw) {
  return decode::Record(
      raw, "userapi.ProviderCredential",
      {text("id", ID),
       text("provider", Provider),
       text("name", Name),
       text("lastFour", LastFour),
       {"createdAt", [this](std::string_view value) { return decode::Time(value, CreatedAt); }}});
}

base::JSONValue ProviderCredential::ToJSON() const {
  base::JSONValue out = base::JSONValue::object();
  out["id"] = ID;
  out["provider"] = Provider;
  out["name"] = Name;
  out["lastFour"] = LastFour;
  // Trailing fractional zeros are dropped and the offset is kept: 04:05:06.250-05:00 prints as
  // 04:05:06.25-05:00.
  out["createdAt"] = base::FormatRFC3339Nano(CreatedAt);
  return out;
}

base::Status SupportedModel::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.SupportedModel",
                        {text("id", ID), text("provider", Provider), text("displayName", DisplayName),
                         integer("contextWindow", ContextWindow), integer("maxOutputTokens", MaxOutputTokens),
                         text("source", Source)});
}

base::JSONValue SupportedModel::ToJSON() const {
  base::JSONValue out = base::JSONValue::object();
  out["id"] = ID;
  out["provider"] = Provider;
  out["displayName"] = DisplayName;
  out["contextWindow"] = ContextWindow;
  out["maxOutputTokens"] = MaxOutputTokens;
  out["source"] = Source;
  return out;
}

base::Result<std::vector<Workspace>> ListWorkspaces(const Client& client) {
  // No variables and no workspace, so the body carries only the query and no X-Workspace header is
  // sent.
  Request req{
      "query ListWorkspaces { me { memberships { role workspace { name displayName description } } } }"};
  auto memberships = listAt<Membership>(client, req, "me", "memberships", "userapi.membership");
  if (!memberships.ok()) return memberships.error();
  std::vector<Workspace> out;
  for (auto& membership : *memberships) {
    // Moves the role into its workspace; the loop keeps the registry's membership order.
    membership.Of.Role = std::move(membership.Role);
    out.push_back(std::move(membership.Of));
  }
  return out;
}

base::Result<std::vector<ProviderCredential>> ListProviderCredentials(const Client& client,
                                                                      std::string_view workspace) {
  // Empty variables are left out of the body, so the workspace appears only in the header.
  Request req{"query Providers { workspace { providerCredentials { id provider name lastFour createdAt } } }",
              base::JSONValue::object(), std::string(workspace)};
  return listAt<ProviderCredential>(client, req, "workspace", "providerCredentials",
                                    "userapi.ProviderCredential");
}

base::Result<std::vector<SupportedModel>> AvailableModels(const Client& client, std::string_view workspace,
                                                          std::string_view provider) {
  Request req{
      "query AvailableModels($provider: LlmProvider!) { availableModels(provider: $provider) { id provider "
      "displayName contextWindow maxOutputTokens source } }",
      base::JSONValue::object(), std::string(workspace)};
  req.Variables["provider"] = std::string(provider);
  // Declared outside the callback and never wrapped in optional. A null data or a null
  // availableModels therefore leaves it empty instead of producing a missing-field error.
  std::vector<SupportedModel> out;
  auto status = client.Do(req, [&](std::string_view data) -> base::Status {
    auto raw = call::follow(data, {"availableModels"});
    if (!raw.ok()) return raw.error();
    if (*raw) CUECARD_TRY(decode::List(**raw, "userapi.SupportedModel", out));
    return {};
  });
  if (!status.ok()) return status.error();
  return out;
}

}  // namespace cuecard::userapi
