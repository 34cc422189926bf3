#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace cuecard::base {

/// An instant together with the zone offset it was written or taken in, so
/// that it prints back in the offset it arrived with.
struct Time {
  std::int64_t seconds = 0;  ///< since 1970-01-01T00:00:00Z
  std::int32_t nanos = 0;    ///< 0 to 999999999
  std::int32_t offset = 0;   ///< seconds east of UTC

  /// The same instant at offset 0.
  Time UTC() const { return Time{seconds, nanos, 0}; }

  /// Same instant and same offset.
  bool operator==(const Time&) const = default;
};

/// The instant of a civil date and time in the given offset (seconds east
/// of UTC); fields out of their usual range carry over as in date arithmetic.
Time MakeTime(int year, int month, int day, int hour, int minute, int second, int nanos = 0, int offset = 0);

/// Parses an RFC 3339 timestamp: "2026-01-02T03:04:05Z",
/// "2026-01-02T03:04:05.123+02:00". Fractional seconds may have any number
/// of digits (beyond nine they are cut); a comma may stand for the dot; the
/// hour may have one digit. Errors read like
/// "parsing time \"2026-13-02T03:04:05Z\": month out of range" or
/// "parsing time \"x\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"x\" as \"2006\"".
Result<Time> ParseRFC3339(std::string_view text);

/// Parses the timestamp forms a YAML document may hold in a plain scalar:
/// RFC 3339 (one-digit month, day, hour, minute or second allowed; 't' for
/// 'T'), "2006-1-2 15:4:5.999999999" (UTC) and a date alone (midnight UTC).
/// nullopt when the text is none of these.
std::optional<Time> ParseYAMLTimestamp(std::string_view text);

/// "2026-01-02T03:04:05Z", "2026-01-02T05:04:05+02:00": whole seconds, in
/// the time's own offset, "Z" for offset 0.
std::string FormatRFC3339(const Time& time);

/// Like FormatRFC3339 with the fraction of the second, trailing zeros
/// dropped and no dot when it is zero: "2025-03-01T09:15:02.48113Z".
std::string FormatRFC3339Nano(const Time& time);

/// The current time in the local zone's offset.
Time Now();

/// A source of the current time; tests substitute fixed instants.
using Clock = std::function<Time()>;

}  // namespace cuecard::base
