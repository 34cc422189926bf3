// Eval definitions and their runs. A run's cases are kept as the JSON the
// registry answers, one row per case.
#include <sqlite3.h>

#include "base/text.h"
#include "registry/store/sql.h"
#include "registry/store/store.h"

namespace cuecard::registry::store {

using base::Error;
using base::JSONValue;
using base::Result;
using base::Status;

namespace {

// The current UTC time as an SQL expression in the same text format as the schema's column
// defaults. It is spliced into statement text, so the database computes the time.
constexpr const char* kNow = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";

// Joins constant SQL around kNow. For example, withNow("… started_at = ", " WHERE id = ?") puts
// the timestamp between the two pieces; only constant text is spliced, and values are still bound.
std::string withNow(const char* before, const char* after = "") { return std::string(before) + kNow + after; }

// Column positions here are the indexes readEval reads. The trailing space lets callers append a
// WHERE clause directly.
constexpr const char* kEvalColumns =
    "SELECT e.id, w.name, p.name, v.version, v.id, e.yaml, e.description, e.dataset_version_id, "
    "e.passing_threshold, e.created_at, e.updated_at FROM evals e "
    "JOIN prompt_versions v ON v.id = e.version_id JOIN prompts p ON p.id = v.prompt_id "
    "JOIN workspaces w ON w.id = p.workspace_id ";

EvalRecord readEval(const Stmt& stmt) {
  // Row ids are returned as decimal text. The first eight columns fill the record's fields in
  // order, and v.id becomes the prompt version id.
  EvalRecord eval{std::to_string(stmt.Int(0)), stmt.Text(1), stmt.Text(2), stmt.Text(3),
                  std::to_string(stmt.Int(4)), stmt.Text(5), stmt.Text(6), stmt.Text(7)};
  // A NULL threshold leaves passing_threshold unset rather than 0, so "no threshold" survives a
  // round trip.
  if (!stmt.IsNull(8)) eval.passing_threshold = stmt.Double(8);
  eval.created_at = stmt.Text(9);
  eval.updated_at = stmt.Text(10);
  return eval;
}

// Reads only the first row. The queries that use it filter by unique keys, so there is at most one
// row.
Result<std::optional<EvalRecord>> oneEval(Stmt& stmt) {
  auto row = stmt.Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<EvalRecord>();
  return std::optional<EvalRecord>(readEval(stmt));
}

// Column order matches the indexes read by readRun.
constexpr const char* kRunColumns =
    "SELECT id, eval_id, status, verdict, provider, model, total_score, passing_threshold, processed_cases, "
    "error_message, snapshot, detail, created_at, started_at, finished_at FROM eval_runs ";

// Fails when stored snapshot or detail text no longer parses as JSON. started_at and finished_at
// stay unset while their columns are NULL.
Result<EvalRunRecord> readRun(const Stmt& stmt) {
  EvalRunRecord run{std::to_string(stmt.Int(0)), std::to_string(stmt.Int(1)), stmt.Text(2), stmt.Text(3),
                    stmt.Text(4), stmt.Text(5), stmt.Double(6)};
  if (!stmt.IsNull(7)) run.passing_threshold = stmt.Double(7);
  run.processed_cases = stmt.Int(8);
  run.error_message = stmt.Text(9);
  auto snapshot = stmt.JSON(10);
  if (!snapshot.ok()) return snapshot.error();
  run.snapshot = std::move(*snapshot);
  auto detail = stmt.JSON(11);
  if (!detail.ok()) return detail.error();
  run.detail = std::move(*detail);
  run.created_at = stmt.Text(12);
  if (!stmt.IsNull(13)) run.started_at = stmt.Text(13);
  if (!stmt.IsNull(14)) run.finished_at = stmt.Text(14);
  return run;
}

// Ids are decimal texts; anything else names no row.
std::int64_t idOf(const std::string& id) {
  // At most 18 digits always fits in a signed 64-bit integer, whose maximum has 19 digits, so
  // stoll cannot overflow. For example, "x1", "" or a 19-digit string give -1, which matches no
  // automatically assigned rowid.
  if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoll(id);
}

}  // namespace

// Stores or replaces the one eval of a prompt version. The upsert is keyed on version_id, so a
// second put keeps the row's id and created_at and refreshes updated_at. The stored record is then
// read back outside the transaction.
Result<EvalRecord> Store::PutEval(const std::string& workspace, const std::string& prompt, const std::string& version,
                                  const EvalRecord& eval) {
  auto st = Transaction([&]() -> Status {
    auto prompt_id = promptID(workspace, prompt);
    if (!prompt_id.ok()) return prompt_id.error();
    Stmt find(db_, "SELECT id FROM prompt_versions WHERE prompt_id = ? AND version = ?");
    auto row = find.Bind(*prompt_id).Bind(version).Step();
    if (!row.ok()) return row.error();
    // A label that does not exist for this prompt is reported as NotFound, e.g. version "9.9.9"
    // not found.
    if (!*row) return base::NotFoundError("version " + base::Quote(version) + " not found");
    return Stmt(db_, withNow("INSERT INTO evals (version_id, yaml, description, dataset_version_id, passing_threshold) "
                             "VALUES (?, ?, ?, ?, ?) ON CONFLICT (version_id) DO UPDATE SET yaml = excluded.yaml, "
                             "description = excluded.description, dataset_version_id = excluded.dataset_version_id, "
                             "passing_threshold = excluded.passing_threshold, updated_at = ")
                         .c_str())
        .Bind(find.Int(0))
        .Bind(eval.yaml)
        .Bind(eval.description)
        .Bind(eval.dataset_version_id)
        .BindReal(eval.passing_threshold)
        .Run();
  });
  if (!st.ok()) return st.error();
  auto stored = FindEval(workspace, prompt, version);
  if (!stored.ok()) return stored.error();
  return **stored;
}

// Matches by names through the joins, so it needs no ids from the caller.
Result<std::optional<EvalRecord>> Store::FindEval(const std::string& workspace, const std::string& prompt,
                                                  const std::string& version) {
  Stmt stmt(db_, (std::string(kEvalColumns) + "WHERE w.name = ? AND p.name = ? AND v.version = ?").c_str());
  stmt.Bind(workspace).Bind(prompt).Bind(version);
  return oneEval(stmt);
}

Result<std::optional<EvalRecord>> Store::FindEvalByID(const std::string& id) {
  Stmt stmt(db_, (std::string(kEvalColumns) + "WHERE e.id = ?").c_str());
  // A malformed id binds as -1 and simply finds nothing.
  stmt.Bind(idOf(id));
  return oneEval(stmt);
}

// Returns false when no eval exists for that version. Deleting the row cascades to its runs and
// their cases.
Result<bool> Store::DeleteEval(const std::string& workspace, const std::string& prompt, const std::string& version) {
  bool deleted = false;
  auto st = Transaction([&]() -> Status {
    auto eval = FindEval(workspace, prompt, version);
    if (!eval.ok()) return eval.error();
    if (!*eval) return {};
    deleted = true;
    return Stmt(db_, "DELETE FROM evals WHERE id = ?").Bind(idOf((*eval)->id)).Run();
  });
  if (!st.ok()) return st.error();
  return deleted;
}

// A new run starts QUEUED with processed_cases 0. The eval is checked first so that an unknown
// eval id gives a readable NotFound error.
Result<EvalRunRecord> Store::CreateEvalRun(const EvalRunRecord& run) {
  std::int64_t id = 0;
  auto st = Transaction([&]() -> Status {
    auto eval = FindEvalByID(run.eval_id);
    if (!eval.ok()) return eval.error();
    if (!*eval) return base::NotFoundError("eval " + base::Quote(run.eval_id) + " not found");
    CUECARD_TRY(Stmt(db_,
                     "INSERT INTO eval_runs (eval_id, status, provider, model, passing_threshold, snapshot, detail) "
                     "VALUES (?, 'QUEUED', ?, ?, ?, ?, ?)")
                    .Bind(idOf(run.eval_id))
                    .Bind(run.provider)
                    .Bind(run.model)
                    .BindReal(run.passing_threshold)
                    .BindJSON(run.snapshot)
                    .BindJSON(run.detail)
                    .Run());
    // Read inside the transaction, right after the insert, so the id belongs to this insert.
    id = sqlite3_last_insert_rowid(db_);
    return {};
  });
  if (!st.ok()) return st.error();
  auto stored = FindEvalRun(std::to_string(id));
  if (!stored.ok()) return stored.error();
  return **stored;
}

// Returns nothing both for a malformed id and for an unknown one.
Result<std::optional<EvalRunRecord>> Store::FindEvalRun(const std::string& id) {
  Stmt stmt(db_, (std::string(kRunColumns) + "WHERE id = ?").c_str());
  auto row = stmt.Bind(idOf(id)).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<EvalRunRecord>();
  auto run = readRun(stmt);
  if (!run.ok()) return run.error();
  return std::optional<EvalRunRecord>(std::move(*run));
}

Result<std::vector<EvalRunRecord>> Store::ListEvalRuns(const std::string& eval_id) {
  // Newest run first, since ids grow with creation.
  Stmt stmt(db_, (std::string(kRunColumns) + "WHERE eval_id = ? ORDER BY id DESC").c_str());
  stmt.Bind(idOf(eval_id));
  std::vector<EvalRunRecord> out;
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    auto run = readRun(stmt);
    if (!run.ok()) return run.error();
    out.push_back(std::move(*run));
  }
}

