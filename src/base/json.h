#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace cuecard::base {

/// A JSON value whose objects keep their members in insertion (document)
/// order.
using JSONValue = nlohmann::ordered_json;

/// How ParseJSON reads numbers.
enum class JSONNumbers {
  /// Integer literals that fit 64 bits become integers (signed first, then
  /// unsigned); every other number becomes a double. `-0` stays the double
  /// -0 so its sign survives a round trip.
  kIntegers,
  /// Every number becomes a double, as a decoder into untyped values does.
  kDoubles,
};

/// Reads one JSON value. Object members keep document order; a repeated key
/// keeps its first position and takes the last value. Invalid UTF-8 inside
/// strings and lone surrogate escapes become U+FFFD. Syntax errors read
/// "invalid character 'x' looking for beginning of value",
/// "unexpected end of JSON input" and the like; a number beyond the double
/// range fails with "json: cannot unmarshal number 1e400 into Go value of
/// type float64".
Result<JSONValue> ParseJSON(std::string_view text, JSONNumbers numbers = JSONNumbers::kIntegers);

/// Checks that the text is exactly one JSON value (white space around it
/// allowed), with the same errors as ParseJSON's syntax errors.
Status CheckJSON(std::string_view text);

/// A value that the encoders splice in as the given JSON text, compacted,
/// with its literals exactly as written (`1.0` stays `1.0`) and HTML
/// escaping applied to its strings when the encoder escapes HTML. Keys of
/// objects inside it keep their order even when keys are sorted. Empty text
/// stands for null; any other text that is not one JSON value makes the
/// encoding fail.
JSONValue RawJSON(std::string text);

/// Whether the value was made by RawJSON.
bool IsRawJSON(const JSONValue& value);

/// The text a RawJSON value holds; empty for any other value.
std::string_view RawJSONText(const JSONValue& value);

/// How EncodeJSON lays out its output.
struct JSONOptions {
  /// Written at the start of every line after the first when indenting.
  std::string prefix;
  /// One level of indentation. With both prefix and indent empty the output
  /// is compact.
  std::string indent;
  /// Writes <, > and & as \u003c, \u003e and \u0026.
  bool escape_html = true;
  /// Writes the members of every object in ascending byte order of their
  /// keys instead of their stored order.
  bool sort_keys = false;
};

/// Writes a value as JSON text without a trailing newline. Strings escape
/// `"` and `\`, use \b \f \n \r \t, \u00xx for other control characters,
/// \u2028 and \u2029 for the line and paragraph separators, and \ufffd for
/// each invalid UTF-8 byte; other characters are written as themselves.
/// Doubles use FormatFloatJSON. Indented output puts empty objects and
/// arrays on one line as {} and []. NaN and infinities fail with
/// "json: unsupported value: NaN" (or +Inf, -Inf); invalid raw JSON fails
/// with "json: error calling MarshalJSON for type json.RawMessage: " and the
/// syntax error.
Result<std::string> EncodeJSON(const JSONValue& value, const JSONOptions& options = {});

/// The form of a command's --json output: two-space indentation, HTML
/// escaping, members in stored order, and a final newline.
Result<std::string> PrintJSONText(const JSONValue& value);

/// One string as a JSON string literal, escaped as EncodeJSON does.
std::string EncodeJSONString(std::string_view text, bool escape_html = true);

/// A string as a JSON string literal with <, > and & written as themselves.
std::string MarshalUnescaped(std::string_view text);

/// A value as compact JSON with <, > and & written as themselves and object
/// keys in ascending byte order, without a trailing newline.
Result<std::string> MarshalValueUnescaped(const JSONValue& value);

/// A copy of the value with the members of every object sorted by key, for
/// building records whose map members are written in sorted order. Raw JSON
/// values are copied unchanged.
JSONValue SortedKeys(const JSONValue& value);

/// Removes the insignificant white space of JSON text, keeping every
/// literal as written. With `escape_html`, <, > and & become \u003c, \u003e
/// and \u0026 and U+2028 and U+2029 become \u2028 and \u2029. Fails with the
/// syntax error of an invalid text.
Result<std::string> CompactJSON(std::string_view text, bool escape_html);

/// Re-indents JSON text: one member or element per line, each line after the
/// first starting with `prefix` and one `indent` per nesting level, a space
/// after every colon, empty objects and arrays kept as {} and []. Literals
/// stay as written; leading white space is dropped and trailing white space
/// kept. Fails with the syntax error of an invalid text.
Result<std::string> IndentJSON(std::string_view text, std::string_view prefix, std::string_view indent);

/// Walks the members of a JSON object in document order, repeated keys
/// included, calling `visit` with each decoded key and the member's value
/// as raw JSON text (trimmed of surrounding white space, otherwise as
/// written). Stops at the first error `visit` returns and returns it.
/// Fails with "expected a JSON object" when the text holds another value,
/// "expected an object key" when a member does not start with a key, and
/// with decoding errors as they are ("EOF", "unexpected EOF",
/// "expected colon after object key", syntax errors). Text after the
/// closing brace is not read.
Status OrderedObject(std::string_view raw,
                     const std::function<Status(std::string_view key, std::string_view raw_value)>& visit);

}  // namespace cuecard::base
