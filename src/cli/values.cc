/*
 * Reads flag values in the strconv and time syntax that the header describes, and writes durations
 * back in that syntax. ParseInt strips the sign and hands the rest to parseMagnitude, which reads
 * the base prefix and the digits into a uint64, checks underscore placement last through
 * underscoreOK, and leaves the signed range check to ParseInt. ParseDuration adds number-and-unit
 * pairs into an unsigned total capped at 2^63 and negates it at the end. FormatDuration builds its
 * text from the right with prependFraction and prependInt.
 */
#include "cli/values.h"

#include <limits>

#include "base/text.h"

namespace cuecard::cli {
namespace {

using base::Error;

// Sets the 0x20 bit, which maps ASCII A-Z onto a-z; other characters can change too, so callers
// only compare the result with lowercase letters.
char lower(char c) { return static_cast<char>(c | ('x' - 'X')); }

Error numError(std::string_view func, std::string_view text, std::string_view reason) {
  std::string message = "strconv.";
  message.append(func).append(": parsing ").append(base::Quote(text)).append(": ").append(reason);
  return Error(std::move(message));
}

// Underscores may only separate digits, and only when a base prefix allowed
// them in the first place.
bool underscoreOK(std::string_view s) {
  // The state is '^' at the start, '0' after a digit or a prefix, '_' after an underscore and '!'
  // after anything else. "_1" fails at its first character, "1_" fails at the end, and "0x1__F"
  // fails at the second underscore.
  char saw = '^';
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  // A prefix counts as a digit, so "0x_1F" is accepted; the hex flag lets a-f count as digits,
  // otherwise the F in "0x1F" would count as a non-digit.
  if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if ((s[i] >= '0' && s[i] <= '9') || (hex && lower(s[i]) >= 'a' && lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// kSyntax and kRange pick the reason that ParseInt puts in its message.
enum class UintStatus { kOk, kSyntax, kRange };

// The magnitude of an unsigned number in base 0 notation; on overflow the
// status is kRange and the syntax of the rest is not looked at.
UintStatus parseMagnitude(std::string_view s, std::uint64_t& n) {
  n = 0;
  if (s.empty()) return UintStatus::kSyntax;
  const std::string_view whole = s;
  unsigned base = 10;
  // A prefix needs at least one character after it, so "0x" falls into the leading-0 octal branch,
  // where 'x' has digit value 33 and fails as a syntax error; "0" leaves an empty string here and
  // reads as 0.
  if (s[0] == '0') {
    if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // If n is at least cutoff, n * base would overflow. For base 10, cutoff is 1844674407370955162;
  // the check at 425 then catches an overflow that only the added digit causes.
  const std::uint64_t cutoff = kMax / base + 1;
  bool underscores = false;
  for (char c : s) {
    unsigned d = 0;
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      d = static_cast<unsigned>(lower(c) - 'a') + 10;
    } else {
      return UintStatus::kSyntax;
    }
    if (d >= base) return UintStatus::kSyntax;
    if (n >= cutoff) return UintStatus::kRange;
    n *= base;
    const std::uint64_t next = n + d;
    if (next < n) return UintStatus::kRange;
    n = next;
  }
  // Underscores are skipped while the digits are read, and their placement is checked only once
  // over the whole text, prefix included.
  if (underscores && !underscoreOK(whole)) return UintStatus::kSyntax;
  return UintStatus::kOk;
}

// Values in messages about durations are quoted with bytes outside printable
// ASCII written as \xNN.
std::string quoteDurationText(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // Each byte is escaped on its own, so one multibyte character becomes several \x sequences.
    if (c >= 0x80 || c < ' ') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += ch;
  }
  out += '"';
  return out;
}

Error invalidDuration(std::string_view text) {
  return Error("time: invalid duration " + quoteDurationText(text));
}

// Returns 0 for a unit it does not know, which ParseDuration treats as an unknown unit; micro is
// accepted as "us" and in two other spellings.
std::uint64_t unitNanos(std::string_view unit) {
  if (unit == "ns") return 1;
  if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs") return 1'000;
  if (unit == "ms") return 1'000'000;
  if (unit == "s") return 1'000'000'000;
  if (unit == "m") return 60'000'000'000;
  if (unit == "h") return 3'600'000'000'000;
  return 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

base::Result<bool> ParseBool(std::string_view text) {
  // The match is exact, so mixed case such as "tRUE" fails.
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" || text == "True") {
    return true;
  }
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" || text == "False") {
    return false;
  }
  return numError("ParseBool", text, "invalid syntax");
}

base::Result<std::int64_t> ParseInt(std::string_view text) {
  // Checked first, so that digits[0] is never read on an empty string.
  if (text.empty()) return numError("ParseInt", text, "invalid syntax");
  std::string_view digits = text;
  bool negative = false;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  const UintStatus status = parseMagnitude(digits, magnitude);
  if (status == UintStatus::kSyntax) return numError("ParseInt", text, "invalid syntax");
  // A positive value may reach 2^63 - 1 and a negative one 2^63, so the same cutoff is compared
  // with >= and with >.
  constexpr std::uint64_t kCutoff = std::uint64_t{1} << 63;
  if (status == UintStatus::kRange || (!negative && magnitude >= kCutoff) ||
      (negative && magnitude > kCutoff)) {
    return numError("ParseInt", text, "value out of range");
  }
  // Negation is done in unsigned arithmetic: a magnitude of 2^63 stays 2^63 and converts to
  // INT64_MIN without a signed overflow.
  if (negative) return static_cast<std::int64_t>(0 - magnitude);
  return static_cast<std::int64_t>(magnitude);
}

base::Result<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
  // The cap is 2^63 rather than 2^63 - 1, so that a negative total can reach INT64_MIN; the
  // positive limit is enforced at the end.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // A bare zero, signed or not, is the only number that needs no unit.
  if (s == "0") return std::chrono::nanoseconds(0);
  // An empty text, or a sign alone such as "-", is invalid.
  if (s.empty()) return invalidDuration(text);
  std::uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || isDigit(s[0]))) return invalidDuration(text);
    // The integer part; an overflow here is an invalid duration.
    std::uint64_t whole = 0;
    std::size_t i = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
      // Checked before the multiplication so that whole * 10 cannot wrap.
      if (whole > kLimit / 10) return invalidDuration(text);
      whole = whole * 10 + static_cast<std::uint64_t>(s[i] - '0');
      if (whole > kLimit) return invalidDuration(text);
    }
    // Either part may be missing: ".5s" has no integer part and "1.s" has no fraction, and both
    // are accepted.
    const bool had_whole = i > 0;
    s.remove_prefix(i);
    // The fraction keeps as many digits as fit and ignores the rest.
    std::uint64_t fraction = 0;
    double scale = 1;
    bool had_fraction = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      bool overflow = false;
      std::size_t j = 0;
      for (; j < s.size() && isDigit(s[j]); ++j) {
        if (overflow) continue;
        // Once the fraction would pass the cap, further digits are skipped; scale grows only with
        // the digits that were kept, so the value stays right, only less precise.
        if (fraction > (kLimit - 1) / 10) {
          overflow = true;
          continue;
        }
        const std::uint64_t next = fraction * 10 + static_cast<std::uint64_t>(s[j] - '0');
        if (next > kLimit) {
          overflow = true;
          continue;
        }
        fraction = next;
        scale *= 10;
      }
      had_fraction = j > 0;
      s.remove_prefix(j);
    }
    // ".s" has neither digits before nor after the point, so it is rejected.
    if (!had_whole && !had_fraction) return invalidDuration(text);
    std::size_t unit_end = 0;
    while (unit_end < s.size() && s[unit_end] != '.' && !isDigit(s[unit_end])) ++unit_end;
    if (unit_end == 0) return Error("time: missing unit in duration " + quoteDurationText(text));
    const std::string_view unit_text = s.substr(0, unit_end);
    s.remove_prefix(unit_end);
    const std::uint64_t unit = unitNanos(unit_text);
    if (unit == 0) {
      return Error("time: unknown unit " + quoteDurationText(unit_text) + " in duration " +
                   quoteDurationText(text));
    }
    // The fraction is scaled as unit / scale. For "1.5h": whole 1 becomes 3600000000000, fraction
    // 5 with scale 10 adds 5 * 360000000000, giving 5400000000000.
    if (whole > kLimit / unit) return invalidDuration(text);
    whole *= unit;
    if (fraction > 0) {
      whole += static_cast<std::uint64_t>(static_cast<double>(fraction) *
                                          (static_cast<double>(unit) / scale));
      if (whole > kLimit) return invalidDuration(text);
    }
    total += whole;
    // Checked after each pair so that total stays at most 2^63 and the next addition cannot wrap.
    if (total > kLimit) return invalidDuration(text);
  }
  if (negative) return std::chrono::nanoseconds(static_cast<std::int64_t>(0 - total));
  // Only a positive total must stay at or below 2^63 - 1; a negative one may be exactly 2^63.
  if (total > kLimit - 1) return invalidDuration(text);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(total));
}

