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
  std::string readme{};
  std::string created_at{};  ///< set by the store
  std::string updated_at{};  ///< set by the store

  /// Equal content; the store's timestamps are not compared.
  friend bool operator==(const ToolVersionRecord& a, const ToolVersionRecord& b) {
    return a.version == b.version && a.status == b.status && a.model_description == b.model_description &&
           a.input_schema == b.input_schema && a.output_schema == b.output_schema && a.metadata == b.metadata &&
           a.readme == b.readme;
  }
};

/// A tool contract of a workspace. Ids are decimal texts assigned by the store.
struct ToolRecord {
  std::string id{};  ///< set by the store
  std::string name{};
  std::string description{};
  std::string visibility = "PRIVATE";  ///< PUBLIC or PRIVATE
  base::JSONValue tags{};              ///< null or a list of strings
  std::string created_at{};            ///< set by the store
  std::string updated_at{};            ///< set by the store
};

/// A named group of prompts of one workspace.
struct CollectionRecord {
  std::string name{};
  std::string description{};
  std::string readme{};
  std::string visibility = "PRIVATE";  ///< PUBLIC or PRIVATE
  std::string created_at{};            ///< set by the store
  std::string updated_at{};            ///< set by the store
};

/// A dataset of a workspace: a versioned set of test cases.
struct DatasetRecord {
  std::string id{};  ///< set by the store
  std::string name{};
  std::string description{};
  std::string visibility = "PRIVATE";  ///< PUBLIC or PRIVATE
  std::string created_at{};            ///< set by the store
  std::string updated_at{};            ///< set by the store
};

/// One version of a dataset without its cases.
struct DatasetVersionRecord {
  std::string id{};  ///< set by the store
  std::string version{};
  std::string status = "DRAFT";  ///< DRAFT or PUBLISHED
  base::JSONValue schema{};      ///< the JSON Schema of the cases; null when none
  std::int64_t case_count = 0;
  std::int64_t byte_size = 0;  ///< the size of the stored, gzip-compressed cases
  std::string created_at{};    ///< set by the store
  std::string updated_at{};    ///< set by the store
};

/// A workspace with the profile it shows to its members.
struct WorkspaceRecord {
  std::string name{};
  std::string display_name{};
  std::string description{};
};

/// A workspace a user belongs to, with the user's role (owner, admin or member).
struct Membership {
  std::string role{};
  WorkspaceRecord workspace{};
};

/// What the store keeps of a provider credential: never the key, only its
/// last four characters (and, out of reach of readers, its digest).
struct ProviderCredentialRecord {
  std::string id{};  ///< set by the store
  std::string provider{};  ///< upper case, e.g. OPENAI
  std::string name{};
  std::string last_four{};
  /// When not empty, listing the provider's models with this credential
  /// fails with this text; lets tests play a provider that refuses the key.
  std::string models_error{};
  std::string created_at{};  ///< set by the store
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
  std::string readme{};
  std::string created_at{};  ///< set by the store
  std::string updated_at{};  ///< set by the store
};

/// A prompt of a workspace.
struct PromptRecord {
  std::string name{};
  std::string description{};
  std::string kind = "LLM";            ///< SYSTEM_ONE for a decision prompt
  std::string visibility = "PRIVATE";  ///< PUBLIC or PRIVATE
  std::string created_at{};  ///< set by the store
  std::string updated_at{};  ///< set by the store

  /// Equal content; the store's timestamps are not compared.
  friend bool operator==(const PromptRecord& a, const PromptRecord& b) {
    return a.name == b.name && a.description == b.description && a.kind == b.kind && a.visibility == b.visibility;
  }
};

/// An eval definition attached to a prompt version (at most one per
/// version). Ids are decimal texts assigned by the store.
struct EvalRecord {
  std::string id{};                 ///< set by the store
  std::string workspace{};          ///< set by the store when read
  std::string prompt{};             ///< set by the store when read
  std::string version{};            ///< set by the store when read
  std::string prompt_version_id{};  ///< set by the store when read
  std::string yaml{};
  std::string description{};
  std::string dataset_version_id{};  ///< empty when no dataset is pinned
  std::optional<double> passing_threshold{};
  std::string created_at{};  ///< set by the store
  std::string updated_at{};  ///< set by the store
};

