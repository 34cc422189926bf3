// Tool contracts: the catalogue entries and the draft lifecycle of their
// versions (the versions themselves are stored by PutToolVersion).
#include <sqlite3.h>

#include "base/text.h"
#include "registry/store/sql.h"
#include "registry/store/store.h"

namespace cuecard::registry::store {

using base::Error;
using base::Result;
using base::Status;

namespace {

// Shared head of every tool read. The column order here is the order in which readTool reads by
// index. The join to workspaces lets callers filter by workspace name or id by appending a WHERE
// clause right after the trailing space.
constexpr const char* kToolColumns =
    "SELECT t.id, t.name, t.description, t.visibility, t.tags, t.created_at, t.updated_at FROM tools t "
    "JOIN workspaces w ON w.id = t.workspace_id ";

// Turns the current row of a kToolColumns query into a ToolRecord. The integer id becomes its
// decimal text, and a tags column that fails JSON parsing fails the whole read rather than giving
// a record with empty tags.
Result<ToolRecord> readTool(const Stmt& stmt) {
  auto tags = stmt.JSON(4);
  if (!tags.ok()) return tags.error();
  return ToolRecord{std::to_string(stmt.Int(0)),
                    stmt.Text(1),
                    stmt.Text(2),
                    stmt.Text(3),
                    std::move(*tags),
                    stmt.Text(5),
                    stmt.Text(6)};
}

}  // namespace

// Looks up a tool's internal row id by workspace name and tool name. A missing workspace and a
// missing tool give the same not-found error, because the join finds no row in either case.
Result<std::int64_t> Store::toolID(const std::string& workspace, const std::string& tool) {
  Stmt stmt(
      db_,
      "SELECT t.id FROM tools t JOIN workspaces w ON w.id = t.workspace_id WHERE w.name = ? AND t.name = ?");
  auto row = stmt.Bind(workspace).Bind(tool).Step();
  if (!row.ok()) return row.error();
  if (!*row) return base::NotFoundError("tool " + base::Quote(tool) + " not found");
  return stmt.Int(0);
}

Status Store::PutTool(const std::string& workspace, const ToolRecord& tool) {
  // Visibility is checked before any transaction opens, so an invalid value changes nothing. The
  // comparison is exact, so a lower-case "public" is refused.
  if (tool.visibility != "PUBLIC" && tool.visibility != "PRIVATE") {
    return Error("invalid visibility " + base::Quote(tool.visibility) + " (want PUBLIC or PRIVATE)");
  }
  return Transaction([&]() -> Status {
    auto id = workspaceID(workspace);
    if (!id.ok()) return id.error();
    auto current = FindTool(workspace, tool.name);
    if (!current.ok()) return current.error();
    // If description, visibility and tags are all unchanged, the call returns without writing, so
    // updated_at keeps its old value. A tool that does not exist yet always goes on to the insert.
    if (*current && (*current)->description == tool.description &&
        (*current)->visibility == tool.visibility && (*current)->tags == tool.tags) {
      return {};
    }
    // The upsert either inserts a new tool with default timestamps or, on a clash of the
    // workspace/name key, overwrites the three editable fields and stamps updated_at with the
    // current UTC time in milliseconds.
    return Stmt(
               db_,
               "INSERT INTO tools (workspace_id, name, description, visibility, tags) VALUES (?, ?, ?, ?, ?) "
               "ON CONFLICT (workspace_id, name) DO UPDATE SET description = excluded.description, "
               "visibility = excluded.visibility, tags = excluded.tags, "
               "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')")
        .Bind(*id)
        .Bind(tool.name)
        .Bind(tool.description)
        .Bind(tool.visibility)
        .BindJSON(tool.tags)
        .Run();
  });
}

// Returns an empty optional, not an error, when the tool or its workspace is absent. Only a
// failing query or unparsable tags give an error.
Result<std::optional<ToolRecord>> Store::FindTool(const std::string& workspace, const std::string& name) {
  Stmt stmt(db_, (std::string(kToolColumns) + "WHERE w.name = ? AND t.name = ?").c_str());
  auto row = stmt.Bind(workspace).Bind(name).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<ToolRecord>();
  auto tool = readTool(stmt);
  if (!tool.ok()) return tool.error();
  return std::optional<ToolRecord>(std::move(*tool));
}

Result<std::vector<ToolRecord>> Store::ListTools(const std::string& workspace) {
  // Unlike FindTool, an unknown workspace is an error here, so an empty list always means an
  // existing workspace with no tools.
  auto id = workspaceID(workspace);
  if (!id.ok()) return id.error();
  Stmt stmt(db_, (std::string(kToolColumns) + "WHERE w.id = ? ORDER BY t.name").c_str());
  stmt.Bind(*id);
  std::vector<ToolRecord> out;
  // Steps until the query runs out of rows. Any row whose tags fail to parse aborts the listing
  // and discards the rows already read.
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    auto tool = readTool(stmt);
    if (!tool.ok()) return tool.error();
    out.push_back(std::move(*tool));
  }
}

