#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cuecard::base {

/// The text in double quotes with backslash escapes, as messages show
/// user-supplied values: \a \b \f \n \r \t \v \\ \", other non-printable code
/// points as \u00XX / \uXXXX / \UXXXXXXXX, invalid UTF-8 bytes as \xNN.
std::string Quote(std::string_view text);

/// One code point in single quotes, escaped like Quote ('x', '\n', '\u00a0').
std::string QuoteRune(char32_t rune);

/// A list of words in its default message form: "[a b c]".
std::string FormatList(const std::vector<std::string>& items);

/// The words joined with a separator.
std::string Join(const std::vector<std::string>& items, std::string_view sep);

/// The text without leading and trailing white space (space, \t, \n, \v, \f, \r).
std::string_view TrimSpace(std::string_view text);

/// ASCII lower case.
std::string ToLower(std::string_view text);

/// The bytes in lower-case hexadecimal, two digits each.
std::string HexLower(std::string_view bytes);

}  // namespace cuecard::base
