#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace cuecard::e2e {

/// One GraphQL request as the scripted API received it.
struct APIRequest {
  std::string operation;  ///< the document's operation name ("GetPromptVersion")
  std::string field;      ///< its top-level field ("prompt", "promptVersionSetStringMetadata")
  std::string query;
  base::JSONValue variables;  ///< null when the body had none
  std::string authorization;
  std::string workspace;  ///< X-Workspace, empty when absent
  std::string path;       ///< "/graphql", "/oauth/device/code", ...
  std::string method;     ///< "POST" or "GET"
  std::string target;     ///< the request target as sent: path with its escapes, and query
  std::string body;       ///< the body as sent, multipart forms included
  std::map<std::string, std::string> headers;  ///< names lower-cased

  /// The value of the header `name` (lower case), or "<absent>", so that a
  /// header sent empty differs from one not sent.
  std::string Header(const std::string& name) const;
};

/// One scripted answer: a status and a raw body.
struct APIAnswer {
  int status = 200;
  std::string body;
};

/// A stand-in for the registry's authoring API on 127.0.0.1 that answers
/// each operation with what the test scripted for it and records every
/// request, so tests can check the exact documents and variables a command
/// sends and how it reads each answer. POST requests to other paths (the
/// device login's /oauth/device/code and /oauth/device/token, uploads) and
/// GET requests (downloads from a signed address) are answered by the
/// answers scripted for their path.
class ScriptedAPI {
 public:
  ScriptedAPI();
  ~ScriptedAPI();
  ScriptedAPI(const ScriptedAPI&) = delete;
  ScriptedAPI& operator=(const ScriptedAPI&) = delete;

  /// "http://127.0.0.1:PORT", the API base of the stored credentials.
  std::string Base() const;
  int Port() const { return port_; }

  /// Queues an answer for the requests whose operation name or top-level
  /// field is `key`, or whose path is `key` ("/graphql" answers every
  /// operation without answers of its own). Answers are given in the order
  /// queued; the last one keeps being given until another is queued behind
  /// it. A request nobody scripted an answer for gets 500.
  void Answer(const std::string& key, int status, std::string body);
  /// Answers 200 with {"data": DATA}.
  void AnswerData(const std::string& key, const std::string& data_json);
  /// Answers 200 with one GraphQL error.
  void AnswerError(const std::string& key, const std::string& message);
  void Answer(const std::string& key, const APIAnswer& answer) { Answer(key, answer.status, answer.body); }
  /// Queues an answer that never comes: the request is held until this API
  /// is destroyed (or 30 s pass), as a registry that stopped answering would.
  void Hang(const std::string& key);
  /// How many hung requests are being held now.
  int Held() const;

  std::vector<APIRequest> Requests() const;

  /// Writes credentials for this API under `config_home`/cuecard.
  void WriteCredentials(const std::filesystem::path& config_home) const;

 private:
  struct Reply {
    int status = 200;
    std::string body;
    bool used = false;
    bool hang = false;
  };

  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  int held_ = 0;
  std::map<std::string, std::deque<Reply>> replies_;
  std::vector<APIRequest> requests_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace cuecard::e2e
