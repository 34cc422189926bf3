#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/json.h"

namespace cuecard::registry::datasets {

/// A schema that every one of `cases` satisfies: `{"type": "object",
/// "properties": {...}, "required": [...]}` with the members in the order
/// they were first seen and `required` naming the members present in every
/// case. A member's schema gives the types of the values seen ("integer"
/// when all numbers were written without fraction or exponent, "number"
/// otherwise; a list of type names
/// when several were seen, in the order null, boolean, integer or number,
/// string, array, object); objects seen get their own properties and
/// required members the same way, lists their `items` from all elements.
/// Other members are not restricted, so the schema stays open.
base::JSONValue InferSchema(const std::vector<base::JSONValue>& cases);

/// A top-level member that looks like a closed set of labels.
struct EnumSuggestion {
  std::string field;
  std::vector<base::JSONValue> values;  ///< the distinct values, sorted

  friend bool operator==(const EnumSuggestion&, const EnumSuggestion&) = default;
};

/// Members whose values repeat from a small set: the member is a string in
/// every case that has it, at least kEnumMinCases cases have it, it takes
/// between 2 and kEnumMaxValues distinct values, and each value appears
/// twice on average (distinct values at most half of the cases having the
/// member). Ordered like the schema's properties.
inline constexpr std::size_t kEnumMinCases = 5;
inline constexpr std::size_t kEnumMaxValues = 10;
std::vector<EnumSuggestion> SuggestEnums(const std::vector<base::JSONValue>& cases);

}  // namespace cuecard::registry::datasets
