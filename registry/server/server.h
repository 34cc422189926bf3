#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "registry/graphql/graphql.h"
#include "registry/server/schema.h"
#include "registry/server/evals.h"
#include "registry/store/store.h"

namespace httplib {
class Server;
}

namespace cuecard::registry::server {

/// Settings of a server; tests shorten the device login and set the clock.
struct ServerOptions {
  std::int64_t device_interval = 5;   ///< seconds a client waits between polls
  std::int64_t device_lifetime = 900;  ///< seconds a device code stays valid
  std::int64_t download_lifetime = 900;  ///< seconds a signed cases download address stays valid
  /// Unix time in seconds; the system clock when empty.
  std::function<std::int64_t()> clock = nullptr;
  /// Milliseconds the eval worker pauses before each case, so that a run
  /// can be watched while it progresses.
  std::int64_t eval_case_delay_ms = 0;
  /// Called by the eval worker before each case; tests hold cases back.
  std::function<void(const std::string& run_id, std::size_t index)> before_eval_case = nullptr;
  /// Dataset cases for eval runs; the registry's own when empty.
  DatasetCases dataset_cases = nullptr;
  /// The schema check of schema assertions; the registry's own when empty.
  evals::SchemaCheck schema_check = nullptr;
};

/// The HTTP frame of the registry: POST /graphql answered by the engine
/// against the store, with API-key authentication, the device login
/// (POST /oauth/device/code, POST /oauth/device/token, the approval page
/// GET and POST /device), and the cases of dataset versions (upload to
/// POST /dataset/NAME/versions/VERSION/cases, download from the signed
/// address a DatasetVersion's casesDownloadUrl gives). Requests run on
/// httplib's worker threads and take turns on the store with the eval worker,
/// which runs queued evals.
///
/// Authentication: `Authorization: Bearer KEY` with `X-Workspace`. No key
/// (or an empty one) sees public prompts only; a known, unrevoked key of
/// that workspace, or a user key of a member of it, also sees its private
/// prompts; other known keys see public prompts; an unknown or revoked key
/// is answered with status 401 and a JSON error. Authoring needs a user key
/// of a member.
///
/// The approval page asks for the email of the approving user (an existing
/// registry user). Each form carries a fresh token: a random nonce signed
/// together with the user code by a secret of this server process. A POST
/// is refused (403) without a valid token for its code, or with an Origin
/// or Sec-Fetch-Site that marks it as coming from another site.
class Server {
 public:
  /// Bodies above this many bytes are answered with status 413.
  static constexpr std::size_t kMaxBody = 10 * 1024 * 1024;

  explicit Server(store::Store& store, ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Binds to host:port (port 0 picks a free one) and returns the port.
  /// Error: "cannot listen on 127.0.0.1:80".
  [[nodiscard]] base::Result<int> Bind(const std::string& host, int port);
  /// Serves until Stop is called; returns false when serving failed.
  bool Run();
  /// Makes Run return; safe from any thread and before Run.
  void Stop();
  /// Whether Run is serving.
  bool IsRunning() const;

 private:
  // The viewer of a request after checking its key, or the answer
  // refusing the key. Called with the store's mutex held.
  struct Authentication {
    Viewer viewer{};
    std::optional<graphql::HttpResponse> refusal{};
  };
  Authentication authenticate(std::string_view authorization, std::string_view workspace);
  graphql::HttpResponse handle(std::string_view authorization, std::string_view workspace, std::string_view body,
                               std::string_view host);
  void routeDevice();
  // Defined in dataset_http.cc.
  void routeDatasets();
  // What resolvers need to sign download addresses for a request to `host`.
  // Called with the store's mutex held.
  base::Result<DownloadLinks> downloadLinks(std::string_view host);
  // The secret signing download addresses, read from the store once.
  // Called with the store's mutex held.
  base::Result<std::string> downloadSecret();
  std::int64_t now() const;
  // A form token is a random nonce and the HMAC of nonce and code under the
  // process secret: fresh for every page, bound to its code.
  std::string formToken(const std::string& user_code, const std::string& nonce) const;
  std::string newFormToken(const std::string& user_code) const;
  bool validFormToken(const std::string& user_code, const std::string& token) const;

  store::Store& store_;
  ServerOptions options_;
  std::string secret_;  ///< signs the approval forms of this process
  std::string download_secret_;  ///< signs download addresses; kept in the store
  graphql::Schema schema_;
  std::unique_ptr<httplib::Server> http_;
  std::mutex mutex_;  ///< serialises the store
  EvalEnvironment evals_;
  std::unique_ptr<EvalWorker> worker_;  ///< last: stops before the rest goes
};

}  // namespace cuecard::registry::server
