/*
 * Helpers shared by the registry's GraphQL resolvers: reading arguments out of JSON, building
 * errors that carry a GraphQL extension code, counting characters, checking that the caller is a
 * member of the X-Workspace workspace, paging a list, and running a resolver inside a store
 * transaction. Each takes the request's `RequestContext`, which `Context` recovers from the
 * resolve parameters.
 */
#include "registry/server/fields.h"

#include <optional>

#include "base/text.h"
#include "base/utf8.h"

namespace cuecard::registry::server::fields {

using base::JSONValue;
using base::Result;
using base::Status;
using graphql::ResolveParams;
using graphql::Value;

// params.context must point at a RequestContext; the cast is not checked.
const RequestContext& Context(const ResolveParams& params) {
  return *static_cast<RequestContext*>(params.context);
}

// A missing key and a non-string value both give "", the same as an empty string; Given tells
// absence apart.
std::string Text(const JSONValue& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

bool Given(const JSONValue& object, const char* name) {
  return object.is_object() && object.contains(name);
}

base::Error BadInput(const std::string& message) {
  return base::CodedError(message, "BAD_USER_INPUT");
}
base::Error NotFound(const std::string& message) {
  return base::CodedError(message, "NOT_FOUND");
}
base::Error Forbidden(const std::string& message) {
  return base::CodedError(message, "FORBIDDEN");
}

// Counts code points by advancing each step by the size of the decoded rune: "héllo" is 6 bytes
// but 5 characters.
std::size_t Characters(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += base::DecodeRune(text, pos).size) ++count;
  return count;
}

Status CheckCharacters(const std::string& what, const std::string& text, std::size_t limit) {
  std::size_t count = Characters(text);
  if (count <= limit) return {};
  return BadInput(what + " has " + std::to_string(count) + " characters; the limit is " +
                  std::to_string(limit));
}

// Checked in order: a user key, then that the workspace exists, then a role in it. A store failure
// is passed on as is, and a non-member of an existing workspace gets FORBIDDEN.
Status RequireMember(const RequestContext& ctx) {
  const Viewer& viewer = ctx.viewer();
  if (!viewer.user) return Forbidden("this operation needs a user API key");
  auto exists = ctx.store().WorkspaceExists(viewer.workspace);
  if (!exists.ok()) return exists.error();
  if (!*exists) return NotFound("workspace " + base::Quote(viewer.workspace) + " not found");
  if (viewer.role.empty())
    return Forbidden("you are not a member of workspace " + base::Quote(viewer.workspace));
  return {};
}

// Defaults are take 50 and skip 0. Only negative values are refused here.
Result<Page> PageOf(const JSONValue& args) {
  const JSONValue& pagination = args.at("pagination");
  std::int64_t take = pagination.value("take", std::int64_t{50});
  std::int64_t skip = pagination.value("skip", std::int64_t{0});
  if (take < 0 || skip < 0) return BadInput("pagination take and skip must not be negative");
  return Page{static_cast<std::size_t>(skip), static_cast<std::size_t>(take)};
}

JSONValue PageJSON(const JSONValue& all, const Page& page) {
  JSONValue data = JSONValue::array();
  // Both bounds are checked each step. With 5 items, skip 3 and take 50 this yields items 3 and 4,
  // and total is still 5.
  for (std::size_t i = page.skip; i < all.size() && i - page.skip < page.take; ++i) data.push_back(all[i]);
  return {{"data", std::move(data)}, {"total", all.size()}};
}

graphql::Resolver Atomically(graphql::Resolver resolve) {
  return [resolve = std::move(resolve)](const ResolveParams& params) -> Result<Value> {
    std::optional<Value> out;
    // A failed resolve is returned from the transaction callback as its Status, so the transaction
    // reports failure and out stays empty. out is read only after a successful transaction, when
    // the callback has set it.
    auto st = Context(params).store().Transaction([&]() -> Status {
      auto value = resolve(params);
      if (!value.ok()) return value.error();
      out = std::move(*value);
      return {};
    });
    if (!st.ok()) return st.error();
    return std::move(*out);
  };
}

}  // namespace cuecard::registry::server::fields
