/*
 * Keeps the registry in one SQLite database: Open upgrades the file through numbered migrations,
 * and writes run inside Transaction, which folds nested calls into the outermost transaction so a
 * failure anywhere rolls back the whole call. Prompt and tool versions follow a one-draft,
 * frozen-once-published rule, checked here and guarded by triggers and partial unique indexes in
 * the schema. A SHA-256 fingerprint of each version's content lets repeated pushes of identical
 * content be skipped. API keys and device codes are kept only as hashes, and device logins move
 * from pending through approved or denied to issued.
 */
#include "registry/store/store.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <array>
#include <utility>

#include "base/text.h"
#include "registry/store/sql.h"

namespace cuecard::registry::store {

using base::Error;
using base::JSONValue;
using base::Result;
using base::Status;

namespace {

// Each entry moves the schema one version up; entry i creates version i+1.
// Published versions are guarded by triggers as well, so that no code path
// of the server can change one by accident.
constexpr std::array<const char*, 5> kMigrations = {
    R"sql(
CREATE TABLE workspaces (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE TABLE api_keys (
  id INTEGER PRIMARY KEY,
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  key_hash TEXT NOT NULL UNIQUE,
  revoked INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE TABLE prompts (
  id INTEGER PRIMARY KEY,
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL DEFAULT 'LLM',
  visibility TEXT NOT NULL CHECK (visibility IN ('PUBLIC', 'PRIVATE')),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (workspace_id, name)
);
CREATE TABLE prompt_versions (
  id INTEGER PRIMARY KEY,
  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  version TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('DRAFT', 'PUBLISHED')),
  metadata TEXT,
  output_schema TEXT,
  model_config TEXT,
  decision_spec TEXT,
  fingerprint TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (prompt_id, version)
);
CREATE UNIQUE INDEX prompt_versions_one_draft ON prompt_versions (prompt_id) WHERE status = 'DRAFT';
CREATE TRIGGER prompt_versions_published_update BEFORE UPDATE ON prompt_versions
  WHEN OLD.status = 'PUBLISHED' BEGIN SELECT RAISE(ABORT, 'published versions are immutable'); END;
CREATE TRIGGER prompt_versions_published_delete BEFORE DELETE ON prompt_versions
  WHEN OLD.status = 'PUBLISHED' BEGIN SELECT RAISE(ABORT, 'published versions are immutable'); END;
CREATE TABLE files (
  id INTEGER PRIMARY KEY,
  version_id INTEGER NOT NULL REFERENCES prompt_versions(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  content TEXT NOT NULL,
  is_entrypoint INTEGER NOT NULL,
  format TEXT NOT NULL DEFAULT 'TEXT',
  input_schema TEXT,
  option_input_schema TEXT,
  schema_warnings TEXT,
  position INTEGER NOT NULL,
  UNIQUE (version_id, name)
);
CREATE TABLE tools (
  id INTEGER PRIMARY KEY,
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (workspace_id, name)
);
CREATE TABLE tool_versions (
  id INTEGER PRIMARY KEY,
  tool_id INTEGER NOT NULL REFERENCES tools(id) ON DELETE CASCADE,
  version TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('DRAFT', 'PUBLISHED')),
  model_description TEXT NOT NULL DEFAULT '',
  input_schema TEXT,
  output_schema TEXT,
  metadata TEXT,
  fingerprint TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (tool_id, version)
);
CREATE UNIQUE INDEX tool_versions_one_draft ON tool_versions (tool_id) WHERE status = 'DRAFT';
CREATE TRIGGER tool_versions_published_update BEFORE UPDATE ON tool_versions
  WHEN OLD.status = 'PUBLISHED' BEGIN SELECT RAISE(ABORT, 'published versions are immutable'); END;
CREATE TABLE version_tools (
  version_id INTEGER NOT NULL REFERENCES prompt_versions(id) ON DELETE CASCADE,
  alias TEXT NOT NULL,
  tool_version_id INTEGER NOT NULL REFERENCES tool_versions(id),
  PRIMARY KEY (version_id, alias)
);
CREATE TABLE collections (
  id INTEGER PRIMARY KEY,
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (workspace_id, name)
);
CREATE TABLE collection_members (
  collection_id INTEGER NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  PRIMARY KEY (collection_id, prompt_id)
);
)sql",
    // Version 2: user accounts, device login, workspace membership and the
    // authoring state of versions (README, eval definitions, draft labels).
    R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE TABLE user_api_keys (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  key_hash TEXT NOT NULL UNIQUE,
  label TEXT NOT NULL DEFAULT '',
  revoked INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE TABLE device_codes (
  id INTEGER PRIMARY KEY,
  code_hash TEXT NOT NULL UNIQUE,
  user_code TEXT NOT NULL UNIQUE,
  label TEXT NOT NULL DEFAULT '',
  interval INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  last_poll INTEGER NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('pending', 'approved', 'denied', 'issued')),
  user_id INTEGER REFERENCES users(id) ON DELETE CASCADE,
  key_id INTEGER REFERENCES user_api_keys(id) ON DELETE SET NULL
);
CREATE TABLE workspace_members (
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('owner', 'admin', 'member')),
  PRIMARY KEY (workspace_id, user_id)
);
ALTER TABLE workspaces ADD COLUMN cli_publishing INTEGER NOT NULL DEFAULT 0;
ALTER TABLE prompts ADD COLUMN drafts_made INTEGER NOT NULL DEFAULT 0;
ALTER TABLE prompt_versions ADD COLUMN readme TEXT NOT NULL DEFAULT '';
CREATE TABLE evals (
  version_id INTEGER PRIMARY KEY REFERENCES prompt_versions(id) ON DELETE CASCADE,
  yaml TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
)sql",
    // Version 3: collections with a description, README and visibility (a
    // prompt in at most one of them), workspace profiles, provider
    // credentials, and tool contracts with visibility, tags, READMEs and a
    // draft counter. Collections made before were served to everyone, so
    // they stay public. SQLite adds columns only with constant defaults, so
    // new timestamps start from the creation time.
    R"sql(
ALTER TABLE collections ADD COLUMN description TEXT NOT NULL DEFAULT '';
ALTER TABLE collections ADD COLUMN readme TEXT NOT NULL DEFAULT '';
ALTER TABLE collections ADD COLUMN visibility TEXT NOT NULL DEFAULT 'PUBLIC'
  CHECK (visibility IN ('PUBLIC', 'PRIVATE'));
ALTER TABLE collections ADD COLUMN updated_at TEXT NOT NULL DEFAULT '';
UPDATE collections SET updated_at = created_at;
DELETE FROM collection_members WHERE rowid NOT IN (SELECT MIN(rowid) FROM collection_members GROUP BY prompt_id);
CREATE UNIQUE INDEX collection_members_one_collection ON collection_members (prompt_id);
ALTER TABLE workspaces ADD COLUMN display_name TEXT NOT NULL DEFAULT '';
ALTER TABLE workspaces ADD COLUMN description TEXT NOT NULL DEFAULT '';
CREATE TABLE provider_credentials (
  id INTEGER PRIMARY KEY,
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  provider TEXT NOT NULL,
  name TEXT NOT NULL,
  last_four TEXT NOT NULL,
  key_hash TEXT NOT NULL,
  models_error TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (workspace_id, name)
);
ALTER TABLE tools ADD COLUMN visibility TEXT NOT NULL DEFAULT 'PRIVATE' CHECK (visibility IN ('PUBLIC', 'PRIVATE'));
ALTER TABLE tools ADD COLUMN tags TEXT;
ALTER TABLE tools ADD COLUMN drafts_made INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tool_versions ADD COLUMN readme TEXT NOT NULL DEFAULT '';
)sql",
    // Version 4: evals get ids and the metadata of their definition, and
    // eval runs with their cases. Evals stored before keep their text; their
    // metadata is filled in when they are pushed again.
    R"sql(
CREATE TABLE evals_v4 (
  id INTEGER PRIMARY KEY,
  version_id INTEGER NOT NULL UNIQUE REFERENCES prompt_versions(id) ON DELETE CASCADE,
  yaml TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  dataset_version_id TEXT NOT NULL DEFAULT '',
  passing_threshold REAL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
INSERT INTO evals_v4 (version_id, yaml, created_at, updated_at) SELECT version_id, yaml, updated_at, updated_at FROM evals;
DROP TABLE evals;
ALTER TABLE evals_v4 RENAME TO evals;
CREATE TABLE eval_runs (
  id INTEGER PRIMARY KEY,
  eval_id INTEGER NOT NULL REFERENCES evals(id) ON DELETE CASCADE,
  status TEXT NOT NULL CHECK (status IN ('QUEUED', 'RUNNING', 'SUCCEEDED', 'FAILED')),
  verdict TEXT NOT NULL DEFAULT '',
  provider TEXT NOT NULL DEFAULT '',
  model TEXT NOT NULL DEFAULT '',
  total_score REAL NOT NULL DEFAULT 0,
  passing_threshold REAL,
  processed_cases INTEGER NOT NULL DEFAULT 0,
  error_message TEXT NOT NULL DEFAULT '',
  snapshot TEXT NOT NULL,
  detail TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  started_at TEXT,
  finished_at TEXT
);
CREATE INDEX eval_runs_eval ON eval_runs (eval_id);
CREATE TABLE eval_run_cases (
  run_id INTEGER NOT NULL REFERENCES eval_runs(id) ON DELETE CASCADE,
  case_index INTEGER NOT NULL,
  detail TEXT NOT NULL,
  PRIMARY KEY (run_id, case_index)
);
)sql",
    // Version 5: datasets of test cases, their versions (cases kept as
    // gzip-compressed JSON Lines), and the secret that signs download
    // addresses.
    R"sql(
CREATE TABLE datasets (
  id INTEGER PRIMARY KEY,
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  visibility TEXT NOT NULL DEFAULT 'PRIVATE' CHECK (visibility IN ('PUBLIC', 'PRIVATE')),
  drafts_made INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (workspace_id, name)
);
CREATE TABLE dataset_versions (
  id INTEGER PRIMARY KEY,
  dataset_id INTEGER NOT NULL REFERENCES datasets(id) ON DELETE CASCADE,
  version TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('DRAFT', 'PUBLISHED')),
  schema TEXT,
  case_count INTEGER NOT NULL DEFAULT 0,
  cases BLOB,
  byte_size INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (dataset_id, version)
);
CREATE UNIQUE INDEX dataset_versions_one_draft ON dataset_versions (dataset_id) WHERE status = 'DRAFT';
CREATE TRIGGER dataset_versions_published_update BEFORE UPDATE ON dataset_versions
  WHEN OLD.status = 'PUBLISHED' BEGIN SELECT RAISE(ABORT, 'published versions are immutable'); END;
