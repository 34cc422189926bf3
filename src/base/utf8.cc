/*
 * Decodes and encodes UTF-8 one code point at a time, and builds validation and repair on the
 * decoder. DecodeRune reports any bad sequence as U+FFFD with size 1, so callers step one byte and
 * resume. ValidUTF8 and ToValidUTF8 tell that case apart from a real encoded U+FFFD, which has
 * size 3.
 */
#include "base/utf8.h"

namespace cuecard::base {

Rune DecodeRune(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need = 0;
  char32_t value = 0;
  char32_t min = 0;
  // Lead bytes 0xC0, 0xC1 and those above 0xF4 fall to the else branch at once; 0xC0 and 0xC1
  // could only start overlong two-byte forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, value = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, value = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, value = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacementChar, 1};
  }
  for (std::size_t i = 1; i <= need; ++i) {
    // A sequence cut short by the end of the text counts as one bad byte; later calls reject the
    // remaining bytes one at a time.
    if (pos + i >= text.size()) return {kReplacementChar, 1};
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {kReplacementChar, 1};
    value = (value << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates and values past
  // 0x10FFFF are refused too.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {kReplacementChar, 1};
  }
  return {value, need + 1};
}

void AppendRune(std::string& out, char32_t rune) {
  // Values that cannot be encoded are written as U+FFFD rather than as invalid bytes.
  if (rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) rune = kReplacementChar;
  if (rune < 0x80) {
    out.push_back(static_cast<char>(rune));
  } else if (rune < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (rune >> 6)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else if (rune < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (rune >> 12)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (rune >> 18)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  }
}

bool ValidUTF8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Rune r = DecodeRune(text, i);
    if (r.value == kReplacementChar && r.size == 1) return false;
    i += r.size;
  }
  return true;
}

std::string ToValidUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Rune r = DecodeRune(text, i);
    // Each bad byte becomes its own U+FFFD, so the three-byte overlong E0 80 80 turns into three
    // replacements.
    if (r.value == kReplacementChar && r.size == 1) {
      AppendRune(out, kReplacementChar);
    } else {
      out.append(text.substr(i, r.size));
    }
    i += r.size;
  }
  return out;
}

}  // namespace cuecard::base
