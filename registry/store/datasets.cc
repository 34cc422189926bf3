// Datasets: the catalogue entries and the draft-first lifecycle of their
// versions, whose cases are kept as gzip-compressed JSON Lines.
#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <regex>

#include "base/semver.h"
#include "base/text.h"
#include "registry/datasets/formats.h"
#include "registry/datasets/gzip.h"
#include "registry/datasets/jsonschema.h"
#include "registry/store/sql.h"
#include "registry/store/store.h"

namespace cuecard::registry::store {

using base::Error;
using base::JSONValue;
using base::Result;
using base::Status;

namespace {

constexpr const char* kDatasetColumns =
    "SELECT d.id, d.name, d.description, d.visibility, d.created_at, d.updated_at FROM datasets d "
    "JOIN workspaces w ON w.id = d.workspace_id ";
constexpr const char* kVersionColumns =
    "SELECT v.id, v.version, v.status, v.schema, v.case_count, v.byte_size, v.created_at, v.updated_at "
    "FROM dataset_versions v ";
constexpr const char* kNow = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";

Error badInput(const std::string& message) { return base::CodedError(message, "BAD_USER_INPUT"); }
Error notFound(const std::string& message) { return base::CodedError(message, "NOT_FOUND"); }

DatasetRecord readDataset(const Stmt& stmt) {
  return {std::to_string(stmt.Int(0)), stmt.Text(1), stmt.Text(2), stmt.Text(3), stmt.Text(4), stmt.Text(5)};
}

Result<DatasetVersionRecord> readVersion(const Stmt& stmt) {
  auto schema = stmt.JSON(3);
  if (!schema.ok()) return schema.error();
  return DatasetVersionRecord{std::to_string(stmt.Int(0)), stmt.Text(1), stmt.Text(2), std::move(*schema),
                              stmt.Int(4),                 stmt.Int(5),  stmt.Text(6), stmt.Text(7)};
}

std::string quoted(const std::string& name) { return base::Quote(name); }

std::vector<base::Version> publishedOf(const std::vector<DatasetVersionRecord>& versions) {
  std::vector<base::Version> out;
  for (const auto& version : versions) {
    if (version.status != "PUBLISHED") continue;
    if (auto semver = base::ParseStrict(version.version); semver.ok()) out.push_back(std::move(*semver));
  }
  return out;
}

std::optional<base::Version> latest(const std::vector<base::Version>& versions) {
  if (versions.empty()) return std::nullopt;
  return *std::max_element(versions.begin(), versions.end());
}

const DatasetVersionRecord* labelled(const std::vector<DatasetVersionRecord>& versions, const std::string& label) {
  for (const auto& version : versions) {
    if (label == "draft" ? version.status == "DRAFT" : version.version == label) return &version;
  }
  return nullptr;
}

Result<std::vector<JSONValue>> decodeCases(const std::string& gzip) {
  if (gzip.empty()) return std::vector<JSONValue>();
  auto text = datasets::Gunzip(gzip);
  if (!text.ok()) return text.error().Wrap("reading stored cases");
  auto cases = datasets::ParseCases("cases.jsonl", *text);
  if (!cases.ok()) return cases.error().Wrap("reading stored cases");
  return cases;
}

}  // namespace

Result<std::int64_t> Store::datasetID(const std::string& workspace, const std::string& name) {
  Stmt stmt(db_, "SELECT d.id FROM datasets d JOIN workspaces w ON w.id = d.workspace_id WHERE w.name = ? AND d.name = ?");
  auto row = stmt.Bind(workspace).Bind(name).Step();
  if (!row.ok()) return row.error();
  if (!*row) return notFound("dataset " + quoted(name) + " not found");
  return stmt.Int(0);
}

Status Store::CreateDataset(const std::string& workspace, const DatasetRecord& dataset) {
  static const std::regex kName("[a-z0-9._-]{5,214}");
  if (!std::regex_match(dataset.name, kName)) {
    return badInput("invalid dataset name " + quoted(dataset.name) +
                    ": use 5 to 214 lower-case letters, digits, \"-\", \"_\" or \".\"");
  }
  if (dataset.visibility != "PUBLIC" && dataset.visibility != "PRIVATE") {
    return badInput("invalid visibility " + quoted(dataset.visibility) + " (want PUBLIC or PRIVATE)");
  }
  return Transaction([&]() -> Status {
    auto ws = workspaceID(workspace);
    if (!ws.ok()) return notFound(ws.error().Text());
    auto existing = FindDataset(workspace, dataset.name);
    if (!existing.ok()) return existing.error();
    if (*existing) return badInput("dataset " + quoted(dataset.name) + " already exists");
    CUECARD_TRY(Stmt(db_, "INSERT INTO datasets (workspace_id, name, description, visibility) VALUES (?, ?, ?, ?)")
                    .Bind(*ws)
                    .Bind(dataset.name)
                    .Bind(dataset.description)
                    .Bind(dataset.visibility)
                    .Run());
    auto draft = CreateDatasetDraft(workspace, dataset.name);
    if (!draft.ok()) return draft.error();
    return {};
  });
}

Result<std::optional<DatasetRecord>> Store::FindDataset(const std::string& workspace, const std::string& name) {
  Stmt stmt(db_, (std::string(kDatasetColumns) + "WHERE w.name = ? AND d.name = ?").c_str());
  auto row = stmt.Bind(workspace).Bind(name).Step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<DatasetRecord>();
  return std::optional<DatasetRecord>(readDataset(stmt));
}

Result<std::vector<DatasetRecord>> Store::ListDatasets(const std::string& workspace) {
  auto ws = workspaceID(workspace);
  if (!ws.ok()) return notFound(ws.error().Text());
  Stmt stmt(db_, (std::string(kDatasetColumns) + "WHERE w.id = ? ORDER BY d.name").c_str());
  stmt.Bind(*ws);
  std::vector<DatasetRecord> out;
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    out.push_back(readDataset(stmt));
  }
}

