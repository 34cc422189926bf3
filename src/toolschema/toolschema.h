#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace cuecard::toolschema {

// The code generators turn only a subset of JSON Schema into typed
// bindings; anything outside it would silently become an untyped value in
// generated code. These checks find such constructs in a tool's schemas
// before they are sent to the registry.

/// One finding: where it is and what is wrong.
struct Issue {
  /// A JSON Pointer to the schema object or keyword concerned; empty for the
  /// root.
  std::string Path;
  std::string Message;

  /// "  PATH: MESSAGE", with "/" standing for the root.
  std::string String() const;

  bool operator==(const Issue&) const = default;
};

/// The findings for a tool's input schema, in depth-first document order
/// with keys sorted. A null value stands for an absent schema, which is
/// refused ("input schema is required"); the root must declare
/// "type": "object". An empty list means the schema is accepted.
std::vector<Issue> ValidateInput(const base::JSONValue& schema);

/// The findings for a tool's output schema. A null value stands for an
/// absent schema, which is accepted; there is no rule on the root type.
std::vector<Issue> ValidateOutput(const base::JSONValue& schema);

/// The findings for one schema object at `path` and everything below it:
/// unsupported keywords, type, enum, properties, additionalProperties,
/// items, oneOf, anyOf and required, in that order.
std::vector<Issue> walk(const base::JSONValue& schema, const std::string& path);

/// At most one finding, at path/enum, for the `enum` keyword of a schema
/// object.
std::vector<Issue> checkEnum(const base::JSONValue& schema, const std::string& path);

/// The findings, all at path/required, for the `required` keyword of a
/// schema object: at most one per entry.
std::vector<Issue> checkRequired(const base::JSONValue& schema, const std::string& path);

/// The path with "/" and the escaped segment appended for each segment.
std::string join(std::string path, const std::vector<std::string_view>& segments);

/// A JSON Pointer segment: "~" becomes "~0", then "/" becomes "~1".
std::string escapePointer(std::string_view text);

/// The keys of an object in ascending byte order; none for other values.
std::vector<std::string> sortedKeys(const base::JSONValue& object);

}  // namespace cuecard::toolschema
