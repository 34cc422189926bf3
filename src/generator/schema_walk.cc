/*
 * Read-only helpers over a JSON schema value that return empty results, never errors, when a
 * member is missing or of the wrong type. Returned pointers point into the given schema, which
 * must outlive them.
 */
#include "generator/schema_walk.h"

#include <algorithm>

namespace cuecard::generator {

using base::JSONValue;

const JSONValue* SchemaMember(const JSONValue& schema, const char* key) {
  if (!schema.is_object()) return nullptr;
  const auto it = schema.find(key);
  return it == schema.end() ? nullptr : &*it;
}

std::string TypeWord(const JSONValue& schema) {
  const JSONValue* type = SchemaMember(schema, "type");
  if (type == nullptr || !type->is_string()) return {};
  return type->get<std::string>();
}

// Sorting by name makes the order independent of how JSONValue iterates its members.
std::vector<std::pair<std::string, const JSONValue*>> SortedProperties(const JSONValue& schema) {
  std::vector<std::pair<std::string, const JSONValue*>> props;
  const JSONValue* properties = SchemaMember(schema, "properties");
  if (properties == nullptr || !properties->is_object()) return props;
  for (const auto& [name, prop] : properties->items()) props.emplace_back(name, &prop);
  std::sort(props.begin(), props.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return props;
}

std::set<std::string, std::less<>> RequiredNames(const JSONValue& schema) {
  std::set<std::string, std::less<>> names;
  const JSONValue* required = SchemaMember(schema, "required");
  if (required == nullptr || !required->is_array()) return names;
  // Non-string entries are skipped and repeated names collapse into one.
  for (const JSONValue& name : *required) {
    if (name.is_string()) names.insert(name.get<std::string>());
  }
  return names;
}

// For example, [{"type":"string"},{"type":"null"},5] gives valid, nullable, with the string schema
// as its only member; 5 is skipped. A list holding only null schemas is valid but has no members.
UnionMembers SplitUnion(const JSONValue& list) {
  UnionMembers u;
  if (!list.is_array() || list.empty()) return u;
  u.valid = true;
  for (const JSONValue& entry : list) {
    if (!entry.is_object()) continue;
    if (TypeWord(entry) == "null") {
      u.nullable = true;
      continue;
    }
    u.members.push_back(&entry);
  }
  return u;
}

}  // namespace cuecard::generator
