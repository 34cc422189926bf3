#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/result.h"
#include "registry/graphql/graphql.h"
#include "registry/server/schema.h"

// Helpers the resolvers of collections, workspaces and tools share.
namespace cuecard::registry::server::fields {

/// The request context of a resolver's call.
const RequestContext& Context(const graphql::ResolveParams& params);

/// A string member of an object; empty when absent, null or not a string.
std::string Text(const base::JSONValue& object, const char* name);
/// Whether an object has the member at all (an explicit null counts).
bool Given(const base::JSONValue& object, const char* name);

base::Error BadInput(const std::string& message);
base::Error NotFound(const std::string& message);
base::Error Forbidden(const std::string& message);

/// The number of characters (code points) of a UTF-8 text.
std::size_t Characters(const std::string& text);
/// BAD_USER_INPUT "WHAT has N characters; the limit is L" above the limit.
base::Status CheckCharacters(const std::string& what, const std::string& text, std::size_t limit);

/// Succeeds for a user API key of a member of the X-Workspace workspace:
/// NOT_FOUND for a missing workspace, FORBIDDEN for anyone else.
base::Status RequireMember(const RequestContext& ctx);

/// A page request: `pagination {take skip}`, neither negative.
struct Page {
  std::size_t skip = 0;
  std::size_t take = 0;
};
base::Result<Page> PageOf(const base::JSONValue& args);
/// {"data": the page's slice of `all`, "total": all.size()}.
base::JSONValue PageJSON(const base::JSONValue& all, const Page& page);

/// Runs a resolver in one store transaction, so that a failure after a
/// first write leaves nothing half done.
graphql::Resolver Atomically(graphql::Resolver resolve);

}  // namespace cuecard::registry::server::fields