CREATE TRIGGER dataset_versions_published_delete BEFORE DELETE ON dataset_versions
  WHEN OLD.status = 'PUBLISHED' BEGIN SELECT RAISE(ABORT, 'published versions are immutable'); END;
CREATE TABLE server_secrets (
  name TEXT PRIMARY KEY,
  value BLOB NOT NULL
);
)sql",
};

// The content of a version in one canonical text, so that storing the same
// content again can be recognised and skipped.
std::string fingerprint(const VersionRecord& version) {
  // Each file becomes an array of its fields in fixed order. The array of files follows the order
  // of version.files, so the same files listed in another order give a different fingerprint.
  JSONValue files = JSONValue::array();
  for (const auto& file : version.files) {
    files.push_back({file.name, file.content, file.is_entrypoint, file.format, file.input_schema,
                     file.option_input_schema, file.schema_warnings});
  }
  JSONValue tools = JSONValue::array();
  // Tool pins enter as [alias, workspace, tool, version] in the order given.
  for (const auto& pin : version.tools) tools.push_back({pin.alias, pin.workspace, pin.tool, pin.version});
  // The top-level array puts the four JSON fields before files and tools. Changing this order or
  // its members changes every fingerprint, so stored versions would no longer match.
  JSONValue all = {version.metadata, version.output_schema, version.model_config, version.decision_spec,
                   std::move(files), std::move(tools)};
  // An empty README leaves the fingerprint as it was before versions had
  // one, so that stored published versions still match their seed.
  if (!version.readme.empty()) all.push_back(version.readme);
  // The encoded JSON is hashed with HashKey into 64 lower-case hex characters.
  return HashKey(base::EncodeJSON(all).value());
}

std::string fingerprint(const ToolVersionRecord& version) {
  // Only the contract fields and the README take part; the tool version's label and status are
  // compared separately by PutToolVersion.
  JSONValue all = {version.model_description, version.input_schema, version.output_schema, version.metadata};
  // As for prompt versions: an empty README keeps older fingerprints valid.
  if (!version.readme.empty()) all.push_back(version.readme);
  return HashKey(base::EncodeJSON(all).value());
}

Error notFound(const std::string& what, const std::string& name) {
  // For example, notFound("prompt", "greet") reads: prompt "greet" not found, with the NotFound
  // kind that callers test for.
  return base::NotFoundError(what + " " + base::Quote(name) + " not found");
}

}  // namespace

// SHA-256 as lower-case hex: a 32-byte digest becomes 64 characters. Keys, device codes and
// version fingerprints are all compared through this hash.
std::string HashKey(const std::string& key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr);
  return base::HexLower(std::string_view(reinterpret_cast<const char*>(digest), size));
}

Result<std::string> NewAPIKey() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return Error("generating key: no random data");
  // 32 random bytes give 64 hex characters after the "cck_" prefix, 68 characters in all. A
  // failure of the random source is returned as an error rather than a weaker key.
  return "cck_" + base::HexLower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// version picks the schema version to migrate to; tests pass 3 or 4 to build an older database.
Result<std::unique_ptr<Store>> Store::Open(const std::string& path, int version) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The Store owns the handle before rc is checked, so its destructor closes the connection on
  // every return path, including a failed open. SQLite asks for that, and sqliteError still reads
  // the message from the same handle.
  std::unique_ptr<Store> store(new Store(db));
  if (rc != SQLITE_OK) return sqliteError(db).Wrap("opening database " + path);
  // A connection that finds the database locked waits up to 5000 ms before reporting busy.
  sqlite3_busy_timeout(db, 5000);
  // WAL lets a seed run while a server reads; foreign keys are off in
  // SQLite unless asked for on every connection.
  if (auto st = store->exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"); !st.ok()) {
    return st.error().Wrap("opening database " + path);
  }
  if (auto st = store->migrate(version); !st.ok()) return st.error().Wrap("opening database " + path);
  return store;
}

Store::~Store() { sqlite3_close(db_); }

Status Store::exec(const char* sql) {
  char* message = nullptr;
  // sqlite3_exec runs every statement in the text, which is how a multi-statement migration runs
  // in one call.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
  // The message from sqlite3_exec is preferred, with the connection's message as a fallback. It is
  // copied before sqlite3_free releases it.
  std::string text = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return Error("sqlite: " + text);
}

