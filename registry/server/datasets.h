#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "registry/graphql/graphql.h"
#include "registry/server/schema.h"
#include "registry/store/store.h"

// Datasets in the registry's schema: the catalogue (`datasets`, `dataset`,
// `createDataset`, `updateDataset`) and the draft-first lifecycle of
// versions with their schema, live validation and signed download address.
//
// Rules the registry enforces (most of them in the store):
// - Dataset names are 5 to 214 lower-case letters, digits, "-", "_" and
//   "." and unique per workspace; new datasets are private and open with
//   the draft 0.1.0-draft.0. Private datasets are seen only by members and
//   keys of their workspace; changes need a member's user key.
// - A dataset has at most one draft; a new draft carries the schema and
//   cases of the latest published version forward and is labelled like
//   prompt drafts (1.0.1-draft.2). Schema and cases change on the draft
//   only; published versions never change; only a draft that is the latest
//   version can be deleted.
// - Publishing needs the workspace's CLI publishing setting
//   (CLI_PUBLISHING_DISABLED), a plain x.y.z above the latest published
//   version, and cases that all satisfy the draft's schema.
// - `validation` checks every case against the version's current schema
//   (a version without schema is valid); `casesDownloadUrl` is a signed
//   address of the gzip-compressed JSON Lines cases on this server, empty
//   for a version without cases.
namespace cuecard::registry::server {

inline constexpr std::size_t kMaxDatasetDescription = 1000;

/// The backing data of a Dataset object of `workspace`.
base::JSONValue DatasetJSON(const std::string& workspace, const store::DatasetRecord& dataset);
/// The backing data of a DatasetVersion object of a dataset.
base::JSONValue DatasetVersionJSON(const std::string& workspace, const std::string& dataset,
                                   const store::DatasetVersionRecord& version);

/// A DatasetValidation: `{"valid", "caseCount", "violations": [{"caseIndex",
/// "constraint", "message"}]}` with every case checked against `schema`
/// (null: no schema, every case valid). A violation below the case itself
/// names where in its message: "expected string, got integer (at /label)".
base::JSONValue ValidationReport(const base::JSONValue& schema, const std::vector<base::JSONValue>& cases);

/// The path of a version's cases on this server (segments URL-escaped).
std::string CasesPath(const std::string& workspace, const std::string& dataset, const std::string& version);
/// The hex HMAC-SHA256 of a download path (as the server receives it,
/// unescaped) and its expiry time, under `secret`.
std::string CasesSignature(const std::string& secret, const std::string& path, std::int64_t expires);
/// The signed download address of a version's cases under `links`.
std::string CasesDownloadURL(const DownloadLinks& links, const std::string& workspace, const std::string& dataset,
                             const std::string& version);

/// The query fields `datasets` and `dataset`.
std::vector<graphql::FieldDef> DatasetQueries();
/// The mutation fields of datasets and their versions.
std::vector<graphql::FieldDef> DatasetMutations();
/// Dataset, DatasetVersion, DatasetValidation, their pages, the status enum
/// and the input types.
void AddDatasetTypes(graphql::Schema& schema);

}  // namespace cuecard::registry::server
