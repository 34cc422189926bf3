#pragma once

// A fixture for commands that talk to the registry's authoring API: the real
// binary, logged in against a ScriptedAPI, run in a scratch directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "harness.h"
#include "scripted_api.h"

namespace cuecard::e2e {

/// JSON text and recorded values compared without regard to member order.
inline nlohmann::json plain(const std::string& text) { return nlohmann::json::parse(text); }
inline nlohmann::json plainOf(const base::JSONValue& value) { return nlohmann::json::parse(value.dump()); }

/// A version answer as the registry sends it, with the given members
/// spliced in after `version` and `status`.
inline std::string versionJSON(const std::string& version, const std::string& extra = "") {
  return "{\"version\":\"" + version +
         "\",\"status\":\"DRAFT\",\"createdAt\":\"2025-01-02T03:04:05Z\",\"updatedAt\":\"2025-01-02T03:04:05Z\","
         "\"metadata\":null,\"outputSchema\":null,\"decisionSpec\":null,\"modelConfig\":null,\"readme\":\"\","
         "\"files\":[]" +
         (extra.empty() ? "" : "," + extra) + "}";
}

class APICommandTest : public ::testing::Test {
 protected:
  APICommandTest() { api_.WriteCredentials(home_.path() / ".config"); }

  Outcome run(const std::vector<std::string>& args) const {
    Launch launch;
    launch.args = args;
    launch.dir = dir_.path();
    launch.env = CleanEnv(home_.path());
    return RunCuecard(launch);
  }

  /// Runs cuecard with `input` on standard input and the clean environment
  /// changed by `env` (a value of "<unset>" removes the variable). No
  /// browser is opened unless `env` unsets CUECARD_NO_BROWSER.
  Outcome run(const std::vector<std::string>& args, const std::string& input,
              const std::map<std::string, std::string>& env = {}) const {
    Launch launch;
    launch.args = args;
    launch.dir = dir_.path();
    launch.env = CleanEnv(home_.path());
    launch.env["CUECARD_NO_BROWSER"] = "1";
    for (const auto& [name, value] : env) {
      if (value == "<unset>") {
        launch.env.erase(name);
      } else {
        launch.env[name] = value;
      }
    }
    launch.input = input;
    return RunCuecard(launch);
  }

  void logIn() const { api_.WriteCredentials(home_.path() / ".config"); }
  void logOut() const { std::filesystem::remove_all(home_.path() / ".config" / "cuecard"); }
  std::filesystem::path credentialsPath() const {
    return home_.path() / ".config" / "cuecard" / "credentials.yaml";
  }

  void write(const std::string& name, const std::string& text) const {
    const auto path = dir_.path() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string read(const std::string& name) const {
    std::ifstream in(dir_.path() / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ScriptedAPI api_;
  TempDir home_;
  TempDir dir_;
};

/// The key and key id of the credentials ScriptedAPI writes.
inline constexpr const char* kStoredKey = "cck_test";
inline constexpr const char* kStoredKeyID = "k1";

/// The messages of every registry command without a usable login.
inline constexpr const char* kStaleCredentials =
    "stored credentials are no longer valid — run `cuecard login` again";
inline constexpr const char* kNotLoggedIn = "not logged in — run `cuecard login` first";

/// A command line that fails before the registry is asked anything.
struct LocalFailure {
  std::string name;
  std::vector<std::string> args;
  std::string error;  ///< the text after "Error: "
};

}  // namespace cuecard::e2e
