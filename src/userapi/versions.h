#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "userapi/client.h"
#include "userapi/records.h"

namespace cuecard::userapi {

// The version lifecycle. The workspace travels in the X-Workspace header.

/// The field selection of every operation that answers a PromptVersion.
inline constexpr std::string_view kVersionSelection =
    "version status createdAt updatedAt metadata outputSchema decisionSpec modelConfig { provider model "
    "parameters } readme files { name content isEntrypoint format }";

/// Forks the latest published version into a new draft. Missing field:
/// "createPromptVersion".
[[nodiscard]] base::Result<PromptVersion> CreatePromptVersion(const Client& client,
                                                              std::string_view workspace,
                                                              std::string_view prompt);

/// Publishes the draft as `version`. Missing field: "publishPromptVersion".
[[nodiscard]] base::Result<PromptVersion> PublishPromptVersion(const Client& client,
                                                               std::string_view workspace,
                                                               std::string_view prompt,
                                                               std::string_view version);

/// The registry's boolean answer.
[[nodiscard]] base::Result<bool> DeletePromptVersion(const Client& client, std::string_view workspace,
                                                     std::string_view prompt, std::string_view version);

/// The version the registry resolves `constraint` to. A null prompt or
/// version: missing field "version".
[[nodiscard]] base::Result<PromptVersion> GetPromptVersion(const Client& client, std::string_view workspace,
                                                           std::string_view prompt,
                                                           std::string_view constraint);

/// `status` is sent only when non-empty. A null prompt or versions: missing
/// field "versions".
[[nodiscard]] base::Result<PromptVersionsPage> ListPromptVersions(const Client& client,
                                                                  std::string_view workspace,
                                                                  std::string_view prompt,
                                                                  std::string_view status, std::int64_t take,
                                                                  std::int64_t skip);

/// `readme` is always sent, empty included. Missing field:
/// "promptVersionSetReadme".
[[nodiscard]] base::Result<PromptVersion> SetPromptVersionReadme(const Client& client,
                                                                 std::string_view workspace,
                                                                 std::string_view prompt,
                                                                 std::string_view version,
                                                                 std::string_view readme);

}  // namespace cuecard::userapi