/// One run of an eval. `snapshot` is what the run executes, fixed when it
/// was enqueued; `detail` holds what the run reports beyond its cases.
struct EvalRunRecord {
  std::string id{};  ///< set by the store
  std::string eval_id{};
  std::string status = "QUEUED";  ///< QUEUED, RUNNING, SUCCEEDED or FAILED
  std::string verdict{};
  std::string provider{};
  std::string model{};
  double total_score = 0;
  std::optional<double> passing_threshold{};
  std::int64_t processed_cases = 0;
  std::string error_message{};
  base::JSONValue snapshot{};
  base::JSONValue detail{};
  std::string created_at{};                 ///< set by the store
  std::optional<std::string> started_at{};  ///< set by the store
  std::optional<std::string> finished_at{};  ///< set by the store
};

/// What the store knows of an API key.
struct KeyRecord {
  std::string workspace{};
  bool revoked = false;
};

/// A registry user. Ids are decimal texts assigned by the store.
struct UserRecord {
  std::string id{};
  std::string email{};
};

/// What the store knows of a user API key (never the key itself).
struct UserKeyRecord {
  std::string id{};
  std::string label{};
  UserRecord user{};
  bool revoked = false;
};

/// A device login just started: the code the client polls with (kept only
/// as a digest) and the short code the user confirms.
struct DeviceGrant {
  std::string device_code{};
  std::string user_code{};
};

/// A device login as the approval page shows it.
struct DeviceLogin {
  std::string user_code{};
  std::string label{};
  std::string state{};  ///< pending, approved, denied or issued
  std::int64_t expires_at = 0;
};

/// The answer to one poll of a device code.
struct DevicePoll {
  enum class State { kPending, kSlowDown, kDenied, kExpired, kUnknown, kUsed, kIssued };
  State state = State::kUnknown;
  std::string api_key{};  ///< kIssued: the new key, handed out this once
  UserKeyRecord key{};    ///< kIssued
};

/// The registry's state in one SQLite file. The schema is created and
/// migrated on open; every write runs in one transaction and either applies
/// whole or not at all. Not safe for concurrent use: callers serialise.
class Store {
 public:
  /// The schema version this program creates and reads.
  static constexpr int kSchemaVersion = 5;

  /// Opens (creating when missing) and migrates the database at `path`.
  /// Errors: "opening database PATH: ...", "database schema version 7 is
  /// newer than this program's 1".
  /// `version` below kSchemaVersion stops the migration early, which lets
  /// tests make files of older versions.
  [[nodiscard]] static base::Result<std::unique_ptr<Store>> Open(const std::string& path,
                                                                 int version = kSchemaVersion);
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

  /// The versions of a tool, oldest first. Error when the tool is missing.
  [[nodiscard]] base::Result<std::vector<ToolVersionRecord>> ListToolVersions(const std::string& workspace,
                                                                              const std::string& tool);

  /// Creates or replaces the members of a collection (a new one is
  /// public); members are prompts of the same workspace, kept in the given
  /// order, and leave the collection they were in before.
  [[nodiscard]] base::Status PutCollection(const std::string& workspace, const std::string& name,
                                           const std::vector<std::string>& members);
  /// The member prompt names of a collection in order, or nullopt when the
  /// collection does not exist.
  [[nodiscard]] base::Result<std::optional<std::vector<std::string>>> CollectionMembers(
      const std::string& workspace, const std::string& name);

  /// The prompts of a workspace ordered by name.
  [[nodiscard]] base::Result<std::vector<PromptRecord>> ListPrompts(const std::string& workspace);
  /// Publishes the draft of a prompt under `version`: it keeps its content
  /// and becomes immutable. Error when there is no draft.
  [[nodiscard]] base::Status PublishDraft(const std::string& workspace, const std::string& prompt,
                                          const std::string& version);
  /// Deletes the draft of a prompt; false when it has none.
  [[nodiscard]] base::Result<bool> DeleteDraft(const std::string& workspace, const std::string& prompt);
  /// Counts one more draft made for a prompt and returns how many were
  /// made before, so that draft labels are never reused.
  [[nodiscard]] base::Result<std::int64_t> CountDraft(const std::string& workspace, const std::string& prompt);

  /// The stored eval definition of a version, or nullopt.
  [[nodiscard]] base::Result<std::optional<std::string>> EvalYaml(const std::string& workspace,
                                                                  const std::string& prompt,
                                                                  const std::string& version);
  [[nodiscard]] base::Status PutEvalYaml(const std::string& workspace, const std::string& prompt,
                                         const std::string& version, const std::string& yaml);

