#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "userapi/records.h"

namespace cuecard::cli {

/// The comment above the decision spec in decision.yaml.
inline constexpr std::string_view kDecisionHeader =
    "# Decision spec — edit and apply with `cuecard version set-decision-spec --from-file decision.yaml`.\n"
    "# output-schema.json is derived from it and read-only.\n";

/// The metadata entries as plain values: an object value with a `value`
/// member stands for that member; every other value stays as it is.
base::JSONValue flattenMetadata(const base::JSONValue& metadata);

/// A JSON value as written into the YAML files of a dump: every number as
/// a double in its shortest form (3, 2.5, 1.234567e+06, 1e-05), object
/// keys sorted.
base::Result<std::string> dumpYAML(const base::JSONValue& value);

/// Writes a file of a dump atomically, readable by all (0644). Errors:
/// "writing PATH: ...".
base::Status writeDumpFile(const std::string& path, std::string_view data);

/// Writes a version into `dir` in the dump layout (files/, output-schema.json,
/// decision.yaml, README.md, metadata.yaml, model-config.yaml, eval.yaml,
/// tools.yaml) and returns the number of files written. Stops at the first
/// failure; files already written stay.
base::Result<int> writeDump(const std::string& dir, const userapi::PromptVersion& version,
                            const std::string& eval_yaml, const std::vector<userapi::PromptToolPin>& pins);

}  // namespace cuecard::cli
