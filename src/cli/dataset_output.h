#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "userapi/client.h"
#include "userapi/datasets.h"

namespace cuecard::cli {

/// Writes a version's validation report: nothing without one,
/// "validation: ok (N cases)" for a valid one, otherwise
/// "validation: V violation(s) across N cases" and one
/// "  case I CONSTRAINT: MESSAGE" line per violation in the order received.
void writeDatasetValidation(std::ostream& out, const std::optional<userapi::DatasetValidation>& report);

/// One word or two about a schema: "none" when absent or without keys,
/// "set" when its `properties` member is not an object, otherwise the
/// number of properties ("1 property", "0 properties", "3 properties").
std::string schemaSummary(const base::JSONValue& schema);

/// A schema as its file holds it: the schema, or {} when none is set, with
/// two-space indentation and sorted keys, and one final newline. Fails with
/// "encoding schema: %w".
base::Result<std::string> encodeDatasetSchema(const base::JSONValue& schema);

/// Values the way the registry's suggestions are shown to people: a
/// bracketed, space-separated list ("[en 2 true <nil>]"), numbers in their
/// shortest form, objects as map[key:value ...] with sorted keys.
std::string formatValueList(const base::JSONValue& values);

/// The cases of a version fetched with its download address: empty when it
/// has none (a version without cases), else DownloadCases' bytes or error.
base::Result<std::string> downloadVersionCases(const userapi::Client& client,
                                               const userapi::DatasetVersion& version);

/// Writes a dataset version into `dir`, each file with mode 0644 and in this
/// order: schema.json (encodeDatasetSchema), cases.jsonl (`cases` as they
/// are) and dataset.yaml (caseCount, description, name, status, version).
/// Stops at the first failure ("writing DIR/FILE: %w"); files written
/// before it stay.
base::Status writeDatasetDump(const std::string& dir, const userapi::Dataset& dataset,
                              const userapi::DatasetVersion& version, std::string_view cases);

}  // namespace cuecard::cli