  /// Creates a user unless one with that email exists; returns it.
  [[nodiscard]] base::Result<UserRecord> PutUser(const std::string& email);
  [[nodiscard]] base::Result<std::optional<UserRecord>> FindUser(const std::string& email);
  /// Records a user API key of an existing user (only its digest is kept);
  /// recording a known key again sets its label and revoked flag.
  [[nodiscard]] base::Result<UserKeyRecord> PutUserAPIKey(const std::string& email, const std::string& key,
                                                          const std::string& label, bool revoked = false);
  /// The record of a user key, or nullopt for a key the store does not know.
  [[nodiscard]] base::Result<std::optional<UserKeyRecord>> LookupUserAPIKey(const std::string& key);
  /// Revokes a key of the user: true when revoked now, false when it was
  /// revoked already. Error "API key \"7\" not found" for a key of another
  /// user or none.
  [[nodiscard]] base::Result<bool> RevokeUserAPIKey(const std::string& user_id, const std::string& key_id);

  /// Makes a user a member of a workspace with role owner, admin or member.
  [[nodiscard]] base::Status PutMember(const std::string& workspace, const std::string& email,
                                       const std::string& role);
  /// The role of a user in a workspace, or nullopt when not a member.
  [[nodiscard]] base::Result<std::optional<std::string>> MemberRole(const std::string& workspace,
                                                                    const std::string& user_id);
  /// The workspace setting "Allow CLI and agent publishing" (off by default).
  [[nodiscard]] base::Status SetCLIPublishing(const std::string& workspace, bool on);
  [[nodiscard]] base::Result<bool> CLIPublishing(const std::string& workspace);

  /// Starts a device login that lives until `now + lifetime` (seconds).
  [[nodiscard]] base::Result<DeviceGrant> StartDeviceLogin(const std::string& label, std::int64_t interval,
                                                           std::int64_t lifetime, std::int64_t now);
  /// A device login by its user code (compared ignoring case), or nullopt.
  [[nodiscard]] base::Result<std::optional<DeviceLogin>> FindDeviceLogin(const std::string& user_code);
  /// Approves (as the user with `email`) or denies a pending device login.
  /// Errors: "code \"X\" not found", "code \"X\" has expired", "code \"X\"
  /// was already approved", "user \"e\" not found".
  [[nodiscard]] base::Status DecideDeviceLogin(const std::string& user_code, bool approve, const std::string& email,
                                               std::int64_t now);
  /// One poll of the client. A poll sooner than the interval after the
  /// previous one (or the start) answers kSlowDown; the first poll after
  /// approval creates the user's key and answers it once.
  [[nodiscard]] base::Result<DevicePoll> PollDeviceLogin(const std::string& device_code, std::int64_t now);

  // --- workspaces and provider credentials (catalog.cc) ---

  /// Sets the display name and description of an existing workspace.
  [[nodiscard]] base::Status SetWorkspaceProfile(const std::string& workspace, const std::string& display_name,
                                                 const std::string& description);
  [[nodiscard]] base::Result<std::optional<WorkspaceRecord>> FindWorkspace(const std::string& name);
  /// The workspaces a user belongs to, ordered by workspace name.
  [[nodiscard]] base::Result<std::vector<Membership>> Memberships(const std::string& user_id);
  /// Records a provider credential of a workspace under a name unique in
  /// it; recording the name again replaces provider and key. `provider` is
  /// a model-configuration provider in any case and is stored upper-cased.
  /// Only the last four characters of the key and its SHA-256 digest are
  /// kept. Errors: "unknown provider \"x\" (want one of anthropic, ...)",
  /// "provider credential key is empty", "credential name is empty".
  [[nodiscard]] base::Result<ProviderCredentialRecord> PutProviderCredential(const std::string& workspace,
                                                                             const std::string& provider,
                                                                             const std::string& name,
                                                                             const std::string& key);
  /// Sets (or, with an empty text, clears) the simulated model-listing
  /// failure of a credential. Error: "provider credential \"x\" not found".
  [[nodiscard]] base::Status SetProviderModelsError(const std::string& workspace, const std::string& name,
                                                    const std::string& error);
  /// The provider credentials of a workspace in the order they were added.
  [[nodiscard]] base::Result<std::vector<ProviderCredentialRecord>> ProviderCredentials(const std::string& workspace);

  // --- collections (catalog.cc) ---

