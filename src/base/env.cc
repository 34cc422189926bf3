/*
 * Adapts getenv to EnvLookup, telling an unset variable (nullopt) apart from an empty one.
 */
#include "base/env.h"

#include <cstdlib>

namespace cuecard::base {

std::optional<std::string> ProcessEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace cuecard::base
