/*
 * Formats text for messages. Quote and QuoteRune escape user values so that control, invisible and
 * malformed parts show as escapes; they share isPrintable to decide which code points pass through
 * and appendHex to write the escapes. Quote walks UTF-8 with DecodeRune and copies printable runes
 * as their original bytes, while QuoteRune encodes a single code point with AppendRune. The rest
 * are small helpers for joining, trimming ASCII white space, lower-casing ASCII and hex encoding.
 */
#include "base/text.h"

#include <cstdio>

#include "base/utf8.h"

namespace cuecard::base {
namespace {

// Code points that are not shown as themselves: controls, the format and
// separator characters that are invisible or move text, and non-characters.
bool isPrintable(char32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r >= 0x80 && r <= 0xA0) return false;  // C1 controls and the no-break space
  if (r == 0xAD) return false;
  // Spaces other than the ASCII one do not show what they are.
  if (r == 0x1680 || (r >= 0x2000 && r <= 0x200A) || r == 0x202F || r == 0x205F || r == 0x3000) return false;
  if (r >= 0x200B && r <= 0x200F) return false;
  if (r >= 0x2028 && r <= 0x202E) return false;
  if (r >= 0x2060 && r <= 0x206F) return false;
  if (r == 0xFEFF) return false;
  if (r >= 0xFFF9 && r <= 0xFFFB) return false;
  if (r == 0xFFFE || r == 0xFFFF) return false;
  if (r >= 0xE000 && r <= 0xF8FF) return false;  // private use
  if (r >= 0xE0000 && r <= 0xE007F) return false;  // tags
  if (r >= 0xF0000) return false;                   // supplementary private use
  return true;
}

// width pads with zeros to that many hex digits, so value 0x1F with width 2 gives \x1f. The
// longest output, \U and 8 digits, fits the 16-byte buffer.
void appendHex(std::string& out, const char* prefix, unsigned value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, width, value);
  out += buf;
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const Rune r = DecodeRune(text, i);
    // DecodeRune reports an undecodable byte as the replacement character with size 1. A genuine
    // replacement character in the input takes three bytes, so it falls through and is copied as
    // printable. Each bad byte is escaped on its own and the scan resumes at the next byte.
    if (r.value == kReplacementChar && r.size == 1) {
      appendHex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
      i += 1;
      continue;
    }
    // Quote escapes the double quote and leaves the single quote; QuoteRune does the reverse.
    switch (r.value) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (isPrintable(r.value)) {
          // The rune's own bytes are copied, so valid UTF-8 passes through unchanged.
          out.append(text.substr(i, r.size));
        } else if (r.value < 0x80) {
          appendHex(out, "\\x", r.value, 2);
        } else if (r.value < 0x10000) {
          appendHex(out, "\\u", r.value, 4);
        } else {
          appendHex(out, "\\U", r.value, 8);
        }
    }
    i += r.size;
  }
  out.push_back('"');
  return out;
}

std::string QuoteRune(char32_t rune) {
  std::string out = "'";
  switch (rune) {
    case '\a': out += "\\a"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\v': out += "\\v"; break;
    case '\\': out += "\\\\"; break;
    case '\'': out += "\\'"; break;
    default:
      // Values above the Unicode range and surrogate values cannot be encoded, so they are shown
      // as the replacement character, which is printable and is written out as its UTF-8 bytes.
      if (rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) rune = kReplacementChar;
      if (isPrintable(rune)) {
        AppendRune(out, rune);
      } else if (rune < 0x80) {
        appendHex(out, "\\x", rune, 2);
      } else if (rune < 0x10000) {
        appendHex(out, "\\u", rune, 4);
      } else {
        appendHex(out, "\\U", rune, 8);
      }
  }
  out += "'";
  return out;
}

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

// Items are not escaped, so an item holding a space reads as two words.
std::string FormatList(const std::vector<std::string>& items) { return "[" + Join(items, " ") + "]"; }

// The result views the argument's memory and must not outlive the text passed in.
std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto begin = text.find_first_not_of(kSpace);
  // Empty or all-space input gives an empty view.
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(kSpace);
  return text.substr(begin, end - begin + 1);
}

std::string HexLower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // High nibble first, so byte 0xA5 gives 'a5'.
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
  }
  return out;
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only A to Z change; every byte of a multibyte UTF-8 sequence is at least 0x80 and is left as
    // it is.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace cuecard::base