// depth_ counts open bodies. A nested call runs its body directly, with no savepoint, so the inner
// work commits or rolls back with the outermost transaction. BEGIN IMMEDIATE takes the write lock
// at the start, so reads inside a body see data no other writer can change until commit.
Status Store::Transaction(const std::function<Status()>& body) {
  if (depth_ > 0) return body();
  CUECARD_TRY(exec("BEGIN IMMEDIATE"));
  ++depth_;
  Status st = body();
  --depth_;
  // A failing body rolls back and returns its own error; the rollback's own status is ignored.
  if (!st.ok()) {
    (void)exec("ROLLBACK");
    return st;
  }
  // A failed COMMIT is rolled back too, so the connection is not left inside an open transaction.
  if (auto commit = exec("COMMIT"); !commit.ok()) {
    (void)exec("ROLLBACK");
    return commit;
  }
  return {};
}

Result<int> Store::SchemaVersion() {
  Stmt stmt(db_, "SELECT version FROM schema_version");
  auto row = stmt.Step();
  if (!row.ok()) return row.error();
  // An empty table means nothing has been migrated yet, so a new file runs every migration from
  // the first.
  if (!*row) return 0;
  return static_cast<int>(stmt.Int(0));
}

Status Store::migrate(int target) {
  // Created outside the transaction: IF NOT EXISTS makes it harmless to repeat, and SchemaVersion
  // needs the table before it can read it.
  CUECARD_TRY(exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
  return Transaction([&]() -> Status {
    auto current = SchemaVersion();
    if (!current.ok()) return current.error();
    // A file written by a newer program is refused rather than read with the wrong layout.
    if (*current > kSchemaVersion) {
      return Error("database schema version " + std::to_string(*current) + " is newer than this program's " +
                   std::to_string(kSchemaVersion));
    }
    // Entry v creates version v+1. For example, current 3 and target 5 run kMigrations[3] and
    // kMigrations[4]. All of them share one transaction, so a failing entry leaves the file at its
    // old version.
    for (int v = *current; v < target; ++v) CUECARD_TRY(exec(kMigrations[static_cast<size_t>(v)]));
    // When nothing ran, including a target below the current version, the recorded version stays
    // as it is.
    if (*current >= target) return {};
    // The old row is deleted before the insert, so the table keeps a single row.
    CUECARD_TRY(exec("DELETE FROM schema_version"));
    return Stmt(db_, "INSERT INTO schema_version (version) VALUES (?)").Bind(std::int64_t{target}).Run();
  });
}

Result<std::int64_t> Store::workspaceID(const std::string& name) {
  Stmt stmt(db_, "SELECT id FROM workspaces WHERE name = ?");
  auto row = stmt.Bind(name).Step();
  if (!row.ok()) return row.error();
  // Absence is returned as a NotFound error, which WorkspaceExists tells apart from database
  // failures.
  if (!*row) return notFound("workspace", name);
  return stmt.Int(0);
}

Result<bool> Store::WorkspaceExists(const std::string& name) {
  auto id = workspaceID(name);
  if (id.ok()) return true;
  if (id.error().Is(base::ErrorKind::kNotFound)) return false;
  return id.error();
}

Status Store::CreateWorkspace(const std::string& name) {
  return Transaction([&]() -> Status {
    auto exists = WorkspaceExists(name);
    if (!exists.ok()) return exists.error();
    // The explicit check gives a readable message instead of a UNIQUE constraint failure from
    // SQLite.
    if (*exists) return Error("workspace " + base::Quote(name) + " already exists");
    return Stmt(db_, "INSERT INTO workspaces (name) VALUES (?)").Bind(name).Run();
  });
}

Status Store::EnsureWorkspace(const std::string& name) {
  // Repeating the call is harmless: an existing name is left untouched.
  return Transaction(
      [&] { return Stmt(db_, "INSERT INTO workspaces (name) VALUES (?) ON CONFLICT DO NOTHING").Bind(name).Run(); });
}

Status Store::PutAPIKey(const std::string& workspace, const std::string& key, bool revoked) {
  return Transaction([&]() -> Status {
    auto id = workspaceID(workspace);
    if (!id.ok()) return id.error();
    // Only the hash is stored. Putting the same key again moves it to the given workspace and sets
    // its revoked flag as 0 or 1.
    return Stmt(db_,
                "INSERT INTO api_keys (workspace_id, key_hash, revoked) VALUES (?, ?, ?) "
                "ON CONFLICT (key_hash) DO UPDATE SET workspace_id = excluded.workspace_id, revoked = excluded.revoked")
        .Bind(*id)
        .Bind(HashKey(key))
        .Bind(std::int64_t{revoked})
        .Run();
  });
}

Result<std::optional<KeyRecord>> Store::LookupAPIKey(const std::string& key) {
  Stmt stmt(db_,
            "SELECT w.name, k.revoked FROM api_keys k JOIN workspaces w ON w.id = k.workspace_id "
            "WHERE k.key_hash = ?");
  // The presented key is hashed and matched against stored hashes. Revoked keys are still
  // returned, with their flag set.
  auto row = stmt.Bind(HashKey(key)).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<KeyRecord>();
  return std::optional<KeyRecord>(KeyRecord{stmt.Text(0), stmt.Int(1) != 0});
}

Result<std::int64_t> Store::promptID(const std::string& workspace, const std::string& prompt) {
  Stmt stmt(db_, "SELECT p.id FROM prompts p JOIN workspaces w ON w.id = p.workspace_id WHERE w.name = ? AND p.name = ?");
  auto row = stmt.Bind(workspace).Bind(prompt).Step();
  if (!row.ok()) return row.error();
  if (!*row) return notFound("prompt", prompt);
  return stmt.Int(0);
}

Status Store::PutPrompt(const std::string& workspace, const PromptRecord& prompt) {
  // Visibility is checked before any database work, so a bad value never starts a transaction.
  if (prompt.visibility != "PUBLIC" && prompt.visibility != "PRIVATE") {
    return Error("invalid visibility " + base::Quote(prompt.visibility) + " (want PUBLIC or PRIVATE)");
  }
  return Transaction([&]() -> Status {
    auto id = workspaceID(workspace);
    if (!id.ok()) return id.error();
    auto current = FindPrompt(workspace, prompt.name);
    if (!current.ok()) return current.error();
    // If the stored record compares equal to the given one, nothing is written, so updated_at
    // keeps the time of the last real change.
    if (*current && **current == prompt) return {};
    return Stmt(db_,
                "INSERT INTO prompts (workspace_id, name, description, kind, visibility) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT (workspace_id, name) DO UPDATE SET description = excluded.description, "
                "kind = excluded.kind, visibility = excluded.visibility, "
                "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')")
        .Bind(*id)
        .Bind(prompt.name)
        .Bind(prompt.description)
        .Bind(prompt.kind)
        .Bind(prompt.visibility)
        .Run();
  });
}

Result<std::optional<PromptRecord>> Store::FindPrompt(const std::string& workspace, const std::string& name) {
  Stmt stmt(db_,
            "SELECT p.name, p.description, p.kind, p.visibility, p.created_at, p.updated_at FROM prompts p "
            "JOIN workspaces w ON w.id = p.workspace_id WHERE w.name = ? AND p.name = ?");
  auto row = stmt.Bind(workspace).Bind(name).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<PromptRecord>();
  return std::optional<PromptRecord>(
      PromptRecord{stmt.Text(0), stmt.Text(1), stmt.Text(2), stmt.Text(3), stmt.Text(4), stmt.Text(5)});
}

Status Store::insertVersionContent(std::int64_t version_id, const VersionRecord& version) {
  // Files get positions 0, 1, 2… in the order given, and loadFiles returns them in that order.
  std::int64_t position = 0;
  for (const auto& file : version.files) {
    CUECARD_TRY(Stmt(db_,
                     "INSERT INTO files (version_id, name, content, is_entrypoint, format, input_schema, "
                     "option_input_schema, schema_warnings, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                    .Bind(version_id)
                    .Bind(file.name)
                    .Bind(file.content)
                    .Bind(std::int64_t{file.is_entrypoint})
                    .Bind(file.format)
                    .BindJSON(file.input_schema)
                    .BindJSON(file.option_input_schema)
                    .BindJSON(file.schema_warnings)
                    .Bind(position++)
                    .Run());
  }
  for (const auto& pin : version.tools) {
    Stmt find(db_,
              "SELECT tv.id FROM tool_versions tv JOIN tools t ON t.id = tv.tool_id "
              "JOIN workspaces w ON w.id = t.workspace_id WHERE w.name = ? AND t.name = ? AND tv.version = ?");
    auto row = find.Bind(pin.workspace).Bind(pin.tool).Bind(pin.version).Step();
    if (!row.ok()) return row.error();
    // A pin naming a missing tool version ends the whole put with NotFound; the caller's
    // transaction also undoes the files inserted above.
    if (!*row) {
      return base::NotFoundError("tool version @" + pin.workspace + "/" + pin.tool + "@" + pin.version + " not found");
    }
    CUECARD_TRY(Stmt(db_, "INSERT INTO version_tools (version_id, alias, tool_version_id) VALUES (?, ?, ?)")
                    .Bind(version_id)
                    .Bind(pin.alias)
                    .Bind(find.Int(0))
                    .Run());
  }
  return {};
}

Status Store::PutVersion(const std::string& workspace, const std::string& prompt, const VersionRecord& version) {
  if (version.status != "PUBLISHED" && version.status != "DRAFT") {
    return Error("invalid status " + base::Quote(version.status) + " (want PUBLISHED or DRAFT)");
  }
  return Transaction([&]() -> Status {
    auto prompt_id = promptID(workspace, prompt);
    if (!prompt_id.ok()) return prompt_id.error();
    // The fingerprint is computed once; it serves both skip checks below and is stored with the
    // row.
    std::string print = fingerprint(version);
    // The version with the same label, and the draft it would replace.
    Stmt same(db_, "SELECT id, status, fingerprint FROM prompt_versions WHERE prompt_id = ? AND version = ?");
    auto row = same.Bind(*prompt_id).Bind(version.version).Step();
    if (!row.ok()) return row.error();
    // A published label can only be pushed again with identical content as PUBLISHED, which
    // changes nothing. Any other push to that label, including a draft with that label, is
    // refused.
    if (*row && same.Text(1) == "PUBLISHED") {
      if (version.status == "PUBLISHED" && same.Text(2) == print) return {};
      return Error("version " + version.version + " of prompt " + base::Quote(prompt) +
                   " is published and cannot change");
    }
    if (version.status == "DRAFT") {
      Stmt draft(db_, "SELECT version, fingerprint FROM prompt_versions WHERE prompt_id = ? AND status = 'DRAFT'");
      auto found = draft.Bind(*prompt_id).Step();
      if (!found.ok()) return found.error();
      // Pushing the current draft again under the same label with the same content writes nothing,
      // so updated_at does not move.
      if (*found && draft.Text(0) == version.version && draft.Text(1) == print) return {};
    }
    // A draft is updated in place, so that it keeps its creation time and
    // what hangs off it; a draft that gets published is replaced.
    if (version.status == "DRAFT") {
      Stmt draft(db_, "SELECT id FROM prompt_versions WHERE prompt_id = ? AND status = 'DRAFT'");
      auto found = draft.Bind(*prompt_id).Step();
      if (!found.ok()) return found.error();
      // The existing draft is updated even if the label changes. For example, 1.0.1-draft.0 pushed
      // as 1.0.1-draft.1 keeps its row id, so an eval attached to it stays attached.
      if (*found) {
        std::int64_t id = draft.Int(0);
        CUECARD_TRY(Stmt(db_,
                         "UPDATE prompt_versions SET version = ?, metadata = ?, output_schema = ?, model_config = ?, "
                         "decision_spec = ?, readme = ?, fingerprint = ?, "
                         "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?")
                        .Bind(version.version)
                        .BindJSON(version.metadata)
                        .BindJSON(version.output_schema)
                        .BindJSON(version.model_config)
                        .BindJSON(version.decision_spec)
                        .Bind(version.readme)
                        .Bind(print)
                        .Bind(id)
                        .Run());
        // Files and pins are replaced wholesale rather than merged.
        CUECARD_TRY(Stmt(db_, "DELETE FROM files WHERE version_id = ?").Bind(id).Run());
        CUECARD_TRY(Stmt(db_, "DELETE FROM version_tools WHERE version_id = ?").Bind(id).Run());
        return insertVersionContent(id, version);
      }
    }
    // Reaching this point means a publish, or a first draft. If the draft carries the label being
    // published, it is removed first so the new row can take the label; its files, pins and eval
    // go with it by cascade.
    CUECARD_TRY(Stmt(db_, "DELETE FROM prompt_versions WHERE prompt_id = ? AND status = 'DRAFT' AND version = ?")
                    .Bind(*prompt_id)
                    .Bind(version.version)
                    .Run());
    CUECARD_TRY(Stmt(db_,
                     "INSERT INTO prompt_versions (prompt_id, version, status, metadata, output_schema, "
                     "model_config, decision_spec, readme, fingerprint) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                    .Bind(*prompt_id)
                    .Bind(version.version)
                    .Bind(version.status)
                    .BindJSON(version.metadata)
                    .BindJSON(version.output_schema)
                    .BindJSON(version.model_config)
                    .BindJSON(version.decision_spec)
                    .Bind(version.readme)
                    .Bind(print)
                    .Run());
    // The id returned is that of the prompt_versions row just inserted, since nothing was inserted
    // after it.
    return insertVersionContent(sqlite3_last_insert_rowid(db_), version);
  });
}

Result<std::vector<VersionRecord>> Store::ListVersions(const std::string& workspace, const std::string& prompt) {
  auto prompt_id = promptID(workspace, prompt);
  if (!prompt_id.ok()) return prompt_id.error();
  Stmt stmt(db_,
            "SELECT version, status, metadata, output_schema, model_config, decision_spec, created_at, updated_at, "
            "readme FROM prompt_versions WHERE prompt_id = ? ORDER BY id");
  stmt.Bind(*prompt_id);
  std::vector<VersionRecord> out;
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    VersionRecord version{stmt.Text(0), stmt.Text(1)};
    for (auto [column, field] : {std::pair{2, &version.metadata}, std::pair{3, &version.output_schema},
                                 std::pair{4, &version.model_config}, std::pair{5, &version.decision_spec}}) {
      auto value = stmt.JSON(column);
      if (!value.ok()) return value.error();
      *field = std::move(*value);
    }
    version.created_at = stmt.Text(6);
    version.updated_at = stmt.Text(7);
    version.readme = stmt.Text(8);
    out.push_back(std::move(version));
  }
}

Result<std::vector<FileRecord>> Store::loadFiles(std::int64_t version_id) {
  Stmt stmt(db_,
            "SELECT name, content, is_entrypoint, format, input_schema, option_input_schema, schema_warnings "
            "FROM files WHERE version_id = ? ORDER BY position");
  stmt.Bind(version_id);
  std::vector<FileRecord> out;
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    // is_entrypoint is stored as an integer and read back as true for any non-zero value.
    FileRecord file{stmt.Text(0), stmt.Text(1), stmt.Int(2) != 0, stmt.Text(3)};
    for (auto [column, field] : {std::pair{4, &file.input_schema}, std::pair{5, &file.option_input_schema},
                                 std::pair{6, &file.schema_warnings}}) {
      auto value = stmt.JSON(column);
      if (!value.ok()) return value.error();
      *field = std::move(*value);
    }
    out.push_back(std::move(file));
  }
}

Result<std::vector<ToolPinRecord>> Store::loadPins(std::int64_t version_id) {
  Stmt stmt(db_,
            "SELECT vt.alias, w.name, t.name, tv.version, tv.status, tv.model_description, tv.input_schema, "
            "tv.output_schema, tv.metadata, tv.readme, tv.created_at, tv.updated_at FROM version_tools vt JOIN tool_versions tv ON tv.id = vt.tool_version_id "
            "JOIN tools t ON t.id = tv.tool_id JOIN workspaces w ON w.id = t.workspace_id "
            "WHERE vt.version_id = ? ORDER BY vt.alias");
  stmt.Bind(version_id);
  std::vector<ToolPinRecord> out;
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    ToolPinRecord pin{stmt.Text(0), stmt.Text(1), stmt.Text(2), stmt.Text(3)};
    // The pin's detail starts from the pinned tool version's label, status and model description,
    // read from columns 3 to 5.
    pin.detail = ToolVersionRecord{stmt.Text(3), stmt.Text(4), stmt.Text(5)};
    for (auto [column, field] : {std::pair{6, &pin.detail.input_schema}, std::pair{7, &pin.detail.output_schema},
                                 std::pair{8, &pin.detail.metadata}}) {
      auto value = stmt.JSON(column);
      if (!value.ok()) return value.error();
      *field = std::move(*value);
    }
    pin.detail.readme = stmt.Text(9);
    pin.detail.created_at = stmt.Text(10);
    pin.detail.updated_at = stmt.Text(11);
    out.push_back(std::move(pin));
  }
}

