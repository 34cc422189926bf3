// Workspaces' profiles, provider credentials and prompt collections.
#include <sqlite3.h>

#include "base/text.h"
#include "base/utf8.h"
#include "registry/store/sql.h"
#include "registry/store/store.h"
#include "userapi/model_providers.h"

namespace cuecard::registry::store {

using base::Error;
using base::Result;
using base::Status;

namespace {

// SQLite expression giving the current UTC time as an ISO-8601 string with fractional seconds. It
// is pasted into the SQL text rather than bound, because a bound value would be stored as a
// literal string instead of being evaluated.
constexpr const char* kNow = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";

// Joins SQL text around kNow. For example, withNow("UPDATE t SET updated_at = ", " WHERE id = ?")
// yields a statement that stamps the row with the time at which SQLite runs it.
std::string withNow(const char* before, const char* after = "") {
  return std::string(before) + kNow + after;
}

// ASCII-only upper-casing that does not depend on the locale. Bytes outside a-z, including the
// bytes of multibyte UTF-8 characters, are left as they are.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The last four characters (not bytes) of a key.
std::string lastFour(const std::string& key) {
  // starts collects the byte offset where each character begins, stepping by the decoded rune
  // size. Example: for "abcdé", where é is two bytes, starts is 0,1,2,3,4, which is five
  // characters, so the result is substr(1), "bcdé".
  std::vector<size_t> starts;
  for (size_t pos = 0; pos < key.size(); pos += base::DecodeRune(key, pos).size) starts.push_back(pos);
  // Keys of four characters or fewer, including an empty key, come back whole.
  if (starts.size() <= 4) return key;
  return key.substr(starts[starts.size() - 4]);
}

}  // namespace

// Resolves the collection's row id through the workspace name. A missing workspace and a missing
// collection give the same NotFound.
Result<std::int64_t> Store::collectionID(const std::string& workspace, const std::string& name) {
  Stmt stmt(db_,
            "SELECT c.id FROM collections c JOIN workspaces w ON w.id = c.workspace_id WHERE w.name = ? AND "
            "c.name = ?");
  auto row = stmt.Bind(workspace).Bind(name).Step();
  if (!row.ok()) return row.error();
  if (!*row) return base::NotFoundError("collection " + base::Quote(name) + " not found");
  return stmt.Int(0);
}

// The workspace lookup and the update run in one transaction; an unknown workspace fails in
// workspaceID before any update.
Status Store::SetWorkspaceProfile(const std::string& workspace, const std::string& display_name,
                                  const std::string& description) {
  return Transaction([&]() -> Status {
    auto id = workspaceID(workspace);
    if (!id.ok()) return id.error();
    return Stmt(db_, "UPDATE workspaces SET display_name = ?, description = ? WHERE id = ?")
        .Bind(display_name)
        .Bind(description)
        .Bind(*id)
        .Run();
  });
}

// A missing workspace is reported as an empty optional, not as an error.
Result<std::optional<WorkspaceRecord>> Store::FindWorkspace(const std::string& name) {
  Stmt stmt(db_, "SELECT name, display_name, description FROM workspaces WHERE name = ?");
  auto row = stmt.Bind(name).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<WorkspaceRecord>();
  return std::optional<WorkspaceRecord>(WorkspaceRecord{stmt.Text(0), stmt.Text(1), stmt.Text(2)});
}

// user_id is compared as text through CAST, so a string id matches however the column stores it.
// Rows are sorted by workspace name.
Result<std::vector<Membership>> Store::Memberships(const std::string& user_id) {
  Stmt stmt(db_,
            "SELECT m.role, w.name, w.display_name, w.description FROM workspace_members m "
            "JOIN workspaces w ON w.id = m.workspace_id WHERE CAST(m.user_id AS TEXT) = ? ORDER BY w.name");
  stmt.Bind(user_id);
  std::vector<Membership> out;
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    out.push_back({stmt.Text(0), {stmt.Text(1), stmt.Text(2), stmt.Text(3)}});
  }
}

