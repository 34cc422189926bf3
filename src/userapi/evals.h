#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "userapi/client.h"

namespace cuecard::userapi {

// Eval definitions of prompt versions.

/// The eval definition of a version as YAML text produced by the registry
/// (its skeleton when none is stored); empty when the field is null.
[[nodiscard]] base::Result<std::string> GetEvalYaml(const Client& client, std::string_view workspace,
                                                    std::string_view prompt, std::string_view version);

}  // namespace cuecard::userapi