namespace {

// Puts the fraction of v / 10^prec in front of `out`, without trailing zeros
// and without the point when the fraction is zero; returns v / 10^prec.
std::uint64_t prependFraction(std::string& out, std::uint64_t v, int prec) {
  // Digits are taken from the least significant end, and zeros are dropped until the first nonzero
  // digit. For v = 1500 and prec 3, the digits are 0, 0 and 5, giving ".5" and returning 1.
  std::string digits;
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const auto digit = static_cast<char>('0' + v % 10);
    print = print || digit != '0';
    if (print) digits.insert(digits.begin(), digit);
    v /= 10;
  }
  if (print) out.insert(0, "." + digits);
  return v;
}

void prependInt(std::string& out, std::uint64_t v) { out.insert(0, std::to_string(v)); }

}  // namespace

std::string FormatDuration(std::chrono::nanoseconds duration) {
  const std::int64_t count = duration.count();
  const bool negative = count < 0;
  // The magnitude is computed as an unsigned value, so INT64_MIN becomes 2^63 instead of
  // overflowing.
  std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  std::string out;
  // Below one second, the unit is chosen by size, and prec is the number of nanosecond digits that
  // unit holds as a fraction.
  if (u < 1'000'000'000) {
    if (u == 0) return "0s";
    int prec = 0;
    if (u < 1'000) {
      out = "ns";
    } else if (u < 1'000'000) {
      prec = 3;
      out = "\u00b5s";
    } else {
      prec = 6;
      out = "ms";
    }
    u = prependFraction(out, u, prec);
    prependInt(out, u);
  } else {
    out = "s";
    u = prependFraction(out, u, 9);
    prependInt(out, u % 60);
    u /= 60;
    if (u > 0) {
      out.insert(0, "m");
      prependInt(out, u % 60);
      u /= 60;
      if (u > 0) {
        out.insert(0, "h");
        prependInt(out, u);
      }
    }
  }
  if (negative) out.insert(0, "-");
  return out;
}

}  // namespace cuecard::cli