// sql has to select id followed by the nine columns read below, in that order, and take two
// parameters: the prompt id, then value. The row id is then used to load files and pins.
Result<std::optional<VersionRecord>> Store::loadVersionWhere(const std::string& workspace, const std::string& prompt,
                                                            const char* sql, const std::string& value) {
  auto prompt_id = promptID(workspace, prompt);
  if (!prompt_id.ok()) return prompt_id.error();
  Stmt stmt(db_, sql);
  auto row = stmt.Bind(*prompt_id).Bind(value).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<VersionRecord>();
  std::int64_t id = stmt.Int(0);
  VersionRecord version{stmt.Text(1), stmt.Text(2)};
  for (auto [column, field] : {std::pair{3, &version.metadata}, std::pair{4, &version.output_schema},
                               std::pair{5, &version.model_config}, std::pair{6, &version.decision_spec}}) {
    auto json = stmt.JSON(column);
    if (!json.ok()) return json.error();
    *field = std::move(*json);
  }
  version.created_at = stmt.Text(7);
  version.updated_at = stmt.Text(8);
  version.readme = stmt.Text(9);
  auto files = loadFiles(id);
  if (!files.ok()) return files.error();
  version.files = std::move(*files);
  auto pins = loadPins(id);
  if (!pins.ok()) return pins.error();
  version.tools = std::move(*pins);
  return std::optional<VersionRecord>(std::move(version));
}

