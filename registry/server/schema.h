#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "registry/graphql/graphql.h"
#include "registry/store/store.h"

namespace cuecard::registry::server {

/// Who sends a request: the workspace named by X-Workspace and whether the
/// request carried a valid key of that workspace.
struct Viewer {
  std::string workspace{};
  bool member = false;  ///< sees the workspace's private prompts
  std::optional<store::UserKeyRecord> user{};  ///< the user of a user API key
  std::string role{};  ///< the user's role in the workspace; empty when none
};

/// What resolvers need to hand out signed download addresses.
struct DownloadLinks {
  std::string base_url{};    ///< the server's own address, e.g. http://127.0.0.1:8080
  std::string secret{};      ///< signs the addresses
  std::int64_t expires = 0;  ///< Unix time in seconds when the addresses stop working
};

struct EvalEnvironment;

/// The per-request state the resolvers read.
class RequestContext : public graphql::Context {
 public:
  RequestContext(store::Store& store, Viewer viewer, DownloadLinks links = {}, const EvalEnvironment* evals = nullptr)
      : store_(store), viewer_(std::move(viewer)), links_(std::move(links)), evals_(evals) {}
  store::Store& store() const { return store_; }
  const Viewer& viewer() const { return viewer_; }
  const DownloadLinks& links() const { return links_; }
  /// What eval resolvers need of the server; null where evals are not served.
  const EvalEnvironment* evals() const { return evals_; }

 private:
  store::Store& store_;
  Viewer viewer_;
  DownloadLinks links_;
  const EvalEnvironment* evals_;
};

/// The registry's GraphQL schema: the project-workflow queries `prompt`
/// (with `version(constraint:, status:)`) and `promptCollection`. Resolvers
/// expect a RequestContext.
graphql::Schema BuildSchema();

}  // namespace cuecard::registry::server