Result<ProviderCredentialRecord> Store::PutProviderCredential(const std::string& workspace,
                                                              const std::string& provider,
                                                              const std::string& name,
                                                              const std::string& key) {
  // Input checks run before any transaction opens. The unknown-provider message lists every
  // accepted provider.
  if (!userapi::isValidModelConfigProvider(provider)) {
    std::vector<std::string> known(userapi::modelConfigProviders.begin(),
                                   userapi::modelConfigProviders.end());
    return Error("unknown provider " + base::Quote(provider) + " (want one of " + base::Join(known, ", ") +
                 ")");
  }
  if (key.empty()) return Error("provider credential key is empty");
  if (name.empty()) return Error("credential name is empty");
  // Upsert keyed by workspace and credential name. Storing under an existing name replaces the
  // provider, last four and hash, while models_error keeps its old value. Only the last four
  // characters and a hash of the key are written, never the key itself.
  auto st = Transaction([&]() -> Status {
    auto id = workspaceID(workspace);
    if (!id.ok()) return id.error();
    return Stmt(db_,
                "INSERT INTO provider_credentials (workspace_id, provider, name, last_four, key_hash) "
                "VALUES (?, ?, ?, ?, ?) ON CONFLICT (workspace_id, name) DO UPDATE SET provider = "
                "excluded.provider, "
                "last_four = excluded.last_four, key_hash = excluded.key_hash")
        .Bind(*id)
        .Bind(upper(provider))
        .Bind(name)
        .Bind(lastFour(key))
        .Bind(HashKey(key))
        .Run();
  });
  if (!st.ok()) return st.error();
  // Re-reads the workspace's credentials so the returned record carries its id and created_at,
  // which the insert does not hand back.
  auto all = ProviderCredentials(workspace);
  if (!all.ok()) return all.error();
  for (auto& credential : *all) {
    if (credential.name == name) return std::move(credential);
  }
  return Error("provider credential " + base::Quote(name) + " vanished");
}

Status Store::SetProviderModelsError(const std::string& workspace, const std::string& name,
                                     const std::string& error) {
  return Transaction([&]() -> Status {
    auto id = workspaceID(workspace);
    if (!id.ok()) return id.error();
    CUECARD_TRY(
        Stmt(db_, "UPDATE provider_credentials SET models_error = ? WHERE workspace_id = ? AND name = ?")
            .Bind(error)
            .Bind(*id)
            .Bind(name)
            .Run());
    // sqlite3_changes reports the rows touched by the last statement on this connection. The
    // UPDATE succeeds whether or not a row matched, so zero is the only sign that no credential of
    // that name exists.
    if (sqlite3_changes(db_) == 0)
      return base::NotFoundError("provider credential " + base::Quote(name) + " not found");
    return {};
  });
}

// Ordered by id, that is, by creation; the numeric id is turned into a string for the record.
Result<std::vector<ProviderCredentialRecord>> Store::ProviderCredentials(const std::string& workspace) {
  auto id = workspaceID(workspace);
  if (!id.ok()) return id.error();
  Stmt stmt(db_,
            "SELECT id, provider, name, last_four, models_error, created_at FROM provider_credentials "
            "WHERE workspace_id = ? ORDER BY id");
  stmt.Bind(*id);
  std::vector<ProviderCredentialRecord> out;
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    out.push_back(
        {std::to_string(stmt.Int(0)), stmt.Text(1), stmt.Text(2), stmt.Text(3), stmt.Text(4), stmt.Text(5)});
  }
}

Status Store::CreateCollection(const std::string& workspace, const CollectionRecord& collection) {
  return Transaction([&]() -> Status {
    auto id = workspaceID(workspace);
    if (!id.ok()) return id.error();
    // The existence check runs in the same transaction as the insert. A duplicate name gives a
    // plain error, not NotFound.
    auto existing = FindCollection(workspace, collection.name);
    if (!existing.ok()) return existing.error();
    if (*existing) return Error("collection " + base::Quote(collection.name) + " already exists");
    return Stmt(db_, withNow("INSERT INTO collections (workspace_id, name, description, readme, visibility, "
                             "updated_at) "
                             "VALUES (?, ?, ?, ?, ?, ",
                             ")")
                         .c_str())
        .Bind(*id)
        .Bind(collection.name)
        .Bind(collection.description)
        .Bind(collection.readme)
        .Bind(collection.visibility)
        .Run();
  });
}

