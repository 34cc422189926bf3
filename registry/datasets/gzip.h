#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace cuecard::registry::datasets {

/// The bytes as one gzip member (no file name, modification time 0).
[[nodiscard]] base::Result<std::string> Gzip(std::string_view bytes);

/// The bytes of gzip data. Errors: "invalid gzip data", "truncated gzip data".
[[nodiscard]] base::Result<std::string> Gunzip(std::string_view bytes);

}  // namespace cuecard::registry::datasets
