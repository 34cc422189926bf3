#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace cuecard::generator::typescript {

/// The body of a template literal holding `s` (the caller adds the
/// backticks): `\` as \\, backtick as \`, `${` as \${, carriage return as
/// \r (a template literal would read CR and CRLF as LF), every other control
/// character except line feed and tab as \xNN. U+2028 and U+2029 stay, as
/// template literals allow them. The text reads back unchanged.
std::string EscapeForTSTemplateLiteral(std::string_view s);

/// Text to place inside a `/** ... */` comment: `*/` becomes `*\/`, so the
/// text can never end the comment early, whatever it holds.
std::string JSDocComment(std::string_view s);

/// `s` as a single-quoted TypeScript string literal, quotes included: `\`,
/// `'`, line feed and carriage return as \\ \' \n \r, every other control
/// character as \xNN, U+2028 and U+2029 as \u2028 and \u2029.
std::string TSStringLiteral(std::string_view s);

/// A metadata value as a TypeScript expression: null as undefined, booleans
/// as true / false, numbers as FormatNumberLiteral, strings as
/// TSStringLiteral, and an object or list as TSStringLiteral of its compact
/// JSON text with keys in ascending byte order.
std::string TSMetadataValue(const base::JSONValue& v);

/// The text of a number: a value equal to its 64-bit integer is written as
/// that decimal integer; any other value in the shortest form that reads back
/// as the same double, in exponent form with a sign and at least two exponent
/// digits when the decimal exponent is below -4 or at least 6 ("2.5",
/// "1e-05", "1.2345675e+06"; -0 gives "0"). NaN and infinities, which no
/// JSON value holds, give NaN, Infinity and -Infinity.
std::string FormatNumberLiteral(double v);

/// An ASCII letter, `_` or `$` first, then ASCII letters, digits, `_` or
/// `$`, and no word a strict-mode module cannot declare: the reserved words
/// (break, class, let, yield, await, interface, ...), eval and arguments.
bool IsTSIdentifier(std::string_view s);

/// A property key of an object type, object literal or zod object: the name
/// itself when it is an ASCII identifier (reserved words included, which
/// property keys may be), otherwise TSStringLiteral of the name; `__proto__`
/// as the computed key ['__proto__'], the only form that makes a member of
/// that name in an object literal.
std::string TSPropertyKey(std::string_view name);

/// A valid TypeScript identifier made from any text: characters other than
/// ASCII letters, digits, `_` and `$` become `_` (one per code point), a
/// leading digit or an empty result gets a leading `_`, a reserved word gets
/// a trailing `_`. Valid identifiers pass unchanged.
std::string SanitizeTSIdentifier(std::string_view s);

}  // namespace cuecard::generator::typescript
