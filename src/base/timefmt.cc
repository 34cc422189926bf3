/*
 * Converts between timestamps and text. Parsing walks a layout written in reference-time notation:
 * nextChunk splits off the literal text before the next element, skip matches that literal in the
 * value, and a switch reads the element into date, clock and zone fields. MakeTime turns those
 * fields into a Time that holds UTC seconds since 1970, nanoseconds and the zone offset in
 * seconds. Formatting adds the offset back to get local wall-clock time and splits it with
 * civilFromDays. Both date conversions count proleptic Gregorian days with flooring division, so
 * times before 1970 work.
 */
#include "base/timefmt.h"

#include <fmt/format.h>

#include <array>
#include <ctime>

#include "base/utf8.h"

namespace cuecard::base {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::string_view kRFC3339Layout = "2006-01-02T15:04:05Z07:00";

// Rounds toward negative infinity, unlike C++ division: floorDiv(-1, 86400) is -1, not 0, so a
// second before 1970 falls on the previous day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // Counts years from March so the leap day ends the year; January and February count in the
  // previous year. The month map puts March at 0 and February at 11, so for January 1 doy is
  // (153*10+2)/5 = 306.
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

CivilDate civilFromDays(std::int64_t z) {
  // Inverse of daysFromCivil: it shifts to the same March-based eras, finds the year and day
  // within the era, then maps the March-based month mp back to 1 to 12. The m <= 2 term moves
  // January and February into the next calendar year.
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

bool isLeap(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int daysIn(int month, int year) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeap(year)) return 29;
  // month must be 1 to 12; parseLayout rejects other months before this is called.
  return kDays[static_cast<std::size_t>(month - 1)];
}

// Quotes a value for a time parsing error: non-ASCII and control bytes as
// \xNN, quotes and backslashes escaped.
std::string quoteTime(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const Rune rune = DecodeRune(text, i);
    // Every byte of a non-ASCII rune is escaped separately, even when the UTF-8 is valid, and so
    // are controls below 0x20.
    if (rune.value >= 0x80 || rune.value < 0x20) {
      for (std::size_t j = 0; j < rune.size; ++j) {
        out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i + j]));
      }
    } else {
      if (text[i] == '"' || text[i] == '\\') out += '\\';
      out += text[i];
    }
    i += rune.size;
  }
  out += '"';
  return out;
}

// The layout elements nextChunk recognises, each shown with its reference-time spelling.
enum class Std {
  kNone,
  kLongYear,        // 2006
  kNumMonth,        // 1
  kZeroMonth,       // 01
  kDay,             // 2
  kZeroDay,         // 02
  kHour,            // 15
  kMinute,          // 4
  kZeroMinute,      // 04
  kSecond,          // 5
  kZeroSecond,      // 05
  kFracSecond9,     // .999999999
  kISO8601ColonTZ,  // Z07:00
};

// prefix is the literal text before the element, std_text the element as written in the layout,
// and suffix the rest of the layout still to scan.
struct Chunk {
  std::string_view prefix;
  Std std = Std::kNone;
  std::string_view std_text;
  std::string_view suffix;
};

bool isDigit(std::string_view s, std::size_t i) {
  return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// Splits a layout at its first element, knowing the elements of the layouts
// used here.
Chunk nextChunk(std::string_view layout) {
  auto chunk = [&](std::size_t i, Std std, std::size_t len) {
    return Chunk{layout.substr(0, i), std, layout.substr(i, len), layout.substr(i + len)};
  };
  // Scans for the first element; digits that form none stay literal. A 1 followed by 5 is the hour
  // and any other 1 is the month, so '2006-1-2T15:4:5' reads year, month, day, hour, minute and
  // second in turn. A 0 not followed by 1, 2, 4 or 5 stays literal.
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const std::string_view rest = layout.substr(i);
    switch (layout[i]) {
      case '0':
        if (rest.size() >= 2) {
          switch (rest[1]) {
            case '1':
              return chunk(i, Std::kZeroMonth, 2);
            case '2':
              return chunk(i, Std::kZeroDay, 2);
            case '4':
              return chunk(i, Std::kZeroMinute, 2);
            case '5':
              return chunk(i, Std::kZeroSecond, 2);
            default:
              break;
          }
        }
        break;
      case '1':
        if (rest.size() >= 2 && rest[1] == '5') return chunk(i, Std::kHour, 2);
        return chunk(i, Std::kNumMonth, 1);
      case '2':
        if (rest.substr(0, 4) == "2006") return chunk(i, Std::kLongYear, 4);
        return chunk(i, Std::kDay, 1);
      case '4':
        return chunk(i, Std::kMinute, 1);
      case '5':
        return chunk(i, Std::kSecond, 1);
      case '.':
        // The fraction element must not run into a further digit; otherwise the dot is taken as
        // literal.
        if (rest.substr(0, 10) == ".999999999" && !isDigit(rest, 10)) return chunk(i, Std::kFracSecond9, 10);
        break;
      case 'Z':
        if (rest.substr(0, 6) == "Z07:00") return chunk(i, Std::kISO8601ColonTZ, 6);
        break;
      default:
        break;
    }
  }
  // With no element left, the whole remainder is the literal prefix, and parsing ends after it.
  return Chunk{layout, Std::kNone, {}, {}};
}