  /// Creates a collection. Error: "collection \"x\" already exists".
  [[nodiscard]] base::Status CreateCollection(const std::string& workspace, const CollectionRecord& collection);
  [[nodiscard]] base::Result<std::optional<CollectionRecord>> FindCollection(const std::string& workspace,
                                                                             const std::string& name);
  /// Stores description, README and visibility of an existing collection.
  [[nodiscard]] base::Status UpdateCollection(const std::string& workspace, const CollectionRecord& collection);
  /// The collection a prompt belongs to, or nullopt.
  [[nodiscard]] base::Result<std::optional<std::string>> CollectionOf(const std::string& workspace,
                                                                      const std::string& prompt);
  /// Puts a prompt at the end of a collection, taking it out of the one it
  /// was in (nullopt: out of any). Both collections count as updated.
  [[nodiscard]] base::Status SetPromptCollection(const std::string& workspace, const std::string& prompt,
                                                 const std::optional<std::string>& collection);

  // --- tool contracts (tools.cc) ---

  /// Creates or updates a tool's description, visibility and tags.
  [[nodiscard]] base::Status PutTool(const std::string& workspace, const ToolRecord& tool);
  [[nodiscard]] base::Result<std::optional<ToolRecord>> FindTool(const std::string& workspace,
                                                                 const std::string& name);
  /// The tools of a workspace ordered by name.
  [[nodiscard]] base::Result<std::vector<ToolRecord>> ListTools(const std::string& workspace);
  /// The number of published prompt versions pinning any version of the tool.
  [[nodiscard]] base::Result<std::int64_t> DependentCount(const std::string& workspace, const std::string& tool);
  /// Publishes the draft of a tool under `version`; prompt versions
  /// pinning the draft now pin the published version. Error when there is
  /// no draft.
  [[nodiscard]] base::Status PublishToolDraft(const std::string& workspace, const std::string& tool,
                                              const std::string& version);
  /// Deletes the draft of a tool; false when it has none. Error while a
  /// prompt version pins it: "the draft X of tool \"t\" is pinned by N
  /// prompt version(s)".
  [[nodiscard]] base::Result<bool> DeleteToolDraft(const std::string& workspace, const std::string& tool);
  /// Counts one more draft made for a tool and returns how many were made
  /// before.
  [[nodiscard]] base::Result<std::int64_t> CountToolDraft(const std::string& workspace, const std::string& tool);

  // --- datasets (datasets.cc) ---
  //
  // Errors a caller may pass on carry the codes NOT_FOUND, BAD_USER_INPUT
  // and CLI_PUBLISHING_DISABLED.

  /// Creates a dataset with its first draft 0.1.0-draft.0 (no schema, no
  /// cases). Names are 5 to 214 lower-case letters, digits, "-", "_" and
  /// "." and unique per workspace.
  [[nodiscard]] base::Status CreateDataset(const std::string& workspace, const DatasetRecord& dataset);
  [[nodiscard]] base::Result<std::optional<DatasetRecord>> FindDataset(const std::string& workspace,
                                                                       const std::string& name);
  /// The datasets of a workspace ordered by name.
  [[nodiscard]] base::Result<std::vector<DatasetRecord>> ListDatasets(const std::string& workspace);
  [[nodiscard]] base::Status SetDatasetDescription(const std::string& workspace, const std::string& name,
                                                   const std::string& description);
  /// The versions of a dataset, oldest first.
  [[nodiscard]] base::Result<std::vector<DatasetVersionRecord>> ListDatasetVersions(const std::string& workspace,
                                                                                    const std::string& name);
  /// The version a constraint names: the draft for "draft", a version by
  /// its exact label, else the highest published version satisfying the
  /// semantic-version constraint; nullopt when none does.
  [[nodiscard]] base::Result<std::optional<DatasetVersionRecord>> ResolveDatasetVersion(
      const std::string& workspace, const std::string& name, const std::string& constraint);
  /// Opens a new draft carrying the schema and cases of the latest
  /// published version forward, labelled like prompt drafts
  /// (1.0.1-draft.2). Refused while a draft exists.
  [[nodiscard]] base::Result<DatasetVersionRecord> CreateDatasetDraft(const std::string& workspace,
                                                                      const std::string& name);
  /// Replaces the schema (an object, or null for none) of the draft that
  /// `version` names (its label or "draft").
  [[nodiscard]] base::Status SetDatasetSchema(const std::string& workspace, const std::string& name,
                                              const std::string& version, const base::JSONValue& schema);
  /// Replaces the cases of the draft that `version` names.
  [[nodiscard]] base::Status PutDatasetCases(const std::string& workspace, const std::string& name,
                                             const std::string& version, const std::vector<base::JSONValue>& cases);
  /// The case objects of the version a constraint names (as for
  /// ResolveDatasetVersion), in order, their members as uploaded.
  /// NOT_FOUND when none matches.
  [[nodiscard]] base::Result<std::vector<base::JSONValue>> OrderedDatasetCases(const std::string& workspace,
                                                                               const std::string& name,
                                                                               const std::string& constraint);
  /// The same cases as plain JSON objects (members sorted by name), for
  /// callers that look members up by name.
  [[nodiscard]] base::Result<std::vector<nlohmann::json>> DatasetCases(const std::string& workspace,
                                                                       const std::string& name,
                                                                       const std::string& constraint);
  /// The cases of a version by its exact label as stored: gzip-compressed
  /// JSON Lines, empty when the version has no cases.
  [[nodiscard]] base::Result<std::string> DatasetCasesGzip(const std::string& workspace, const std::string& name,
                                                           const std::string& version);
  /// Publishes the draft under `version`, a plain x.y.z above every
  /// published version. Refused when the workspace does not allow CLI
  /// publishing, and while a case violates the draft's schema.
  [[nodiscard]] base::Result<DatasetVersionRecord> PublishDatasetDraft(const std::string& workspace,
                                                                       const std::string& name,
                                                                       const std::string& version);
  /// Deletes the version `version` names, which must be the draft and the
  /// latest version.
  [[nodiscard]] base::Status DeleteDatasetVersion(const std::string& workspace, const std::string& name,
                                                  const std::string& version);
  /// The secret that signs download addresses: 32 random bytes made on
  /// first use and kept, so addresses survive a restart of the server.
  [[nodiscard]] base::Result<std::string> DownloadSecret();