Status Store::SetDatasetDescription(const std::string& workspace, const std::string& name,
                                    const std::string& description) {
  return Transaction([&]() -> Status {
    auto id = datasetID(workspace, name);
    if (!id.ok()) return id.error();
    return Stmt(db_, (std::string("UPDATE datasets SET description = ?, updated_at = ") + kNow + " WHERE id = ?").c_str())
        .Bind(description)
        .Bind(*id)
        .Run();
  });
}

Result<std::vector<DatasetVersionRecord>> Store::ListDatasetVersions(const std::string& workspace,
                                                                     const std::string& name) {
  auto id = datasetID(workspace, name);
  if (!id.ok()) return id.error();
  Stmt stmt(db_, (std::string(kVersionColumns) + "WHERE v.dataset_id = ? ORDER BY v.id").c_str());
  stmt.Bind(*id);
  std::vector<DatasetVersionRecord> out;
  while (true) {
    auto row = stmt.Step();
    if (!row.ok()) return row.error();
    if (!*row) return out;
    auto version = readVersion(stmt);
    if (!version.ok()) return version.error();
    out.push_back(std::move(*version));
  }
}

Result<std::optional<DatasetVersionRecord>> Store::ResolveDatasetVersion(const std::string& workspace,
                                                                         const std::string& name,
                                                                         const std::string& constraint) {
  auto versions = ListDatasetVersions(workspace, name);
  if (!versions.ok()) return versions.error();
  if (const auto* found = labelled(*versions, constraint)) return std::optional<DatasetVersionRecord>(*found);
  if (constraint == "draft") return std::optional<DatasetVersionRecord>();
  auto parsed = base::ParseConstraint(constraint);
  if (!parsed.ok()) return badInput("invalid constraint " + quoted(constraint) + ": " + parsed.error().Text());
  std::vector<base::Version> published = publishedOf(*versions);
  const base::Version* best = parsed->Highest(published);
  if (!best) return std::optional<DatasetVersionRecord>();
  return std::optional<DatasetVersionRecord>(*labelled(*versions, best->original));
}

