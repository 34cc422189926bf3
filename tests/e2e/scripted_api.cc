#include "scripted_api.h"

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace cuecard::e2e {
namespace {

// Only ASCII letters, digits and underscore count, so a name ends at '(', '{', ':' or a space.
bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The name that follows `pos` in a document, skipping spaces.
std::string nameAt(const std::string& text, std::size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  // A `pos` at or past the end yields an empty name. For example, in "query GetTool($n: String!)"
  // the first space is at 5, and reading from 6 gives "GetTool", stopping at '('.
  std::size_t end = pos;
  while (end < text.size() && isNameChar(text[end])) ++end;
  return text.substr(pos, end - pos);
}

// Where a multipart form's content type waits while httplib reads the body.
constexpr const char* kSetAsideContentType = "X-Scripted-Multipart-Content-Type";

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string lowerCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Header names were lower-cased when recorded, so a mixed-case `name` never matches.
std::string APIRequest::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "<absent>" : it->second;
}

ScriptedAPI::ScriptedAPI() : server_(std::make_unique<httplib::Server>()) {
  // httplib splits a multipart form into its parts and drops the body; the
  // tests compare the body byte for byte, so the content type is put aside
  // under another name before the body is read (this runs first), and put
  // back when the request is recorded.
  server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    if (req.is_multipart_form_data()) {
      // The hook only receives a const request, and the rename must happen before httplib reads
      // the body.
      auto& request = const_cast<httplib::Request&>(req);
      const std::string type = request.get_header_value("Content-Type");
      request.headers.erase("Content-Type");
      request.headers.emplace(kSetAsideContentType, type);
    }
    // Unhandled lets routing go on to the handler registered below.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    APIRequest got;
    got.path = req.path;
    got.method = req.method;
    got.target = req.target;
    got.body = req.body;
    for (const auto& [name, value] : req.headers) {
      // Lower-casing makes the map case-insensitive; when a name occurs twice, the later value
      // overwrites the earlier one.
      std::string lower = lowerCased(name);
      // httplib adds these itself; they were not on the wire.
      if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" || lower == "local_port") {
        continue;
      }
      // Restores the set-aside type under the name it had on the wire.
      if (lower == lowerCased(kSetAsideContentType)) lower = "content-type";
      got.headers[lower] = value;
    }
    if (req.path == "/graphql") {
      auto body = base::ParseJSON(req.body);
      if (body.ok() && body->is_object()) {
        got.query = body->value("query", "");
        if (body->contains("variables")) got.variables = (*body)["variables"];
      }
      // The operation is the word after the first space, as in "mutation CreateTool(...)" giving
      // "CreateTool". A body that is not a JSON object leaves the query empty, so the operation
      // and the field stay empty too.
      const std::size_t space = got.query.find(' ');
      if (space != std::string::npos) got.operation = nameAt(got.query, space + 1);
      const std::size_t brace = got.query.find('{');
      if (brace != std::string::npos) got.field = nameAt(got.query, brace + 1);
    }
    got.authorization = req.get_header_value("Authorization");
    got.workspace = req.get_header_value("X-Workspace");

    // Kept when no key has a queued reply, so the status text names the operation, or the path
    // when there is none.
    Reply reply{500, "no answer scripted for " + (got.operation.empty() ? got.path : got.operation), false};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(got);
      // Keys are tried in order of precedence, so an operation's own answers win over its field's,
      // and both win over the "/graphql" path.
      for (const std::string& key : {got.operation, got.field, got.path}) {
        if (key.empty()) continue;
        auto it = replies_.find(key);
        if (it == replies_.end() || it->second.empty()) continue;
        auto& queue = it->second;
        while (queue.size() > 1 && queue.front().used) queue.pop_front();
        queue.front().used = true;
        reply = queue.front();
        if (reply.hang) ++held_;  // counted with the request, so no reader sees one without the other
        break;
      }
    }
    if (reply.hang) {
      std::unique_lock<std::mutex> lock(mutex_);
      // Waits until the destructor sets stopping_ or 30 seconds pass, and no response is filled in
      // either way.
      released_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_; });
      --held_;
      return;  // the client gave up long ago
    }
    res.status = reply.status;
    res.set_content(reply.body, "application/json");
  };
  // The ".*" pattern routes every path to the same handler.
  server_->Post(".*", handler);
  server_->Get(".*", handler);
  // Any free port is taken; a result of zero or less means nothing was bound.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("scripted api: cannot listen on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

ScriptedAPI::~ScriptedAPI() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so a handler waiting on released_ cannot miss it between its check and
    // its wait.
    stopping_ = true;
  }
  // Held handlers are woken before the server is stopped.
  released_.notify_all();
  server_->stop();
  thread_.join();
}

std::string ScriptedAPI::Base() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

// `key` may be an operation name, a top-level field or a path, and the reply starts unused.
void ScriptedAPI::Answer(const std::string& key, int status, std::string body) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[key].push_back({status, std::move(body), false});
}

void ScriptedAPI::Hang(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The status and body are never sent, because the handler returns before filling the response.
  replies_[key].push_back(Reply{0, "", false, true});
}

int ScriptedAPI::Held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

void ScriptedAPI::AnswerData(const std::string& key, const std::string& data_json) {
  // `data_json` is spliced in unchanged, so it must already be valid JSON.
  Answer(key, 200, "{\"data\":" + data_json + "}");
}

void ScriptedAPI::AnswerError(const std::string& key, const std::string& message) {
  // The message is escaped as a JSON string before it is spliced in.
  Answer(key, 200, "{\"errors\":[{\"message\":" + base::EncodeJSONString(message) + "}]}");
}

std::vector<APIRequest> ScriptedAPI::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so callers read it after the lock is released.
  return requests_;
}

void ScriptedAPI::WriteCredentials(const std::filesystem::path& config_home) const {
  std::filesystem::create_directories(config_home / "cuecard");
  // Overwrites any earlier file, so the credentials point at whichever API wrote last. The key
  // cck_test is what requests later carry as "Bearer cck_test".
  std::ofstream(config_home / "cuecard" / "credentials.yaml")
      << "api_base: " << Base() << "\napi_key: cck_test\nuser_id: u1\nkey_id: k1\n";
}

}  // namespace cuecard::e2e
