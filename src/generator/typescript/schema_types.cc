/*
 * Turns a JSON Schema into two kinds of TypeScript source text: a type expression, built by tsType
 * and its object, array and union helpers, and a zod schema expression, built by zod and its
 * helpers. It also renders a pin's wire definition as a JSON object literal. Both mappings recurse
 * with two counters: level sets the indentation of multi-line object text, and depth drives the
 * cut-off at kMaxDepth. Both start at depth 0 from the public entry points. Members come from
 * SortedProperties and RequiredNames, keys from TSPropertyKey and union members from SplitUnion,
 * so the two mappings agree on member order and key spelling.
 */
#include "generator/typescript/schema_types.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "generator/names.h"
#include "generator/schema_walk.h"
#include "generator/typescript/text.h"

namespace cuecard::generator::typescript {
namespace {

using base::JSONValue;

// Schemas nest without bound; past this depth a subschema maps to unknown,
// so hostile input can exhaust neither the stack here nor a type checker's
// patience.
constexpr int kMaxDepth = 64;

// The zod fallback for anything the mapping cannot express; the trailing comment marks it in the
// generated source. The record form below is used for absent, empty or property-less object
// schemas.
constexpr std::string_view kZodUnsupported = "z.unknown() /* unsupported */";
constexpr std::string_view kZodRecord = "z.record(z.string(), z.unknown())";


// Two spaces per level, so level 3 gives six spaces.
std::string indent(int level) {
  return std::string(static_cast<std::size_t>(2 * level), ' ');
}

// ---- TypeScript types ----

// A type text and whether it is a union at its top level, which an array
// element type must then parenthesise.
struct TSType {
  std::string text;
  // Set only by a multi-member or nullable union; arrayToTS reads it to decide whether the element
  // needs parentheses.
  bool is_union = false;
};

TSType tsType(const JSONValue& schema, int level, int depth);

// A list SplitUnion rejects, or one with no non-null members, maps to unknown. A single member
// keeps its own text and union flag. Several members are joined with " | " at the same level, each
// rendered one depth deeper. Example: [string, null] yields member string plus nullable, so the
// text is "string | null" and is_union becomes true.
TSType unionToTS(const JSONValue& list, int level, int depth) {
  const UnionMembers u = SplitUnion(list);
  if (!u.valid || u.members.empty()) return {"unknown"};
  TSType result;
  if (u.members.size() == 1) {
    result = tsType(*u.members[0], level, depth + 1);
  } else {
    result.is_union = true;
    for (std::size_t i = 0; i < u.members.size(); ++i) {
      if (i > 0) result.text += " | ";
      result.text += tsType(*u.members[i], level, depth + 1).text;
    }
  }
  if (u.nullable) {
    result.text += " | null";
    result.is_union = true;
  }
  return result;
}

// Each property is rendered one level deeper so its braces line up inside this object. If every
// property is skipped, only the braces are written: at level 1 that is an opening brace, a newline
// and an indented closing brace.
std::string objectToTS(const JSONValue& schema, int level, int depth) {
  const auto props = SortedProperties(schema);
  if (props.empty()) return "Record<string, unknown>";
  const auto required = RequiredNames(schema);
  const std::string inner = indent(level + 1);
  std::string out = "{\n";
  for (const auto& [name, prop] : props) {
    // Properties that are not objects are left out entirely, whereas the zod mapping keeps them.
    if (!prop->is_object()) continue;
    const JSONValue* description = SchemaMember(*prop, "description");
    if (description != nullptr && description->is_string() &&
        !description->get_ref<const std::string&>().empty()) {
      out.append(inner).append("/** ").append(JSDocComment(description->get_ref<const std::string&>()));
      out += " */\n";
    }
    const bool is_required = required.count(name) > 0;
    std::string type = tsType(*prop, level + 1, depth + 1).text;
    // The text test is deliberate: a type that mentions null anywhere, even
    // deep inside, is taken to admit it already.
    if (!is_required && type != "unknown" && type.find("null") == std::string::npos) type += " | null";
    out.append(inner).append(TSPropertyKey(name)).append(is_required ? ": " : "?: ").append(type);
    out += ";\n";
  }
  out += indent(level) + "}";
  return out;
}

// Non-object items, such as a tuple-style list, give unknown[]. The element stays at this level
// because it is written inline. Example: items anyOf [string, null] sets is_union, so the result
// is "(string | null)[]"; a multi-line object element is parenthesised too.
std::string arrayToTS(const JSONValue& schema, int level, int depth) {
  const JSONValue* items = SchemaMember(schema, "items");
  if (items == nullptr || !items->is_object()) return "unknown[]";
  const TSType element = tsType(*items, level, depth + 1);
  if (element.is_union || element.text.find('\n') != std::string::npos) return "(" + element.text + ")[]";
  return element.text + "[]";
}

// oneOf wins over anyOf, and either wins over the type word, so a type beside a union is ignored.
// enum is never read here. integer and number both become number.
TSType tsType(const JSONValue& schema, int level, int depth) {
  if (depth > kMaxDepth) return {"unknown"};
  if (const JSONValue* one_of = SchemaMember(schema, "oneOf")) return unionToTS(*one_of, level, depth);
  if (const JSONValue* any_of = SchemaMember(schema, "anyOf")) return unionToTS(*any_of, level, depth);
  const std::string word = TypeWord(schema);
  if (word == "null") return {"null"};
  if (word == "string") return {"string"};
  if (word == "number" || word == "integer") return {"number"};
  if (word == "boolean") return {"boolean"};
  if (word == "array") return {arrayToTS(schema, level, depth)};
  if (word == "object") return {objectToTS(schema, level, depth)};
  return {"unknown"};
}

// ---- zod schemas ----

// A double-quoted JavaScript string literal that reads back as `s`.
std::string jsDoubleQuoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const base::Rune r = base::DecodeRune(s, i);
    const std::string_view bytes = s.substr(i, r.size);
    i += r.size;
    // Whole runes are decoded so a multi-byte character is copied as its own bytes. U+2028 and
    // U+2029 are escaped because older JavaScript parsers treat them as line ends even inside a
    // string.
    switch (r.value) {
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case 0x2028:
        out += "\\u2028";
        continue;
      case 0x2029:
        out += "\\u2029";
        continue;
      default:
        break;
    }
    // Remaining control characters and DEL become two-digit hex escapes; the buffer fits
    // backslash, x, two digits and the terminator, so 0x01 gives \x01.
    if (r.value < 0x20 || r.value == 0x7f) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(r.value));
      out += buf;
    } else if (r.value == base::kReplacementChar && r.size == 1) {
      base::AppendRune(out, base::kReplacementChar);
    } else {
      out.append(bytes);
    }
  }
  out += "\"";
  return out;
}

