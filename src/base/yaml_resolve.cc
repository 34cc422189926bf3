/*
 * Decides whether a plain YAML scalar text is a null, bool, int, float, timestamp or string, and
 * decodes its value into a Resolved record. ResolvePlain first picks a hint from the first
 * character and then tries an exact table of fixed words. After that it tries timestamps, signed
 * and then unsigned integers, floats, and finally binary and octal digits that carry their own
 * sign, keeping the string tag when nothing fits. The timestamp helpers walk a string_view forward
 * piece by piece. IntValue, UintValue, FloatValue and BoolValue reread a node that already has an
 * explicit tag, with timestamps turned off, and check that the result agrees with that tag.
 */
#include "base/yaml_resolve.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "base/yaml.h"

namespace cuecard::base::yaml {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The unsigned integer syntax of the decoder's number parser: with base 0 a
// prefix 0x, 0o, 0b (either case) or a bare leading 0 (octal) picks the base.
std::optional<std::uint64_t> parseUint(std::string_view s, int base) {
  if (s.empty()) return std::nullopt;
  if (base == 0) {
    base = 10;
    if (s[0] == '0') {
      // The prefix letter is read only when a digit could follow it, so "0x" and "0b" fall to the
      // bare-zero octal case and then fail on the letter; OR-ing 0x20 folds an ASCII uppercase
      // letter to lowercase.
      const char p = s.size() >= 3 ? static_cast<char>(s[1] | 0x20) : '\0';
      if (p == 'b') {
        base = 2;
        s.remove_prefix(2);
      } else if (p == 'o') {
        base = 8;
        s.remove_prefix(2);
      } else if (p == 'x') {
        base = 16;
        s.remove_prefix(2);
      } else {
        // A bare leading 0 means octal: "017" gives 15, "08" fails on the digit 8, and "0" alone
        // leaves an empty rest that yields 0.
        base = 8;
        s.remove_prefix(1);
      }
    }
  }
  std::uint64_t n = 0;
  for (char c : s) {
    int d;
    if (isDigit(c)) {
      d = c - '0';
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
      // Letters count as digits 10 to 35, so only the base check below rejects them: in base 16,
      // 'g' is 16 and fails.
      d = (c | 0x20) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    if (d >= base) return std::nullopt;
    const auto b = static_cast<std::uint64_t>(base);
    // Rejects before multiplying whenever n * base + d would pass 2^64 - 1, so
    // "18446744073709551615" parses and "18446744073709551616" gives nullopt.
    if (n > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(d)) / b) {
      return std::nullopt;
    }
    n = n * b + static_cast<std::uint64_t>(d);
  }
  return n;
}

std::optional<std::int64_t> parseInt(std::string_view s, int base) {
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  const auto un = parseUint(s, base);
  if (!un) return std::nullopt;
  // 2^63 is one past the int64 maximum but exactly the magnitude of its minimum.
  constexpr std::uint64_t kCutoff = std::uint64_t{1} << 63;
  if (!negative && *un >= kCutoff) return std::nullopt;
  if (negative && *un > kCutoff) return std::nullopt;
  // Negating in unsigned arithmetic keeps 2^63 representable: 0 - 2^63 wraps to 2^63, which
  // converts to the int64 minimum for "-9223372036854775808".
  if (negative) return static_cast<std::int64_t>(0 - *un);
  return static_cast<std::int64_t>(*un);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isYAMLStyleFloat(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return false;
  } else {
    const std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return false;
    // Digits after the dot are optional here, which lets "1." pass.
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && isDigit(s[i])) ++i;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    const std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return false;
  }
  return i == s.size();
}

// Converts decimal float text already known to be well formed; an overflow
// to infinity fails, an underflow gives the rounded tiny value.
std::optional<double> toDouble(std::string_view s) {
  // strtod needs a NUL-terminated string, which a string_view does not promise.
  const std::string text(s);
  errno = 0;
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  // ERANGE with a finite result is an underflow and is kept, so "1e-400" gives 0; "1e999"
  // overflows to infinity and fails.
  if (errno == ERANGE && std::isinf(d)) return std::nullopt;
  return d;
}

