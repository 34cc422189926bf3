#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace cuecard::e2e {

/// One version of a prompt in a seed document.
struct SeedVersion {
  std::string version;
  std::string status = "PUBLISHED";  ///< PUBLISHED or DRAFT
  std::string content;               ///< the text of its one file, "main"
};

/// One prompt in a seed document.
struct SeedPrompt {
  std::string name;
  bool is_public = false;
  std::vector<SeedVersion> versions;
};

/// A collection in a seed document: its name and member prompts.
struct SeedCollection {
  std::string name;
  std::vector<std::string> prompts;
};

/// One workspace in a seed document, with the API keys it accepts.
struct SeedWorkspace {
  std::string name;
  std::vector<std::string> api_keys;
  std::vector<SeedPrompt> prompts;
  std::vector<SeedCollection> collections;
};

/// The seed document that `cuecard-registry seed` loads.
std::string SeedYaml(const std::vector<SeedWorkspace>& workspaces);

/// A `cuecard-registry` of this build with its own database in `dir`. The
/// server runs between `Start` and `Stop`; the destructor stops it, so no
/// process outlives the test, whichever way the test ends. Failures of the
/// harness itself are thrown as std::runtime_error.
class LocalRegistry {
 public:
  explicit LocalRegistry(std::filesystem::path dir);
  ~LocalRegistry();
  LocalRegistry(const LocalRegistry&) = delete;
  LocalRegistry& operator=(const LocalRegistry&) = delete;

  /// Runs `cuecard-registry` with the arguments, `--db` and the database
  /// path added after the first word when `with_db` is set.
  Outcome Admin(std::vector<std::string> args, bool with_db = true) const;

  /// Loads a seed document into the database; the server may be running.
  void Seed(const std::string& yaml);

  /// Starts `serve` on a free loopback port, with `extra` serve flags, and
  /// waits for its address line.
  void Start(const std::vector<std::string>& extra = {});

  /// Ends the server with SIGTERM and waits for it; returns its exit status
  /// (128 plus the signal number when a signal ended it), or -1 when no
  /// server was running.
  int Stop();

  /// The address of the running server, http://127.0.0.1:PORT.
  const std::string& Address() const { return address_; }
  /// The database file.
  const std::filesystem::path& Database() const { return db_; }

  /// The GraphQL endpoint of the running server.
  std::string Endpoint() const { return address_ + "/graphql"; }

  /// What the server wrote to standard error so far.
  std::string Log() const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path db_;
  std::string address_;
  pid_t pid_ = -1;
  int seeds_ = 0;
};

}  // namespace cuecard::e2e
