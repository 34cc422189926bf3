#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "registry/graphql/graphql.h"
#include "registry/store/store.h"

namespace httplib {
class Server;
}

namespace cuecard::registry::server {

/// The HTTP frame of the registry: POST /graphql answered by the engine
/// against the store, with API-key authentication. Requests run on
/// httplib's worker threads and take turns on the store.
///
/// Authentication: `Authorization: Bearer KEY` with `X-Workspace`. No key
/// (or an empty one) sees public prompts only; a known, unrevoked key of
/// that workspace also sees its private prompts; a known key of another
/// workspace sees public prompts; an unknown or revoked key is answered
/// with status 401 and a JSON error.
class Server {
 public:
  /// Bodies above this many bytes are answered with status 413.
  static constexpr std::size_t kMaxBody = 10 * 1024 * 1024;

  explicit Server(store::Store& store);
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
  graphql::HttpResponse handle(std::string_view authorization, std::string_view workspace, std::string_view body);

  store::Store& store_;
  graphql::Schema schema_;
  std::unique_ptr<httplib::Server> http_;
  std::mutex mutex_;  ///< serialises the store
};

}  // namespace cuecard::registry::server
