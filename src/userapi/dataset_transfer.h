#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "userapi/client.h"
#include "userapi/datasets.h"

namespace cuecard::userapi {

// The cases of a dataset version do not travel through GraphQL: they are
// uploaded as a multipart form to the registry's plain HTTP endpoint and
// downloaded, gzip-compressed JSON Lines, from a signed address the
// registry hands out.

/// A field the registry suggests turning into an enumeration, with the
/// values it saw.
struct EnumSuggestion {
  std::string Field;
  base::JSONValue Values = base::JSONValue::array();  ///< numbers read as doubles

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The registry's answer to an upload.
struct IngestResponse {
  std::string VersionID;
  std::int64_t CaseCount = 0;   ///< the number of cases now stored in the version
  std::int64_t ByteSize = 0;    ///< the stored size in bytes
  base::JSONValue Schema;       ///< the schema after the upload; null when none
  bool SchemaInferred = false;  ///< the registry inferred the schema from this upload
  std::vector<EnumSuggestion> EnumSuggestions;
  std::optional<DatasetValidation> Validation;  ///< printed as null when absent

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  /// Schema keys come out sorted.
  base::JSONValue ToJSON() const;
};

/// Uploads `data` as the cases of the version: POST to
/// BASE/dataset/NAME/versions/VERSION/cases (each an escaped path segment)
/// with the registry's headers and a multipart form of one part, form field
/// "file" named `filename` (quotes and backslashes escaped with a
/// backslash), of type application/octet-stream, holding `data` unchanged,
/// around a random boundary of 60 hex digits. Errors: "cases upload: %w" (no answer),
/// ErrBearerRejected (401, 403), "cases upload returned %d: %s" (any
/// status but 200 and 201, the body trimmed), "parsing ingest response: %w".
[[nodiscard]] base::Result<IngestResponse> IngestCases(const Client& client, std::string_view workspace,
                                                       std::string_view name, std::string_view version,
                                                       std::string_view filename, std::string_view data);

/// The version `constraint` resolves to, with its signed download address
/// and without validation report. A null dataset or version: missing field
/// "version".
[[nodiscard]] base::Result<DatasetVersion> GetDatasetVersionForDownload(const Client& client,
                                                                        std::string_view workspace,
                                                                        std::string_view name,
                                                                        std::string_view constraint);

/// Downloads and decompresses the cases behind a signed address: a bare GET
/// without any registry header, through the client's transport. Errors:
/// "downloading cases: %w" (no answer), "cases download returned %d: %s"
/// (any status but 200, the body trimmed), and those of GunzipCases.
[[nodiscard]] base::Result<std::string> DownloadCases(const Client& client, const std::string& signed_url);

/// The whole content of a gzip stream of one or more members. A missing or
/// bad header of the first member: "decompressing cases: %w" ("EOF",
/// "unexpected EOF", "gzip: invalid header"); any later failure: "reading
/// cases: %w" ("unexpected EOF", "gzip: invalid header", "gzip: invalid
/// checksum", "flate: corrupt input").
[[nodiscard]] base::Result<std::string> GunzipCases(std::string_view data);

}  // namespace cuecard::userapi
