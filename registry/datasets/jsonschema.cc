/*
 * Checks a JSON value against a subset of JSON Schema, written once as templates over the nlohmann
 * document type so plain and order-keeping documents share the code. validate creates a Validator
 * and calls Check with an empty path. Check hands an object schema to one check per keyword group
 * in a fixed order, and each check appends SchemaViolations carrying a JSON Pointer path. Nested
 * schemas recurse through Check with a longer path, so all violations collect in one vector in
 * walk order. anyOf and oneOf test each alternative in a separate Validator and report only a
 * summary line.
 */
#include "registry/datasets/jsonschema.h"

#include <cmath>
#include <cstddef>
#include <string_view>

namespace cuecard::registry::datasets {

namespace {

// JSON Pointer escaping of one member name: "~" then "/".
std::string pointerToken(std::string_view name) {
  std::string out;
  for (char c : name) {
    // Each character is escaped on its own, so "a/b" becomes "a~1b" and "c~" becomes "c~0", and no
    // escape is applied twice.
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

// Compact dump with no indent and without forcing ASCII. The replace error handler turns invalid
// UTF-8 into replacement characters instead of throwing while a message is being built.
template <typename J>
std::string show(const J& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// The type name used in messages. Both signed and unsigned integers read "integer", and every
// float reads "number" even when it is whole: 2.0 is reported as a number here although hasType
// accepts it as an integer.
template <typename J>
std::string typeName(const J& value) {
  switch (value.type()) {
    case nlohmann::detail::value_t::null: return "null";
    case nlohmann::detail::value_t::boolean: return "boolean";
    case nlohmann::detail::value_t::number_integer:
    case nlohmann::detail::value_t::number_unsigned: return "integer";
    case nlohmann::detail::value_t::number_float: return "number";
    case nlohmann::detail::value_t::string: return "string";
    case nlohmann::detail::value_t::array: return "array";
    case nlohmann::detail::value_t::object: return "object";
    default: return "value";
  }
}

template <typename J>
bool isWholeNumber(const J& value) {
  if (value.is_number_integer()) return true;
  if (!value.is_number_float()) return false;
  double number = value.template get<double>();
  return std::isfinite(number) && std::floor(number) == number;
}

// "number" accepts any numeric value, so an integer also passes a "number" type. "integer" accepts
// whole floats through isWholeNumber.
template <typename J>
bool hasType(const J& value, const std::string& name) {
  if (name == "null") return value.is_null();
  if (name == "boolean") return value.is_boolean();
  if (name == "object") return value.is_object();
  if (name == "array") return value.is_array();
  if (name == "string") return value.is_string();
  if (name == "number") return value.is_number();
  if (name == "integer") return isWholeNumber(value);
  // An unknown type name matches nothing, as a misspelt name in a
  // hand-written schema should not silently accept everything.
  return false;
}

// Characters, not bytes: continuation bytes are not counted.
std::size_t characters(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx. Counting only the other bytes gives one per
  // character, so "éé" (4 bytes) counts 2.
  std::size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

template <typename J>
const J* member(const J& schema, const char* name) {
  auto it = schema.find(name);
  if (it == schema.end()) return nullptr;
  return &*it;
}

template <typename J>
bool numberMember(const J& schema, const char* name, double& out) {
  const J* found = member(schema, name);
  if (!found || !found->is_number()) return false;
  out = found->template get<double>();
  return true;
}

template <typename J>
bool countMember(const J& schema, const char* name, std::size_t& out) {
  const J* found = member(schema, name);
  if (!found || !found->is_number() || !isWholeNumber(*found)) return false;
  double number = found->template get<double>();
  if (number < 0) return false;
  out = static_cast<std::size_t>(number);
  return true;
}

template <typename J>
class Validator {
 public:
  std::vector<SchemaViolation> violations;

  // true accepts everything and false adds one violation. Any other non-object schema accepts
  // everything. The fixed order of the calls below fixes the order of violations for one value.
  void Check(const J& schema, const J& value, const std::string& path) {
    if (schema.is_boolean()) {
      if (!schema.template get<bool>()) add(path, "false", "no value is allowed here");
      return;
    }
    if (!schema.is_object()) return;
    checkType(schema, value, path);
    checkEnum(schema, value, path);
    checkNumber(schema, value, path);
    checkString(schema, value, path);
    checkArray(schema, value, path);
    checkObject(schema, value, path);
    checkCombinations(schema, value, path);
  }

 private:
  void add(const std::string& path, std::string constraint, std::string message) {
    violations.push_back({path, std::move(constraint), std::move(message)});
  }

  // A fresh Validator with an empty path. Only whether it found nothing is used, so an
  // alternative's own violations never reach the result.
  static bool matches(const J& schema, const J& value) {
    Validator inner;
    inner.Check(schema, value, "");
    return inner.violations.empty();
  }

  // A single name must match. With a list, the first matching name ends the check, entries that
  // are not strings are skipped, and the tried names are joined with " or ", e.g. "expected string
  // or null, got boolean".
  void checkType(const J& schema, const J& value, const std::string& path) {
    const J* type = member(schema, "type");
    if (!type) return;
    if (type->is_string()) {
      std::string name = type->template get<std::string>();
      if (!hasType(value, name)) add(path, "type", "expected " + name + ", got " + typeName(value));
      return;
    }
    if (!type->is_array()) return;
    std::string names;
    for (const auto& entry : *type) {
      if (!entry.is_string()) continue;
      std::string name = entry.template get<std::string>();
      if (hasType(value, name)) return;
      if (!names.empty()) names += " or ";
      names += name;
    }
    add(path, "type", "expected " + names + ", got " + typeName(value));
  }

  void checkEnum(const J& schema, const J& value, const std::string& path) {
    if (const J* options = member(schema, "enum"); options && options->is_array()) {
      bool found = false;
      // nlohmann's == compares numbers by value across integer and float, so 2.0 matches an enum
      // entry of 2.
      for (const auto& option : *options) found = found || option == value;
      if (!found) add(path, "enum", show(value) + " is not one of " + show(*options));
    }
    // Any const member is compared, a null const included, and the comparison is deep for objects
    // and arrays.
    if (const J* expected = member(schema, "const"); expected && *expected != value) {
      add(path, "const", show(value) + " is not " + show(*expected));
    }
  }

  void checkNumber(const J& schema, const J& value, const std::string& path) {
    if (!value.is_number()) return;
    // The value and the limits are compared as doubles. The messages quote the schema's own limit
    // text, read through operator[] after numberMember has confirmed the key exists.
    double number = value.template get<double>();
    double limit = 0;
    if (numberMember(schema, "minimum", limit) && number < limit) {
      add(path, "minimum", show(value) + " is less than the minimum " + show(schema["minimum"]));
    }
    if (numberMember(schema, "maximum", limit) && number > limit) {
      add(path, "maximum", show(value) + " is greater than the maximum " + show(schema["maximum"]));
    }
    if (numberMember(schema, "exclusiveMinimum", limit) && number <= limit) {
      add(path, "exclusiveMinimum", show(value) + " is not greater than " + show(schema["exclusiveMinimum"]));
    }
    if (numberMember(schema, "exclusiveMaximum", limit) && number >= limit) {
      add(path, "exclusiveMaximum", show(value) + " is not less than " + show(schema["exclusiveMaximum"]));
    }
  }

  void checkString(const J& schema, const J& value, const std::string& path) {
    if (!value.is_string()) return;
    // Lengths are in characters, as counted by characters().
    std::size_t length = characters(value.template get_ref<const std::string&>());
    std::size_t limit = 0;
    if (countMember(schema, "minLength", limit) && length < limit) {
      add(path, "minLength",
          "text of " + std::to_string(length) + " characters is shorter than the minimum " + std::to_string(limit));
    }
    if (countMember(schema, "maxLength", limit) && length > limit) {
      add(path, "maxLength",
          "text of " + std::to_string(length) + " characters is longer than the maximum " + std::to_string(limit));
    }
  }

  void checkArray(const J& schema, const J& value, const std::string& path) {
    if (!value.is_array()) return;
    std::size_t limit = 0;
    if (countMember(schema, "minItems", limit) && value.size() < limit) {
      add(path, "minItems",
          "list of " + std::to_string(value.size()) + " items is shorter than the minimum " + std::to_string(limit));
    }
    if (countMember(schema, "maxItems", limit) && value.size() > limit) {
      add(path, "maxItems",
          "list of " + std::to_string(value.size()) + " items is longer than the maximum " + std::to_string(limit));
    }
    const J* items = member(schema, "items");
    if (!items) return;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Item paths add the index, so the second element of the root is "/1".
      std::string item_path = path + "/" + std::to_string(i);
      if (items->is_array()) {
        // A list of schemas checks by position; items past its end are free.
        if (i < items->size()) Check((*items)[i], value[i], item_path);
        continue;
      }
      Check(*items, value[i], item_path);
    }
  }

  void checkObject(const J& schema, const J& value, const std::string& path) {
    if (!value.is_object()) return;
    // Missing required names are all reported before any member is visited. Entries that are not
    // strings are skipped.
    if (const J* required = member(schema, "required"); required && required->is_array()) {
      for (const auto& name : *required) {
        if (!name.is_string() || value.contains(name.template get<std::string>())) continue;
        add(path, "required", "missing required property " + show(name));
      }
    }
    const J* properties = member(schema, "properties");
    // A properties member that is not an object is treated as absent.
    if (properties && !properties->is_object()) properties = nullptr;
    const J* additional = member(schema, "additionalProperties");
    // Members are visited in the value's own iteration order: sorted by key for nlohmann::json, in
    // written order for ordered_json.
    for (auto it = value.begin(); it != value.end(); ++it) {
      std::string member_path = path + "/" + pointerToken(it.key());
      if (properties) {
        // A member declared in properties is checked only against its declared schema and never
        // against additionalProperties.
        if (auto declared = properties->find(it.key()); declared != properties->end()) {
          Check(*declared, it.value(), member_path);
          continue;
        }
      }
      if (!additional) continue;
      if (additional->is_boolean()) {
        if (!additional->template get<bool>()) {
          // Reported at the object's path rather than the member's, with the member name in the
          // message.
          add(path, "additionalProperties", "property " + show(J(it.key())) + " is not allowed");
        }
        continue;
      }
      Check(*additional, it.value(), member_path);
    }
  }

  void checkCombinations(const J& schema, const J& value, const std::string& path) {
    if (const J* all = member(schema, "allOf"); all && all->is_array()) {
      // allOf recurses into this same Validator, so every failing part is reported at the same
      // path.
      for (const auto& entry : *all) Check(entry, value, path);
    }
    if (const J* any = member(schema, "anyOf"); any && any->is_array() && !any->empty()) {
      bool found = false;
      // The || stops evaluating alternatives once one matches. Empty anyOf and oneOf lists are
      // skipped above.
      for (const auto& entry : *any) found = found || matches(entry, value);
      if (!found) {
        add(path, "anyOf", "matches none of the " + std::to_string(any->size()) + " alternatives");
      }
    }
    if (const J* one = member(schema, "oneOf"); one && one->is_array() && !one->empty()) {
      std::size_t count = 0;
      // Every alternative is evaluated so that more than one match can be detected. An integer
      // value against integer and number counts 2.
      for (const auto& entry : *one) count += matches(entry, value) ? 1 : 0;
      if (count == 0) {
        add(path, "oneOf", "matches none of the " + std::to_string(one->size()) + " alternatives");
      } else if (count > 1) {
        add(path, "oneOf",
            "matches " + std::to_string(count) + " of the " + std::to_string(one->size()) +
                " alternatives; exactly one must match");
      }
    }
  }
};

template <typename J>
std::vector<SchemaViolation> validate(const J& schema, const J& value) {
  Validator<J> validator;
  validator.Check(schema, value, "");
  // The move hands over the accumulated vector without copying it.
  return std::move(validator.violations);
}

}  // namespace

std::vector<SchemaViolation> ValidateAgainstSchema(const nlohmann::json& schema, const nlohmann::json& value) {
  return validate(schema, value);
}

template <typename OrderedJSON>
  requires std::same_as<OrderedJSON, nlohmann::ordered_json>
std::vector<SchemaViolation> ValidateAgainstSchema(const OrderedJSON& schema, const OrderedJSON& value) {
  return validate(schema, value);
}

// The template is defined only in this file, so this explicit instantiation is the one
// specialization callers link against.
template std::vector<SchemaViolation> ValidateAgainstSchema<nlohmann::ordered_json>(const nlohmann::ordered_json&,
                                                                                     const nlohmann::ordered_json&);

std::string ViolationText(const SchemaViolation& violation) {
  // An empty path stands for the root value, so no location is appended.
  if (violation.path.empty()) return violation.message;
  return violation.message + " (at " + violation.path + ")";
}

}  // namespace cuecard::registry::datasets