Result<std::optional<CollectionRecord>> Store::FindCollection(const std::string& workspace,
                                                              const std::string& name) {
  Stmt stmt(
      db_,
      "SELECT c.name, c.description, c.readme, c.visibility, c.created_at, c.updated_at FROM collections c "
      "JOIN workspaces w ON w.id = c.workspace_id WHERE w.name = ? AND c.name = ?");
  auto row = stmt.Bind(workspace).Bind(name).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<CollectionRecord>();
  return std::optional<CollectionRecord>(
      CollectionRecord{stmt.Text(0), stmt.Text(1), stmt.Text(2), stmt.Text(3), stmt.Text(4), stmt.Text(5)});
}

Status Store::UpdateCollection(const std::string& workspace, const CollectionRecord& collection) {
  return Transaction([&]() -> Status {
    // collectionID runs first, so a missing collection fails with NotFound before the found record
    // is dereferenced below.
    auto id = collectionID(workspace, collection.name);
    if (!id.ok()) return id.error();
    auto current = FindCollection(workspace, collection.name);
    if (!current.ok()) return current.error();
    const CollectionRecord& was = **current;
    // Applying the same seed again leaves the update time alone.
    if (was.description == collection.description && was.readme == collection.readme &&
        was.visibility == collection.visibility) {
      return {};
    }
    return Stmt(db_,
                withNow("UPDATE collections SET description = ?, readme = ?, visibility = ?, updated_at = ",
                        " WHERE id = ?")
                    .c_str())
        .Bind(collection.description)
        .Bind(collection.readme)
        .Bind(collection.visibility)
        .Bind(*id)
        .Run();
  });
}

// Gives the first collection holding the prompt, or an empty optional when no collection does. An
// unknown prompt is reported as an error from promptID.
Result<std::optional<std::string>> Store::CollectionOf(const std::string& workspace,
                                                       const std::string& prompt) {
  auto prompt_id = promptID(workspace, prompt);
  if (!prompt_id.ok()) return prompt_id.error();
  Stmt stmt(db_,
            "SELECT c.name FROM collection_members m JOIN collections c ON c.id = m.collection_id WHERE "
            "m.prompt_id = ?");
  auto row = stmt.Bind(*prompt_id).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(stmt.Text(0));
}

// Moves a prompt into collection, or out of every collection when collection is empty. Each
// collection that gains or loses the prompt gets a fresh updated_at.
Status Store::SetPromptCollection(const std::string& workspace, const std::string& prompt,
                                  const std::optional<std::string>& collection) {
  return Transaction([&]() -> Status {
    auto prompt_id = promptID(workspace, prompt);
    if (!prompt_id.ok()) return prompt_id.error();
    // Stays 0 when no collection is given; in that case the method returns before the insert that
    // would use it.
    std::int64_t target = 0;
    if (collection) {
      auto id = collectionID(workspace, *collection);
      if (!id.ok()) return id.error();
      target = *id;
    }
    const std::string touch = withNow("UPDATE collections SET updated_at = ", " WHERE id = ?");
    Stmt current(db_, "SELECT collection_id FROM collection_members WHERE prompt_id = ?");
    auto row = current.Bind(*prompt_id).Step();
    if (!row.ok()) return row.error();
    if (*row) {
      std::int64_t was = current.Int(0);
      // The prompt is already in the requested collection, so nothing changes and no timestamp
      // moves.
      if (was == target) return {};
      // Leaving the old collection removes the membership row and stamps that collection's
      // updated_at.
      CUECARD_TRY(Stmt(db_, "DELETE FROM collection_members WHERE prompt_id = ?").Bind(*prompt_id).Run());
      CUECARD_TRY(Stmt(db_, touch.c_str()).Bind(was).Run());
    }
    if (!collection) return {};
    // Appends at the end: position is one past the current maximum, or 0 for an empty collection.
    // For example, with positions 0, 1 and 2 the prompt gets 3.
    CUECARD_TRY(
        Stmt(db_,
             "INSERT INTO collection_members (collection_id, prompt_id, position) VALUES (?, ?, "
             "(SELECT COALESCE(MAX(position) + 1, 0) FROM collection_members WHERE collection_id = ?))")
            .Bind(target)
            .Bind(*prompt_id)
            .Bind(target)
            .Run());
    return Stmt(db_, touch.c_str()).Bind(target).Run();
  });
}

}  // namespace cuecard::registry::store
