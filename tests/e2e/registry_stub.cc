#include "registry_stub.h"

#include <httplib.h>

#include <fstream>
#include <stdexcept>

namespace cuecard::e2e {

// Stored names are lower-case, so callers must pass a lower-case name. "<absent>" lets a test
// assert that a header was never sent.
std::string StubRequest::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "<absent>" : it->second;
}

nlohmann::json StubRequest::JSON() const {
  // With exceptions disabled, a body that is not JSON does not throw.
  return nlohmann::json::parse(body, nullptr, false);
}

RegistryStub::RegistryStub() : server_(std::make_unique<httplib::Server>()) {
  server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
    StubRequest request{req.path, {}, req.body};
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      // The cast to unsigned char keeps std::tolower defined for bytes above 127.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // httplib adds these itself; they were not on the wire.
      if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" ||
          lower == "local_port") {
        continue;
      }
      request.headers[lower] = value;
    }
    // Used only when the path's queue is empty.
    StubAnswer answer{599, "unscripted"};
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      // operator[] creates an empty queue for a path that was never scripted, which leads to the
      // 599 default.
      auto& queue = answers_[req.path];
      if (!queue.empty()) {
        answer = queue.front();
        queue.pop_front();
      }
    }
    res.status = answer.status;
    res.set_content(answer.body, "application/json");
  });
  // Binds to a free port first, so Base() is known before listening starts.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("registry stub: cannot listen on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

RegistryStub::~RegistryStub() {
  // stop() must come first; without it, listen_after_bind never returns and join would block.
  server_->stop();
  thread_.join();
}

std::string RegistryStub::Base() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void RegistryStub::Answer(const std::string& path, StubAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[path].push_back(std::move(answer));
}

void RegistryStub::AnswerData(const std::string& data_json) {
  Answer("/graphql", {200, "{\"data\":" + data_json + "}"});
}

std::vector<StubRequest> RegistryStub::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::filesystem::path RegistryCommandTest::CredentialsPath() const {
  return home_.path() / ".config" / "cuecard" / "credentials.yaml";
}

void RegistryCommandTest::LogIn() {
  std::filesystem::create_directories(CredentialsPath().parent_path());
  std::ofstream file(CredentialsPath());
  file << "api_base: " << stub_.Base() << "\napi_key: " << kStoredKey << "\nuser_id: user-1\nkey_id: key-1\n";
}

Outcome RegistryCommandTest::Cuecard(std::vector<std::string> args, std::string input,
                                     const std::map<std::string, std::string>& env) {
  Launch run;
  run.args = std::move(args);
  run.dir = dir_.path();
  run.env = CleanEnv(home_.path());
  // Set before the caller's env is applied, so a test may override this variable or remove it with
  // "<unset>".
  run.env["CUECARD_NO_BROWSER"] = "1";
  for (const auto& [name, value] : env) {
    if (value == "<unset>") {
      run.env.erase(name);
    } else {
      run.env[name] = value;
    }
  }
  run.input = std::move(input);
  return RunCuecard(run);
}

}  // namespace cuecard::e2e