Result<DatasetVersionRecord> Store::CreateDatasetDraft(const std::string& workspace, const std::string& name) {
  std::optional<DatasetVersionRecord> made;
  auto st = Transaction([&]() -> Status {
    auto id = datasetID(workspace, name);
    if (!id.ok()) return id.error();
    auto versions = ListDatasetVersions(workspace, name);
    if (!versions.ok()) return versions.error();
    if (const auto* draft = labelled(*versions, "draft")) {
      return badInput("dataset " + quoted(name) + " already has a draft (" + draft->version + ")");
    }
    // The label: the latest published version with its patch raised (0.1.0
    // when none), "-draft." and the number of drafts made before, so that
    // labels are never reused.
    std::string label = "0.1.0";
    std::string from;
    if (auto top = latest(publishedOf(*versions))) {
      label = std::to_string(top->major) + "." + std::to_string(top->minor) + "." + std::to_string(top->patch + 1);
      from = top->original;
    }
    Stmt count(db_, "SELECT drafts_made FROM datasets WHERE id = ?");
    auto row = count.Bind(*id).Step();
    if (!row.ok()) return row.error();
    label += "-draft." + std::to_string(count.Int(0));
    CUECARD_TRY(Stmt(db_, "UPDATE datasets SET drafts_made = drafts_made + 1 WHERE id = ?").Bind(*id).Run());
    // The draft starts as a copy of the latest published version's schema and cases.
    CUECARD_TRY(Stmt(db_,
                     "INSERT INTO dataset_versions (dataset_id, version, status, schema, case_count, cases, byte_size) "
                     "SELECT ?, ?, 'DRAFT', schema, case_count, cases, byte_size FROM dataset_versions "
                     "WHERE dataset_id = ? AND version = ? "
                     "UNION ALL SELECT ?, ?, 'DRAFT', NULL, 0, NULL, 0 WHERE ? = ''")
                    .Bind(*id)
                    .Bind(label)
                    .Bind(*id)
                    .Bind(from)
                    .Bind(*id)
                    .Bind(label)
                    .Bind(from)
                    .Run());
    auto draft = ResolveDatasetVersion(workspace, name, "draft");
    if (!draft.ok()) return draft.error();
    made = std::move(**draft);
    return {};
  });
  if (!st.ok()) return st.error();
  return std::move(*made);
}

Result<DatasetVersionRecord> Store::datasetDraft(const std::string& workspace, const std::string& name,
                                                 const std::string& version, const char* action) {
  auto versions = ListDatasetVersions(workspace, name);
  if (!versions.ok()) return versions.error();
  const auto* found = labelled(*versions, version);
  if (!found && version == "draft") return notFound("dataset " + quoted(name) + " has no draft");
  if (!found) return notFound("version " + quoted(version) + " of dataset " + quoted(name) + " not found");
  if (found->status != "DRAFT") {
    return badInput("version " + found->version + " of dataset " + quoted(name) + " is published; " + action);
  }
  return *found;
}

Status Store::SetDatasetSchema(const std::string& workspace, const std::string& name, const std::string& version,
                               const JSONValue& schema) {
  if (!schema.is_null() && !schema.is_object()) return badInput("schema must be a JSON object or null");
  return Transaction([&]() -> Status {
    auto draft = datasetDraft(workspace, name, version, "only a draft's schema can change");
    if (!draft.ok()) return draft.error();
    return Stmt(db_, (std::string("UPDATE dataset_versions SET schema = ?, updated_at = ") + kNow + " WHERE id = ?")
                         .c_str())
        .BindJSON(schema)
        .Bind(static_cast<std::int64_t>(std::stoll(draft->id)))
        .Run();
  });
}

Status Store::PutDatasetCases(const std::string& workspace, const std::string& name, const std::string& version,
                              const std::vector<JSONValue>& cases) {
  auto text = datasets::EncodeCasesJSONL(cases);
  if (!text.ok()) return text.error();
  std::string gzip;
  if (!cases.empty()) {
    auto packed = datasets::Gzip(*text);
    if (!packed.ok()) return packed.error();
    gzip = std::move(*packed);
  }
  return Transaction([&]() -> Status {
    auto draft = datasetDraft(workspace, name, version, "cases can be uploaded only to a draft");
    if (!draft.ok()) return draft.error();
    return Stmt(db_, (std::string("UPDATE dataset_versions SET cases = ?, case_count = ?, byte_size = ?, "
                                  "updated_at = ") +
                      kNow + " WHERE id = ?")
                         .c_str())
        .BindBlob(gzip)
        .Bind(static_cast<std::int64_t>(cases.size()))
        .Bind(static_cast<std::int64_t>(gzip.size()))
        .Bind(static_cast<std::int64_t>(std::stoll(draft->id)))
        .Run();
  });
}

Result<std::string> Store::DatasetCasesGzip(const std::string& workspace, const std::string& name,
                                            const std::string& version) {
  auto id = datasetID(workspace, name);
  if (!id.ok()) return id.error();
  Stmt stmt(db_, "SELECT cases FROM dataset_versions WHERE dataset_id = ? AND version = ?");
  auto row = stmt.Bind(*id).Bind(version).Step();
  if (!row.ok()) return row.error();
  if (!*row) return notFound("version " + quoted(version) + " of dataset " + quoted(name) + " not found");
  return stmt.Blob(0);
}