Result<std::optional<VersionRecord>> Store::LoadVersion(const std::string& workspace, const std::string& prompt,
                                                        const std::string& version) {
  return loadVersionWhere(workspace, prompt,
                          "SELECT id, version, status, metadata, output_schema, model_config, decision_spec, "
                          "created_at, updated_at, readme FROM prompt_versions WHERE prompt_id = ? AND version = ?",
                          version);
}

Result<std::optional<VersionRecord>> Store::LoadDraft(const std::string& workspace, const std::string& prompt) {
  // The status 'DRAFT' is bound as the value; the one-draft index guarantees at most one matching
  // row.
  return loadVersionWhere(workspace, prompt,
                          "SELECT id, version, status, metadata, output_schema, model_config, decision_spec, "
                          "created_at, updated_at, readme FROM prompt_versions WHERE prompt_id = ? AND status = ?",
                          "DRAFT");
}

Status Store::PutTool(const std::string& workspace, const std::string& tool, const std::string& description) {
  return Transaction([&]() -> Status {
    auto id = workspaceID(workspace);
    if (!id.ok()) return id.error();
    // The conditional DO UPDATE changes nothing when the description is the same, so updated_at
    // only moves on a real change.
    return Stmt(db_,
                "INSERT INTO tools (workspace_id, name, description) VALUES (?, ?, ?) "
                "ON CONFLICT (workspace_id, name) DO UPDATE SET description = excluded.description, "
                "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE description != excluded.description")
        .Bind(*id)
        .Bind(tool)
        .Bind(description)
        .Run();
  });
}

