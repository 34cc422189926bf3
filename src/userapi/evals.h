#pragma once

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

// Eval definitions of prompt versions. The registry owns the YAML format:
// the client moves the text and shows the registry's diagnostics. Every
// operation names the version by prompt name and version text and sends the
// workspace in the X-Workspace header.

/// One diagnostic of an eval YAML.
struct EvalYamlIssue {
  std::string Path;  ///< where in the document, as the registry names it; may be empty
  std::int64_t Line = 0;    ///< 0 or less: no position
  std::int64_t Column = 0;
  std::string Message;
  std::string Code;               ///< may be empty
  std::optional<bool> Blocking;   ///< printed as null when absent

  /// Whether the entry stops a push: only an explicit true does.
  bool IsBlocking() const { return Blocking.value_or(false); }

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The diagnostics the registry gives for an eval YAML.
struct EvalYamlParseResult {
  std::vector<EvalYamlIssue> Errors;
  std::vector<EvalYamlIssue> Warnings;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  /// An empty list is printed as null.
  base::JSONValue ToJSON() const;
};

/// A stored eval definition.
struct Eval {
  std::string ID;
  std::string Description;
  std::string PromptVersionID;
  std::string DatasetVersionID;  ///< empty while no dataset is pinned
  std::optional<double> PassingThreshold;  ///< printed as null when absent
  base::Time CreatedAt = kZeroTime;
  base::Time UpdatedAt = kZeroTime;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The eval definition of a version as YAML text produced by the registry
/// (its skeleton when none is stored); empty when the field is null.
[[nodiscard]] base::Result<std::string> GetEvalYaml(const Client& client, std::string_view workspace,
                                                    std::string_view prompt, std::string_view version);

/// The registry's diagnostics for `yaml` against the version; nothing is
/// stored. Missing field: "parseEvalYaml".
[[nodiscard]] base::Result<EvalYamlParseResult> ValidateEvalYaml(const Client& client,
                                                                 std::string_view workspace,
                                                                 std::string_view prompt,
                                                                 std::string_view version,
                                                                 std::string_view yaml);

/// Stores `yaml` as the version's eval. Missing field: "applyEvalYaml".
[[nodiscard]] base::Result<Eval> ApplyEvalYaml(const Client& client, std::string_view workspace,
                                               std::string_view prompt, std::string_view version,
                                               std::string_view yaml);

/// Removes the version's eval; the registry's answer (false when null).
[[nodiscard]] base::Result<bool> DeleteEval(const Client& client, std::string_view workspace,
                                            std::string_view prompt, std::string_view version);

/// The version's stored eval; nullopt when it has none.
[[nodiscard]] base::Result<std::optional<Eval>> GetEval(const Client& client, std::string_view workspace,
                                                        std::string_view prompt, std::string_view version);

}  // namespace cuecard::userapi
