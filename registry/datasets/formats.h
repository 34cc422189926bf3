#pragma once

#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace cuecard::registry::datasets {

/// Reads the case objects of an uploaded file, choosing the format by the
/// extension of `filename` (ignoring case):
///
/// - `.jsonl`: one JSON object per line; blank lines are skipped.
/// - `.json`: one JSON array whose elements are all objects.
/// - `.csv`: comma-separated values with a header row of distinct, non-empty
///   column names; fields may be quoted with `"` (a doubled `""` inside is
///   one quote, and quoted fields may hold commas and line breaks); lines
///   end in LF or CRLF; blank lines are skipped; every row has as many
///   fields as the header. Each row becomes an object keyed by the column
///   names in header order. An unquoted field that is a JSON number literal
///   (`12`, `-0.5`, `1e3`) becomes a number and an unquoted `true` or
///   `false` a boolean; every other field, quoted fields among them, stays
///   a string, so `"12"` or `007` keep their text.
///
/// A leading UTF-8 byte order mark is ignored. Failures name the line
/// ("line 3: expected a JSON object, got array"), or for `.json` the
/// zero-based position of the element; an unknown extension is refused.
base::Result<std::vector<base::JSONValue>> ParseCases(std::string_view filename, std::string_view bytes);

/// The cases as JSON Lines: one compact object per line, each ending in a
/// line feed; no cases give empty text.
base::Result<std::string> EncodeCasesJSONL(const std::vector<base::JSONValue>& cases);

}  // namespace cuecard::registry::datasets
