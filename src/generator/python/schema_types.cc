/*
 * Maps JSON Schema values to Python type expressions in two styles: TypedDict classes and pydantic
 * BaseModel classes. Each mapper walks the schema recursively and returns a type string for every
 * node. It also appends a class for each object it can model, and because fields are mapped before
 * their class is pushed, nested classes land in the list ahead of the class that refers to them.
 * Past kMaxDepth any node becomes Any. ClassNames keeps class names unique within a mapper.
 * CollectTypedDicts adds to a caller's list and InputAnalysis flags for RenderTypedDicts to print
 * later, while JSONSchemaToPydantic renders its classes at once.
 */
#include "generator/python/schema_types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "base/text.h"
#include "generator/names.h"
#include "generator/schema_walk.h"
#include "generator/python/text.h"

namespace cuecard::generator::python {
namespace {

using base::JSONValue;

// Schemas nest without bound; past this depth a subschema maps to Any, so
// hostile input can neither exhaust the stack here nor the bracket nesting
// Python's parser allows (each level adds at most two brackets).
constexpr int kMaxDepth = 64;


// Two property names can give one class name ("a-b" and "a_b"); a repeated
// class would shadow the first, so later ones get a numeric suffix.
class ClassNames {
 public:
  // Seeds the taken set from classes already in the list, so a later CollectTypedDicts call on the
  // same list cannot reuse their names.
  template <typename Class>
  explicit ClassNames(const std::vector<Class>& existing) {
    for (const Class& c : existing) taken_.insert(c.Name);
  }

  // The first claim returns the name itself; later claims try name_2, name_3 and so on, skipping
  // any candidate already taken. Example: claiming Foo three times gives Foo, Foo_2, Foo_3.
  // next_suffix_ remembers where the last search stopped, so repeated claims do not rescan from 2.
  std::string Claim(const std::string& name) {
    if (taken_.insert(name).second) return name;
    int& k = next_suffix_[name];
    if (k < 2) k = 2;
    for (;; ++k) {
      std::string candidate = name + "_" + std::to_string(k);
      if (taken_.insert(candidate).second) return candidate;
    }
  }

 private:
  std::set<std::string> taken_;
  std::map<std::string, int> next_suffix_;
};

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// ---- TypedDict mapping ----

class TypedDictMapper {
 public:
  TypedDictMapper(std::vector<TypedDictClass>& classes, InputAnalysis& analysis)
      : classes_(classes), analysis_(analysis), names_(classes) {}

  // prefix grows by one property part per object level and names any class made at that level.
  // oneOf is checked before anyOf, and both win over type. Example: string gives str, an array of
  // integers gives list[int], and a missing or unknown type gives Any.
  std::string Map(const JSONValue& schema, const std::string& prefix, bool top_level, int depth) {
    if (depth > kMaxDepth) return "Any";
    if (const JSONValue* one_of = SchemaMember(schema, "oneOf")) return mapUnion(*one_of, prefix, depth);
    if (const JSONValue* any_of = SchemaMember(schema, "anyOf")) return mapUnion(*any_of, prefix, depth);
    const std::string word = TypeWord(schema);
    if (word == "null") return "None";
    if (word == "string") return "str";
    if (word == "integer") return "int";
    if (word == "number") return "float";
    if (word == "boolean") return "bool";
    if (word == "array") {
      const JSONValue* items = SchemaMember(schema, "items");
      // An array with no item schema, or a non-object one, is still typed as a list.
      if (items == nullptr || !items->is_object()) return "list[Any]";
      return "list[" + Map(*items, prefix, false, depth + 1) + "]";
    }
    if (word == "object") return mapObject(schema, prefix, top_level, depth);
    return "Any";
  }

