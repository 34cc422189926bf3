#pragma once

#include <string_view>

#include "base/result.h"
#include "userapi/client.h"
#include "userapi/records.h"

namespace cuecard::userapi {

// Template files of a draft version. The workspace travels in the
// X-Workspace header, the version text as the `version` variable.

/// `content` and `is_entrypoint` are always sent, `format` only when
/// non-empty. Missing field: "createPromptFile".
[[nodiscard]] base::Result<PromptFile> CreatePromptFile(const Client& client, std::string_view workspace,
                                                        std::string_view prompt, std::string_view version,
                                                        std::string_view file_name, std::string_view content,
                                                        bool is_entrypoint, std::string_view format);

/// `content`, `new_name` and `format` are each sent only when non-empty.
/// Answers the whole version. Missing field: "updatePromptFile".
[[nodiscard]] base::Result<PromptVersion> UpdatePromptFile(
    const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version,
    std::string_view file_name, std::string_view content, std::string_view new_name, std::string_view format);

/// The registry's boolean answer.
[[nodiscard]] base::Result<bool> DeletePromptFile(const Client& client, std::string_view workspace,
                                                  std::string_view prompt, std::string_view version,
                                                  std::string_view file_name);

/// Answers the whole version. Missing field: "setPromptFileEntrypoint".
[[nodiscard]] base::Result<PromptVersion> SetPromptFileEntrypoint(
    const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version,
    std::string_view file_name, bool is_entrypoint);

}  // namespace cuecard::userapi