Result<std::vector<JSONValue>> Store::OrderedDatasetCases(const std::string& workspace, const std::string& name,
                                                          const std::string& constraint) {
  auto version = ResolveDatasetVersion(workspace, name, constraint);
  if (!version.ok()) return version.error();
  if (!*version) return notFound("no version of dataset " + quoted(name) + " matches " + quoted(constraint));
  auto gzip = DatasetCasesGzip(workspace, name, (*version)->version);
  if (!gzip.ok()) return gzip.error();
  return decodeCases(*gzip);
}

Result<std::vector<nlohmann::json>> Store::DatasetCases(const std::string& workspace, const std::string& name,
                                                        const std::string& constraint) {
  auto cases = OrderedDatasetCases(workspace, name, constraint);
  if (!cases.ok()) return cases.error();
  return std::vector<nlohmann::json>(cases->begin(), cases->end());
}

Result<DatasetVersionRecord> Store::PublishDatasetDraft(const std::string& workspace, const std::string& name,
                                                        const std::string& version) {
  std::optional<DatasetVersionRecord> published;
  auto st = Transaction([&]() -> Status {
    auto allowed = CLIPublishing(workspace);
    if (!allowed.ok()) return allowed.error();
    if (!*allowed) {
      return base::CodedError("CLI publishing is disabled for workspace " + quoted(workspace),
                              "CLI_PUBLISHING_DISABLED");
    }
    auto versions = ListDatasetVersions(workspace, name);
    if (!versions.ok()) return versions.error();
    const auto* draft = labelled(*versions, "draft");
    if (!draft) return badInput("dataset " + quoted(name) + " has no draft to publish");
    auto semver = base::ParseStrict(version);
    if (!semver.ok() || !semver->IsPlain()) {
      return badInput("version " + quoted(version) + " must be a plain x.y.z semantic version");
    }
    if (auto top = latest(publishedOf(*versions)); top && !(*semver > *top)) {
      return badInput("version " + version + " must be greater than the latest published version " + top->original);
    }
    auto cases = OrderedDatasetCases(workspace, name, draft->version);
    if (!cases.ok()) return cases.error();
    std::size_t failing = 0;
    for (const auto& item : *cases) failing += datasets::ValidateAgainstSchema(draft->schema, item).empty() ? 0 : 1;
    if (failing > 0) {
      return badInput("the draft of dataset " + quoted(name) + " has " + std::to_string(failing) + " of " +
                      std::to_string(cases->size()) + " case(s) violating its schema; fix them before publishing");
    }
    CUECARD_TRY(Stmt(db_, (std::string("UPDATE dataset_versions SET version = ?, status = 'PUBLISHED', updated_at = ") +
                           kNow + " WHERE id = ?")
                              .c_str())
                    .Bind(version)
                    .Bind(static_cast<std::int64_t>(std::stoll(draft->id)))
                    .Run());
    auto done = ResolveDatasetVersion(workspace, name, version);
    if (!done.ok()) return done.error();
    published = std::move(**done);
    return {};
  });
  if (!st.ok()) return st.error();
  return std::move(*published);
}

Status Store::DeleteDatasetVersion(const std::string& workspace, const std::string& name,
                                   const std::string& version) {
  return Transaction([&]() -> Status {
    auto draft = datasetDraft(workspace, name, version, "only a draft can be deleted");
    if (!draft.ok()) return draft.error();
    auto versions = ListDatasetVersions(workspace, name);
    if (!versions.ok()) return versions.error();
    auto label = base::ParseStrict(draft->version);
    auto top = latest(publishedOf(*versions));
    if (label.ok() && top && *top > *label) {
      return badInput("version " + draft->version + " of dataset " + quoted(name) +
                      " is not the latest version and cannot be deleted");
    }
    return Stmt(db_, "DELETE FROM dataset_versions WHERE id = ?")
        .Bind(static_cast<std::int64_t>(std::stoll(draft->id)))
        .Run();
  });
}

Result<std::string> Store::DownloadSecret() {
  std::string secret;
  auto st = Transaction([&]() -> Status {
    Stmt read(db_, "SELECT value FROM server_secrets WHERE name = 'download'");
    auto row = read.Step();
    if (!row.ok()) return row.error();
    if (*row) {
      secret = read.Blob(0);
      return {};
    }
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return Error("generating the download secret: no random data");
    secret.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return Stmt(db_, "INSERT INTO server_secrets (name, value) VALUES ('download', ?)").BindBlob(secret).Run();
  });
  if (!st.ok()) return st.error();
  return secret;
}

}  // namespace cuecard::registry::store
