#include "generator/typescript/text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "base/number_format.h"
#include "base/utf8.h"

namespace cuecard::generator::typescript {
namespace {

// Words that cannot name a declaration in a strict-mode module: the reserved
// words of JavaScript, those reserved in strict mode, and eval and arguments,
// which strict code may not bind either.
constexpr std::array<std::string_view, 48> kReserved = {
    "arguments", "await",      "break",     "case",   "catch",    "class",  "const",      "continue",
    "debugger",  "default",    "delete",    "do",     "else",     "enum",   "eval",       "export",
    "extends",   "false",      "finally",   "for",    "function", "if",     "implements", "import",
    "in",        "instanceof", "interface", "let",    "new",      "null",   "package",    "private",
    "protected", "public",     "return",    "static", "super",    "switch", "this",       "throw",
    "true",      "try",        "typeof",    "var",    "void",     "while",  "with",       "yield",
};

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

void appendHexEscape(std::string& out, unsigned char c) {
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
bool isIdentStart(char c) {
  return isLetter(c) || c == '_' || c == '$';
}
bool isIdentPart(char c) {
  return isIdentStart(c) || isDigit(c);
}

bool isReserved(std::string_view s) {
  for (std::string_view w : kReserved) {
    if (w == s) return true;
  }
  return false;
}

// The identifier grammar without the reserved-word rule: property keys may
// be reserved words.
bool isASCIIIdentifier(std::string_view s) {
  if (s.empty() || !isIdentStart(s[0])) return false;
  for (char c : s) {
    if (!isIdentPart(c)) return false;
  }
  return true;
}

// Walks the text code point by code point: ASCII bytes go to `ascii`, other
// valid code points to `other` with their UTF-8 bytes, and every invalid byte
// becomes U+FFFD, so the module stays valid UTF-8 whatever the registry sent.
template <typename ASCII, typename Other>
std::string escapeText(std::string_view s, ASCII ascii, Other other) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ascii(out, s, i);
      ++i;
      continue;
    }
    const base::Rune r = base::DecodeRune(s, i);
    if (r.value == base::kReplacementChar && r.size == 1) {
      base::AppendRune(out, base::kReplacementChar);
    } else {
      other(out, r.value, s.substr(i, r.size));
    }
    i += r.size;
  }
  return out;
}

void appendAsIs(std::string& out, char32_t, std::string_view bytes) {
  out.append(bytes);
}

}  // namespace

std::string EscapeForTSTemplateLiteral(std::string_view s) {
  return escapeText(
      s,
      [](std::string& out, std::string_view text, std::size_t i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
          case '\\':
            out += "\\\\";
            return;
          case '`':
            out += "\\`";
            return;
          case '$':
            out += i + 1 < text.size() && text[i + 1] == '{' ? "\\$" : "$";
            return;
          case '\r':
            out += "\\r";
            return;
          case '\n':
          case '\t':
            out.push_back(static_cast<char>(c));
            return;
          default:
            break;
        }
        if (isControl(c)) return appendHexEscape(out, c);
        out.push_back(static_cast<char>(c));
      },
      appendAsIs);
}

std::string JSDocComment(std::string_view s) {
  // Only `*/` ends a block comment; the inserted backslash leaves no `*`
  // directly before any `/`.
  return escapeText(
      s,
      [](std::string& out, std::string_view text, std::size_t i) {
        if (text[i] == '/' && i > 0 && text[i - 1] == '*') out.push_back('\\');
        out.push_back(text[i]);
      },
      appendAsIs);
}

std::string TSStringLiteral(std::string_view s) {
  return "'" +
         escapeText(
             s,
             [](std::string& out, std::string_view text, std::size_t i) {
               const auto c = static_cast<unsigned char>(text[i]);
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
             },
             [](std::string& out, char32_t r, std::string_view bytes) {
               // Line terminators inside a string literal are rejected by
               // older parsers; the escapes read the same everywhere.
               if (r == 0x2028) return void(out += "\\u2028");
               if (r == 0x2029) return void(out += "\\u2029");
               out.append(bytes);
             }) +
         "'";
}

std::string TSMetadataValue(const base::JSONValue& v) {
  switch (v.type()) {
    case base::JSONValue::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case base::JSONValue::value_t::string:
      return TSStringLiteral(v.get_ref<const std::string&>());
    case base::JSONValue::value_t::number_integer:
    case base::JSONValue::value_t::number_unsigned:
    case base::JSONValue::value_t::number_float:
      // Metadata numbers are doubles once read from the cache; going through
      // double keeps values built in code on the same text.
      return FormatNumberLiteral(v.get<double>());
    case base::JSONValue::value_t::object:
    case base::JSONValue::value_t::array: {
      auto text = base::MarshalValueUnescaped(v);
      if (!text.ok()) return "undefined";
      return TSStringLiteral(*text);
    }
    default:
      return "undefined";
  }
}

std::string FormatNumberLiteral(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // 2^63 is exact as a double; every integral double below it converts.
  if (v >= -9223372036854775808.0 && v < 9223372036854775808.0 && std::trunc(v) == v) {
    return std::to_string(static_cast<std::int64_t>(v));
  }
  return base::FormatFloatG(v);
}

bool IsTSIdentifier(std::string_view s) {
  return isASCIIIdentifier(s) && !isReserved(s);
}

std::string TSPropertyKey(std::string_view name) {
  // In an object literal `__proto__: x` and `'__proto__': x` set the
  // prototype instead of making a member; only a computed key makes one, and
  // type literals accept it too.
  if (name == "__proto__") return "['__proto__']";
  if (isASCIIIdentifier(name)) return std::string(name);
  return TSStringLiteral(name);
}

std::string SanitizeTSIdentifier(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 1);
  for (std::size_t i = 0; i < s.size();) {
    const base::Rune r = base::DecodeRune(s, i);
    const char c = r.value < 0x80 ? static_cast<char>(r.value) : '\0';
    i += r.size;
    out.push_back(isIdentPart(c) ? c : '_');
  }
  if (out.empty() || isDigit(out[0])) out.insert(out.begin(), '_');
  if (isReserved(out)) out.push_back('_');
  return out;
}

}  // namespace cuecard::generator::typescript