// Runs still QUEUED or RUNNING, oldest first, as decimal ids.
Result<std::vector<std::string>> Store::UnfinishedEvalRuns() {
  Stmt stmt(db_, "SELECT id FROM eval_runs WHERE status IN ('QUEUED', 'RUNNING') ORDER BY id");
  std::vector<std::string> out;
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    out.push_back(std::to_string(stmt.Int(0)));
  }
}

// Restarting a run discards its earlier case results before resetting the counter and the start
// time. Both steps share one transaction, so a run is never left RUNNING with old cases counted.
Status Store::StartEvalRun(const std::string& id) {
  return Transaction([&]() -> Status {
    CUECARD_TRY(Stmt(db_, "DELETE FROM eval_run_cases WHERE run_id = ?").Bind(idOf(id)).Run());
    return Stmt(db_, withNow("UPDATE eval_runs SET status = 'RUNNING', processed_cases = 0, started_at = ",
                             " WHERE id = ?")
                         .c_str())
        .Bind(idOf(id))
        .Run();
  });
}

// INSERT OR REPLACE on (run_id, case_index) overwrites a case written twice. The counter is then
// recounted from the table, not incremented. For example, writing index 1, then 0, then 0 again
// leaves processed_cases at 2. A run id with no run row fails the foreign key.
Status Store::PutEvalRunCase(const std::string& run_id, std::int64_t index, const JSONValue& detail) {
  return Transaction([&]() -> Status {
    CUECARD_TRY(Stmt(db_, "INSERT OR REPLACE INTO eval_run_cases (run_id, case_index, detail) VALUES (?, ?, ?)")
                    .Bind(idOf(run_id))
                    .Bind(index)
                    .BindJSON(detail)
                    .Run());
    // ?1 appears twice but is bound once: Stmt numbers parameters from 1 in call order.
    return Stmt(db_,
                "UPDATE eval_runs SET processed_cases = (SELECT COUNT(*) FROM eval_run_cases WHERE run_id = ?1) "
                "WHERE id = ?1")
        .Bind(idOf(run_id))
        .Run();
  });
}

