#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace cuecard::cli {

// Flag values are read with the rules and error texts users know from Go
// command-line tools, so "--limit 0x10" and "--interval 1m30s" work as there.

/// A boolean: 1 t T TRUE true True, 0 f F FALSE false False. Failure:
/// `strconv.ParseBool: parsing "x": invalid syntax`.
[[nodiscard]] base::Result<bool> ParseBool(std::string_view text);

/// A signed 64-bit integer with an optional sign and a base prefix (0x, 0o,
/// 0b, or a leading 0 for octal) and underscores between digits after a
/// prefix. Failures: `strconv.ParseInt: parsing "x": invalid syntax` and
/// `... value out of range`.
[[nodiscard]] base::Result<std::int64_t> ParseInt(std::string_view text);

/// A duration such as "300ms", "-1.5h" or "2h45m": a sequence of decimal
/// numbers, each with an optional fraction and a unit (ns, us, µs, ms, s, m,
/// h). Failures: `time: invalid duration "x"`, `time: missing unit in
/// duration "1"`, `time: unknown unit "d" in duration "1d"`.
[[nodiscard]] base::Result<std::chrono::nanoseconds> ParseDuration(std::string_view text);

/// The shortest form that ParseDuration reads back: "0s", "1.5µs", "500ms",
/// "2s", "1m30s", "1h0m0s".
std::string FormatDuration(std::chrono::nanoseconds duration);

}  // namespace cuecard::cli