 private:
  std::string mapObject(const JSONValue& schema, const std::string& prefix, bool top_level, int depth) {
    const auto props = SortedProperties(schema);
    // No TypedDict can hold the empty key, in either syntax.
    for (const auto& [name, prop] : props) {
      if (name.empty() && prop->is_object()) return "dict[str, Any]";
    }
    const auto required = RequiredNames(schema);
    TypedDictClass cls;
    for (const auto& [name, prop] : props) {
      // Property values that are not schema objects, such as a bare true, are skipped rather than
      // typed as Any.
      if (!prop->is_object()) continue;
      TypedDictField field;
      field.Name = name;
      field.Type = Map(*prop, prefix + "_" + PyNamePart(name), false, depth + 1);
      // An optional field becomes NotRequired[Optional[T]], meaning the key may be absent or null.
      // Any already admits None and an Optional type already has it, so neither is wrapped twice.
      // Example: an optional integer gives NotRequired[Optional[int]].
      if (required.count(name) == 0) {
        if (field.Type != "Any" && !startsWith(field.Type, "Optional["))
          field.Type = "Optional[" + field.Type + "]";
        field.Type = "NotRequired[" + field.Type + "]";
        analysis_.HasOptional = true;
      }
      if (const JSONValue* desc = SchemaMember(*prop, "description"); desc != nullptr && desc->is_string()) {
        field.Description = desc->get<std::string>();
      }
      cls.Fields.push_back(std::move(field));
    }
    // No property kept (none given, or none is a schema object): a class
    // without fields would say the value has no keys at all.
    if (cls.Fields.empty()) return "dict[str, Any]";
    // Only a top-level class keeps the bare prefix; nested classes get a leading underscore, the
    // Python mark for module-private names.
    cls.Name = names_.Claim(top_level ? prefix : "_" + prefix);
    std::string name = cls.Name;
    classes_.push_back(std::move(cls));
    return name;
  }

  std::string mapUnion(const JSONValue& list, const std::string& prefix, int depth) {
    const UnionMembers u = SplitUnion(list);
    if (!u.valid || u.members.empty()) return "Any";
    std::string type;
    // A union with one member maps straight to that member's type. With several members, each gets
    // a numbered prefix (_Variant1, _Variant2, …) so every member can make its own class.
    if (u.members.size() == 1) {
      type = Map(*u.members[0], prefix, false, depth + 1);
    } else {
      std::vector<std::string> types;
      for (std::size_t i = 0; i < u.members.size(); ++i) {
        types.push_back(Map(*u.members[i], prefix + "_Variant" + std::to_string(i + 1), false, depth + 1));
      }
      type = "Union[" + base::Join(types, ", ") + "]";
      analysis_.HasUnion = true;
    }
    if (!u.nullable) return type;
    // A nullable union sets HasUnion too, because it adds an Optional wrapper.
    analysis_.HasUnion = true;
    return "Optional[" + type + "]";
  }

