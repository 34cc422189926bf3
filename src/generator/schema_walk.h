#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace cuecard::generator {

/// The member of an object schema, or nullptr when the schema is not an
/// object or lacks it.
const base::JSONValue* SchemaMember(const base::JSONValue& schema, const char* key);

/// The schema's `type` member when it is a string; empty otherwise (missing,
/// or a list of type names).
std::string TypeWord(const base::JSONValue& schema);

/// The members of an object schema's `properties` sorted by name, or nothing
/// when it is not a non-empty object.
std::vector<std::pair<std::string, const base::JSONValue*>> SortedProperties(const base::JSONValue& schema);

/// The string entries of the schema's `required` list.
std::set<std::string, std::less<>> RequiredNames(const base::JSONValue& schema);

/// A union's members: the object entries that are not null schemas, and
/// whether a null schema was among them. Not valid when the union is not a
/// non-empty list.
struct UnionMembers {
  bool valid = false;
  bool nullable = false;
  std::vector<const base::JSONValue*> members;
};

/// The members of a `oneOf` or `anyOf` list.
UnionMembers SplitUnion(const base::JSONValue& list);

}  // namespace cuecard::generator
