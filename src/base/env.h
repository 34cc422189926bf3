#pragma once

#include <functional>
#include <optional>
#include <string>

namespace cuecard::base {

/// Looks up an environment variable; nullopt when it is not set (a variable
/// set to the empty string gives the empty string).
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

/// The process environment as an EnvLookup.
std::optional<std::string> ProcessEnv(const std::string& name);

}  // namespace cuecard::base
