#pragma once

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "cli/command.h"

namespace cuecard::cli {

/// Writes one JSON value on the command's standard output: two-space
/// indentation, members in the order they were built, `<`, `>` and `&`
/// escaped, one line break after it.
base::Status printJSON(CommandContext& cmd, const nlohmann::ordered_json& value);

}  // namespace cuecard::cli
