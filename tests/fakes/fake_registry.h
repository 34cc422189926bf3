#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/http.h"
#include "base/json.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace cuecard::fakes {

/// A template file of a fake prompt version. JSON members hold null when
/// absent.
struct FakeFile {
  std::string name{};
  std::string content{};
  bool is_entrypoint = true;
  std::string format = "TEXT";  ///< as the registry reports it: TEXT or YAML
  base::JSONValue input_schema{};
  base::JSONValue option_input_schema{};
  base::JSONValue schema_warnings{};  ///< null or a list of {"path", "message"}
};

/// A tool version pinned to a fake prompt version.
struct FakeToolPin {
  std::string alias{};
  std::string workspace{};  ///< the tool's own workspace
  std::string tool{};       ///< the tool's name
  std::string version = "1.0.0";
  std::string status = "PUBLISHED";
  std::string model_description{};
  base::JSONValue input_schema{};
  base::JSONValue output_schema{};
  base::JSONValue metadata{};
};

/// One version of a fake prompt.
struct FakeVersion {
  std::string version{};
  std::string status = "PUBLISHED";  ///< PUBLISHED or DRAFT
  base::JSONValue metadata{};
  base::JSONValue output_schema{};
  base::JSONValue model_config{};  ///< null or {"provider", "model", "parameters"}
  std::vector<FakeFile> files{};
  std::vector<FakeToolPin> tools{};
  std::string decision_spec{};  ///< JSON text sent as written; empty for null
};

/// A prompt of a fake workspace.
struct FakePrompt {
  std::string name{};
  bool is_public = false;
  std::string description{};
  std::string kind = "LLM";  ///< SYSTEM_ONE for a decision prompt
  std::vector<FakeVersion> versions{};
};

/// One request as the fake received it.
struct RecordedRequest {
  std::string method{};
  std::string path{};
  base::HttpHeaders headers{};
  std::string body{};
  std::string query{};          ///< the body's "query" member
  base::JSONValue variables{};  ///< the body's "variables" member, null when absent
  int remote_port = 0;        ///< tells the connections apart
};

/// How the fake answers a request it was told to fail.
struct FakeFailure {
  enum class Kind {
    kStatus,        ///< answer `status` with `body`
    kMalformedBody, ///< answer 200 with a body that is not JSON
    kGraphQLError,  ///< answer 200 with one GraphQL error carrying `message`
    kCloseConnection,  ///< close the connection without answering
  };
  Kind kind = Kind::kStatus;
  int status = 500;
  std::string body{};
  std::string message{};
};

/// A registry that speaks the project workflow's three GraphQL operations
/// (prompt validation, prompt-version resolution, collection listing) on
/// 127.0.0.1 at a port the system picks, for tests of everything that talks
/// to the registry. It serves POST /graphql from its own thread until it is
/// destroyed; all methods are safe to call while it runs.
///
/// Access: a request whose bearer key belongs to the workspace named by
/// X-Workspace sees all of that workspace's prompts; without a key, or with
/// any other key, only public ones. A prompt the request may not see is
/// answered exactly like one that does not exist.
class FakeRegistry {
 public:
  FakeRegistry();
  ~FakeRegistry();
  FakeRegistry(const FakeRegistry&) = delete;
  FakeRegistry& operator=(const FakeRegistry&) = delete;

  /// "http://127.0.0.1:PORT/graphql".
  std::string Endpoint() const;

  /// Adds a workspace, or more keys to an existing one.
  void AddWorkspace(const std::string& workspace, std::vector<std::string> api_keys = {});
  /// Adds or replaces a prompt (and creates its workspace when needed).
  void AddPrompt(const std::string& workspace, FakePrompt prompt);
  /// Adds a version to an existing prompt.
  void AddVersion(const std::string& workspace, const std::string& prompt, FakeVersion version);
  /// Adds or replaces a collection with its member names in order.
  void AddCollection(const std::string& workspace, const std::string& collection,
                     std::vector<std::string> members);

  /// Fails the next `count` requests as described.
  void FailNext(int count, FakeFailure failure);

  /// Every request received so far, in order.
  std::vector<RecordedRequest> Requests() const;
  /// The number of distinct connections that carried a request.
  std::size_t Connections() const;
  /// Forgets the recorded requests and connections.
  void ClearRequests();

 private:
  struct Workspace {
    std::set<std::string> api_keys;
    std::map<std::string, FakePrompt> prompts;
    std::map<std::string, std::vector<std::string>> collections;
  };

  void handle(const httplib::Request& req, httplib::Response& res);
  // These read the registry's state and are called with mutex_ held. null
  // stands for a document the fake does not know.
  base::JSONValue answer(const RecordedRequest& request) const;
  const FakePrompt* visiblePrompt(const RecordedRequest& request, const std::string& name) const;
  base::JSONValue validatePrompts(const RecordedRequest& request) const;
  base::JSONValue fetchPromptVersion(const RecordedRequest& request) const;
  base::JSONValue listCollection(const RecordedRequest& request) const;

  mutable std::mutex mutex_;
  std::map<std::string, Workspace> workspaces_;
  std::vector<RecordedRequest> requests_;
  std::vector<FakeFailure> failures_;  ///< the next ones first

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace cuecard::fakes
