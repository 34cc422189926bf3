#pragma once

#include <string>

#include "base/result.h"

namespace cuecard::cli {

/// Makes sure an export directory can be written: a missing directory is
/// created with its parents; an existing one must be empty unless `force` is
/// set. Nothing in the directory is ever deleted.
base::Status prepareDumpDir(const std::string& dir, bool force);

}  // namespace cuecard::cli
