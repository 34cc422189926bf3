#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "generator/decision.h"

namespace cuecard::generator {

/// A free-form JSON object as decoded from JSON text (numbers as doubles), or
/// absent. Present values are always objects.
using JSONMap = std::optional<base::JSONValue>;

/// One warning of the registry about a file's input schema.
struct SchemaWarning {
  std::string Path;
  std::string Message;
};

/// One template file of a prompt version.
struct PromptFile {
  std::string Name;
  std::string Content;
  bool IsEntrypoint = false;
  JSONMap InputSchema;
  /// nullopt is written as null, an empty list as [].
  std::optional<std::vector<SchemaWarning>> SchemaWarnings;
  std::string Format;  ///< "YAML" for a structured template, else empty
  JSONMap OptionInputSchema;
};

/// One tool contract pinned to a prompt version.
struct ToolPin {
  std::string Alias;  ///< the wire name the model sees
  std::string Ref;    ///< @workspace/tool
  std::string Version;
  std::string Status;
  std::string ModelDescription;
  JSONMap InputSchema;
  JSONMap OutputSchema;
  JSONMap Metadata;

  /// Ref@Version: one tool contract version across all prompts.
  std::string ToolKey() const { return Ref + "@" + Version; }
};

/// One installed prompt version: the content of a cache file.
struct PromptData {
  std::string Ref;
  std::string Name;
  std::string Version;
  std::string Description;
  std::string Status;
  JSONMap Metadata;
  JSONMap OutputSchema;
  JSONMap ModelConfig;
  /// nullopt is written as null, an empty list as [].
  std::optional<std::vector<PromptFile>> Files;
  std::vector<ToolPin> Tools;            ///< sorted by Alias; left out of the JSON form when empty
  std::string Kind;                      ///< SYSTEM_ONE for a decision prompt; left out when empty
  std::optional<DecisionSpec> Decision;  ///< JSON key decisionSpec; left out when absent

  bool IsDecision() const { return Kind == "SYSTEM_ONE" && Decision.has_value(); }
  /// The name the project knows the prompt by: Ref, else Name.
  const std::string& DisplayRef() const { return Ref.empty() ? Name : Ref; }
};

/// The JSON form of a record, the content of a cache file: two-space
/// indentation, no trailing newline, members in declaration order, absent
/// maps and lists as null, `tools`, `kind` and `decisionSpec` (and a file's
/// `Format` and `OptionInputSchema`) left out when empty, free-form map keys
/// sorted at every level with their numbers written as doubles, <, >, &,
/// U+2028 and U+2029 escaped. Fails on a number that is NaN or infinite:
/// "json: unsupported value: NaN".
base::Result<std::string> MarshalPromptData(const PromptData& data);

/// Reads the JSON form. Keys match fields exactly first, then without regard
/// to case; unknown keys are ignored; missing members leave fields empty;
/// free-form maps hold their numbers as doubles. A member of the wrong JSON
/// type fails the way a Go decoder reports it: "json: cannot unmarshal array
/// into Go struct field PromptData.Metadata of type map[string]interface {}".
/// Syntax errors read "unexpected end of JSON input" and the like.
base::Result<PromptData> UnmarshalPromptData(std::string_view text);

/// A copy of a free-form value as it is written: object keys in ascending
/// byte order at every level and integers turned into doubles, so that a
/// value built in code encodes like one read back from a cache file.
base::JSONValue CanonicalFreeForm(const base::JSONValue& value);

}  // namespace cuecard::generator
