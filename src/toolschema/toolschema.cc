/*
 * Checks a tool's JSON schemas against the subset of JSON Schema that the generators handle, and
 * returns each finding as an Issue with a JSON Pointer path. ValidateInput adds a root rule that
 * "type" must be "object" and then calls walk; ValidateOutput only walks. Both treat a null value
 * as an absent schema. walk checks one schema object: it flags unsupported keywords, checks type
 * and enum, then recurses through properties, items and oneOf/anyOf branches with helpers that
 * call walk again on extended paths, and finally checks required. Every step appends to a single
 * vector, so findings come out depth-first with each object's keys in sorted order.
 */
#include "toolschema/toolschema.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "base/text.h"

namespace cuecard::toolschema {
namespace {

using base::JSONValue;

// The type names allowed in "type". The match is exact and case-sensitive, so "Object" is reported
// as unknown.
constexpr std::array<std::string_view, 7> kSupportedTypes = {"string", "integer", "number", "boolean",
                                                             "null",   "object",  "array"};

// Keywords that have no typed form in generated code, with the advice given
// when a schema uses one. Looked up in the walk's sorted key order, so the
// order here does not matter.
const std::map<std::string, std::string_view, std::less<>>& unsupportedKeywords() {
  // Built once, on the first call. A keyword gives one issue at the schema object's own path, not
  // at path/keyword. If, then and else each add their own identical message, and neither $defs nor
  // patternProperties is descended into.
  static const std::map<std::string, std::string_view, std::less<>> table = {
      {"$ref", "$ref is not resolved; inline the referenced schema"},
      {"allOf", "allOf is not merged; write the combined object directly"},
      {"not", "not has no type to generate from; describe the allowed shape instead"},
      {"if", "conditional schemas are not generated; split into a oneOf"},
      {"then", "conditional schemas are not generated; split into a oneOf"},
      {"else", "conditional schemas are not generated; split into a oneOf"},
      {"$defs", "$defs is only useful with $ref, which is not resolved; inline instead"},
      {"patternProperties", "patternProperties has no generatable key type; declare the properties you expect"},
  };
  return table;
}

bool isSupportedType(const std::string& name) {
  return std::find(kSupportedTypes.begin(), kSupportedTypes.end(), name) != kSupportedTypes.end();
}

// The member of an object, or nullptr when it is missing or the value is
// not an object.
const JSONValue* member(const JSONValue& schema, std::string_view key) {
  // Returning nullptr for non-objects means that a non-object schema passed to walk yields no
  // members, so nothing is reported for it.
  if (!schema.is_object()) return nullptr;
  auto it = schema.find(std::string(key));
  if (it == schema.end()) return nullptr;
  return &*it;
}

// Moves a sub-walk's issues onto the end, keeping their order, so nested findings land after the
// parent's earlier steps.
void append(std::vector<Issue>& into, std::vector<Issue> more) {
  into.insert(into.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Reports at the schema's own path, not at path/type. An array of names gets advice of its own;
// null, numbers and objects all fall through to "type must be a string".
void checkType(const JSONValue& type, const std::string& path, std::vector<Issue>& issues) {
  if (type.is_string()) {
    const auto& name = type.get_ref<const std::string&>();
    if (!isSupportedType(name)) issues.push_back({path, "unknown type " + base::Quote(name)});
    return;
  }
  if (type.is_array()) {
    issues.push_back({path, "a list of types is not generated; use anyOf with one schema per type"});
    return;
  }
  issues.push_back({path, "type must be a string"});
}

// A properties value that is not an object gives one issue at path/properties and nothing beneath
// it is walked. Each property is visited in sorted name order, and its name is escaped by join, so
// "a/b" becomes "a~1b". Non-object property schemas such as true or null are reported and not
// walked.
void walkProperties(const JSONValue& properties, const std::string& path, std::vector<Issue>& issues) {
  const std::string at = join(path, {"properties"});
  if (!properties.is_object()) {
    issues.push_back({at, "properties must be an object"});
    return;
  }
  for (const std::string& name : sortedKeys(properties)) {
    const JSONValue& property = properties.at(name);
    const std::string property_path = join(at, {name});
    if (property.is_object()) {
      append(issues, walk(property, property_path));
    } else {
      issues.push_back({property_path, "property schema must be an object"});
    }
  }
}

// The array (tuple) form is reported once and none of its elements is walked. A single object
// schema is walked at path/items; null or a scalar is refused.
void walkItems(const JSONValue& items, const std::string& path, std::vector<Issue>& issues) {
  const std::string at = join(path, {"items"});
  if (items.is_array()) {
    issues.push_back({at, "tuple-typed items are not generated; use a single schema for every element"});
  } else if (items.is_object()) {
    append(issues, walk(items, at));
  } else {
    issues.push_back({at, "items must be a schema"});
  }
}

// Branches are addressed by position, for example /anyOf/2. A non-object branch such as 3 is
// reported and skipped, and the walk continues with the next index.
void walkBranches(const JSONValue& branches, std::string_view keyword, const std::string& path,
                  std::vector<Issue>& issues) {
  const std::string at = join(path, {keyword});
  if (!branches.is_array()) {
    issues.push_back({at, std::string(keyword) + " must be a list of schemas"});
    return;
  }
  for (std::size_t i = 0; i < branches.size(); ++i) {
    const std::string branch_path = join(at, {std::to_string(i)});
    if (branches[i].is_object()) {
      append(issues, walk(branches[i], branch_path));
    } else {
      issues.push_back({branch_path, "branch must be a schema"});
    }
  }
}

// The class of an enum value; numbers of any representation are one class.
enum class EnumClass { kString, kNumber, kBoolean, kOther };

// Integers, unsigned values and floats all count as kNumber, so [1,2.5,-3] is one class. Null,
// objects and arrays are kOther.
EnumClass enumClass(const JSONValue& value) {
  if (value.is_string()) return EnumClass::kString;
  if (value.is_number()) return EnumClass::kNumber;
  if (value.is_boolean()) return EnumClass::kBoolean;
  return EnumClass::kOther;
}

}  // namespace

std::string Issue::String() const {
  // The two-space indent and the "/" shown for the root path give one readable line per finding.
  return "  " + (Path.empty() ? std::string("/") : Path) + ": " + Message;
}

std::vector<Issue> ValidateInput(const JSONValue& schema) {
  // A null input stops here with this one issue; no walk runs.
  if (schema.is_null()) return {{"", "input schema is required"}};
  std::vector<Issue> issues;
  const JSONValue* type = member(schema, "type");
  // A missing "type", a non-string "type" or any other name gives one root issue. It is pushed
  // before walk's findings, so {"type":["object"]} yields this issue and then the type-list
  // advice.
  if (type == nullptr || !type->is_string() || type->get_ref<const std::string&>() != "object") {
    issues.push_back(
        {"", "input schema must have \"type\": \"object\" at the root — it describes the arguments the model emits"});
  }
  append(issues, walk(schema, ""));
  return issues;
}

std::vector<Issue> ValidateOutput(const JSONValue& schema) {
  // An absent output schema is accepted, with no findings.
  if (schema.is_null()) return {};
  return walk(schema, "");
}

std::vector<Issue> walk(const JSONValue& schema, const std::string& path) {
  std::vector<Issue> issues;
  const auto& unsupported = unsupportedKeywords();
  // Unsupported keywords are checked in byte-sorted key order, not in document order, so "$defs"
  // comes before "allOf" and "then".
  for (const std::string& key : sortedKeys(schema)) {
    auto it = unsupported.find(key);
    if (it != unsupported.end()) issues.push_back({path, std::string(it->second)});
  }
  // The remaining steps run in a fixed order: type, enum, properties, additionalProperties, items,
  // oneOf, anyOf, required. Their issues follow that order whatever order the keys have in the
  // document.
  if (const JSONValue* type = member(schema, "type")) checkType(*type, path, issues);
  append(issues, checkEnum(schema, path));
  if (const JSONValue* properties = member(schema, "properties")) walkProperties(*properties, path, issues);
  // Only true or false passes. An object, null or number is refused at path/additionalProperties,
  // and the value is not walked.
  if (const JSONValue* additional = member(schema, "additionalProperties"); additional && !additional->is_boolean()) {
    issues.push_back({join(path, {"additionalProperties"}),
                      "a schema-valued additionalProperties is not generated; use true or false, or declare the "
                      "properties"});
  }
  if (const JSONValue* items = member(schema, "items")) walkItems(*items, path, issues);
  // oneOf is checked before anyOf, so a schema's oneOf findings come first.
  for (std::string_view keyword : {std::string_view("oneOf"), std::string_view("anyOf")}) {
    if (const JSONValue* branches = member(schema, keyword)) walkBranches(*branches, keyword, path, issues);
  }
  // Run last, so required findings follow everything nested in properties, items and branches.
  append(issues, checkRequired(schema, path));
  return issues;
}

// Returns at most one issue. The class of the first value is the reference for every later value.
std::vector<Issue> checkEnum(const JSONValue& schema, const std::string& path) {
  const JSONValue* values = member(schema, "enum");
  if (values == nullptr) return {};
  const std::string at = join(path, {"enum"});
  if (!values->is_array()) return {{at, "enum must be a list"}};
  if (values->empty()) return {{at, "enum must have at least one value"}};
  bool mixed = false;
  const EnumClass first = enumClass(values->front());
  for (const JSONValue& value : *values) {
    const EnumClass cls = enumClass(value);
    // This early return makes a non-scalar value win over a mix that was already seen. For
    // example, [1,"a",{}] reports "strings, numbers or booleans", not "same type".
    if (cls == EnumClass::kOther) return {{at, "enum values must be strings, numbers or booleans"}};
    mixed = mixed || cls != first;
  }
  if (mixed) return {{at, "enum values must all be the same type"}};
  return {};
}

// Gives one issue per offending entry and continues after a non-string entry. Names are matched
// against the keys of properties; when properties is absent or not an object, every name is
// reported. For example, ["b",1,"a","c"] with properties {a} yields issues for b, for the
// non-string 1, and for c.
std::vector<Issue> checkRequired(const JSONValue& schema, const std::string& path) {
  const JSONValue* required = member(schema, "required");
  if (required == nullptr) return {};
  const std::string at = join(path, {"required"});
  if (!required->is_array()) return {{at, "required must be a list of property names"}};
  const JSONValue* properties = member(schema, "properties");
  std::vector<Issue> issues;
  for (const JSONValue& entry : *required) {
    if (!entry.is_string()) {
      issues.push_back({at, "required entries must be strings"});
      continue;
    }
    const auto& name = entry.get_ref<const std::string&>();
    if (properties == nullptr || !properties->is_object() || !properties->contains(name)) {
      issues.push_back({at, base::Quote(name) + " is required but not declared in properties"});
    }
  }
  return issues;
}

// Takes path by value and extends that copy. An empty segment still adds a slash, so join("",
// {""}) gives "/".
std::string join(std::string path, const std::vector<std::string_view>& segments) {
  for (std::string_view segment : segments) {
    path += '/';
    path += escapePointer(segment);
  }
  return path;
}

// Each character is replaced in one pass, so an existing "~1" becomes "~01" and cannot be read
// back as an escaped "/".
std::string escapePointer(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

// std::sort on std::string compares bytes as unsigned values. Uppercase therefore sorts before
// lowercase, and multibyte UTF-8 sorts after ASCII. A non-object gives an empty list.
std::vector<std::string> sortedKeys(const JSONValue& object) {
  std::vector<std::string> keys;
  if (!object.is_object()) return keys;
  keys.reserve(object.size());
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace cuecard::toolschema
