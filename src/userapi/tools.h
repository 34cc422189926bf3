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

// Tool contracts: a workspace-scoped catalog entry with draft-first versions.
// The workspace travels in the X-Workspace header.

/// One version of a tool contract.
struct ToolVersion {
  std::string Version;  ///< semantic version, or the draft's version text as the registry reports it
  std::string Status;   ///< "DRAFT" or "PUBLISHED"
  std::string ModelDescription;
  base::JSONValue InputSchema;  ///< an object, or null when absent (printed as null)
  /// An object, or null when the version has none; left out of ToJSON when
  /// null. An empty object is a schema.
  base::JSONValue OutputSchema;
  base::JSONValue Metadata;  ///< an object, or null when absent (printed as null)
  std::string Readme;
  base::Time CreatedAt = kZeroTime;
  base::Time UpdatedAt = kZeroTime;

  /// Whether the version has an output schema.
  bool HasOutputSchema() const { return OutputSchema.is_object(); }

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  /// Schema and metadata keys come out sorted.
  base::JSONValue ToJSON() const;
};

/// A page of tool versions; Total counts every match on the server.
struct ToolVersionsPage {
  std::vector<ToolVersion> Data;
  std::int64_t Total = 0;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// A tool of a workspace.
struct Tool {
  std::string ID;
  std::string Name;
  std::string Description;  ///< the catalog description, never sent to the model
  std::string Visibility;
  std::optional<std::vector<std::string>> Tags;  ///< printed as null when absent
  base::Time CreatedAt = kZeroTime;
  base::Time UpdatedAt = kZeroTime;
  std::optional<ToolVersionsPage> Versions;    ///< left out of ToJSON when absent
  std::optional<std::int64_t> DependentCount;  ///< left out of ToJSON when absent

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// A page of tools; Total counts every match on the server.
struct ToolsPage {
  std::vector<Tool> Data;
  std::int64_t Total = 0;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The tool with its dependent count and its first 100 versions (version,
/// status and timestamps only). Missing field: "tool".
[[nodiscard]] base::Result<Tool> GetTool(const Client& client, std::string_view workspace,
                                         std::string_view name);

/// `search` is sent only when non-empty. Missing field: "tools".
[[nodiscard]] base::Result<ToolsPage> ListTools(const Client& client, std::string_view workspace,
                                                std::string_view search, std::int64_t take,
                                                std::int64_t skip);

/// Creates the tool (the registry opens its first draft); `description` is
/// sent only when non-empty. Missing field: "createTool".
[[nodiscard]] base::Result<Tool> CreateTool(const Client& client, std::string_view workspace,
                                            std::string_view name, std::string_view description);

/// Sets the catalog description; an empty one is sent and clears it.
/// Missing field: "updateTool".
[[nodiscard]] base::Result<Tool> UpdateTool(const Client& client, std::string_view workspace,
                                            std::string_view name, std::string_view description);

/// The version the registry resolves `constraint` (a version, a constraint
/// or "draft") to. A null tool: missing field "tool"; a null version:
/// "no version of tool %q matches %q".
[[nodiscard]] base::Result<ToolVersion> GetToolVersion(const Client& client, std::string_view workspace,
                                                       std::string_view name, std::string_view constraint);

/// `status` is declared and sent only when non-empty. A null tool or
/// versions: missing field "tool.versions".
[[nodiscard]] base::Result<ToolVersionsPage> ListToolVersions(const Client& client,
                                                              std::string_view workspace,
                                                              std::string_view name, std::string_view status,
                                                              std::int64_t take, std::int64_t skip);

/// Opens a draft carrying the latest published contract forward. Missing
/// field: "createToolVersionDraft".
[[nodiscard]] base::Result<ToolVersion> CreateToolVersionDraft(const Client& client,
                                                               std::string_view workspace,
                                                               std::string_view name);

/// Publishes the draft as `version`. Missing field: "publishToolVersion".
[[nodiscard]] base::Result<ToolVersion> PublishToolVersion(const Client& client, std::string_view workspace,
                                                           std::string_view name, std::string_view version);

/// Deletes a draft version; a false answer fails with
/// "tool version %q was not deleted".
[[nodiscard]] base::Status DeleteToolVersion(const Client& client, std::string_view workspace,
                                             std::string_view name, std::string_view version);

/// Sends `input` (an object holding exactly the members to change) as the
/// update of the version. Missing field: "updateToolVersion".
[[nodiscard]] base::Result<ToolVersion> updateToolVersion(const Client& client, std::string_view workspace,
                                                          std::string_view name, std::string_view version,
                                                          const base::JSONValue& input);

/// Replaces the model-facing description.
[[nodiscard]] base::Result<ToolVersion> SetToolVersionModelDescription(const Client& client,
                                                                       std::string_view workspace,
                                                                       std::string_view name,
                                                                       std::string_view version,
                                                                       std::string_view text);

/// Replaces the README.
[[nodiscard]] base::Result<ToolVersion> SetToolVersionReadme(const Client& client, std::string_view workspace,
                                                             std::string_view name, std::string_view version,
                                                             std::string_view text);

/// Replaces the input schema with `schema` (sent as it is).
[[nodiscard]] base::Result<ToolVersion> SetToolVersionInputSchema(const Client& client,
                                                                  std::string_view workspace,
                                                                  std::string_view name,
                                                                  std::string_view version,
                                                                  const base::JSONValue& schema);

/// Replaces the output schema with `schema`; nullopt (or a JSON null) is
/// sent as null and removes it.
[[nodiscard]] base::Result<ToolVersion> SetToolVersionOutputSchema(
    const Client& client, std::string_view workspace, std::string_view name, std::string_view version,
    const std::optional<base::JSONValue>& schema);

/// Replaces the whole metadata object with `metadata`.
[[nodiscard]] base::Result<ToolVersion> SetToolVersionMetadata(const Client& client,
                                                               std::string_view workspace,
                                                               std::string_view name,
                                                               std::string_view version,
                                                               const base::JSONValue& metadata);

}  // namespace cuecard::userapi
