#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace cuecard::generator::python {

/// The body of a double-quoted Python string holding `s` (no quotes added):
/// `\`, `"`, line feed, carriage return and tab as \\ \" \n \r \t, every
/// other control character (U+0000-U+001F, U+007F) as \xNN.
std::string EscapeForPythonString(std::string_view s);

/// `s` as a single-quoted Python string literal, quotes included: `\`, `'`,
/// line feed and carriage return as \\ \' \n \r, every other control
/// character as \xNN.
std::string PyStringLiteral(std::string_view s);

/// The body of a triple-double-quoted docstring holding `s` (the caller adds
/// the quotes): `\` and `"` escaped, line feeds and tabs kept, other control
/// characters as \xNN. The text can never close the docstring early.
std::string PyDocstring(std::string_view s);

/// A metadata value as a Python expression: None, True, False, an integer
/// for a number equal to its 64-bit integer value, otherwise the shortest
/// float literal that reads back as the same double ("2.5", "1e-05",
/// "1.2345675e+06"); a string double-quoted and escaped as by
/// EscapeForPythonString; an object or list as a double-quoted string of its
/// compact JSON text with sorted keys.
std::string PyMetadataValue(const base::JSONValue& v);

/// An identifier made from a wire name: every character that is not an
/// ASCII letter, `_` or (except first) a digit becomes `_`; an empty name
/// gives "_tool". ("get-weather" gives "get_weather", "1st" gives "_st".)
std::string SafePyIdent(std::string_view s);

/// An ASCII letter or `_` first, then ASCII letters, digits or `_`.
bool IsPythonIdentifier(std::string_view s);

/// One of the 35 keywords of Python (False, None, True, and, as, ...).
bool IsPythonKeyword(std::string_view s);

/// A valid Python identifier made from any text: characters other than
/// ASCII letters, digits and `_` become `_` (one per code point), a leading digit
/// or an empty result gets a leading `_`, a keyword gets a trailing `_`.
/// Names that are already valid, non-keyword identifiers pass unchanged.
std::string SanitizeIdentifier(std::string_view s);

}  // namespace cuecard::generator::python
