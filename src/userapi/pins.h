#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "userapi/client.h"
#include "userapi/records.h"

namespace cuecard::userapi {

// Tool pins of a prompt version. The X-Workspace header names the prompt's
// workspace; the tool's own workspace travels inside the tool input.

/// The pins in the registry's order. A null prompt or version: missing
/// field "prompt.version".
[[nodiscard]] base::Result<std::vector<PromptToolPin>> GetPromptVersionTools(const Client& client,
                                                                             std::string_view workspace,
                                                                             std::string_view prompt,
                                                                             std::string_view constraint);

/// Pins the tool version the registry resolves `tool_version` to; `alias`
/// is sent only when non-empty. The answer's data is not read.
[[nodiscard]] base::Status LinkTool(const Client& client, std::string_view workspace, std::string_view prompt,
                                    std::string_view version, std::string_view tool_workspace,
                                    std::string_view tool_name, std::string_view tool_version,
                                    std::string_view alias);

/// Changes a pin's wire name. The answer's data is not read.
[[nodiscard]] base::Status UpdateToolLink(const Client& client, std::string_view workspace,
                                          std::string_view prompt, std::string_view version,
                                          std::string_view tool_workspace, std::string_view tool_name,
                                          std::string_view alias);

/// Removes a pin. The answer's data is not read.
[[nodiscard]] base::Status UnlinkTool(const Client& client, std::string_view workspace,
                                      std::string_view prompt, std::string_view version,
                                      std::string_view tool_workspace, std::string_view tool_name);

}  // namespace cuecard::userapi