Result<std::vector<JSONValue>> Store::EvalRunCases(const std::string& run_id) {
  // Sorted by case_index, so cases written out of order come back in index order.
  Stmt stmt(db_, "SELECT detail FROM eval_run_cases WHERE run_id = ? ORDER BY case_index");
  stmt.Bind(idOf(run_id));
  std::vector<JSONValue> out;
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    auto detail = stmt.JSON(0);
    if (!detail.ok()) return detail.error();
    out.push_back(std::move(*detail));
  }
}

// Only the two end states are accepted. Provider, model, threshold, snapshot and processed_cases
// are left as they were. COALESCE keeps an existing started_at and otherwise sets it to the finish
// time. An id that matches no row updates nothing and still reports success.
Status Store::FinishEvalRun(const EvalRunRecord& run) {
  if (run.status != "SUCCEEDED" && run.status != "FAILED") {
    return Error("a run ends SUCCEEDED or FAILED, not " + base::Quote(run.status));
  }
  std::string sql = std::string("UPDATE eval_runs SET status = ?, verdict = ?, total_score = ?, error_message = ?, "
                                "detail = ?, started_at = COALESCE(started_at, ") +
                    kNow + "), finished_at = " + kNow + " WHERE id = ?";
  return Stmt(db_, sql.c_str())
      .Bind(run.status)
      .Bind(run.verdict)
      .BindReal(run.total_score)
      .Bind(run.error_message)
      .BindJSON(run.detail)
      .Bind(idOf(run.id))
      .Run();
}

}  // namespace cuecard::registry::store
