#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/timefmt.h"
#include "userapi/client.h"
#include "userapi/records.h"

namespace cuecard::userapi {

// Datasets: workspace-scoped, versioned sets of test cases for evals. The
// workspace travels in the X-Workspace header.

/// One case that breaks the schema of its version.
struct DatasetCaseViolation {
  std::int64_t CaseIndex = 0;  ///< zero-based position of the case in the version
  std::string Constraint;      ///< the schema constraint that failed, as the registry names it
  std::string Message;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The registry's live report of a version's cases checked against its
/// current schema.
struct DatasetValidation {
  bool Valid = false;
  std::int64_t CaseCount = 0;  ///< the number of cases checked
  std::vector<DatasetCaseViolation> Violations;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// One version of a dataset.
struct DatasetVersion {
  std::string Version;
  std::string Status;      ///< "DRAFT" or "PUBLISHED"
  base::JSONValue Schema;  ///< a JSON Schema object, or null when none is set (printed as null)
  std::int64_t CaseCount = 0;
  double ByteSize = 0;  ///< the stored size of the cases in bytes, gzip-compressed
  base::Time CreatedAt = kZeroTime;
  base::Time UpdatedAt = kZeroTime;
  std::optional<DatasetValidation> Validation;  ///< left out of ToJSON when absent
  std::string CasesDownloadURL;                 ///< left out of ToJSON when empty

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  /// Schema keys come out sorted.
  base::JSONValue ToJSON() const;
};

/// A page of dataset versions; Total counts every match on the server.
struct DatasetVersionsPage {
  std::vector<DatasetVersion> Data;
  std::int64_t Total = 0;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// A dataset of a workspace.
struct Dataset {
  std::string ID;
  std::string Name;
  std::string Description;
  base::Time CreatedAt = kZeroTime;
  base::Time UpdatedAt = kZeroTime;
  std::optional<DatasetVersionsPage> Versions;  ///< left out of ToJSON when absent

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// A page of datasets; Total counts every match on the server.
struct DatasetsPage {
  std::vector<Dataset> Data;
  std::int64_t Total = 0;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The selection of a dataset version with its validation report, shared by
/// every operation answering one.
inline constexpr std::string_view kDatasetVersionSelection =
    "{ version status schema caseCount byteSize createdAt updatedAt validation { valid caseCount "
    "violations { caseIndex constraint message } } }";

/// The dataset with its first 100 versions (without schema or report).
/// Missing field: "dataset".
[[nodiscard]] base::Result<Dataset> GetDataset(const Client& client, std::string_view workspace,
                                               std::string_view name);

/// `search` is sent only when non-empty. Missing field: "datasets".
[[nodiscard]] base::Result<DatasetsPage> ListDatasets(const Client& client, std::string_view workspace,
                                                      std::string_view search, std::int64_t take,
                                                      std::int64_t skip);

/// Creates the dataset (the registry opens its initial draft);
/// `description` is sent only when non-empty. Missing field: "createDataset".
[[nodiscard]] base::Result<Dataset> CreateDataset(const Client& client, std::string_view workspace,
                                                  std::string_view name, std::string_view description);

/// Sets the description; an empty one is sent and clears it. Missing field:
/// "updateDataset".
[[nodiscard]] base::Result<Dataset> UpdateDataset(const Client& client, std::string_view workspace,
                                                  std::string_view name, std::string_view description);

/// Opens a draft carrying the schema and cases of the latest published
/// version forward. Missing field: "createDatasetVersion".
[[nodiscard]] base::Result<DatasetVersion> CreateDatasetVersion(const Client& client,
                                                                std::string_view workspace,
                                                                std::string_view name);

/// Publishes the draft as `version`. Missing field: "publishDatasetVersion".
[[nodiscard]] base::Result<DatasetVersion> PublishDatasetVersion(const Client& client,
                                                                 std::string_view workspace,
                                                                 std::string_view name,
                                                                 std::string_view version);

/// The version `constraint` (a version, a constraint or "draft") resolves
/// to, with its live report. A null dataset or version: missing field
/// "version".
[[nodiscard]] base::Result<DatasetVersion> GetDatasetVersion(const Client& client, std::string_view workspace,
                                                             std::string_view name,
                                                             std::string_view constraint);

/// `status` is sent only when non-empty. A null dataset or versions:
/// missing field "versions".
[[nodiscard]] base::Result<DatasetVersionsPage> ListDatasetVersions(const Client& client,
                                                                    std::string_view workspace,
                                                                    std::string_view name,
                                                                    std::string_view status,
                                                                    std::int64_t take, std::int64_t skip);

/// Replaces the schema of a draft version; null removes it. Missing field:
/// "setDatasetSchema".
[[nodiscard]] base::Result<DatasetVersion> SetDatasetSchema(const Client& client, std::string_view workspace,
                                                            std::string_view name, std::string_view version,
                                                            const base::JSONValue& schema);

/// Deletes a draft version; the registry's answer comes back as it is, so
/// false is no error. Missing field: "deleteDatasetVersion".
[[nodiscard]] base::Result<bool> DeleteDatasetVersion(const Client& client, std::string_view workspace,
                                                      std::string_view name, std::string_view version);

}  // namespace cuecard::userapi