std::string zod(const JSONValue* schema, int level, int depth);

// Same split as the TypeScript side, but nullability becomes a .nullable() suffix on the whole
// result: [null, string, boolean] gives z.union([z.string(), z.boolean()]).nullable().
std::string anyOfToZod(const JSONValue& list, int level, int depth) {
  const UnionMembers u = SplitUnion(list);
  if (!u.valid || u.members.empty()) return std::string(kZodUnsupported);
  std::string out;
  if (u.members.size() == 1) {
    out = zod(u.members[0], level, depth + 1);
  } else {
    out = "z.union([";
    for (std::size_t i = 0; i < u.members.size(); ++i) {
      if (i > 0) out += ", ";
      out += zod(u.members[i], level, depth + 1);
    }
    out += "])";
  }
  if (u.nullable) out += ".nullable()";
  return out;
}

// Called only when every value is a number or every value is a boolean, so get<double> never sees
// a boolean. A single value stands alone as z.literal, with no union around it.
std::string literalsToZod(const JSONValue& values) {
  std::vector<std::string> literals;
  for (const JSONValue& v : values) {
    literals.push_back("z.literal(" +
                       (v.is_boolean() ? std::string(v.get<bool>() ? "true" : "false")
                                       : FormatNumberLiteral(v.get<double>())) +
                       ")");
  }
  if (literals.size() == 1) return literals[0];
  std::string out = "z.union([";
  for (std::size_t i = 0; i < literals.size(); ++i) {
    if (i > 0) out += ", ";
    out += literals[i];
  }
  return out + "])";
}

