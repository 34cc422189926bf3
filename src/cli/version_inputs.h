#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "promptref/promptref.h"

namespace cuecard::cli {

// The local inputs of the version and file editing commands, read and
// checked before anything is sent to the registry.

/// The version argument of the version and file editing commands:
/// `@workspace/name@version`; without a version part "version is required
/// (use @workspace/name@version)".
base::Result<promptref::PromptRef> parseVersionArg(std::string_view arg);

/// A KEY=VALUE flag value split at the first "=". The key must not be
/// empty; the value may be, and may hold further "=". Failure:
/// "expected KEY=VALUE, got %q".
struct KeyValue {
  std::string key;
  std::string value;
};
base::Result<KeyValue> splitKV(std::string_view text);

/// A base-10 signed 64-bit integer, with Go's `strconv.ParseInt: parsing
/// "x": invalid syntax` and `... value out of range` failures.
base::Result<std::int64_t> parseDecimalInt(std::string_view text);

/// A double in decimal or exponent form (also inf, infinity and nan in any
/// case), with Go's `strconv.ParseFloat: parsing "x": invalid syntax` and
/// `... value out of range` failures.
base::Result<double> parseFloatValue(std::string_view text);

/// The four value types of metadata entries.
enum class MetadataType { kString, kInteger, kFloat, kBoolean, kUnsupported };

/// One entry of a metadata file, typed by its YAML value.
struct MetadataEntry {
  std::string key;
  MetadataType type = MetadataType::kString;
  std::string text;          ///< kString
  std::int64_t integer = 0;  ///< kInteger
  double number = 0;         ///< kFloat
  bool boolean = false;      ///< kBoolean
  /// kUnsupported: the Go-like name of the value's type ("uint64" for an
  /// integer beyond the signed 64-bit range).
  std::string type_name;
};

/// Reads a metadata file of flat key-value pairs: a YAML mapping (an empty
/// document is an empty one) whose entries come back sorted by key. Fails
/// with "parsing %s: %w" for a document that is not such a mapping, then,
/// checking every value, with "metadata key %q has null value; remove it
/// from the file to delete it", "metadata key %q is a nested object; only
/// scalar values are supported" or "metadata key %q is an array; only
/// scalar values are supported". Integers become kInteger, floats kFloat,
/// booleans kBoolean, every other scalar (dates and timestamps included)
/// kString; an integer beyond int64 is kUnsupported and left for the caller
/// to refuse when it reaches that key.
base::Result<std::vector<MetadataEntry>> parseMetadataFile(const std::string& path, std::string_view text);

/// A model configuration ready to send: the provider upper-cased.
struct ModelConfigInput {
  std::string provider;
  std::string model;
  base::JSONValue parameters = base::JSONValue::object();
};

/// Checks the flag form of a model configuration: "--provider is required",
/// "invalid --provider %q: must be one of PROVIDERS", "--model is required",
/// "parsing --params as a JSON object: %w" (a JSON null is an empty object).
base::Result<ModelConfigInput> parseModelConfigFlags(const std::string& provider, const std::string& model,
                                                     const std::string& params);

/// Reads a model-config.yaml-shaped file (`path` names it in messages) and
/// checks it as the flags are checked: "parsing %s: %w",
/// "re-encoding parameters from %s: %w" (absent parameters are null, hence
/// an empty object).
base::Result<ModelConfigInput> parseModelConfigFile(const std::string& path, std::string_view text);

/// Reads an output schema from JSON: an object, or nullopt for the literal
/// null. Fails with "parsing %s as JSON: %w" or "%s must be a JSON object
/// (got a JSON KIND)" with KIND array, string, number or bool.
base::Result<std::optional<base::JSONValue>> parseOutputSchema(const std::string& path,
                                                               std::string_view text);

/// Reads a decision spec from YAML or JSON and returns its JSON form with
/// the keys in file order. Fails with "parsing %s: %w" or, when the root is
/// not a mapping (an empty file included), "%s must be a mapping with a
/// questions key".
base::Result<std::string> parseDecisionSpecFile(const std::string& path, std::string_view text);

/// A registry file name from a local one: one trailing ".mustache" removed,
/// then one trailing ".yaml".
std::string stripMustacheSuffix(std::string_view name);

/// The format a file command sends: "TEXT" or "YAML" from --format (any
/// case), else "YAML" for a local path ending in ".yaml.mustache", else
/// empty (not sent). Failure: "--format must be text or yaml (got %q)".
base::Result<std::string> resolveFileFormat(const std::string& format_flag, const std::string& path);

}  // namespace cuecard::cli
