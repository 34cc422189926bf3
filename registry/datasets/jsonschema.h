#pragma once

#include <concepts>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Checking dataset cases against the JSON Schema of their version.
namespace cuecard::registry::datasets {

/// One failed constraint. `path` is a JSON Pointer to the failing value
/// ("" for the value itself, "/items/0/label" deeper down), `constraint`
/// the schema keyword that failed ("type", "required", ...) and `message`
/// a short sentence without the path.
struct SchemaViolation {
  std::string path;
  std::string constraint;
  std::string message;

  friend bool operator==(const SchemaViolation&, const SchemaViolation&) = default;
};

/// The violation as one line: its message, then " (at PATH)" when it is
/// not about the whole value.
std::string ViolationText(const SchemaViolation& violation);

/// Checks `value` against a draft-07 schema subset; violations in document order.
///
/// Understood keywords: type (a name or a list; a whole number such as 2.0
/// is an integer), enum, const, minimum, maximum, exclusiveMinimum,
/// exclusiveMaximum, minLength, maxLength (in characters), items (one
/// schema, or a list checked position by position), minItems, maxItems,
/// required, properties, additionalProperties (bool or schema), allOf,
/// anyOf and oneOf. Other keywords, $ref among them, are ignored; a schema
/// that is neither an object nor a boolean accepts everything, `false`
/// accepts nothing. For each value the checks run in that keyword order,
/// and an object's missing required members come before its members, which
/// are checked in the value's own member order.
std::vector<SchemaViolation> ValidateAgainstSchema(const nlohmann::json& schema, const nlohmann::json& value);

/// The same check for documents that keep their member order, so violations
/// follow the order the members were written in. (A template so that a
/// call mixing the two kinds of document still picks the overload above.)
template <typename OrderedJSON>
  requires std::same_as<OrderedJSON, nlohmann::ordered_json>
std::vector<SchemaViolation> ValidateAgainstSchema(const OrderedJSON& schema, const OrderedJSON& value);

}  // namespace cuecard::registry::datasets