// Strings are checked first. Mixed kinds or nulls fall back to unsupported. Each string goes
// through jsDoubleQuoted, so quotes, backslashes and line breaks survive evaluation.
std::string enumToZod(const JSONValue& values) {
  if (!values.is_array() || values.empty()) return std::string(kZodUnsupported);
  const auto all = [&](auto pred) { return std::all_of(values.begin(), values.end(), pred); };
  if (all([](const JSONValue& v) { return v.is_string(); })) {
    std::string out = "z.enum([";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out += ", ";
      out += jsDoubleQuoted(values[i].get_ref<const std::string&>());
    }
    return out + "])";
  }
  if (all([](const JSONValue& v) { return v.is_number(); }) ||
      all([](const JSONValue& v) { return v.is_boolean(); })) {
    return literalsToZod(values);
  }
  return std::string(kZodUnsupported);
}

// Unlike objectToTS, every property is kept: a non-object one reaches zod as a non-object and
// becomes the record fallback. A member that is not required gets only .optional(), never
// .nullable().
std::string objectToZod(const JSONValue& schema, int level, int depth) {
  const auto props = SortedProperties(schema);
  if (props.empty()) return std::string(kZodRecord);
  const auto required = RequiredNames(schema);
  const std::string inner = indent(level + 1);
  std::string out = "z.object({\n";
  for (const auto& [name, prop] : props) {
    out += inner + TSPropertyKey(name) + ": " + zod(prop, level + 1, depth + 1);
    if (required.count(name) == 0) out += ".optional()";
    out += ",\n";
  }
  out += indent(level) + "})";
  return out;
}

// The empty check runs before the depth check, so an empty schema past the limit still gives the
// record form. anyOf is tried first, then enum, then the type word. oneOf and the null type have
// no mapping and end as unsupported.
std::string zod(const JSONValue* schema, int level, int depth) {
  if (schema == nullptr || !schema->is_object() || schema->empty()) return std::string(kZodRecord);
  if (depth > kMaxDepth) return std::string(kZodUnsupported);
  if (const JSONValue* any_of = SchemaMember(*schema, "anyOf")) return anyOfToZod(*any_of, level, depth);
  if (const JSONValue* values = SchemaMember(*schema, "enum")) return enumToZod(*values);
  const std::string word = TypeWord(*schema);
  if (word == "string") return "z.string()";
  if (word == "number") return "z.number()";
  if (word == "integer") return "z.number().int()";
  if (word == "boolean") return "z.boolean()";
  if (word == "array") {
    const JSONValue* items = SchemaMember(*schema, "items");
    if (items == nullptr || !items->is_object()) return "z.array(z.unknown())";
    return "z.array(" + zod(items, level, depth + 1) + ")";
  }
  if (word == "object") return objectToZod(*schema, level, depth);
  return std::string(kZodUnsupported);
}

}  // namespace

std::string SchemaToTSType(const JSONValue& schema, int level) {
  return tsType(schema, level, 0).text;
}

std::string JSONSchemaToZod(const JSONValue* schema, int level) {
  return zod(schema, level, 0);
}

// Sorted keys always give the order description, input_schema, name. The four-space prefix puts
// every later line, the closing brace included, at least four columns in.
std::string WireDefLiteral(const ToolPin& pin) {
  JSONValue def = JSONValue::object();
  def["description"] = WireDescription(pin);
  def["input_schema"] = pin.InputSchema ? CanonicalFreeForm(*pin.InputSchema) : JSONValue::object();
  def["name"] = pin.Alias;
  base::JSONOptions options;
  options.prefix = "    ";
  options.indent = "  ";
  options.sort_keys = true;
  // Values decoded from JSON always encode; a NaN put in by code cannot reach
  // a module anyway.
  auto text = base::EncodeJSON(def, options);
  if (!text.ok()) return "{}";
  return std::move(text).value();
}

}  // namespace cuecard::generator::typescript
