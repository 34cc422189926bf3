#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cuecard::base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

/// One decoded code point and the number of bytes it took. Invalid or
/// truncated sequences, overlong forms and surrogates decode as
/// (kReplacementChar, 1), the way every consumer here treats bad input.
struct Rune {
  char32_t value;
  std::size_t size;
};

/// Decodes the code point starting at `pos` (pos < text.size()).
Rune DecodeRune(std::string_view text, std::size_t pos);

/// Appends the UTF-8 encoding of `rune`.
void AppendRune(std::string& out, char32_t rune);

/// Whether the text is valid UTF-8.
bool ValidUTF8(std::string_view text);

/// The text with every invalid byte replaced by U+FFFD.
std::string ToValidUTF8(std::string_view text);

}  // namespace cuecard::base