Result<std::int64_t> Store::DependentCount(const std::string& workspace, const std::string& tool) {
  auto id = toolID(workspace, tool);
  if (!id.ok()) return id.error();
  // Counts the distinct published prompt versions that pin any version of the tool. A prompt
  // version pinning two versions of the tool counts once, and unpublished prompt versions are not
  // counted.
  Stmt stmt(
      db_,
      "SELECT COUNT(DISTINCT pv.id) FROM version_tools vt JOIN tool_versions tv ON tv.id = "
      "vt.tool_version_id "
      "JOIN prompt_versions pv ON pv.id = vt.version_id WHERE tv.tool_id = ? AND pv.status = 'PUBLISHED'");
  auto row = stmt.Bind(*id).Step();
  if (!row.ok()) return row.error();
  return stmt.Int(0);
}

Status Store::PublishToolDraft(const std::string& workspace, const std::string& tool,
                               const std::string& version) {
  return Transaction([&]() -> Status {
    auto id = toolID(workspace, tool);
    if (!id.ok()) return id.error();
    // Only the first DRAFT row found is used. Publishing renames that row to the given version and
    // changes its status in place, so its id, and any pins on it, stay the same.
    Stmt draft(db_, "SELECT id FROM tool_versions WHERE tool_id = ? AND status = 'DRAFT'");
    auto found = draft.Bind(*id).Step();
    if (!found.ok()) return found.error();
    if (!*found) return base::NotFoundError("tool " + base::Quote(tool) + " has no draft");
    return Stmt(db_,
                "UPDATE tool_versions SET version = ?, status = 'PUBLISHED', "
                "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?")
        .Bind(version)
        .Bind(draft.Int(0))
        .Run();
  });
}

// Returns true only when a draft row was deleted. A tool with no draft gives false and no error.
// An unknown tool or a pinned draft gives an error and rolls the transaction back.
Result<bool> Store::DeleteToolDraft(const std::string& workspace, const std::string& tool) {
  bool deleted = false;
  auto st = Transaction([&]() -> Status {
    auto id = toolID(workspace, tool);
    if (!id.ok()) return id.error();
    // The subquery counts pins on this draft row from any prompt version, published or not.
    Stmt draft(
        db_,
        "SELECT tv.id, tv.version, (SELECT COUNT(*) FROM version_tools vt WHERE vt.tool_version_id = tv.id) "
        "FROM tool_versions tv WHERE tv.tool_id = ? AND tv.status = 'DRAFT'");
    auto found = draft.Bind(*id).Step();
    if (!found.ok()) return found.error();
    if (!*found) return {};
    // Pins hold the version itself; dropping it would leave them dangling.
    if (std::int64_t pins = draft.Int(2); pins > 0) {
      return Error("the draft " + draft.Text(1) + " of tool " + base::Quote(tool) + " is pinned by " +
                   std::to_string(pins) + " prompt version(s)");
    }
    CUECARD_TRY(Stmt(db_, "DELETE FROM tool_versions WHERE id = ?").Bind(draft.Int(0)).Run());
    // Set only after the delete succeeded. If Transaction then reports an error, that error is
    // returned instead of this flag.
    deleted = true;
    return {};
  });
  if (!st.ok()) return st.error();
  return deleted;
}

// Returns the drafts_made counter as it was before this call and increments it in the same
// transaction. With the counter at 0, the first call gets 0 and the second gets 1.
Result<std::int64_t> Store::CountToolDraft(const std::string& workspace, const std::string& tool) {
  std::int64_t before = 0;
  auto st = Transaction([&]() -> Status {
    auto id = toolID(workspace, tool);
    if (!id.ok()) return id.error();
    Stmt read(db_, "SELECT drafts_made FROM tools WHERE id = ?");
    auto row = read.Bind(*id).Step();
    if (!row.ok()) return row.error();
    before = read.Int(0);
    return Stmt(db_, "UPDATE tools SET drafts_made = drafts_made + 1 WHERE id = ?").Bind(*id).Run();
  });
  if (!st.ok()) return st.error();
  return before;
}

}  // namespace cuecard::registry::store