Status Store::PutToolVersion(const std::string& workspace, const std::string& tool,
                             const ToolVersionRecord& version) {
  if (version.status != "PUBLISHED" && version.status != "DRAFT") {
    return Error("invalid status " + base::Quote(version.status) + " (want PUBLISHED or DRAFT)");
  }
  return Transaction([&]() -> Status {
    Stmt find(db_, "SELECT t.id FROM tools t JOIN workspaces w ON w.id = t.workspace_id WHERE w.name = ? AND t.name = ?");
    auto found = find.Bind(workspace).Bind(tool).Step();
    if (!found.ok()) return found.error();
    if (!*found) return notFound("tool", tool);
    std::int64_t tool_id = find.Int(0);
    std::string print = fingerprint(version);
    Stmt same(db_, "SELECT id, status, fingerprint FROM tool_versions WHERE tool_id = ? AND version = ?");
    auto row = same.Bind(tool_id).Bind(version.version).Step();
    if (!row.ok()) return row.error();
    // The skip needs the same status as well: pushing an existing draft's content as PUBLISHED
    // falls through to the update below.
    if (*row && same.Text(2) == print && same.Text(1) == version.status) return {};
    if (*row && same.Text(1) == "PUBLISHED") {
      return Error("version " + version.version + " of tool " + base::Quote(tool) + " is published and cannot change");
    }
    // A draft with the same label is updated in place, status included, and that is how a tool
    // draft gets published. The trigger only blocks rows whose old status is PUBLISHED, so this
    // update passes.
    if (*row) {
      // A draft in place: update it so that prompt versions pinning it keep their pins.
      return Stmt(db_,
                  "UPDATE tool_versions SET status = ?, model_description = ?, input_schema = ?, output_schema = ?, "
                  "metadata = ?, readme = ?, fingerprint = ?, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?")
          .Bind(version.status)
          .Bind(version.model_description)
          .BindJSON(version.input_schema)
          .BindJSON(version.output_schema)
          .BindJSON(version.metadata)
          .Bind(version.readme)
          .Bind(print)
          .Bind(same.Int(0))
          .Run();
    }
    // A new draft under a different label is refused while another draft exists. This gives a
    // readable error before the partial unique index would.
    if (version.status == "DRAFT") {
      Stmt draft(db_, "SELECT id FROM tool_versions WHERE tool_id = ? AND status = 'DRAFT'");
      auto other = draft.Bind(tool_id).Step();
      if (!other.ok()) return other.error();
      if (*other) return Error("tool " + base::Quote(tool) + " already has a draft");
    }
    return Stmt(db_,
                "INSERT INTO tool_versions (tool_id, version, status, model_description, input_schema, "
                "output_schema, metadata, readme, fingerprint) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .Bind(tool_id)
        .Bind(version.version)
        .Bind(version.status)
        .Bind(version.model_description)
        .BindJSON(version.input_schema)
        .BindJSON(version.output_schema)
        .BindJSON(version.metadata)
        .Bind(version.readme)
        .Bind(print)
        .Run();
  });
}

Result<std::vector<ToolVersionRecord>> Store::ListToolVersions(const std::string& workspace,
                                                               const std::string& tool) {
  Stmt find(db_, "SELECT t.id FROM tools t JOIN workspaces w ON w.id = t.workspace_id WHERE w.name = ? AND t.name = ?");
  auto found = find.Bind(workspace).Bind(tool).Step();
  if (!found.ok()) return found.error();
  // An unknown tool is reported with its full @workspace/tool name.
  if (!*found) return base::NotFoundError("tool @" + workspace + "/" + tool + " not found");
  Stmt stmt(db_,
            "SELECT version, status, model_description, input_schema, output_schema, metadata, readme, created_at, "
            "updated_at FROM tool_versions WHERE tool_id = ? ORDER BY id");
  stmt.Bind(find.Int(0));
  std::vector<ToolVersionRecord> out;
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    ToolVersionRecord version{stmt.Text(0), stmt.Text(1), stmt.Text(2)};
    for (auto [column, field] : {std::pair{3, &version.input_schema}, std::pair{4, &version.output_schema},
                                 std::pair{5, &version.metadata}}) {
      auto value = stmt.JSON(column);
      if (!value.ok()) return value.error();
      *field = std::move(*value);
    }
    version.readme = stmt.Text(6);
    version.created_at = stmt.Text(7);
    version.updated_at = stmt.Text(8);
    out.push_back(std::move(version));
  }
}

Status Store::PutCollection(const std::string& workspace, const std::string& name,
                            const std::vector<std::string>& members) {
  return Transaction([&]() -> Status {
    auto id = workspaceID(workspace);
    if (!id.ok()) return id.error();
    // Creates the collection if missing. An existing one keeps its row, id and other columns.
    CUECARD_TRY(Stmt(db_,
                     "INSERT INTO collections (workspace_id, name, updated_at) "
                     "VALUES (?, ?, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) ON CONFLICT DO NOTHING")
                    .Bind(*id)
                    .Bind(name)
                    .Run());
    Stmt find(db_, "SELECT id FROM collections WHERE workspace_id = ? AND name = ?");
    auto row = find.Bind(*id).Bind(name).Step();
    if (!row.ok()) return row.error();
    std::int64_t collection_id = find.Int(0);
    // The member list is replaced wholesale. Positions restart at 0 in the order given.
    CUECARD_TRY(Stmt(db_, "DELETE FROM collection_members WHERE collection_id = ?").Bind(collection_id).Run());
    std::int64_t position = 0;
    for (const auto& member : members) {
      auto prompt_id = promptID(workspace, member);
      // An unknown member name ends the call with NotFound, and the transaction undoes every
      // change made so far.
      if (!prompt_id.ok()) return prompt_id.error();
      // A prompt belongs to one collection at most.
      CUECARD_TRY(Stmt(db_, "DELETE FROM collection_members WHERE prompt_id = ?").Bind(*prompt_id).Run());
      CUECARD_TRY(Stmt(db_, "INSERT INTO collection_members (collection_id, prompt_id, position) VALUES (?, ?, ?)")
                      .Bind(collection_id)
                      .Bind(*prompt_id)
                      .Bind(position++)
                      .Run());
    }
    return {};
  });
}

Result<std::optional<std::vector<std::string>>> Store::CollectionMembers(const std::string& workspace,
                                                                         const std::string& name) {
  Stmt find(db_, "SELECT c.id FROM collections c JOIN workspaces w ON w.id = c.workspace_id WHERE w.name = ? AND c.name = ?");
  auto row = find.Bind(workspace).Bind(name).Step();
  if (!row.ok()) return row.error();
  // A missing collection gives no value; an existing collection without members gives an empty
  // list.
  if (!*row) return std::optional<std::vector<std::string>>();
  Stmt stmt(db_,
            "SELECT p.name FROM collection_members m JOIN prompts p ON p.id = m.prompt_id "
            "WHERE m.collection_id = ? ORDER BY m.position");
  stmt.Bind(find.Int(0));
  std::vector<std::string> out;
  while (true) {
    auto next = stmt.Step();
    if (!next.ok()) return next.error();
    if (!*next) return std::optional<std::vector<std::string>>(std::move(out));
    out.push_back(stmt.Text(0));
  }
}

