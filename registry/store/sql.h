/*
 * A thin wrapper over one prepared SQLite statement, shared by the store's source files.
 * Parameters are bound in call order, starting at index 1, and results are read column by column
 * after Step returns a row. A statement that failed to prepare is only reported when it is
 * stepped. Statements are not copyable, and each is finalized when it goes out of scope.
 */
#pragma once

// The statement wrapper the store's files share; not part of the store's
// interface.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"

namespace cuecard::registry::store {

// Reads the connection's most recent error message, so it has to be called before another call on
// the same handle replaces it.
inline base::Error sqliteError(sqlite3* db) {
  return base::Error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

// A prepared statement with bound parameters; values never enter SQL text.
class Stmt {
 public:
  // On a preparation failure stmt_ stays null and the error surfaces at the first Step. The -1
  // length makes SQLite read the SQL up to its terminating NUL.
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Stmt() { sqlite3_finalize(stmt_); }
  // Copying is deleted because two copies would both finalize the same statement.
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(const std::string& text) {
    // The pre-increment numbers parameters 1, 2, 3… in call order. SQLITE_TRANSIENT makes SQLite
    // copy the bytes, so temporaries such as Bind(HashKey(key)) may be passed.
    sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Bytes as a BLOB; empty bytes become SQL NULL.
  Stmt& BindBlob(const std::string& bytes) {
    if (bytes.empty()) {
      sqlite3_bind_null(stmt_, ++index_);
      return *this;
    }
    sqlite3_bind_blob(stmt_, ++index_, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Bind(std::int64_t number) {
    sqlite3_bind_int64(stmt_, ++index_, number);
    return *this;
  }
  Stmt& BindReal(double number) {
    sqlite3_bind_double(stmt_, ++index_, number);
    return *this;
  }
  // An absent number becomes SQL NULL.
  Stmt& BindReal(const std::optional<double>& number) {
    if (!number) {
      sqlite3_bind_null(stmt_, ++index_);
      return *this;
    }
    return BindReal(*number);
  }
  // JSON is stored as compact text; null becomes SQL NULL.
  Stmt& BindJSON(const base::JSONValue& value) {
    if (value.is_null()) {
      sqlite3_bind_null(stmt_, ++index_);
      return *this;
    }
    // Null JSON was handled above; any other value is stored as compact text without HTML
    // escaping, through the text Bind.
    return Bind(base::EncodeJSON(value, {.escape_html = false}).value());
  }

  /// True for a row, false when done.
  base::Result<bool> Step() {
    // This is where a statement that failed to prepare is reported.
    if (!stmt_) return sqliteError(db_);
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return sqliteError(db_);
  }
  base::Status Run() {
    // Steps once and ignores any row, which suits INSERT, UPDATE and DELETE.
    auto row = Step();
    if (!row.ok()) return row.error();
    return {};
  }

  std::string Text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    // A NULL column reads as an empty string.
    if (!text) return {};
    // The length comes from sqlite3_column_bytes, so text containing NUL bytes is kept whole.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
  }
  std::string Blob(int column) const {
    const void* bytes = sqlite3_column_blob(stmt_, column);
    if (!bytes) return {};
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
  }
  // Per SQLite's conversion rules, NULL reads as 0 here and in Double, so callers use IsNull where
  // absence matters.
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  double Double(int column) const { return sqlite3_column_double(stmt_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  base::Result<base::JSONValue> JSON(int column) const {
    // A NULL column gives a default JSONValue, which mirrors BindJSON storing null as SQL NULL.
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return base::JSONValue();
    auto value = base::ParseJSON(Text(column));
    if (!value.ok()) return value.error().Wrap("reading stored JSON");
    return value;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  // The next parameter index minus one; it only ever grows, so a Stmt is bound once.
  int index_ = 0;
};

}  // namespace cuecard::registry::store
