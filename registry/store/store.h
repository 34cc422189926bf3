#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

struct sqlite3;

namespace cuecard::registry::store {

/// One template file of a prompt version. JSON members are null when absent.
struct FileRecord {
  std::string name{};
  std::string content{};
  bool is_entrypoint = true;
  std::string format = "TEXT";  ///< TEXT or YAML
  base::JSONValue input_schema{};
  base::JSONValue option_input_schema{};
  base::JSONValue schema_warnings{};  ///< null or a list of {"path", "message"}

  friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

/// One version of a tool contract.
struct ToolVersionRecord {
  std::string version{};
  std::string status = "PUBLISHED";  ///< PUBLISHED or DRAFT
  std::string model_description{};
  base::JSONValue input_schema{};
  base::JSONValue output_schema{};
  base::JSONValue metadata{};

  friend bool operator==(const ToolVersionRecord&, const ToolVersionRecord&) = default;
};

/// A tool version pinned to a prompt version under an alias. Writers name
/// the tool version by workspace, tool and version; readers also get the
/// pinned tool version itself in `detail`.
struct ToolPinRecord {
  std::string alias{};
  std::string workspace{};
  std::string tool{};
  std::string version{};
  ToolVersionRecord detail{};
};

/// One version of a prompt with its files and tool pins. JSON members are
/// null when absent; files keep their order.
struct VersionRecord {
  std::string version{};
  std::string status = "PUBLISHED";  ///< PUBLISHED or DRAFT
  base::JSONValue metadata{};
  base::JSONValue output_schema{};
  base::JSONValue model_config{};  ///< null or {"provider", "model", "parameters"}
  base::JSONValue decision_spec{};
  std::vector<FileRecord> files{};
  std::vector<ToolPinRecord> tools{};  ///< sorted by alias when read
  std::string created_at{};  ///< set by the store
  std::string updated_at{};  ///< set by the store
};

/// A prompt of a workspace.
struct PromptRecord {
  std::string name{};
  std::string description{};
  std::string kind = "LLM";            ///< SYSTEM_ONE for a decision prompt
  std::string visibility = "PRIVATE";  ///< PUBLIC or PRIVATE

  friend bool operator==(const PromptRecord&, const PromptRecord&) = default;
};

/// What the store knows of an API key.
struct KeyRecord {
  std::string workspace{};
  bool revoked = false;
};

/// The registry's state in one SQLite file. The schema is created and
/// migrated on open; every write runs in one transaction and either applies
/// whole or not at all. Not safe for concurrent use: callers serialise.
class Store {
 public:
  /// The schema version this program creates and reads.
  static constexpr int kSchemaVersion = 1;

  /// Opens (creating when missing) and migrates the database at `path`.
  /// Errors: "opening database PATH: ...", "database schema version 7 is
  /// newer than this program's 1".
  [[nodiscard]] static base::Result<std::unique_ptr<Store>> Open(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  /// The schema version recorded in the database.
  [[nodiscard]] base::Result<int> SchemaVersion();

  /// Creates a workspace. Error when it exists: "workspace \"x\" already exists".
  [[nodiscard]] base::Status CreateWorkspace(const std::string& name);
  /// Creates a workspace unless it exists.
  [[nodiscard]] base::Status EnsureWorkspace(const std::string& name);
  [[nodiscard]] base::Result<bool> WorkspaceExists(const std::string& name);

  /// Records an API key of a workspace (only its SHA-256 digest is kept);
  /// recording a known key again sets its revoked flag and owner.
  [[nodiscard]] base::Status PutAPIKey(const std::string& workspace, const std::string& key, bool revoked = false);
  /// The owner of a key, or nullopt for a key the store does not know.
  [[nodiscard]] base::Result<std::optional<KeyRecord>> LookupAPIKey(const std::string& key);

  /// Creates or updates a prompt of an existing workspace.
  [[nodiscard]] base::Status PutPrompt(const std::string& workspace, const PromptRecord& prompt);
  [[nodiscard]] base::Result<std::optional<PromptRecord>> FindPrompt(const std::string& workspace,
                                                                     const std::string& name);

  /// Stores a version of an existing prompt. A published version is added
  /// once and never changes: storing it again with the same content does
  /// nothing, with other content fails with "version 1.0.0 of prompt \"x\"
  /// is published and cannot change". A prompt holds at most one draft:
  /// storing a draft replaces the one there (unless it has the same
  /// content). Pinned tool versions must exist.
  [[nodiscard]] base::Status PutVersion(const std::string& workspace, const std::string& prompt,
                                        const VersionRecord& version);
  /// The versions of a prompt without files and pins, oldest first.
  [[nodiscard]] base::Result<std::vector<VersionRecord>> ListVersions(const std::string& workspace,
                                                                      const std::string& prompt);
  /// One version with its files and pins, or nullopt.
  [[nodiscard]] base::Result<std::optional<VersionRecord>> LoadVersion(const std::string& workspace,
                                                                       const std::string& prompt,
                                                                       const std::string& version);
  /// The draft of a prompt with its files and pins, or nullopt.
  [[nodiscard]] base::Result<std::optional<VersionRecord>> LoadDraft(const std::string& workspace,
                                                                     const std::string& prompt);

  /// Creates or updates a tool of an existing workspace.
  [[nodiscard]] base::Status PutTool(const std::string& workspace, const std::string& tool,
                                     const std::string& description);
  /// Stores a tool version under the same rules as prompt versions.
  [[nodiscard]] base::Status PutToolVersion(const std::string& workspace, const std::string& tool,
                                            const ToolVersionRecord& version);

  /// Creates or replaces a collection; members are prompts of the same
  /// workspace, kept in the given order.
  [[nodiscard]] base::Status PutCollection(const std::string& workspace, const std::string& name,
                                           const std::vector<std::string>& members);
  /// The member prompt names of a collection in order, or nullopt when the
  /// collection does not exist.
  [[nodiscard]] base::Result<std::optional<std::vector<std::string>>> CollectionMembers(
      const std::string& workspace, const std::string& name);

  /// Runs `body` in one transaction: committed when it succeeds, rolled
  /// back when it fails. Nested calls join the outer transaction.
  [[nodiscard]] base::Status Transaction(const std::function<base::Status()>& body);

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  base::Status migrate();
  base::Status exec(const char* sql);
  base::Result<std::int64_t> workspaceID(const std::string& name);
  base::Result<std::int64_t> promptID(const std::string& workspace, const std::string& prompt);
  base::Result<std::vector<FileRecord>> loadFiles(std::int64_t version_id);
  base::Result<std::vector<ToolPinRecord>> loadPins(std::int64_t version_id);
  base::Result<std::optional<VersionRecord>> loadVersionWhere(const std::string& workspace, const std::string& prompt,
                                                             const char* condition, const std::string& value);
  base::Status insertVersionContent(std::int64_t version_id, const VersionRecord& version);

  sqlite3* db_;
  int depth_ = 0;
};

/// The hex SHA-256 digest under which a key is stored.
std::string HashKey(const std::string& key);

/// A new random API key: "cck_" and 64 hex digits from the system's random
/// source.
[[nodiscard]] base::Result<std::string> NewAPIKey();

}  // namespace cuecard::registry::store