namespace {

constexpr const char* kNow = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";

// Random bytes as lower-case hex.
Result<std::string> randomHex(size_t bytes) {
  // For example, 32 bytes give a 64-character string.
  std::vector<unsigned char> buffer(bytes);
  if (RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1) return Error("no random data");
  return base::HexLower(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
}

// Eight letters without vowels (no words by accident) in two groups.
Result<std::string> newUserCode() {
  static constexpr char kLetters[] = "BCDFGHJKLMNPQRSTVWXZ";
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return Error("no random data");
  std::string code;
  for (size_t i = 0; i < sizeof bytes; ++i) {
    if (i == 4) code.push_back('-');
    // Each byte picks a letter by its value mod 20. Byte 45, for example, gives 45 % 20 = 5, the
    // sixth letter, 'H'. A dash after the fourth letter makes the format XXXX-XXXX.
    code.push_back(kLetters[bytes[i] % (sizeof kLetters - 1)]);
  }
  return code;
}

// Only a–z are changed, and every other byte is kept, so a code typed in lower case matches the
// stored upper-case one.
std::string upperASCII(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

Result<std::vector<PromptRecord>> Store::ListPrompts(const std::string& workspace) {
  auto id = workspaceID(workspace);
  if (!id.ok()) return id.error();
  Stmt stmt(db_,
            "SELECT name, description, kind, visibility, created_at, updated_at FROM prompts "
            "WHERE workspace_id = ? ORDER BY name");
  stmt.Bind(*id);
  std::vector<PromptRecord> out;
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    out.push_back({stmt.Text(0), stmt.Text(1), stmt.Text(2), stmt.Text(3), stmt.Text(4), stmt.Text(5)});
  }
}

Status Store::PublishDraft(const std::string& workspace, const std::string& prompt, const std::string& version) {
  return Transaction([&]() -> Status {
    auto prompt_id = promptID(workspace, prompt);
    if (!prompt_id.ok()) return prompt_id.error();
    Stmt draft(db_, "SELECT id FROM prompt_versions WHERE prompt_id = ? AND status = 'DRAFT'");
    auto found = draft.Bind(*prompt_id).Step();
    if (!found.ok()) return found.error();
    if (!*found) return base::NotFoundError("prompt " + base::Quote(prompt) + " has no draft");
    // Label and status change in one UPDATE. The trigger allows it because the old status is
    // DRAFT. The new label is not checked here, so a label that is already taken fails on the
    // UNIQUE constraint.
    return Stmt(db_, (std::string("UPDATE prompt_versions SET version = ?, status = 'PUBLISHED', updated_at = ") +
                      kNow + " WHERE id = ?")
                         .c_str())
        .Bind(version)
        .Bind(draft.Int(0))
        .Run();
  });
}

Result<bool> Store::DeleteDraft(const std::string& workspace, const std::string& prompt) {
  bool deleted = false;
  auto st = Transaction([&]() -> Status {
    auto prompt_id = promptID(workspace, prompt);
    if (!prompt_id.ok()) return prompt_id.error();
    CUECARD_TRY(Stmt(db_, "DELETE FROM prompt_versions WHERE prompt_id = ? AND status = 'DRAFT'").Bind(*prompt_id).Run());
    // sqlite3_changes counts only the rows this DELETE removed, not the cascaded ones, so the
    // result is true exactly when a draft existed. The cascade also removes its files, pins and
    // eval.
    deleted = sqlite3_changes(db_) > 0;
    return {};
  });
  if (!st.ok()) return st.error();
  return deleted;
}

// Returns the counter before incrementing it: 0 on the first call, then 1, and so on. The counter
// only grows, so each call returns a new number.
Result<std::int64_t> Store::CountDraft(const std::string& workspace, const std::string& prompt) {
  std::int64_t before = 0;
  auto st = Transaction([&]() -> Status {
    auto prompt_id = promptID(workspace, prompt);
    if (!prompt_id.ok()) return prompt_id.error();
    Stmt read(db_, "SELECT drafts_made FROM prompts WHERE id = ?");
    auto row = read.Bind(*prompt_id).Step();
    if (!row.ok()) return row.error();
    before = read.Int(0);
    return Stmt(db_, "UPDATE prompts SET drafts_made = drafts_made + 1 WHERE id = ?").Bind(*prompt_id).Run();
  });
  if (!st.ok()) return st.error();
  return before;
}

Result<std::optional<std::string>> Store::EvalYaml(const std::string& workspace, const std::string& prompt,
                                                   const std::string& version) {
  auto prompt_id = promptID(workspace, prompt);
  if (!prompt_id.ok()) return prompt_id.error();
  Stmt stmt(db_,
            "SELECT e.yaml FROM evals e JOIN prompt_versions v ON v.id = e.version_id "
            "WHERE v.prompt_id = ? AND v.version = ?");
  auto row = stmt.Bind(*prompt_id).Bind(version).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(stmt.Text(0));
}

Status Store::PutEvalYaml(const std::string& workspace, const std::string& prompt, const std::string& version,
                          const std::string& yaml) {
  return Transaction([&]() -> Status {
    auto prompt_id = promptID(workspace, prompt);
    if (!prompt_id.ok()) return prompt_id.error();
    Stmt find(db_, "SELECT id FROM prompt_versions WHERE prompt_id = ? AND version = ?");
    auto row = find.Bind(*prompt_id).Bind(version).Step();
    if (!row.ok()) return row.error();
    if (!*row) return notFound("version", version);
    // Only version_id and yaml are named, and both exist since schema 2, so this works on older
    // files; the tests use it at versions 3 and 4. From version 4 on, the other eval columns take
    // their defaults on insert.
    return Stmt(db_, (std::string("INSERT INTO evals (version_id, yaml) VALUES (?, ?) ON CONFLICT (version_id) "
                                  "DO UPDATE SET yaml = excluded.yaml, updated_at = ") +
                      kNow)
                         .c_str())
        .Bind(find.Int(0))
        .Bind(yaml)
        .Run();
  });
}

Result<UserRecord> Store::PutUser(const std::string& email) {
  // An empty email is refused before any write.
  if (email.empty()) return Error("user email is empty");
  auto st = Transaction(
      [&] { return Stmt(db_, "INSERT INTO users (email) VALUES (?) ON CONFLICT DO NOTHING").Bind(email).Run(); });
  if (!st.ok()) return st.error();
  auto user = FindUser(email);
  if (!user.ok()) return user.error();
  return **user;
}

Result<std::optional<UserRecord>> Store::FindUser(const std::string& email) {
  Stmt stmt(db_, "SELECT id, email FROM users WHERE email = ?");
  auto row = stmt.Bind(email).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<UserRecord>();
  return std::optional<UserRecord>(UserRecord{std::to_string(stmt.Int(0)), stmt.Text(1)});
}

Result<UserKeyRecord> Store::PutUserAPIKey(const std::string& email, const std::string& key, const std::string& label,
                                           bool revoked) {
  auto st = Transaction([&]() -> Status {
    auto user = FindUser(email);
    if (!user.ok()) return user.error();
    if (!*user) return notFound("user", email);
    // Keys are stored as hashes. A key hash seen before is reassigned to this user, with the new
    // label and revoked flag, rather than rejected.
    return Stmt(db_,
                "INSERT INTO user_api_keys (user_id, key_hash, label, revoked) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (key_hash) DO UPDATE SET user_id = excluded.user_id, label = excluded.label, "
                "revoked = excluded.revoked")
        .Bind(std::stoll((*user)->id))
        .Bind(HashKey(key))
        .Bind(label)
        .Bind(std::int64_t{revoked})
        .Run();
  });
  if (!st.ok()) return st.error();
  // The record is read back through the key itself, so the result carries the stored ids.
  auto found = LookupUserAPIKey(key);
  if (!found.ok()) return found.error();
  return **found;
}

Result<std::optional<UserKeyRecord>> Store::LookupUserAPIKey(const std::string& key) {
  Stmt stmt(db_,
            "SELECT k.id, k.label, u.id, u.email, k.revoked FROM user_api_keys k JOIN users u ON u.id = k.user_id "
            "WHERE k.key_hash = ?");
  auto row = stmt.Bind(HashKey(key)).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<UserKeyRecord>();
  return std::optional<UserKeyRecord>(UserKeyRecord{std::to_string(stmt.Int(0)), stmt.Text(1),
                                                    {std::to_string(stmt.Int(2)), stmt.Text(3)}, stmt.Int(4) != 0});
}

Result<bool> Store::RevokeUserAPIKey(const std::string& user_id, const std::string& key_id) {
  bool revoked_now = false;
  auto st = Transaction([&]() -> Status {
    // Ids are compared as text, so "7" matches id 7 while "07" does not. A key that exists but
    // belongs to another user is reported as not found, just like an unknown one.
    Stmt find(db_, "SELECT revoked FROM user_api_keys WHERE CAST(id AS TEXT) = ? AND CAST(user_id AS TEXT) = ?");
    auto row = find.Bind(key_id).Bind(user_id).Step();
    if (!row.ok()) return row.error();
    if (!*row) return notFound("API key", key_id);
    // An already revoked key returns false and writes nothing.
    if (find.Int(0) != 0) return {};
    revoked_now = true;
    return Stmt(db_, "UPDATE user_api_keys SET revoked = 1 WHERE CAST(id AS TEXT) = ?").Bind(key_id).Run();
  });
  if (!st.ok()) return st.error();
  return revoked_now;
}

Status Store::PutMember(const std::string& workspace, const std::string& email, const std::string& role) {
  if (role != "owner" && role != "admin" && role != "member") {
    return Error("invalid role " + base::Quote(role) + " (want owner, admin or member)");
  }
  return Transaction([&]() -> Status {
    auto id = workspaceID(workspace);
    if (!id.ok()) return id.error();
    auto user = FindUser(email);
    if (!user.ok()) return user.error();
    if (!*user) return notFound("user", email);
    return Stmt(db_,
                "INSERT INTO workspace_members (workspace_id, user_id, role) VALUES (?, ?, ?) "
                "ON CONFLICT (workspace_id, user_id) DO UPDATE SET role = excluded.role")
        .Bind(*id)
        .Bind(std::stoll((*user)->id))
        .Bind(role)
        .Run();
  });
}

Result<std::optional<std::string>> Store::MemberRole(const std::string& workspace, const std::string& user_id) {
  Stmt stmt(db_,
            "SELECT m.role FROM workspace_members m JOIN workspaces w ON w.id = m.workspace_id "
            "WHERE w.name = ? AND CAST(m.user_id AS TEXT) = ?");
  auto row = stmt.Bind(workspace).Bind(user_id).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(stmt.Text(0));
}

Status Store::SetCLIPublishing(const std::string& workspace, bool on) {
  return Transaction([&]() -> Status {
    auto id = workspaceID(workspace);
    if (!id.ok()) return id.error();
    return Stmt(db_, "UPDATE workspaces SET cli_publishing = ? WHERE id = ?").Bind(std::int64_t{on}).Bind(*id).Run();
  });
}

Result<bool> Store::CLIPublishing(const std::string& workspace) {
  Stmt stmt(db_, "SELECT cli_publishing FROM workspaces WHERE name = ?");
  auto row = stmt.Bind(workspace).Step();
  if (!row.ok()) return row.error();
  if (!*row) return notFound("workspace", workspace);
  return stmt.Int(0) != 0;
}

Result<DeviceGrant> Store::StartDeviceLogin(const std::string& label, std::int64_t interval, std::int64_t lifetime,
                                            std::int64_t now) {
  // The device code is "dc_" plus 64 hex characters. It goes back to the caller, while the
  // database keeps only its hash; the user code is stored as is.
  auto secret = randomHex(32);
  if (!secret.ok()) return secret.error();
  DeviceGrant grant{"dc_" + *secret, {}};
  auto st = Transaction([&]() -> Status {
    // A clash of user codes is unlikely but cheap to avoid.
    for (int attempt = 0; attempt < 8; ++attempt) {
      auto code = newUserCode();
      if (!code.ok()) return code.error();
      auto taken = FindDeviceLogin(*code);
      if (!taken.ok()) return taken.error();
      if (*taken) continue;
      grant.user_code = *code;
      // last_poll starts at now, so a poll sooner than one interval after the start gets a
      // slow-down reply.
      return Stmt(db_,
                  "INSERT INTO device_codes (code_hash, user_code, label, interval, expires_at, last_poll, state) "
                  "VALUES (?, ?, ?, ?, ?, ?, 'pending')")
          .Bind(HashKey(grant.device_code))
          .Bind(grant.user_code)
          .Bind(label)
          .Bind(interval)
          .Bind(now + lifetime)
          .Bind(now)
          .Run();
    }
    return Error("no free user code");
  });
  if (!st.ok()) return st.error();
  return grant;
}

Result<std::optional<DeviceLogin>> Store::FindDeviceLogin(const std::string& user_code) {
  Stmt stmt(db_, "SELECT user_code, label, state, expires_at FROM device_codes WHERE user_code = ?");
  // The lookup is case-insensitive only through the upper-casing; the stored codes are upper case.
  auto row = stmt.Bind(upperASCII(user_code)).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<DeviceLogin>();
  return std::optional<DeviceLogin>(DeviceLogin{stmt.Text(0), stmt.Text(1), stmt.Text(2), stmt.Int(3)});
}

Status Store::DecideDeviceLogin(const std::string& user_code, bool approve, const std::string& email,
                                std::int64_t now) {
  return Transaction([&]() -> Status {
    auto login = FindDeviceLogin(user_code);
    if (!login.ok()) return login.error();
    if (!*login) return notFound("code", user_code);
    const std::string& code = (*login)->user_code;
    // Checks run in this order: an unknown code, then expiry (now at or past expires_at), then a
    // decision already made. An issued code is reported as approved.
    if (now >= (*login)->expires_at) return Error("code " + base::Quote(code) + " has expired");
    if ((*login)->state != "pending") {
      return Error("code " + base::Quote(code) + " was already " + ((*login)->state == "denied" ? "denied" : "approved"));
    }
    // A denial needs no user. An approval needs an existing user, whose id is recorded on the
    // code.
    if (!approve) return Stmt(db_, "UPDATE device_codes SET state = 'denied' WHERE user_code = ?").Bind(code).Run();
    auto user = FindUser(email);
    if (!user.ok()) return user.error();
    if (!*user) return notFound("user", email);
    return Stmt(db_, "UPDATE device_codes SET state = 'approved', user_id = ? WHERE user_code = ?")
        .Bind(std::stoll((*user)->id))
        .Bind(code)
        .Run();
  });
}

Result<DevicePoll> Store::PollDeviceLogin(const std::string& device_code, std::int64_t now) {
  DevicePoll poll;
  auto st = Transaction([&]() -> Status {
    Stmt find(db_,
              "SELECT d.id, d.label, d.interval, d.expires_at, d.last_poll, d.state, u.email FROM device_codes d "
              "LEFT JOIN users u ON u.id = d.user_id WHERE d.code_hash = ?");
    auto row = find.Bind(HashKey(device_code)).Step();
    if (!row.ok()) return row.error();
    if (!*row) {
      poll.state = DevicePoll::State::kUnknown;
      return {};
    }
    std::int64_t id = find.Int(0);
    std::string state = find.Text(5);
    // An issued code answers "used" before the expiry check, so a redeemed code never reads as
    // expired.
    if (state == "issued") {
      poll.state = DevicePoll::State::kUsed;
      return {};
    }
    if (now >= find.Int(3)) {
      poll.state = DevicePoll::State::kExpired;
      return {};
    }
    // too_soon is computed before last_poll is overwritten. For example, interval 5, last_poll 100
    // and now 103 give 3 < 5, so the reply is slow-down. last_poll becomes 103 all the same, so
    // polling too fast keeps pushing the next allowed time back.
    bool too_soon = now - find.Int(4) < find.Int(2);
    CUECARD_TRY(Stmt(db_, "UPDATE device_codes SET last_poll = ? WHERE id = ?").Bind(now).Bind(id).Run());
    if (too_soon) {
      poll.state = DevicePoll::State::kSlowDown;
      return {};
    }
    if (state == "denied") {
      poll.state = DevicePoll::State::kDenied;
      return {};
    }
    if (state == "pending") {
      poll.state = DevicePoll::State::kPending;
      return {};
    }
    // Only the approved state reaches here. PutUserAPIKey opens a Transaction inside this one,
    // which runs inline, so the new key and the 'issued' state commit or roll back together.
    auto key = NewAPIKey();
    if (!key.ok()) return key.error();
    auto record = PutUserAPIKey(find.Text(6), *key, find.Text(1));
    if (!record.ok()) return record.error();
    CUECARD_TRY(Stmt(db_, "UPDATE device_codes SET state = 'issued', key_id = ? WHERE id = ?")
                    .Bind(std::stoll(record->id))
                    .Bind(id)
                    .Run());
    // The plain key is returned only in this reply; the database keeps only its hash.
    poll = {DevicePoll::State::kIssued, std::move(*key), std::move(*record)};
    return {};
  });
  if (!st.ok()) return st.error();
  return poll;
}

}  // namespace cuecard::registry::store
