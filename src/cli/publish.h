#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace cuecard::cli {

/// Checks a version to publish: exactly three dot-separated decimal numbers,
/// no leading zeros, no `v`, no pre-release or build part. Returns the version
/// rewritten from its three numbers.
base::Result<std::string> parsePublishVersion(std::string_view arg);

}  // namespace cuecard::cli
