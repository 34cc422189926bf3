#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/timefmt.h"
#include "generator/decision.h"

namespace cuecard::userapi {

// Records of the registry's answers. UnmarshalJSON reads the JSON form the
// registry sends (member names matched without regard to ASCII case, a
// repeated member's last value winning, unknown members ignored, null
// leaving a field as it is); ToJSON gives the form the commands print under
// --json, members in the order declared here.

/// The instant of a timestamp the registry did not send; printed as
/// "0001-01-01T00:00:00Z".
inline constexpr base::Time kZeroTime{-62135596800, 0, 0};

/// A prompt of a workspace.
struct Prompt {
  std::string Name;
  std::string Description;
  std::string Visibility;
  std::string Kind;  ///< "SYSTEM_ONE" for a decision prompt; left out of ToJSON when empty
  base::Time CreatedAt = kZeroTime;
  base::Time UpdatedAt = kZeroTime;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// A template file of a prompt version, as the registry keeps it.
struct PromptFile {
  std::string Name;
  std::string Content;
  bool IsEntrypoint = false;
  std::string Format;  ///< "TEXT", "YAML", ...; left out of ToJSON when empty

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The model configuration of a prompt version.
struct ModelConfig {
  std::string Provider;
  std::string Model;
  base::JSONValue Parameters;  ///< an object, or null when absent (printed as null)

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  /// Parameters' keys come out sorted.
  base::JSONValue ToJSON() const;
};

/// One version of a prompt.
struct PromptVersion {
  std::string Version;
  std::string Status;  ///< "DRAFT" or "PUBLISHED"
  base::Time CreatedAt = kZeroTime;
  base::Time UpdatedAt = kZeroTime;
  /// An object of metadata entries as received (numbers as doubles), or null
  /// when absent; printed with keys sorted, null as null.
  base::JSONValue Metadata;
  /// The output schema object (numbers as doubles), or null when the version
  /// has none; an empty object is a schema. Left out of ToJSON when null or
  /// empty.
  base::JSONValue OutputSchema;
  std::optional<userapi::ModelConfig> ModelConfig;  ///< left out of ToJSON when absent
  std::string Readme;
  std::vector<PromptFile> Files;  ///< in the registry's order
  /// Left out of ToJSON when absent; a JSON null leaves it absent.
  std::optional<generator::DecisionSpec> DecisionSpec;

  /// Whether the version has an output schema (an empty object counts).
  bool HasOutputSchema() const { return OutputSchema.is_object(); }

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// A page of prompts; Total counts every match on the server.
struct PromptsPage {
  std::vector<Prompt> Data;
  std::int64_t Total = 0;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// A page of prompt versions; Total counts every match on the server.
struct PromptVersionsPage {
  std::vector<PromptVersion> Data;
  std::int64_t Total = 0;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The account the stored key belongs to.
struct Me {
  std::string ID;
  std::string Email;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The workspace of a pinned tool.
struct PinnedToolWorkspace {
  std::string Name;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The tool a pin points at.
struct PinnedTool {
  std::string Name;
  PinnedToolWorkspace Workspace;

  /// "@WORKSPACE/NAME".
  std::string Ref() const { return "@" + Workspace.Name + "/" + Name; }

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The concrete tool version a pin holds.
struct PinnedToolVersion {
  std::string Version;
  std::string Status;  ///< "DRAFT" or "PUBLISHED"
  std::string ModelDescription;
  PinnedTool Tool;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// One tool pinned by a prompt version under the wire name Alias.
struct PromptToolPin {
  std::string Alias;
  PinnedToolVersion ToolVersion;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// A list of records as a JSON array, in order.
template <typename T>
base::JSONValue ToJSON(const std::vector<T>& items) {
  base::JSONValue list = base::JSONValue::array();
  for (const auto& item : items) list.push_back(item.ToJSON());
  return list;
}

}  // namespace cuecard::userapi
