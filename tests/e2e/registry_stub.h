#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace cuecard::e2e {

/// One scripted answer.
struct StubAnswer {
  int status = 200;
  std::string body;
};

/// A request as the stub received it.
struct StubRequest {
  std::string path;
  std::map<std::string, std::string> headers;  ///< names lower-cased
  std::string body;

  /// The value of a header, or "<absent>".
  std::string Header(const std::string& name) const;
  /// The body parsed as JSON (null when it is not JSON), for comparing
  /// documents and variables without regard to member order.
  nlohmann::json JSON() const;
};

/// An HTTP server on 127.0.0.1 that answers POST requests to any path with
/// the answers scripted for that path, in order, and records every request.
/// A request without a scripted answer gets 599 and the body "unscripted",
/// which no command treats as success.
class RegistryStub {
 public:
  RegistryStub();
  ~RegistryStub();
  RegistryStub(const RegistryStub&) = delete;
  RegistryStub& operator=(const RegistryStub&) = delete;

  /// "http://127.0.0.1:PORT".
  std::string Base() const;
  int Port() const { return port_; }

  void Answer(const std::string& path, StubAnswer answer);
  /// Answers the next /graphql request with 200 and {"data": DATA}.
  void AnswerData(const std::string& data_json);

  std::vector<StubRequest> Requests() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<StubAnswer>> answers_;
  std::vector<StubRequest> requests_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

/// A test of registry commands run by the real binary: a working directory,
/// a home directory whose config folder holds the credentials, and a stub
/// registry.
class RegistryCommandTest : public ::testing::Test {
 protected:
  /// Writes a credentials file for the stub with key "cck_secret_key" and
  /// key id "key-1".
  void LogIn();
  std::filesystem::path CredentialsPath() const;

  /// Runs cuecard with the clean environment plus `env` (a value of
  /// "<unset>" removes the variable).
  Outcome Cuecard(std::vector<std::string> args, std::string input = "",
                  const std::map<std::string, std::string>& env = {});

  RegistryStub stub_;
  TempDir dir_;
  TempDir home_;
};

inline constexpr const char* kStoredKey = "cck_secret_key";

/// The stale-credentials message of every registry command.
inline constexpr const char* kStaleCredentials =
    "stored credentials are no longer valid — run `cuecard login` again";
inline constexpr const char* kNotLoggedIn = "not logged in — run `cuecard login` first";

}  // namespace cuecard::e2e