// Timestamp pieces: a number of one or two digits.
bool takeNumber(std::string_view& s, int& out) {
  if (s.empty() || !isDigit(s[0])) return false;
  // Takes two digits whenever two are present, so in "2024-123" the month is 12 and "3" is left
  // for the next check.
  if (s.size() < 2 || !isDigit(s[1])) {
    out = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  out = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

bool takeChar(std::string_view& s, char c) {
  if (s.empty() || s[0] != c) return false;
  s.remove_prefix(1);
  return true;
}

int daysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 2024 and 2000 are leap years, 1900 and 2023 are not. The month must
  // already be 1 to 12, since it indexes kDays.
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// 15:4:5 with an optional fraction of any number of digits.
bool takeClock(std::string_view& s) {
  int hour, minute, second;
  if (!takeNumber(s, hour) || hour > 23) return false;
  if (!takeChar(s, ':') || !takeNumber(s, minute) || minute > 59) return false;
  if (!takeChar(s, ':') || !takeNumber(s, second) || second > 59) return false;
  // The fraction is taken only when its separator is followed by a digit; a lone "." stays in s
  // and makes the caller's end check fail.
  if (s.size() >= 2 && (s[0] == '.' || s[0] == ',') && isDigit(s[1])) {
    s.remove_prefix(1);
    while (!s.empty() && isDigit(s[0])) s.remove_prefix(1);
  }
  return true;
}

// Z or +hh:mm / -hh:mm.
bool takeZone(std::string_view& s) {
  if (takeChar(s, 'Z')) return true;
  // The offset must be exactly sign, two digits, colon, two digits, so "-5" and "-0500" fail.
  if (s.size() < 6 || s[3] != ':') return false;
  if (s[0] != '+' && s[0] != '-') return false;
  if (!isDigit(s[1]) || !isDigit(s[2]) || !isDigit(s[4]) || !isDigit(s[5])) return false;
  const int hour = (s[1] - '0') * 10 + (s[2] - '0');
  const int minute = (s[4] - '0') * 10 + (s[5] - '0');
  // These limits are 24 hours and 60 minutes, looser than the clock's 23 and 59.
  if (hour > 24 || minute > 60) return false;
  s.remove_prefix(6);
  return true;
}

// Whether the text has one of the timestamp forms. Month, day and clock
// fields take one or two digits; the fraction takes any number.
bool isTimestamp(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isDigit(text[i])) ++i;
  // Needs exactly four year digits and then a dash, so "12024-01-01" fails because its digit run
  // is five long.
  if (i != 4 || i == text.size() || text[i] != '-') return false;
  const int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
  std::string_view s = text.substr(5);
  int month, day;
  if (!takeNumber(s, month) || month < 1 || month > 12) return false;
  if (!takeChar(s, '-') || !takeNumber(s, day)) return false;
  // The day limit depends on month and year: "2024-02-29" passes, "2023-02-29" fails.
  if (day < 1 || day > daysIn(month, year)) return false;
  if (s.empty()) return true;
  if (s[0] == 'T' || s[0] == 't') {
    s.remove_prefix(1);
    // The T form needs a zone after the clock: "2001-12-14T21:59:43" fails, "2001-12-14t21:59:43Z"
    // passes.
    return takeClock(s) && takeZone(s) && s.empty();
  }
  if (s[0] != ' ') return false;
  // A space in the layout stands for any run of spaces.
  while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  // The space form takes no zone, so "2001-12-14 21:59:43.10 -5" fails on its trailing text.
  return takeClock(s) && s.empty();
}

}  // namespace