// One or two digits (exactly two when fixed).
bool getNum(std::string_view& s, bool fixed, int& out) {
  // Takes two digits whenever two are present, so '123' yields 12 and leaves '3'. With fixed set,
  // a lone digit fails.
  if (!isDigit(s, 0)) return false;
  if (!isDigit(s, 1)) {
    if (fixed) return false;
    out = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  out = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The fraction in value[0:n] (a dot or comma and digits) as nanoseconds;
// digits beyond the ninth are dropped.
bool parseNanoseconds(std::string_view value, std::size_t n, int& nanos) {
  // n counts the separator too, and capping it at 10 keeps at most nine digits, so the value fits
  // in an int. Shorter fractions are scaled up: '.5' has n 2, gives 5, and is then multiplied by
  // ten eight times to 500000000.
  if (value[0] != '.' && value[0] != ',') return false;
  if (n > 10) n = 10;
  const std::string_view digits = value.substr(1, n - 1);
  if (!allDigits(digits)) return false;
  int ns = 0;
  for (char c : digits) ns = ns * 10 + (c - '0');
  for (std::size_t i = n; i < 10; ++i) ns *= 10;
  nanos = ns;
  return true;
}

std::string_view cutSpace(std::string_view s) {
  while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  return s;
}

// Consumes the literal prefix; a space matches any run of spaces.
bool skip(std::string_view& value, std::string_view prefix) {
  while (!prefix.empty()) {
    if (prefix[0] == ' ') {
      if (!value.empty() && value[0] != ' ') return false;
      prefix = cutSpace(prefix);
      value = cutSpace(value);
      continue;
    }
    if (value.empty() || value[0] != prefix[0]) return false;
    prefix.remove_prefix(1);
    value.remove_prefix(1);
  }
  return true;
}

Error parseError(std::string_view layout, std::string_view value, std::string_view layout_elem,
                 std::string_view value_elem) {
  return Error("parsing time " + quoteTime(value) + " as " + quoteTime(layout) + ": cannot parse " +
               quoteTime(value_elem) + " as " + quoteTime(layout_elem));
}

// message is appended as it is, so callers start it with ': '.
Error rangeError(std::string_view value, std::string_view message) {
  return Error("parsing time " + quoteTime(value) + std::string(message));
}

// Parses `text` against a layout written with the reference time
// Mon Jan 2 15:04:05 -0700 MST 2006, the notation in which timestamp forms
// are usually given. A text without a zone is taken as UTC.
Result<Time> parseLayout(std::string_view layout_text, std::string_view text) {
  std::string_view layout = layout_text;
  std::string_view value = text;
  // month and day start at -1 to mark that the layout did not set them, and later default to 1.
  // zone_offset -1 marks that no zone was read; a parsed offset is a multiple of 60 seconds and is
  // never -1.
  int year = 0, month = -1, day = -1, hour = 0, minute = 0, second = 0, nanos = 0;
  bool utc = false;
  int zone_offset = -1;
  while (true) {
    const Chunk chunk = nextChunk(layout);
    // On a literal mismatch, the error quotes the expected literal and the unread rest of the
    // value.
    if (!skip(value, chunk.prefix)) return parseError(layout_text, text, chunk.prefix, value);
    if (chunk.std == Std::kNone) {
      // The layout is used up, so anything left in the value is an error.
      if (!value.empty()) return rangeError(text, ": extra text: " + quoteTime(value));
      break;
    }
    layout = chunk.suffix;
    // hold keeps the value's position before this element, so the error can quote the text that
    // failed to parse.
    const std::string_view hold = value;
    bool ok = true;
    const char* range = nullptr;
    switch (chunk.std) {
      case Std::kLongYear:
        if (value.size() < 4 || !allDigits(value.substr(0, 4))) {
          ok = false;
          break;
        }
        // Exactly four digits are taken, so the year is between 0 and 9999.
        year = std::stoi(std::string(value.substr(0, 4)));
        value.remove_prefix(4);
        break;
      case Std::kNumMonth:
      case Std::kZeroMonth:
        ok = getNum(value, chunk.std == Std::kZeroMonth, month);
        if (ok && (month <= 0 || month > 12)) range = "month";
        break;
      case Std::kDay:
      case Std::kZeroDay:
        ok = getNum(value, chunk.std == Std::kZeroDay, day);
        break;
      case Std::kHour:
        ok = getNum(value, false, hour);
        if (hour >= 24) range = "hour";
        break;
      case Std::kMinute:
      case Std::kZeroMinute:
        ok = getNum(value, chunk.std == Std::kZeroMinute, minute);
        if (ok && minute >= 60) range = "minute";
        break;
      case Std::kSecond:
      case Std::kZeroSecond: {
        ok = getNum(value, chunk.std == Std::kZeroSecond, second);
        if (!ok) break;
        if (second >= 60) {
          range = "second";
          break;
        }
        // A fraction the layout does not spell out is still accepted here.
        if (value.size() >= 2 && (value[0] == '.' || value[0] == ',') && isDigit(value, 1) &&
            nextChunk(layout).std != Std::kFracSecond9) {
          // n starts after the separator and first digit and grows over every further digit. When
          // the layout names the fraction next, it is left to kFracSecond9 instead.
          std::size_t n = 2;
          while (isDigit(value, n)) ++n;
          ok = parseNanoseconds(value, n, nanos);
          value.remove_prefix(n);
        }
        break;
      }
      case Std::kFracSecond9: {
        // The fraction is optional: without a separator followed by a digit, nothing is consumed
        // and the element still succeeds.
        if (value.size() < 2 || (value[0] != '.' && value[0] != ',') || !isDigit(value, 1)) break;
        std::size_t n = 2;
        while (isDigit(value, n)) ++n;
        ok = parseNanoseconds(value, n, nanos);
        value.remove_prefix(n);
        break;
      }
      case Std::kISO8601ColonTZ: {
        // 'Z' marks UTC; otherwise the form +hh:mm or -hh:mm is required, six characters with the
        // colon at index 3.
        if (!value.empty() && value[0] == 'Z') {
          value.remove_prefix(1);
          utc = true;
          break;
        }
        if (value.size() < 6 || value[3] != ':' || (value[0] != '+' && value[0] != '-')) {
          ok = false;
          break;
        }
        std::string_view hh = value.substr(1, 2);
        std::string_view mm = value.substr(4, 2);
        int hours = 0, minutes = 0;
        ok = getNum(hh, true, hours) && getNum(mm, true, minutes);
        if (!ok) break;
        // Offsets of 24 hours exist, hence > rather than >=.
        if (hours > 24) range = "time zone offset hour";
        if (minutes > 60) range = "time zone offset minute";
        // Stored in seconds east of UTC: '-07:00' gives (7*60+0)*60 = 25200, negated to -25200.
        zone_offset = (hours * 60 + minutes) * 60;
        if (value[0] == '-') zone_offset = -zone_offset;
        value.remove_prefix(6);
        break;
      }
      case Std::kNone:
        break;
    }
    // A range error is reported ahead of a format error for the same element.
    if (range != nullptr) return rangeError(text, fmt::format(": {} out of range", range));
    if (!ok) return parseError(layout_text, text, chunk.std_text, hold);
  }
  // A missing month or day defaults to 1, so a layout without them names the start of the year or
  // month.
  if (month < 0) month = 1;
  if (day < 0) day = 1;
  // The day is checked only once month and year are both known: 2023-02-29 fails because daysIn(2,
  // 2023) is 28.
  if (day < 1 || day > daysIn(month, year)) return rangeError(text, ": day out of range");
  // A 'Z', or no zone at all, gives offset 0, so texts without a zone are read as UTC.
  const int offset = (utc || zone_offset == -1) ? 0 : zone_offset;
  return MakeTime(year, month, day, hour, minute, second, nanos, offset);
}

void appendOffset(std::string& out, std::int32_t offset) {
  if (offset == 0) {
    out += 'Z';
    return;
  }
  // Seconds within the offset are dropped: -25200 becomes -420 minutes and is written '-07:00',
  // while 0 is written as 'Z'.
  int zone = offset / 60;
  if (zone < 0) {
    out += '-';
    zone = -zone;
  } else {
    out += '+';
  }
  out += fmt::format("{:02}:{:02}", zone / 60, zone % 60);
}

std::string formatDateTime(const Time& time) {
  // Adding the offset gives local wall-clock seconds; flooring keeps clock within 0 to 86399 even
  // before 1970.
  const std::int64_t local = time.seconds + time.offset;
  const std::int64_t days = floorDiv(local, kSecondsPerDay);
  const std::int64_t clock = local - days * kSecondsPerDay;
  const CivilDate date = civilFromDays(days);
  // Negative years get a minus sign ahead of at least four digits.
  std::string year = date.year < 0 ? fmt::format("-{:04}", -date.year) : fmt::format("{:04}", date.year);
  return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}", year, date.month, date.day, clock / 3600,
                     clock / 60 % 60, clock % 60);
}

}  // namespace