  // --- evals and their runs (evals.cc) ---

  /// Creates or replaces the eval of an existing version (its id stays).
  [[nodiscard]] base::Result<EvalRecord> PutEval(const std::string& workspace, const std::string& prompt,
                                                 const std::string& version, const EvalRecord& eval);
  [[nodiscard]] base::Result<std::optional<EvalRecord>> FindEval(const std::string& workspace,
                                                                 const std::string& prompt,
                                                                 const std::string& version);
  [[nodiscard]] base::Result<std::optional<EvalRecord>> FindEvalByID(const std::string& id);
  /// Deletes the eval of a version with its runs; false when there is none.
  [[nodiscard]] base::Result<bool> DeleteEval(const std::string& workspace, const std::string& prompt,
                                              const std::string& version);
  /// Enqueues a run (status QUEUED) of an existing eval.
  [[nodiscard]] base::Result<EvalRunRecord> CreateEvalRun(const EvalRunRecord& run);
  [[nodiscard]] base::Result<std::optional<EvalRunRecord>> FindEvalRun(const std::string& id);
  /// The runs of an eval, newest first.
  [[nodiscard]] base::Result<std::vector<EvalRunRecord>> ListEvalRuns(const std::string& eval_id);
  /// The ids of runs not finished yet (queued or running), oldest first.
  [[nodiscard]] base::Result<std::vector<std::string>> UnfinishedEvalRuns();
  /// Marks a run RUNNING from now, with no cases processed (a run that was
  /// interrupted starts over).
  [[nodiscard]] base::Status StartEvalRun(const std::string& id);
  /// Stores the result of one case and counts the cases processed.
  [[nodiscard]] base::Status PutEvalRunCase(const std::string& run_id, std::int64_t index,
                                            const base::JSONValue& detail);
  /// The stored cases of a run by index.
  [[nodiscard]] base::Result<std::vector<base::JSONValue>> EvalRunCases(const std::string& run_id);
  /// Ends a run: status, verdict, score, error message and detail as given.
  [[nodiscard]] base::Status FinishEvalRun(const EvalRunRecord& run);

  /// Runs `body` in one transaction: committed when it succeeds, rolled
  /// back when it fails. Nested calls join the outer transaction.
  [[nodiscard]] base::Status Transaction(const std::function<base::Status()>& body);

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  base::Status migrate(int target);
  base::Status exec(const char* sql);
  base::Result<std::int64_t> workspaceID(const std::string& name);
  base::Result<std::int64_t> promptID(const std::string& workspace, const std::string& prompt);
  base::Result<std::int64_t> toolID(const std::string& workspace, const std::string& tool);
  base::Result<std::int64_t> datasetID(const std::string& workspace, const std::string& name);
  // The draft a label (or "draft") names; NOT_FOUND, or BAD_USER_INPUT for a published version.
  base::Result<DatasetVersionRecord> datasetDraft(const std::string& workspace, const std::string& name,
                                                  const std::string& version, const char* action);
  base::Result<std::int64_t> collectionID(const std::string& workspace, const std::string& name);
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