Resolved ResolvePlain(std::string_view in, bool untagged) {
  Resolved r;
  // Every early return below leaves this string tag in place.
  r.tag = kStrTag;
  struct Fixed {
    std::string_view text;
    std::string_view tag;
    double number;
    bool boolean;
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Matches are exact and case-sensitive: mixed spellings such as "tRUE" or ".iNf" are not listed
  // and end as strings. The empty text resolves to null.
  static constexpr Fixed kFixed[] = {
      {"true", kBoolTag, 0, true},      {"True", kBoolTag, 0, true},      {"TRUE", kBoolTag, 0, true},
      {"false", kBoolTag, 0, false},    {"False", kBoolTag, 0, false},    {"FALSE", kBoolTag, 0, false},
      {"", kNullTag, 0, false},         {"~", kNullTag, 0, false},        {"null", kNullTag, 0, false},
      {"Null", kNullTag, 0, false},     {"NULL", kNullTag, 0, false},     {".nan", kFloatTag, kNaN, false},
      {".NaN", kFloatTag, kNaN, false}, {".NAN", kFloatTag, kNaN, false}, {".inf", kFloatTag, kInf, false},
      {".Inf", kFloatTag, kInf, false}, {".INF", kFloatTag, kInf, false}, {"+.inf", kFloatTag, kInf, false},
      {"+.Inf", kFloatTag, kInf, false}, {"+.INF", kFloatTag, kInf, false}, {"-.inf", kFloatTag, -kInf, false},
      {"-.Inf", kFloatTag, -kInf, false}, {"-.INF", kFloatTag, -kInf, false},
  };

  // The first character decides which forms are possible at all.
  char hint = 'N';
  if (!in.empty()) {
    const char c = in[0];
    if (c == '+' || c == '-') {
      hint = 'S';
    } else if (isDigit(c)) {
      hint = 'D';
    } else if (c == '.') {
      hint = '.';
    } else if (std::string_view("yYnNtTfFoO~").find(c) != std::string_view::npos) {
      hint = 'M';
    } else {
      // A first character outside the signs, digits, dot and this letter set cannot begin any
      // table word or number, so such text is a string at once; "_1" ends here.
      return r;
    }
  }
  for (const Fixed& f : kFixed) {
    if (f.text == in) {
      r.tag = f.tag;
      r.number = f.number;
      r.boolean = f.boolean;
      return r;
    }
  }
  if (hint == '.') {
    // A float such as .5 or .5e3; underscores are not allowed here.
    if (isYAMLStyleFloat(in)) {
      if (auto d = toDouble(in)) {
        r.tag = kFloatTag;
        r.number = *d;
      }
    }
    return r;
  }
  // Letter-led text that missed the table, such as "yes" or "on", stays a string.
  if (hint != 'D' && hint != 'S') return r;

  // Explicitly tagged scalars skip timestamp detection and are read only as numbers.
  if (untagged && isTimestamp(in)) {
    r.tag = kTimestampTag;
    return r;
  }
  // Underscores are dropped anywhere in numeric text, so "1_000" parses as 1000 and "1_000.5" as a
  // float.
  std::string plain;
  plain.reserve(in.size());
  for (char c : in) {
    if (c != '_') plain.push_back(c);
  }
  auto setInt = [&r](std::int64_t v) {
    r.tag = kIntTag;
    r.integer = v;
    // number also holds the int as a double, which is what FloatValue returns for int-tagged
    // scalars.
    r.number = static_cast<double>(v);
  };
  // "-9223372036854775809" fails here, and its sign also fails parseUint, so it becomes a float.
  if (auto v = parseInt(plain, 0)) {
    setInt(*v);
    return r;
  }
  // Reached for unsigned values from 2^63 up to 2^64 - 1, which int64 cannot hold; larger ones
  // such as "99999999999999999999" fall through to float.
  if (auto v = parseUint(plain, 0)) {
    r.tag = kIntTag;
    r.is_unsigned = true;
    r.uint = *v;
    r.number = static_cast<double>(*v);
    return r;
  }
  // "08" reaches here after failing as octal and resolves to the float 8.
  if (isYAMLStyleFloat(plain)) {
    if (auto d = toDouble(plain)) {
      r.tag = kFloatTag;
      r.number = *d;
      return r;
    }
  }
  // Base prefixes whose digits carry a sign of their own ("0b-1") are
  // taken by the decoder this mirrors, so they are taken here as well.
  const std::string_view p(plain);
  // Only lowercase prefixes are checked here. "0b-1" fails the base-0 parse because '-' is not a
  // digit; here parseInt("-1", 2) then gives -1.
  if (p.substr(0, 2) == "0b" || p.substr(0, 2) == "0o") {
    const int base = p[1] == 'b' ? 2 : 8;
    if (auto v = parseInt(p.substr(2), base)) {
      setInt(*v);
      return r;
    }
    if (auto v = parseUint(p.substr(2), base)) {
      r.tag = kIntTag;
      r.is_unsigned = true;
      r.uint = *v;
      r.number = static_cast<double>(*v);
    }
    return r;
  }
  if (p.substr(0, 3) == "-0b" || p.substr(0, 3) == "-0o") {
    const int base = p[2] == 'b' ? 2 : 8;
    if (auto v = parseInt("-" + std::string(p.substr(3)), base)) setInt(*v);
  }
  // Text that no numeric form accepted keeps the string tag, for example "1e999", "0x1G" or
  // "1:20".
  return r;
}

// Uses the default untagged = true, so timestamps are recognised.
std::string_view ResolveTag(std::string_view plain) { return ResolvePlain(plain).tag; }

namespace {

// The resolution of a scalar read as the number or boolean it is tagged as.
std::optional<Resolved> resolveAs(const Node& node, std::string_view tag) {
  // The node's tag must equal the requested one exactly. Its text is then resolved with timestamps
  // off, so the result can still disagree with the tag.
  if (!node.IsScalar() || node.tag != tag) return std::nullopt;
  return ResolvePlain(node.value, false);
}

}  // namespace

std::optional<std::int64_t> IntValue(const Node& node) {
  const auto r = resolveAs(node, kIntTag);
  // Int-tagged text beyond int64, such as "9223372036854775808", resolves as unsigned and is
  // refused here; so is "1.5", which resolves as a float.
  if (!r || r->tag != kIntTag || r->is_unsigned) return std::nullopt;
  return r->integer;
}

std::optional<std::uint64_t> UintValue(const Node& node) {
  const auto r = resolveAs(node, kIntTag);
  if (!r || r->tag != kIntTag) return std::nullopt;
  // Accepts either representation: the unsigned field for values above 2^63 - 1, or a non-negative
  // int64. "-7" fails.
  if (r->is_unsigned) return r->uint;
  if (r->integer < 0) return std::nullopt;
  return static_cast<std::uint64_t>(r->integer);
}

std::optional<double> FloatValue(const Node& node) {
  auto r = resolveAs(node, kFloatTag);
  // The int tag is tried only when the node is not a float-tagged scalar; int-tagged "0x10" gives
  // 16 from the double kept by setInt.
  if (!r) r = resolveAs(node, kIntTag);
  // A float-tagged text that resolves as an int, such as "10", is accepted as well.
  if (!r || (r->tag != kFloatTag && r->tag != kIntTag)) return std::nullopt;
  return r->number;
}

std::optional<bool> BoolValue(const Node& node) {
  const auto r = resolveAs(node, kBoolTag);
  // Under the bool tag only the six table spellings pass; "yes" resolves as a string and gives
  // nullopt.
  if (!r || r->tag != kBoolTag) return std::nullopt;
  return r->boolean;
}

}  // namespace cuecard::base::yaml
