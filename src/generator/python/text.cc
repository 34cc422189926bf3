/*
 * Turns text and JSON values into fragments of Python source: escaped string bodies, single-quoted
 * literals, docstring bodies, metadata expressions and identifiers. The three escapers share
 * escapeText, which hands each ASCII byte to a per-format lambda and copies whole multi-byte UTF-8
 * sequences, putting U+FFFD in place of a byte that does not decode. The identifier helpers look
 * only at ASCII, turn each decoded code point into one character, and check the result against
 * kKeywords.
 */
#include "generator/python/text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "base/number_format.h"
#include "base/utf8.h"

namespace cuecard::generator::python {
namespace {

// Only the hard keywords; soft ones such as match are absent, so they count as ordinary
// identifiers.
constexpr std::array<std::string_view, 35> kKeywords = {
    "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
    "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
    "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
    "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield",
};

bool isControl(unsigned char c) {
  // Bytes of 0x80 and above never reach this check, since escapeText handles them before calling
  // the lambda.
  return c < 0x20 || c == 0x7f;
}

void appendHexEscape(std::string& out, unsigned char c) {
  // Four characters plus the terminator; 0x01 becomes \x01 in lowercase hex.
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02x", c);
  out += buf;
}

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Python source must be valid UTF-8; registry text read from JSON always is,
// but a stray byte must not make the whole module unreadable.
template <typename Escape>
std::string escapeText(std::string_view s, Escape escape) {
  std::string out;
  // Reserves one extra byte per eight as a rough allowance for escapes.
  out.reserve(s.size() + s.size() / 8);
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      escape(out, c);
      ++i;
      continue;
    }
    const base::Rune r = base::DecodeRune(s, i);
    // Only an undecodable byte yields U+FFFD with size 1; a real U+FFFD in the input has size 3
    // and is copied unchanged.
    if (r.value == base::kReplacementChar && r.size == 1) {
      base::AppendRune(out, base::kReplacementChar);
    } else {
      out.append(s.substr(i, r.size));
    }
    // For a bad byte r.size is 1, so decoding resumes at the very next byte.
    i += r.size;
  }
  return out;
}

// A double as Python reads it back: an integer when it holds one that fits
// 64 bits, otherwise the shortest float literal.
std::string pyNumber(double v) {
  // NaN and infinity have no Python literal, so they are written as float() calls.
  if (std::isnan(v)) return "float(\"nan\")";
  if (std::isinf(v)) return v > 0 ? "float(\"inf\")" : "-float(\"inf\")";
  // 2^63 is exact as a double; every integral double below it converts.
  if (v >= -9223372036854775808.0 && v < 9223372036854775808.0 && std::trunc(v) == v) {
    return std::to_string(static_cast<std::int64_t>(v));
  }
  return base::FormatFloatG(v);
}

}  // namespace

std::string EscapeForPythonString(std::string_view s) {
  // Escapes the double quote but leaves single quotes as they are, matching a "..." literal.
  return escapeText(s, [](std::string& out, unsigned char c) {
    switch (c) {
      case '\\':
        out += "\\\\";
        return;
      case '"':
        out += "\\\"";
        return;
      case '\n':
        out += "\\n";
        return;
      case '\r':
        out += "\\r";
        return;
      case '\t':
        out += "\\t";
        return;
      default:
        break;
    }
    if (isControl(c)) return appendHexEscape(out, c);
    out.push_back(static_cast<char>(c));
  });
}

std::string PyStringLiteral(std::string_view s) {
  return "'" +
         escapeText(s,
                    [](std::string& out, unsigned char c) {
                      // Tab has no case here, so it falls through to the control check and becomes
                      // \x09.
                      switch (c) {
                        case '\\':
                          out += "\\\\";
                          return;
                        case '\'':
                          out += "\\'";
                          return;
                        case '\n':
                          out += "\\n";
                          return;
                        case '\r':
                          out += "\\r";
                          return;
                        default:
                          break;
                      }
                      if (isControl(c)) return appendHexEscape(out, c);
                      out.push_back(static_cast<char>(c));
                    }) +
         "'";
}

std::string PyDocstring(std::string_view s) {
  // Every quote is escaped, so no run of three can end the docstring, and a
  // final backslash becomes \\ and cannot escape the closing quotes.
  return escapeText(s, [](std::string& out, unsigned char c) {
    switch (c) {
      case '\\':
        out += "\\\\";
        return;
      case '"':
        out += "\\\"";
        return;
      // Line feed and tab stay raw inside a triple-quoted docstring, while a carriage return is
      // written as \x0d.
      case '\n':
      case '\t':
        out.push_back(static_cast<char>(c));
        return;
      default:
        break;
    }
    if (isControl(c)) return appendHexEscape(out, c);
    out.push_back(static_cast<char>(c));
  });
}

std::string PyMetadataValue(const base::JSONValue& v) {
  // Integer kinds print directly, so an unsigned value above the int64 range stays exact. Null,
  // and any object or array that fails to marshal, gives None.
  switch (v.type()) {
    case base::JSONValue::value_t::boolean:
      return v.get<bool>() ? "True" : "False";
    case base::JSONValue::value_t::string:
      return "\"" + EscapeForPythonString(v.get_ref<const std::string&>()) + "\"";
    case base::JSONValue::value_t::number_integer:
      return std::to_string(v.get<std::int64_t>());
    case base::JSONValue::value_t::number_unsigned:
      return std::to_string(v.get<std::uint64_t>());
    case base::JSONValue::value_t::number_float:
      return pyNumber(v.get<double>());
    case base::JSONValue::value_t::object:
    case base::JSONValue::value_t::array: {
      auto text = base::MarshalValueUnescaped(v);
      if (!text.ok()) return "None";
      return "\"" + EscapeForPythonString(*text) + "\"";
    }
    default:
      return "None";
  }
}

std::string SafePyIdent(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool first = true;
  for (std::size_t i = 0; i < s.size();) {
    const base::Rune r = base::DecodeRune(s, i);
    // Any non-ASCII code point becomes '\0', which fails every test below and so turns into a
    // single '_'.
    const char c = r.value < 0x80 ? static_cast<char>(r.value) : '\0';
    i += r.size;
    out.push_back(isLetter(c) || c == '_' || (!first && isDigit(c)) ? c : '_');
    first = false;
  }
  // "_tool" is returned only for empty input, since every code point adds one character.
  if (out.empty()) return "_tool";
  return out;
}

bool IsPythonIdentifier(std::string_view s) {
  if (s.empty()) return false;
  // Byte-wise, so any non-ASCII byte makes the name fail.
  if (!isLetter(s[0]) && s[0] != '_') return false;
  for (char c : s) {
    if (!isLetter(c) && !isDigit(c) && c != '_') return false;
  }
  return true;
}

bool IsPythonKeyword(std::string_view s) {
  for (std::string_view k : kKeywords) {
    if (k == s) return true;
  }
  return false;
}

// "1st" gives "_1st", "class" gives "class_", and "é" gives "_".
std::string SanitizeIdentifier(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 1);
  for (std::size_t i = 0; i < s.size();) {
    const base::Rune r = base::DecodeRune(s, i);
    const char c = r.value < 0x80 ? static_cast<char>(r.value) : '\0';
    i += r.size;
    out.push_back(isLetter(c) || isDigit(c) || c == '_' ? c : '_');
  }
  // The leading '_' is added before the keyword check, and a name starting with '_' is never a
  // keyword.
  if (out.empty() || isDigit(out[0])) out.insert(out.begin(), '_');
  if (IsPythonKeyword(out)) out.push_back('_');
  return out;
}

}  // namespace cuecard::generator::python
