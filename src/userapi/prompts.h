#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "userapi/client.h"
#include "userapi/records.h"

namespace cuecard::userapi {

// Operations on prompts. The workspace travels in the X-Workspace header.

/// Missing field: "prompt".
[[nodiscard]] base::Result<Prompt> GetPrompt(const Client& client, std::string_view workspace,
                                             std::string_view name);

/// `search` is sent only when non-empty. Missing field: "prompts".
[[nodiscard]] base::Result<PromptsPage> ListPrompts(const Client& client, std::string_view workspace,
                                                    std::string_view search, std::int64_t take,
                                                    std::int64_t skip);

/// `description` and `kind` are sent only when non-empty. Missing field:
/// "createPrompt".
[[nodiscard]] base::Result<Prompt> CreatePrompt(const Client& client, std::string_view workspace,
                                                std::string_view name, std::string_view description,
                                                std::string_view kind);

/// `description` is always sent; empty clears it. Missing field:
/// "updatePrompt".
[[nodiscard]] base::Result<Prompt> UpdatePromptDescription(const Client& client, std::string_view workspace,
                                                           std::string_view name,
                                                           std::string_view description);

}  // namespace cuecard::userapi