  std::vector<TypedDictClass>& classes_;
  InputAnalysis& analysis_;
  ClassNames names_;
};

// ---- pydantic mapping ----

// Names a model field cannot take: the attributes of BaseModel and its
// metaclass (a field would override a method, or fail at class creation for
// model_config), pydantic's protected prefixes, and the type names the field
// annotations use, which a field of that name would shadow inside the class
// body when pydantic resolves the annotations.
bool shadowsModelName(std::string_view name) {
  static const std::set<std::string_view> kNames = {
      "construct",
      "copy",
      "dict",
      "from_orm",
      "json",
      "model_computed_fields",
      "model_config",
      "model_construct",
      "model_copy",
      "model_extra",
      "model_fields",
      "model_fields_set",
      "model_json_schema",
      "model_parametrized_name",
      "model_post_init",
      "model_rebuild",
      "mro",
      "parse_file",
      "parse_obj",
      "parse_raw",
      "register",
      "schema",
      "schema_json",
      "update_forward_refs",
      "validate",
      "Any",
      "Literal",
      "Optional",
      "Union",
      "bool",
      "float",
      "int",
      "list",
      "str",
  };
  // model_validate and model_dump are matched as prefixes, which covers every name in those
  // families.
  return kNames.count(name) > 0 || startsWith(name, "model_validate") || startsWith(name, "model_dump");
}

// Whether a property name can be a model field. Leading-underscore names
// would become private attributes that validation skips.
bool usableFieldName(std::string_view name) {
  return IsPythonIdentifier(name) && !IsPythonKeyword(name) && name[0] != '_' && !shadowsModelName(name);
}

// A number written so that `Literal[...]` accepts it: integers only.
std::string literalInteger(double v) {
  // Values inside the int64 range go through an integer cast, so 3.0 prints as 3. The upper bound
  // is exclusive because 2^63 itself does not fit.
  if (v >= -9223372036854775808.0 && v < 9223372036854775808.0) {
    return std::to_string(static_cast<std::int64_t>(v));
  }
  // Larger magnitudes print with %.0f, which writes every integer digit. The largest finite double
  // has 309 digits, so 400 bytes hold any value.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

bool integral(double v) {
  return std::isfinite(v) && std::trunc(v) == v;
}

std::string mapEnum(const JSONValue& values) {
  if (!values.is_array() || values.empty()) return "Any";
  const auto all = [&](auto pred) { return std::all_of(values.begin(), values.end(), pred); };
  std::vector<std::string> parts;
  // A Literal needs all values of one kind (strings, numbers or booleans); a mix falls through to
  // Any. Example: ["a", 1] gives Any, [1, 2.0] gives Literal[1, 2], and [1, 2.5] gives float.
  if (all([](const JSONValue& v) { return v.is_string(); })) {
    for (const JSONValue& v : values)
      parts.push_back("\"" + EscapeForPythonString(v.get_ref<const std::string&>()) + "\"");
  } else if (all([](const JSONValue& v) { return v.is_number(); })) {
    // Literal takes only int, bool, str, bytes, None and enum members: an
    // enumeration holding a fraction can only be typed as float.
    if (!all([](const JSONValue& v) { return !v.is_number_float() || integral(v.get<double>()); }))
      return "float";
    for (const JSONValue& v : values) {
      // Unsigned is tried first because a value above the int64 maximum fits only in uint64.
      if (v.is_number_unsigned()) {
        parts.push_back(std::to_string(v.get<std::uint64_t>()));
      } else if (v.is_number_integer()) {
        parts.push_back(std::to_string(v.get<std::int64_t>()));
      } else {
        parts.push_back(literalInteger(v.get<double>()));
      }
    }
  } else if (all([](const JSONValue& v) { return v.is_boolean(); })) {
    for (const JSONValue& v : values) parts.push_back(v.get<bool>() ? "True" : "False");
  } else {
    return "Any";
  }
  return "Literal[" + base::Join(parts, ", ") + "]";
}

class PydanticMapper {
 public:
  // Unlike the TypedDict mapper, this one ignores oneOf and a null type, and it reads enum. It
  // maps an empty or non-object schema to dict[str, Any]. anyOf is checked before enum, and enum
  // before type.
  std::string Map(const JSONValue& schema, const std::string& name, int depth) {
    if (depth > kMaxDepth) return "Any";
    if (!schema.is_object() || schema.empty()) return "dict[str, Any]";
    if (const JSONValue* any_of = SchemaMember(schema, "anyOf")) return mapUnion(*any_of, name, depth);
    if (const JSONValue* values = SchemaMember(schema, "enum")) return mapEnum(*values);
    const std::string word = TypeWord(schema);
    if (word == "string") return "str";
    if (word == "integer") return "int";
    if (word == "number") return "float";
    if (word == "boolean") return "bool";
    if (word == "array") {
      const JSONValue* items = SchemaMember(schema, "items");
      if (items == nullptr || !items->is_object()) return "list[Any]";
      return "list[" + Map(*items, name, depth + 1) + "]";
    }
    if (word == "object") return mapObject(schema, name, depth);
    return "Any";
  }

  std::vector<PydanticClass> classes;

 private:
  // Declared after classes so it is built from that vector while it is still empty; member order
  // decides initialisation order.
  ClassNames names_{classes};

  std::string mapObject(const JSONValue& schema, const std::string& name, int depth) {
    const auto props = SortedProperties(schema);
    // An object without properties, or with any property that cannot be a field, becomes a plain
    // dict rather than a model that silently drops keys.
    if (props.empty()) return "dict[str, Any]";
    for (const auto& prop : props) {
      if (!usableFieldName(prop.first)) return "dict[str, Any]";
    }
    const auto required = RequiredNames(schema);
    PydanticClass cls;
    for (const auto& [prop_name, prop] : props) {
      PydanticField field;
      field.Name = prop_name;
      // Nested class names join the parent name and the property's PascalCase part behind an
      // underscore, so sibling objects under different properties get distinct names.
      field.Type = Map(*prop, "_" + name + "_" + namePart(prop_name), depth + 1);
      field.Required = required.count(prop_name) > 0;
      // Optional fields are typed Optional and rendered with a None default, so pydantic accepts
      // them when they are absent.
      if (!field.Required) field.Type = "Optional[" + field.Type + "]";
      cls.Fields.push_back(std::move(field));
    }
    cls.Name = names_.Claim(name);
    std::string class_name = cls.Name;
    classes.push_back(std::move(cls));
    return class_name;
  }

  std::string mapUnion(const JSONValue& list, const std::string& name, int depth) {
    const UnionMembers u = SplitUnion(list);
    if (!u.valid || u.members.empty()) return "Any";
    std::string type;
    if (u.members.size() == 1) {
      type = Map(*u.members[0], name, depth + 1);
    } else {
      std::vector<std::string> types;
      for (std::size_t i = 0; i < u.members.size(); ++i) {
        types.push_back(Map(*u.members[i], name + "_Variant" + std::to_string(i + 1), depth + 1));
      }
      type = "Union[" + base::Join(types, ", ") + "]";
    }
    return u.nullable ? "Optional[" + type + "]" : type;
  }

  // Field names are identifiers here, so ToPascalCase keeps only letters and
  // digits; the sanitising guards the class name should that ever change.
  static std::string namePart(std::string_view prop_name) {
    std::string part = ToPascalCase(prop_name);
    if (std::all_of(part.begin(), part.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        })) {
      return part;
    }
    return SanitizeIdentifier(part);
  }
};

// Classes print in the order they were added, nested ones first. One blank line separates them,
// and the text has no trailing newline.
std::string renderPydanticClasses(const std::vector<PydanticClass>& classes) {
  std::string out;
  for (const PydanticClass& cls : classes) {
    if (!out.empty()) out += "\n\n";
    out += "class " + cls.Name + "(BaseModel):";
    for (const PydanticField& field : cls.Fields) {
      out += "\n    " + field.Name + ": " + field.Type;
      if (!field.Required) out += " = None";
    }
  }
  return out;
}

}  // namespace

// A class needs the functional TypedDict(...) form when any field name cannot be written as a
// class attribute: empty, a keyword, or not an identifier.
bool TypedDictClass::Functional() const {
  return std::any_of(Fields.begin(), Fields.end(), [](const TypedDictField& f) {
    return f.Name.empty() || IsPythonKeyword(f.Name) || !IsPythonIdentifier(f.Name);
  });
}

std::string CollectTypedDicts(const base::JSONValue& schema, std::string_view prefix,
                              std::vector<TypedDictClass>& classes, bool top_level, InputAnalysis& analysis) {
  // Each call makes a fresh mapper, but its ClassNames is seeded from classes, so names stay
  // unique across calls that share the list.
  TypedDictMapper mapper(classes, analysis);
  return mapper.Map(schema, std::string(prefix), top_level, 0);
}

PydanticMapping JSONSchemaToPydantic(const JSONMap& schema, std::string_view class_name) {
  PydanticMapping mapping;
  // A missing, non-object or empty schema gives dict[str, Any] with no definitions and no class
  // names.
  if (!schema || !schema->is_object() || schema->empty()) {
    mapping.Type = "dict[str, Any]";
    return mapping;
  }
  PydanticMapper mapper;
  mapping.Type = mapper.Map(*schema, std::string(class_name), 0);
  mapping.Definitions = renderPydanticClasses(mapper.classes);
  for (const PydanticClass& cls : mapper.classes) mapping.ClassNames.push_back(cls.Name);
  return mapping;
}

// Keeps only the ASCII letters, digits and underscores of the PascalCase form, so the part can
// extend an identifier; it may come out empty.
std::string PyNamePart(std::string_view property_name) {
  std::string out;
  for (char c : ToPascalCase(property_name)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      out.push_back(c);
  }
  return out;
}

std::string RenderTypedDicts(const std::vector<TypedDictClass>& classes) {
  std::string out;
  for (const TypedDictClass& cls : classes) {
    if (!out.empty()) out += "\n";
    // No TypedDict can hold the empty key; a plain dict type keeps every
    // use of the name valid.
    if (std::any_of(cls.Fields.begin(), cls.Fields.end(),
                    [](const TypedDictField& f) { return f.Name.empty(); })) {
      out += cls.Name + " = dict[str, Any]\n";
      continue;
    }
    if (cls.Functional()) {
      // The functional form takes the keys as string literals, so keywords and non-identifier
      // names are accepted.
      out += cls.Name + " = TypedDict(" + PyStringLiteral(cls.Name) + ", {\n";
      for (const TypedDictField& field : cls.Fields)
        out += "    " + PyStringLiteral(field.Name) + ": " + field.Type + ",\n";
      out += "})\n";
      continue;
    }
    out += "class " + cls.Name + "(TypedDict):\n";
    // pass keeps a class with no fields syntactically valid.
    if (cls.Fields.empty()) out += "    pass\n";
    for (const TypedDictField& field : cls.Fields) {
      out += "    " + field.Name + ": " + field.Type + "\n";
      // A bare string right after a field serves as that field's attribute docstring.
      if (!field.Description.empty()) out += "    \"\"\"" + PyDocstring(field.Description) + "\"\"\"\n";
    }
  }
  return out;
}

}  // namespace cuecard::generator::python
