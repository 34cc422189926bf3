/*
 * Infers a JSON Schema from sample cases. Every case is merged into a tree of Shape nodes, one
 * node per place in the data, recording the types seen there, the object members with their counts
 * and the shape of list elements. Schema then turns the tree into type, properties, required and
 * items. SuggestEnums separately picks top-level string members that take only a few distinct
 * values.
 */
#include "registry/datasets/infer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace cuecard::registry::datasets {

using base::JSONValue;

namespace {

// The order type names are listed in when a member takes several.
constexpr const char* kTypeOrder[] = {"null", "boolean", "integer", "number", "string", "array", "object"};

// What was seen at one place of the cases.
struct Shape {
  std::set<std::string> types;
  // Members of the objects seen, in first-seen order, with the number of
  // objects that had each.
  std::vector<std::string> member_order;
  // Each member owns the Shape of its values, so nested objects form a tree.
  std::map<std::string, std::unique_ptr<Shape>> members;
  std::map<std::string, std::size_t> member_counts;
  // The number of objects seen here is compared with member_counts to decide which members are
  // required.
  std::size_t objects = 0;
  std::unique_ptr<Shape> items;  // elements of the lists seen

  void Add(const JSONValue& value) {
    if (value.is_null()) {
      types.insert("null");
    } else if (value.is_boolean()) {
      types.insert("boolean");
    } else if (value.is_number_integer()) {
      // Whole numbers are checked before numbers in general, so they are recorded as integer.
      types.insert("integer");
    } else if (value.is_number()) {
      types.insert("number");
    } else if (value.is_string()) {
      types.insert("string");
    } else if (value.is_array()) {
      types.insert("array");
      // The element shape is created at the first non-empty list. A member seen only as [] gets
      // type array but no items.
      if (!items && !value.empty()) items = std::make_unique<Shape>();
      for (const auto& element : value) items->Add(element);
    } else if (value.is_object()) {
      types.insert("object");
      ++objects;
      for (auto it = value.begin(); it != value.end(); ++it) {
        auto& slot = members[it.key()];
        if (!slot) {
          slot = std::make_unique<Shape>();
          member_order.push_back(it.key());
        }
        // An object cannot repeat a key, so a member's count never exceeds objects.
        ++member_counts[it.key()];
        slot->Add(it.value());
      }
    }
  }

  JSONValue Schema() const {
    JSONValue schema = JSONValue::object();
    std::vector<std::string> names;
    for (const char* name : kTypeOrder) {
      // A member with whole and fractional numbers is a number.
      if (std::string(name) == "integer" && types.count("number")) continue;
      if (types.count(name)) names.push_back(name);
    }
    // One type is written as a string and several as an array in kTypeOrder order, such as
    // ["null","string"]. If no type was seen, no type key is written.
    if (names.size() == 1) schema["type"] = names.front();
    if (names.size() > 1) schema["type"] = names;
    if (types.count("object")) {
      JSONValue properties = JSONValue::object();
      JSONValue required = JSONValue::array();
      for (const auto& name : member_order) {
        properties[name] = members.at(name)->Schema();
        // A member is required only if every object seen here had it; one found in 2 of 3 objects
        // is optional.
        if (member_counts.at(name) == objects) required.push_back(name);
      }
      schema["properties"] = std::move(properties);
      schema["required"] = std::move(required);
    }
    if (items) schema["items"] = items->Schema();
    return schema;
  }
};

}  // namespace

JSONValue InferSchema(const std::vector<JSONValue>& cases) {
  Shape shape;
  for (const auto& item : cases) shape.Add(item);
  // The root is always declared an object, so no cases give
  // {"type":"object","properties":{},"required":[]}.
  shape.types = {"object"};
  return shape.Schema();
}

// Only top-level members of cases that are objects are considered. A member is dropped once any
// case gives it a value that is not a string.
std::vector<EnumSuggestion> SuggestEnums(const std::vector<JSONValue>& cases) {
  std::vector<std::string> order;
  std::map<std::string, std::size_t> counts;
  std::map<std::string, std::set<std::string>> values;
  std::set<std::string> disqualified;
  for (const auto& item : cases) {
    if (!item.is_object()) continue;
    for (auto it = item.begin(); it != item.end(); ++it) {
      if (!counts.count(it.key())) order.push_back(it.key());
      ++counts[it.key()];
      if (!it.value().is_string()) {
        disqualified.insert(it.key());
        continue;
      }
      values[it.key()].insert(it.value().get<std::string>());
    }
  }
  std::vector<EnumSuggestion> out;
  for (const auto& field : order) {
    if (disqualified.count(field)) continue;
    std::size_t seen = counts[field];
    const auto& distinct = values[field];
    // A member qualifies if it appears in at least kEnumMinCases cases and has between 2 and
    // kEnumMaxValues distinct values.
    if (seen < kEnumMinCases || distinct.size() < 2 || distinct.size() > kEnumMaxValues) continue;
    // The distinct values must be at most half the occurrences. With 10 occurrences, 3 values pass
    // (6 ≤ 10) and 6 values fail (12 > 10).
    if (distinct.size() * 2 > seen) continue;
    EnumSuggestion suggestion{field, {}};
    // The values come out in sorted order because they are stored in a std::set.
    for (const auto& value : distinct) suggestion.values.emplace_back(value);
    out.push_back(std::move(suggestion));
  }
  return out;
}

}  // namespace cuecard::registry::datasets