Time MakeTime(int year, int month, int day, int hour, int minute, int second, int nanos, int offset) {
  std::int64_t y = year;
  // Month overflow carries into the year: month 13 gives m 12, which adds a year and leaves
  // January, and month 0 gives December of the year before. day is added as an offset from the
  // first of the month, so it may also run past the month.
  std::int64_t m = month - 1;
  y += floorDiv(m, 12);
  m -= floorDiv(m, 12) * 12;
  const std::int64_t days = daysFromCivil(y, static_cast<int>(m + 1), 1) + (day - 1);
  std::int64_t seconds =
      days * kSecondsPerDay + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
  // The fields are local time at offset, so subtracting the offset yields UTC seconds.
  seconds -= offset;
  // nanos is folded into 0 to 999999999: -1 becomes one second less plus 999999999 ns.
  seconds += floorDiv(nanos, 1000000000);
  const auto ns = static_cast<std::int32_t>(nanos - floorDiv(nanos, 1000000000) * 1000000000);
  return Time{seconds, ns, offset};
}

Result<Time> ParseRFC3339(std::string_view text) {
  return parseLayout(kRFC3339Layout, text);
}

std::optional<Time> ParseYAMLTimestamp(std::string_view text) {
  // Every form starts with a four-digit year and a dash.
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  // Requires exactly four leading digits followed by a dash before any layout is tried.
  if (i != 4 || i == text.size() || text[i] != '-') return std::nullopt;
  // The forms are tried in order and the first that parses wins; the date-only form yields
  // midnight, and the forms without a zone are read as UTC.
  static constexpr std::array<std::string_view, 4> kForms = {
      "2006-1-2T15:4:5.999999999Z07:00",
      "2006-1-2t15:4:5.999999999Z07:00",
      "2006-1-2 15:4:5.999999999",
      "2006-1-2",
  };
  for (std::string_view form : kForms) {
    auto time = parseLayout(form, text);
    if (time.ok()) return *time;
  }
  return std::nullopt;
}

std::string FormatRFC3339(const Time& time) {
  std::string out = formatDateTime(time);
  appendOffset(out, time.offset);
  return out;
}

std::string FormatRFC3339Nano(const Time& time) {
  std::string out = formatDateTime(time);
  // Trailing zeros are trimmed and a zero fraction is left out, so 120000000 ns is written as
  // '.12'.
  if (time.nanos != 0) {
    std::string fraction = fmt::format("{:09}", time.nanos);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
  }
  appendOffset(out, time.offset);
  return out;
}

Time Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  ::localtime_r(&ts.tv_sec, &local);
  return Time{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int32_t>(ts.tv_nsec),
              static_cast<std::int32_t>(local.tm_gmtoff)};
}

}  // namespace cuecard::base
