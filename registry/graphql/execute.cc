// Validation and execution of parsed documents, and the HTTP envelope.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "base/text.h"
#include "registry/graphql/graphql.h"
#include "registry/graphql/schema.h"

namespace cuecard::registry::graphql {
namespace {

using base::JSONValue;

// Error codes placed under extensions.code: validation problems, and invalid arguments or
// variables met while preparing or running an operation.
constexpr const char* kValidationFailed = "GRAPHQL_VALIDATION_FAILED";
constexpr const char* kBadUserInput = "BAD_USER_INPUT";

// JSON text for messages without HTML escaping, so "<" stays readable; an encoding failure prints
// "<invalid>" instead of failing the message.
std::string compact(const JSONValue& v) {
  auto text = base::EncodeJSON(v, base::JSONOptions{.escape_html = false});
  return text.ok() ? *text : "<invalid>";
}

// A literal in GraphQL notation, for messages.
std::string print(const Literal& v) {
  switch (v.kind) {
    case Literal::Kind::kVariable: return "$" + v.text;
    case Literal::Kind::kString: return base::EncodeJSONString(v.text, false);
    case Literal::Kind::kNull: return "null";
    case Literal::Kind::kList: {
      std::vector<std::string> items;
      for (const auto& i : v.items) items.push_back(print(i));
      return "[" + base::Join(items, ", ") + "]";
    }
    case Literal::Kind::kObject: {
      std::vector<std::string> fields;
      for (const auto& [k, i] : v.fields) fields.push_back(k + ": " + print(i));
      return "{" + base::Join(fields, ", ") + "}";
    }
    // Int, Float, Boolean and enum literals print their source text, e.g. 1.5, true or RED.
    default: return v.text;
  }
}

// Strips list wrappers down to the named type: [[Int!]!] gives Int.
const std::string& namedType(const TypeRef& t) { return t.IsList() ? namedType(t.item.front()) : t.name; }

// True only for whole numbers in the signed 32-bit range: 3.0 passes, while 3.5 and 2147483648
// fail.
bool isInt32(double d) {
  return std::trunc(d) == d && d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max();
}

// Coerces a leaf input value (from variables, or a literal turned into JSON)
// to a scalar or enum type; empty message on success.
std::string coerceLeaf(const TypeDef& type, const JSONValue& v, JSONValue& out) {
  const std::string& n = type.name;
  // Enums accept only strings equal to one of the type's values, so 1, or "red" where the value is
  // RED, fail.
  if (type.kind == TypeDef::Kind::kEnum) {
    if (!v.is_string()) return "Enum \"" + n + "\" cannot represent non-string value: " + compact(v) + ".";
    for (const auto& value : type.values) {
      if (value == v.get<std::string>()) {
        out = v;
        return "";
      }
    }
    return "Value " + compact(v) + " does not exist in \"" + n + "\" enum.";
  }
  if (n == "String") {
    if (!v.is_string()) return "String cannot represent a non string value: " + compact(v);
  } else if (n == "Boolean") {
    if (!v.is_boolean()) return "Boolean cannot represent a non boolean value: " + compact(v);
  } else if (n == "Float") {
    if (!v.is_number()) return "Float cannot represent non numeric value: " + compact(v);
  } else if (n == "Int") {
    // Int first needs a whole number, so 2.5 fails here whatever its size.
    if (!v.is_number() || std::trunc(v.get<double>()) != v.get<double>()) {
      return "Int cannot represent non-integer value: " + compact(v);
    }
    // Variables carry signed 64-bit integers, which metadata values need.
    if (v.is_number_integer() && (!v.is_number_unsigned() || v.get<std::uint64_t>() <= INT64_MAX)) {
      out = v.get<std::int64_t>();
      return "";
    }
    // Integers stored as JSON integers that fit int64 were accepted above whatever their size,
    // e.g. 5000000000; a whole number held as a double, or an unsigned above INT64_MAX, must fit
    // 32 bits instead.
    if (!isInt32(v.get<double>())) return "Int cannot represent non 32-bit signed integer value: " + compact(v);
    out = static_cast<int64_t>(v.get<double>());
    return "";
  } else if (n == "ID") {
    // An integer ID becomes its decimal text, so 42 is stored as "42".
    if (v.is_number_integer()) {
      out = v.dump();
      return "";
    }
    if (!v.is_string()) return "ID cannot represent value: " + compact(v);
  }
  // Float and String values pass unchanged, and so does any custom scalar, which gets no check at
  // all.
  out = v;
  return "";
}

// A failed input coercion: the message, the offending value and where it
// sits inside the whole value ("" at the top).
struct InputError {
  std::string message;
  JSONValue value;
  std::string path;
};

// Coerces a JSON variable value to an input type into out; the first problem found stops the walk
// and comes back with a dotted path such as "items.0.name", empty at the top.
std::optional<InputError> coerceInput(const Schema::Impl& schema, const JSONValue& v, const TypeRef& t,
                                      JSONValue& out, const std::string& path) {
  // Null is checked before anything else, so any nullable type, list or object included, accepts
  // null.
  if (v.is_null()) {
    if (t.non_null) return InputError{"Expected non-nullable type \"" + t.ToString() + "\" not to be null.", v, path};
    out = nullptr;
    return std::nullopt;
  }
  if (t.IsList()) {
    out = JSONValue::array();
    // A single non-array value counts as a one-item list: 5 for [Int] becomes [5].
    if (!v.is_array()) {
      JSONValue item;
      if (auto err = coerceInput(schema, v, t.item.front(), item, path)) return err;
      out.push_back(std::move(item));
      return std::nullopt;
    }
    for (size_t i = 0; i < v.size(); ++i) {
      JSONValue item;
      // Item paths append the index: items under "ids" get "ids.0", "ids.1".
      std::string p = path + (path.empty() ? "" : ".") + std::to_string(i);
      if (auto err = coerceInput(schema, v[i], t.item.front(), item, p)) return err;
      out.push_back(std::move(item));
    }
    return std::nullopt;
  }
  // Variable types exist here, since Execute coerces variables only after validation reported no
  // unknown types.
  const TypeDef& type = *schema.Find(t.name);
  if (type.IsLeaf()) {
    std::string msg = coerceLeaf(type, v, out);
    if (!msg.empty()) return InputError{msg, v, path};
    return std::nullopt;
  }
  if (!v.is_object()) return InputError{"Expected type \"" + type.name + "\" to be an object.", v, path};
  out = JSONValue::object();
  // Fields are coerced in the type's declaration order; a missing field takes its default, is an
  // error when non-null without a default, and otherwise stays out of the result.
  for (size_t i = 0; i < type.inputs.size(); ++i) {
    const InputDef& f = type.inputs[i];
    std::string p = path + (path.empty() ? "" : ".") + f.name;
    if (!v.contains(f.name)) {
      if (f.default_value) {
        out[f.name] = *f.default_value;
      } else if (type.input_types[i].non_null) {
        return InputError{"Field \"" + f.name + "\" of required type \"" + type.input_types[i].ToString() +
                              "\" was not provided.",
                          v, path};
      }
      continue;
    }
    JSONValue field;
    if (auto err = coerceInput(schema, v[f.name], type.input_types[i], field, p)) return err;
    out[f.name] = std::move(field);
  }
  // Unknown keys are only checked after every defined field was coerced, so an error inside a
  // defined field is reported first.
  for (const auto& [key, unused] : v.items()) {
    if (type.InputIndex(key) < 0) return InputError{"Field \"" + key + "\" is not defined by type \"" + type.name + "\".", v, path};
  }
  return std::nullopt;
}

// Coerces a literal to an input type. With `vars` null (validation) a
// variable stands for any fitting value; otherwise its coerced value is used
// and an unset variable counts as absent (`present` false).
std::string coerceLiteral(const Schema::Impl& schema, const Literal& lit, const TypeRef& t, const JSONValue* vars,
                          JSONValue& out, bool& present) {
  present = true;
  // A variable is not coerced again here: Execute already coerced the request variables, so only
  // null meeting a non-null position is checked.
  if (lit.kind == Literal::Kind::kVariable) {
    if (!vars) return "";
    if (!vars->contains(lit.text)) {
      present = false;
      return "";
    }
    out = (*vars)[lit.text];
    if (out.is_null() && t.non_null) {
      return "Expected value of type \"" + t.ToString() + "\", found null.";
    }
    return "";
  }
  if (lit.kind == Literal::Kind::kNull) {
    if (t.non_null) return "Expected value of type \"" + t.ToString() + "\", found null.";
    out = nullptr;
    return "";
  }
  // A non-list literal in a list position is wrapped as a single item, as coerceInput does; an
  // item that is an unset variable becomes null.
  if (t.IsList()) {
    out = JSONValue::array();
    const std::vector<Literal> single{lit};
    const auto& items = lit.kind == Literal::Kind::kList ? lit.items : single;
    for (const auto& item : items) {
      JSONValue v;
      bool item_present = true;
      std::string msg = coerceLiteral(schema, item, t.item.front(), vars, v, item_present);
      if (!msg.empty()) return msg;
      out.push_back(item_present ? v : JSONValue(nullptr));
    }
    return "";
  }
  const TypeDef& type = *schema.Find(t.name);
  // Input objects reject unknown field names before any field is coerced. For each defined field
  // the last literal given under its name is used; a field given as an unset variable falls back
  // to its default and, without one, is left out even when non-null, since only a field not
  // written at all counts as not provided.
  if (type.kind == TypeDef::Kind::kInputObject) {
    if (lit.kind != Literal::Kind::kObject) return "Expected value of type \"" + t.ToString() + "\", found " + print(lit) + ".";
    out = JSONValue::object();
    for (const auto& [key, unused] : lit.fields) {
      if (type.InputIndex(key) < 0) return "Field \"" + key + "\" is not defined by type \"" + type.name + "\".";
    }
    for (size_t i = 0; i < type.inputs.size(); ++i) {
      const InputDef& f = type.inputs[i];
      const Literal* given = nullptr;
      for (const auto& [key, value] : lit.fields) {
        if (key == f.name) given = &value;
      }
      JSONValue v;
      bool field_present = false;
      if (given) {
        std::string msg = coerceLiteral(schema, *given, type.input_types[i], vars, v, field_present);
        if (!msg.empty()) return msg;
      }
      if (field_present) {
        out[f.name] = std::move(v);
      } else if (f.default_value) {
        out[f.name] = *f.default_value;
      } else if (type.input_types[i].non_null && !given) {
        return "Field \"" + type.name + "." + f.name + "\" of required type \"" + type.input_types[i].ToString() +
               "\" was not provided.";
      }
    }
    return "";
  }
  // Leaf types: each literal kind maps to the JSON value a variable would hold.
  JSONValue v;
  // Int and Float literals are read by parsing their text as JSON, Boolean compares the text with
  // "true", enum names become strings, and the remaining kinds give null.
  switch (lit.kind) {
    case Literal::Kind::kInt:
    case Literal::Kind::kFloat: {
      auto parsed = base::ParseJSON(lit.text);
      if (!parsed.ok()) return "Expected value of type \"" + t.ToString() + "\", found " + print(lit) + ".";
      v = *parsed;
      break;
    }
    case Literal::Kind::kString: v = lit.text; break;
    case Literal::Kind::kBoolean: v = lit.text == "true"; break;
    case Literal::Kind::kEnum: v = lit.text; break;
    default: v = nullptr; break;
  }
  if (type.kind == TypeDef::Kind::kEnum) {
    // Enum positions take only bare enum names: the string literal "RED" is rejected even when RED
    // is a value.
    if (lit.kind != Literal::Kind::kEnum) {
      return "Enum \"" + type.name + "\" cannot represent non-enum value: " + print(lit) + ".";
    }
    return coerceLeaf(type, v, out);
  }
  bool builtin = type.name == "String" || type.name == "Int" || type.name == "Float" || type.name == "Boolean" ||
                 type.name == "ID";
  if (!builtin) {
    // Custom scalars take any literal; enum names read as strings, and lists
    // and objects are converted member by member.
    if (lit.kind == Literal::Kind::kList || lit.kind == Literal::Kind::kObject) {
      out = lit.kind == Literal::Kind::kList ? JSONValue::array() : JSONValue::object();
      // Members are coerced against the same custom type made nullable, so a null member is
      // accepted; an unset variable becomes null in a list and is dropped from an object.
      TypeRef any = t;
      any.non_null = false;
      for (const auto& item : lit.items) {
        JSONValue iv;
        bool p = true;
        std::string msg = coerceLiteral(schema, item, any, vars, iv, p);
        if (!msg.empty()) return msg;
        out.push_back(p ? iv : JSONValue(nullptr));
      }
      for (const auto& [key, item] : lit.fields) {
        JSONValue iv;
        bool p = true;
        std::string msg = coerceLiteral(schema, item, any, vars, iv, p);
        if (!msg.empty()) return msg;
        if (p) out[key] = std::move(iv);
      }
      return "";
    }
    out = v;
    return "";
  }
  // Built-in scalars accept only matching literal kinds; Float also takes an Int literal, and ID
  // takes Int or String literals.
  bool kind_ok = (type.name == "String" && lit.kind == Literal::Kind::kString) ||
                 (type.name == "Boolean" && lit.kind == Literal::Kind::kBoolean) ||
                 (type.name == "Int" && lit.kind == Literal::Kind::kInt) ||
                 (type.name == "Float" && (lit.kind == Literal::Kind::kInt || lit.kind == Literal::Kind::kFloat)) ||
                 (type.name == "ID" && (lit.kind == Literal::Kind::kInt || lit.kind == Literal::Kind::kString));
  if (!kind_ok) {
    if (type.name == "String") return "String cannot represent a non string value: " + print(lit);
    if (type.name == "Boolean") return "Boolean cannot represent a non boolean value: " + print(lit);
    if (type.name == "Int") return "Int cannot represent non-integer value: " + print(lit);
    if (type.name == "Float") return "Float cannot represent non numeric value: " + print(lit);
    return "ID cannot represent a non-string and non-integer value: " + print(lit);
  }
  // An Int literal for ID keeps its source text, so 42 becomes "42".
  if (type.name == "ID" && lit.kind == Literal::Kind::kInt) {
    out = lit.text;
    return "";
  }
  // Int literals must fit 32 bits, unlike Int variables, which coerceLeaf lets through up to 64
  // bits.
  if (type.name == "Int" && !isInt32(v.get<double>())) {
    return "Int cannot represent non 32-bit signed integer value: " + print(lit);
  }
  out = v;
  return "";
}

// Checks a document against the schema before anything runs.
class Validator {
 public:
  Validator(const Schema::Impl& schema, const Document& doc) : schema_(schema), doc_(doc) {}

  // Checks that operation and fragment names are unique and that an anonymous operation stands
  // alone, then walks each operation; all errors are gathered rather than stopping at the first.
  std::vector<GraphQLError> Run() {
    std::set<std::string> names;
    for (const auto& op : doc_.operations) {
      if (!op.name.empty() && !names.insert(op.name).second) {
        report("There can be only one operation named \"" + op.name + "\".", {op.location});
      }
    }
    for (const auto& op : doc_.operations) {
      if (op.name.empty() && doc_.operations.size() > 1) {
        report("This anonymous operation must be the only defined operation.", {op.location});
      }
    }
    std::set<std::string> fragment_names;
    for (const auto& f : doc_.fragments) {
      if (!fragment_names.insert(f.name).second) {
        report("There can be only one fragment named \"" + f.name + "\".", {f.location});
      }
    }
    for (const auto& op : doc_.operations) operation(op);
    return std::move(errors_);
  }

 private:
  // Drops an error with the same message, the same number of locations and the same first location
  // as one already kept, so a fragment spread in several places reports its own problems once.
  void report(std::string message, std::vector<Location> locations) {
    for (const auto& e : errors_) {
      if (e.message == message && e.locations.size() == locations.size() &&
          (locations.empty() || (e.locations[0].line == locations[0].line && e.locations[0].column == locations[0].column))) {
        return;
      }
    }
    errors_.push_back(GraphQLError{std::move(message), std::move(locations), JSONValue::array(), kValidationFailed});
  }

  // Variable definitions are checked first; a default literal is coerced with no variables, so a
  // type mismatch is reported at the default itself.
  void operation(const Operation& op) {
    op_ = &op;
    for (const auto& v : op.variables) {
      const TypeDef* t = schema_.Find(namedType(v.type));
      if (!t) {
        report("Unknown type \"" + namedType(v.type) + "\".", {v.location});
      } else if (!t->IsInput()) {
        report("Variable \"$" + v.name + "\" cannot be non-input type \"" + v.type.ToString() + "\".", {v.location});
      } else if (v.default_value) {
        JSONValue out;
        bool present = true;
        std::string msg = coerceLiteral(schema_, *v.default_value, v.type, nullptr, out, present);
        if (!msg.empty()) report(msg, {v.default_value->location});
      }
    }
    // Anything but a mutation runs against Query; without that root type the operation's
    // directives and selections are not checked at all.
    const char* root = op.kind == Operation::Kind::kMutation ? "Mutation" : "Query";
    const TypeDef* type = schema_.Find(root);
    if (!type) {
      report(std::string("Schema is not configured to execute ") +
                 (op.kind == Operation::Kind::kMutation ? "mutation" : "query") + " operation.",
             {op.location});
      return;
    }
    directives(op.directives);
    std::vector<std::string> stack;
    selections(*type, op.selections, stack);
  }

  // Looks the name up among the variables of op_, which operation() sets before any selection is
  // checked.
  const VariableDefinition* variable(const std::string& name) const {
    for (const auto& v : op_->variables) {
      if (v.name == name) return &v;
    }
    return nullptr;
  }

  // Whether a variable of type `var` may flow into a position of type `loc`.
  static bool fits(const TypeRef& var, const TypeRef& loc) {
    // A nullable variable cannot fill a non-null position, list depth must match level by level,
    // and the named types must be equal: Int! fits Int and [Int!] fits [Int], while Int fits
    // neither Int! nor [Int].
    if (loc.non_null && !var.non_null) return false;
    if (loc.IsList() != var.IsList()) return false;
    if (loc.IsList()) return fits(var.item.front(), loc.item.front());
    return var.name == loc.name;
  }

  // Checks the variables used anywhere inside a literal.
  void variables(const Literal& lit, const TypeRef* loc, bool has_default) {
    if (lit.kind == Literal::Kind::kVariable) {
      const VariableDefinition* def = variable(lit.text);
      if (!def) {
        std::string suffix = op_->name.empty() ? "." : " by operation \"" + op_->name + "\".";
        // An undefined variable is reported at its use and at the operation.
        report("Variable \"$" + lit.text + "\" is not defined" + suffix, {lit.location, op_->location});
        return;
      }
      if (!loc) return;
      TypeRef var = def->type;
      // A nullable variable may fill a non-null position when it has a non-null default or the
      // position has one: $n: Int = 3 may be passed to first: Int!, while $n: Int = null may not.
      bool defaulted = (def->default_value && def->default_value->kind != Literal::Kind::kNull) || has_default;
      if (loc->non_null && !var.non_null && defaulted) var.non_null = true;
      if (!fits(var, *loc)) {
        report("Variable \"$" + lit.text + "\" of type \"" + def->type.ToString() +
                   "\" used in position expecting type \"" + loc->ToString() + "\".",
               {def->location, lit.location});
      }
      return;
    }
    // Nested positions: list items and input fields.
    const TypeDef* named = loc && !loc->IsList() ? schema_.Find(loc->name) : nullptr;
    for (const auto& item : lit.items) variables(item, loc && loc->IsList() ? &loc->item.front() : nullptr, false);
    for (const auto& [key, item] : lit.fields) {
      const TypeRef* field_type = nullptr;
      bool field_default = false;
      if (named && named->kind == TypeDef::Kind::kInputObject) {
        int i = named->InputIndex(key);
        if (i >= 0) {
          field_type = &named->input_types[i];
          field_default = named->inputs[i].default_value.has_value();
        }
      }
      variables(item, field_type, field_default);
    }
  }

  void directives(const std::vector<Directive>& ds) {
    // The single argument skip and include take: if, of type Boolean!.
    static const TypeRef kBoolean{"Boolean", {}, true};
    for (const auto& d : ds) {
      // Only skip and include are known; any other directive is reported and its arguments are not
      // checked.
      if (d.name != "skip" && d.name != "include") {
        report("Unknown directive \"@" + d.name + "\".", {d.location});
        continue;
      }
      arguments("@" + d.name, "Directive \"@" + d.name + "\"", {InputDef{"if", "Boolean!"}}, {kBoolean},
                d.arguments, d.location);
    }
  }

  void arguments(const std::string& owner, const std::string& subject, const std::vector<InputDef>& defs,
                 const std::vector<TypeRef>& types, const std::vector<Argument>& given, Location at) {
    // Each given argument is matched by name, coerced with no variables so a variable passes here,
    // and then its variables are matched against the argument's type.
    for (const auto& a : given) {
      int index = -1;
      for (size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].name == a.name) index = static_cast<int>(i);
      }
      if (index < 0) {
        std::string where = owner[0] == '@' ? "directive \"" + owner + "\"" : "field \"" + owner + "\"";
        report("Unknown argument \"" + a.name + "\" on " + where + ".", {a.location});
        continue;
      }
      JSONValue out;
      bool present = true;
      std::string msg = coerceLiteral(schema_, a.value, types[index], nullptr, out, present);
      if (!msg.empty()) report(msg, {a.value.location});
      variables(a.value, &types[index], defs[index].default_value.has_value());
    }
    // Non-null arguments without a default must be given; each missing one is reported at the
    // owning field or directive.
    for (size_t i = 0; i < defs.size(); ++i) {
      if (!types[i].non_null || defs[i].default_value) continue;
      bool found = false;
      for (const auto& a : given) found = found || a.name == defs[i].name;
      if (!found) {
        report(subject + " argument \"" + defs[i].name + "\" of type \"" + types[i].ToString() +
                   "\" is required, but it was not provided.",
               {at});
      }
    }
  }

  // A type condition must name an object type; without interfaces it can
  // only match the enclosing type itself.
  const TypeDef* condition(const TypeDef& parent, const std::string& cond, const std::string& fragment,
                           Location at) {
    if (cond.empty()) return &parent;
    const TypeDef* t = schema_.Find(cond);
    if (!t) {
      report("Unknown type \"" + cond + "\".", {at});
      return nullptr;
    }
    if (t->kind != TypeDef::Kind::kObject) {
      std::string subject = fragment.empty() ? "Fragment" : "Fragment \"" + fragment + "\"";
      report(subject + " cannot condition on non composite type \"" + cond + "\".", {at});
      return nullptr;
    }
    // Since only object types are allowed as conditions, any type other than the enclosing one can
    // never match.
    if (t != &parent) {
      std::string subject = fragment.empty() ? "Fragment" : "Fragment \"" + fragment + "\"";
      report(subject + " cannot be spread here as objects of type \"" + parent.name + "\" can never be of type \"" +
                 cond + "\".",
             {at});
      return nullptr;
    }
    return t;
  }

  // Each selection set gets its own conflict check; subfields are checked in the nested call made
  // from field().
  void selections(const TypeDef& type, const std::vector<Selection>& sels, std::vector<std::string>& stack) {
    std::vector<const Selection*> fields;
    gather(type, sels, fields, stack);
    conflicts(fields);
  }

  // Validates each selection and collects the fields this selection set
  // merges, fragments flattened, for the conflict check.
  void gather(const TypeDef& type, const std::vector<Selection>& sels, std::vector<const Selection*>& fields,
              std::vector<std::string>& stack) {
    for (const auto& sel : sels) {
      directives(sel.directives);
      if (sel.kind == Selection::Kind::kInlineFragment) {
        if (const TypeDef* t = condition(type, sel.type_condition, "", sel.location)) gather(*t, sel.selections, fields, stack);
        continue;
      }
      if (sel.kind == Selection::Kind::kFragmentSpread) {
        const Fragment* f = nullptr;
        for (const auto& candidate : doc_.fragments) {
          if (candidate.name == sel.name) f = &candidate;
        }
        if (!f) {
          report("Unknown fragment \"" + sel.name + "\".", {sel.location});
          continue;
        }
        // stack holds the fragments being expanded on the current path, through nested fields as
        // well, so a fragment reaching itself is reported instead of being expanded without end.
        if (std::find(stack.begin(), stack.end(), f->name) != stack.end()) {
          report("Cannot spread fragment \"" + f->name + "\" within itself.", {sel.location});
          continue;
        }
        // The fragment definition's directives are checked at each spread; report drops the
        // repeats.
        directives(f->directives);
        const TypeDef* t = condition(type, f->type_condition, f->name, sel.location);
        if (!t) continue;
        stack.push_back(f->name);
        gather(*t, f->selections, fields, stack);
        stack.pop_back();
        continue;
      }
      fields.push_back(&sel);
      field(type, sel, stack);
    }
  }

  void field(const TypeDef& type, const Selection& sel, std::vector<std::string>& stack) {
    // __typename takes no arguments and no subselection.
    if (sel.name == "__typename") {
      arguments(type.name + ".__typename", "Field \"__typename\"", {}, {}, sel.arguments, sel.location);
      if (!sel.selections.empty()) {
        report("Field \"__typename\" must not have a selection since type \"String!\" has no subfields.", {sel.location});
      }
      return;
    }
    int i = type.FieldIndex(sel.name);
    if (i < 0) {
      report("Cannot query field \"" + sel.name + "\" on type \"" + type.name + "\".", {sel.location});
      return;
    }
    const FieldDef& def = type.fields[i];
    arguments(type.name + "." + def.name, "Field \"" + def.name + "\"", def.arguments, type.argument_types[i],
              sel.arguments, sel.location);
    const TypeRef& t = type.field_types[i];
    // A field whose type is not found in the schema gets no further checks.
    const TypeDef* target = schema_.Find(namedType(t));
    if (!target) return;
    if (target->IsLeaf() && !sel.selections.empty()) {
      report("Field \"" + sel.name + "\" must not have a selection since type \"" + t.ToString() +
                 "\" has no subfields.",
             {sel.location});
    } else if (!target->IsLeaf() && sel.selections.empty()) {
      report("Field \"" + sel.name + "\" of type \"" + t.ToString() + "\" must have a selection of subfields. Did you mean \"" +
                 sel.name + " { ... }\"?",
             {sel.location});
    } else if (!target->IsLeaf()) {
      selections(*target, sel.selections, stack);
    }
  }

  // Arguments are printed and sorted so their order does not matter: (a: 1, b: 2) equals (b: 2, a:
  // 1); variables print as $name, so two different variables differ.
  static std::string argumentsText(const Selection& s) {
    std::vector<std::string> parts;
    for (const auto& a : s.arguments) parts.push_back(a.name + ": " + print(a.value));
    std::sort(parts.begin(), parts.end());
    return base::Join(parts, ", ");
  }

  // Two fields answering under one response key must be the same field with
  // the same arguments, or the answer could not hold both.
  void conflicts(const std::vector<const Selection*>& fields) {
    // Each field is compared with the ones before it under the same response key; only the first
    // conflict found for a field is reported. Subselections are not compared.
    for (size_t i = 0; i < fields.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        const Selection& a = *fields[j];
        const Selection& b = *fields[i];
        if (a.ResponseKey() != b.ResponseKey()) continue;
        std::string reason;
        if (a.name != b.name) {
          reason = "\"" + a.name + "\" and \"" + b.name + "\" are different fields";
        } else if (argumentsText(a) != argumentsText(b)) {
          reason = "they have differing arguments";
        } else {
          continue;
        }
        report("Fields \"" + a.ResponseKey() + "\" conflict because " + reason +
                   ". Use different aliases on the fields to fetch both if this was intentional.",
               {a.location, b.location});
        break;
      }
    }
  }

  const Schema::Impl& schema_;
  const Document& doc_;
  const Operation* op_ = nullptr;
  std::vector<GraphQLError> errors_{};
};

// Runs one validated operation over coerced variables: selection sets are grouped by response key,
// each field's arguments are coerced and its resolver called, and the result is completed against
// the field type. Errors are collected alongside path_, which follows the current response
// position; Run comes before TakeErrors.
class Executor {
 public:
  Executor(const Schema::Impl& schema, const Document& doc, JSONValue vars, Context* context)
      : schema_(schema), doc_(doc), vars_(std::move(vars)), context_(context) {}

  std::optional<JSONValue> Run(const Operation& op) {
    // The root type exists, since validation rejected operations whose root type is missing.
    const TypeDef& root = *schema_.Find(op.kind == Operation::Kind::kMutation ? "Mutation" : "Query");
    return selectionSet(root, Value::Object(root.name), {&op.selections});
  }

  std::vector<GraphQLError> TakeErrors() { return std::move(errors_); }

 private:
  using Group = std::pair<std::string, std::vector<const Selection*>>;

  // Each error takes a copy of the current path, e.g. ["tickets", 2, "title"] for a field inside
  // the third list item.
  void fail(std::string message, Location at, std::string code = {}) {
    errors_.push_back(GraphQLError{std::move(message), {at}, path_, std::move(code)});
  }

  // A directive's value comes from a boolean literal or a variable, where only JSON true counts,
  // so an unset variable reads false; @skip(if: true) or @include(if: false) drops the selection,
  // and with both either one may drop it.
  bool included(const std::vector<Directive>& ds) {
    for (const auto& d : ds) {
      bool value = false;
      for (const auto& a : d.arguments) {
        if (a.value.kind == Literal::Kind::kBoolean) value = a.value.text == "true";
        if (a.value.kind == Literal::Kind::kVariable) value = vars_.value(a.value.text, JSONValue(false)) == true;
      }
      if (d.name == "skip" && value) return false;
      if (d.name == "include" && !value) return false;
    }
    return true;
  }

  // Groups the fields of selection sets by response key, in the order the
  // keys first appear, flattening fragments.
  void collect(const std::vector<Selection>& sels, std::vector<Group>& groups, std::set<std::string>& seen) {
    for (const auto& sel : sels) {
      if (!included(sel.directives)) continue;
      if (sel.kind == Selection::Kind::kInlineFragment) {
        collect(sel.selections, groups, seen);
        continue;
      }
      if (sel.kind == Selection::Kind::kFragmentSpread) {
        // Each named fragment is spread once per selection set, even across the merged sets of
        // grouped fields; inline fragments are expanded without a type check, since validation
        // allowed only the enclosing type as condition.
        if (!seen.insert(sel.name).second) continue;
        for (const auto& f : doc_.fragments) {
          if (f.name == sel.name) collect(f.selections, groups, seen);
        }
        continue;
      }
      // Fields keep the order their response key first appears: selections a, b, a give the group
      // a (two selections), then b.
      auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.first == sel.ResponseKey(); });
      if (it == groups.end()) {
        groups.emplace_back(sel.ResponseKey(), std::vector<const Selection*>{&sel});
      } else {
        it->second.push_back(&sel);
      }
    }
  }

  // sets holds the subselections of every field grouped under one key, merged into one object. If
  // any field comes back empty because null cannot stand there, the whole object is empty and its
  // parent decides.
  std::optional<JSONValue> selectionSet(const TypeDef& type, const Value& parent,
                                        const std::vector<const std::vector<Selection>*>& sets) {
    std::vector<Group> groups;
    std::set<std::string> seen;
    for (const auto* s : sets) collect(*s, groups, seen);
    JSONValue out = JSONValue::object();
    for (const auto& [key, fields] : groups) {
      path_.push_back(key);
      auto value = field(type, parent, fields);
      path_.erase(path_.size() - 1);
      if (!value) return std::nullopt;
      out[key] = std::move(*value);
    }
    return out;
  }

  std::optional<JSONValue> field(const TypeDef& type, const Value& parent, const std::vector<const Selection*>& fields) {
    // The first selection of a group decides the field and its arguments; the others add only
    // their subselections.
    const Selection& sel = *fields.front();
    if (sel.name == "__typename") return JSONValue(type.name);
    int i = type.FieldIndex(sel.name);
    const FieldDef& def = type.fields[i];
    const TypeRef& t = type.field_types[i];
    JSONValue args = JSONValue::object();
    // Arguments are coerced in definition order: a given value is used, an unset variable or
    // missing argument takes the default, and a non-null argument given only as an unset variable
    // with no default is an error; otherwise the argument is left out of args. Either error fails
    // the field before its resolver runs.
    for (size_t j = 0; j < def.arguments.size(); ++j) {
      const InputDef& a = def.arguments[j];
      const TypeRef& at = type.argument_types[i][j];
      const Argument* given = nullptr;
      for (const auto& g : sel.arguments) {
        if (g.name == a.name) given = &g;
      }
      JSONValue v;
      bool present = false;
      if (given) {
        std::string msg = coerceLiteral(schema_, given->value, at, &vars_, v, present);
        if (!msg.empty()) {
          fail("Argument \"" + a.name + "\" has invalid value " + print(given->value) + ": " + msg, given->location,
               kBadUserInput);
          return absent(t);
        }
      }
      if (present) {
        args[a.name] = std::move(v);
      } else if (a.default_value) {
        args[a.name] = *a.default_value;
      } else if (at.non_null && given) {
        fail("Argument \"" + a.name + "\" of required type \"" + at.ToString() + "\" was provided the variable \"$" +
                 given->value.text + "\" which was not provided a runtime value.",
             given->location, kBadUserInput);
        return absent(t);
      }
    }
    Value resolved;
    // Without a resolver the field reads the parent's JSON member of the same name; a missing
    // member leaves resolved default-constructed.
    if (def.resolve) {
      auto r = def.resolve(ResolveParams{parent, args, context_, def.name});
      if (!r.ok()) {
        // The resolver's message and its error code, or no code, are recorded at the field.
        fail(r.error().Text(), sel.location, r.error().ErrorCode().value_or(""));
        return absent(t);
      }
      resolved = std::move(r).value();
    } else if (parent.json().is_object() && parent.json().contains(def.name)) {
      resolved = Value::Leaf(parent.json()[def.name]);
    }
    std::vector<const std::vector<Selection>*> sets;
    for (const auto* f : fields) sets.push_back(&f->selections);
    return complete(t, resolved, sets, type.name + "." + def.name, sel.location);
  }

  // The value of a failed field: null, or nothing when null cannot stand
  // there and the parent must become null instead.
  static std::optional<JSONValue> absent(const TypeRef& t) {
    if (t.non_null) return std::nullopt;
    return JSONValue(nullptr);
  }

  std::optional<JSONValue> complete(const TypeRef& t, const Value& v,
                                    const std::vector<const std::vector<Selection>*>& sets, const std::string& field,
                                    Location at) {
    // A leaf holding JSON null counts as null too. A null for a non-null type is an error; any
    // other failure below yields absent(t), so a nullable field just becomes null: with tickets:
    // [Ticket] and Ticket.title: String!, a missing title nulls that ticket, not the list.
    bool is_null = v.IsNull() || (v.kind() == Value::Kind::kLeaf && v.json().is_null());
    if (is_null) {
      if (!t.non_null) return JSONValue(nullptr);
      fail("Cannot return null for non-nullable field " + field + ".", at);
      return std::nullopt;
    }
    std::optional<JSONValue> out = completeInner(t, v, sets, field, at);
    if (!out) return absent(t);
    return out;
  }

  std::optional<JSONValue> completeInner(const TypeRef& t, const Value& v,
                                         const std::vector<const std::vector<Selection>*>& sets,
                                         const std::string& field, Location at) {
    // A list comes from a Value list or a JSON array; anything else is an error.
    if (t.IsList()) {
      std::vector<Value> items;
      if (v.kind() == Value::Kind::kList) {
        items = v.items();
      } else if (v.kind() == Value::Kind::kLeaf && v.json().is_array()) {
        for (const auto& item : v.json()) items.push_back(Value::Leaf(item));
      } else {
        fail("Expected Iterable, but did not find one for field \"" + field + "\".", at);
        return std::nullopt;
      }
      JSONValue out = JSONValue::array();
      for (size_t i = 0; i < items.size(); ++i) {
        path_.push_back(i);
        auto item = complete(t.item.front(), items[i], sets, field, at);
        path_.erase(path_.size() - 1);
        // Only a non-null item that failed comes back empty, and it makes the whole list fail.
        if (!item) return std::nullopt;
        out.push_back(std::move(*item));
      }
      return out;
    }
    const TypeDef& type = *schema_.Find(t.name);
    if (type.kind == TypeDef::Kind::kObject) {
      if (v.kind() == Value::Kind::kObject) return selectionSet(type, v, sets);
      // A plain JSON object is wrapped as an object of the field's declared type, so its members
      // feed the fields that have no resolver.
      if (v.kind() == Value::Kind::kLeaf && v.json().is_object()) return selectionSet(type, Value::Object(type.name, v.json()), sets);
      fail("Expected value of type \"" + type.name + "\" for field \"" + field + "\".", at);
      return std::nullopt;
    }
    if (v.kind() != Value::Kind::kLeaf) {
      fail(type.name + " cannot represent a non-leaf value for field \"" + field + "\".", at);
      return std::nullopt;
    }
    return serialize(type, v.json(), at);
  }

  // Output coercion of leaves: String and ID also take integers as decimal text, Int must fit 32
  // bits and is written as an integer (3.0 becomes 3), Float and Boolean must match, enums must be
  // a listed string, and custom scalars pass unchanged.
  std::optional<JSONValue> serialize(const TypeDef& type, const JSONValue& v, Location at) {
    const std::string& n = type.name;
    std::string problem;
    if (type.kind == TypeDef::Kind::kEnum) {
      bool known = v.is_string() && std::find(type.values.begin(), type.values.end(), v.get<std::string>()) != type.values.end();
      if (!known) problem = "Enum \"" + n + "\" cannot represent value: " + compact(v);
    } else if (n == "String" || n == "ID") {
      if (v.is_string()) return v;
      if (v.is_number_integer()) return JSONValue(v.dump());
      problem = n + " cannot represent value: " + compact(v);
    } else if (n == "Int") {
      if (!v.is_number() || !isInt32(v.get<double>())) problem = "Int cannot represent non 32-bit signed integer value: " + compact(v);
      else return JSONValue(static_cast<int64_t>(v.get<double>()));
    } else if (n == "Float") {
      if (!v.is_number()) problem = "Float cannot represent non numeric value: " + compact(v);
    } else if (n == "Boolean") {
      if (!v.is_boolean()) problem = "Boolean cannot represent a non boolean value: " + compact(v);
    }
    if (!problem.empty()) {
      fail(problem, at);
      return std::nullopt;
    }
    return v;
  }

  const Schema::Impl& schema_;
  const Document& doc_;
  JSONValue vars_;
  Context* context_;
  JSONValue path_ = JSONValue::array();
  std::vector<GraphQLError> errors_{};
};

// Builds a result holding one error with no path; rejected marks it a request error, which
// ExecuteHttp answers with status 400 instead of 200.
ExecutionResult requestError(std::string message, std::vector<Location> locations, const char* code, bool rejected) {
  ExecutionResult r;
  r.errors.push_back(GraphQLError{std::move(message), std::move(locations), JSONValue::array(), code});
  r.request_error = rejected;
  return r;
}

}  // namespace

Value Value::Leaf(JSONValue json) {
  Value v;
  v.kind_ = Kind::kLeaf;
  v.json_ = std::move(json);
  return v;
}

// An object value carries its type name, JSON data that fields without resolvers read, and a
// native value held as std::any.
Value Value::Object(std::string type_name, JSONValue data, std::any native) {
  Value v;
  v.kind_ = Kind::kObject;
  v.type_name_ = std::move(type_name);
  v.json_ = std::move(data);
  v.native_ = std::move(native);
  return v;
}

Value Value::List(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::kList;
  v.items_ = std::move(items);
  return v;
}

// Locations, path and extensions.code appear only when non-empty.
JSONValue GraphQLError::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["message"] = message;
  if (!locations.empty()) {
    out["locations"] = JSONValue::array();
    for (const auto& l : locations) out["locations"].push_back(JSONValue{{"line", l.line}, {"column", l.column}});
  }
  if (!path.empty()) out["path"] = path;
  if (!code.empty()) out["extensions"] = JSONValue{{"code", code}};
  return out;
}

JSONValue ExecutionResult::ToJSON() const {
  JSONValue out = JSONValue::object();
  // data is null when absent, e.g. after validation errors; errors appears only when there are
  // any.
  out["data"] = data ? *data : JSONValue(nullptr);
  if (!errors.empty()) {
    out["errors"] = JSONValue::array();
    for (const auto& e : errors) out["errors"].push_back(e.ToJSON());
  }
  return out;
}

ExecutionResult Execute(const Schema& schema, const Request& request, Context* context, const Limits& limits) {
  // Parse errors reject the request, status 400 over HTTP; validation errors leave data null with
  // status 200.
  ParseResult parsed = Parse(request.query, limits);
  if (!parsed.ok()) {
    ExecutionResult r;
    r.errors.push_back(*parsed.error);
    r.request_error = true;
    return r;
  }
  const Document& doc = parsed.document;
  const Schema::Impl& impl = schema.impl();
  if (auto errors = Validator(impl, doc).Run(); !errors.empty()) {
    ExecutionResult r;
    r.errors = std::move(errors);
    return r;
  }
  // With no operation name every operation is a candidate, so more than one is an error; a given
  // name matches at most one, since validation rejected repeated names.
  const Operation* op = nullptr;
  for (const auto& candidate : doc.operations) {
    if (request.operation_name.empty() || candidate.name == request.operation_name) {
      if (op) return requestError("Must provide operation name if query contains multiple operations.", {}, kBadUserInput, false);
      op = &candidate;
    }
  }
  if (!op && request.operation_name.empty()) return requestError("Must provide an operation.", {}, kBadUserInput, false);
  if (!op) return requestError("Unknown operation named \"" + request.operation_name + "\".", {}, kBadUserInput, false);

  JSONValue vars = JSONValue::object();
  // Only declared variables are read; extra members of request.variables are ignored.
  for (const auto& def : op->variables) {
    const std::string prefix = "Variable \"$" + def.name + "\"";
    // A missing variable with a default takes the coerced default literal, its message dropped
    // because validation already coerced that default. A missing nullable variable without default
    // stays out of vars, so its uses count as absent and fall back to argument defaults.
    if (!request.variables.contains(def.name)) {
      if (def.default_value) {
        JSONValue out;
        bool present = true;
        (void)coerceLiteral(impl, *def.default_value, def.type, &vars, out, present);
        vars[def.name] = std::move(out);
      } else if (def.type.non_null) {
        return requestError(prefix + " of required type \"" + def.type.ToString() + "\" was not provided.",
                            {def.location}, kBadUserInput, true);
      }
      continue;
    }
    const JSONValue& given = request.variables[def.name];
    if (given.is_null() && def.type.non_null) {
      return requestError(prefix + " of non-null type \"" + def.type.ToString() + "\" must not be null.", {def.location},
                          kBadUserInput, true);
    }
    JSONValue out;
    if (auto err = coerceInput(impl, given, def.type, out, "")) {
      // Locates the error inside the value: for $filter failing at "ids.0", the message says at
      // "filter.ids.0".
      std::string at = err->path.empty() ? "" : " at \"" + def.name + "." + err->path + "\"";
      return requestError(prefix + " got invalid value " + compact(err->value) + at + "; " + err->message,
                          {def.location}, kBadUserInput, true);
    }
    vars[def.name] = std::move(out);
  }

  Executor executor(impl, doc, std::move(vars), context);
  ExecutionResult r;
  // An empty result, after a non-null root field failed, becomes data null; field errors are
  // returned either way.
  auto data = executor.Run(*op);
  r.data = data ? std::move(*data) : JSONValue(nullptr);
  r.errors = executor.TakeErrors();
  return r;
}

HttpResponse ExecuteHttp(const Schema& schema, std::string_view body, Context* context, const Limits& limits) {
  // The status is 400 for a rejected request and 200 otherwise, field errors included; a result
  // that cannot be encoded as JSON gets a fixed body with status 500.
  auto encode = [](const ExecutionResult& r) {
    HttpResponse out;
    out.status = r.request_error ? 400 : 200;
    auto text = base::EncodeJSON(r.ToJSON(), base::JSONOptions{.escape_html = false});
    if (!text.ok()) {
      out.status = 500;
      out.body = R"({"data":null,"errors":[{"message":"Internal server error: the answer is not valid JSON."}]})";
      return out;
    }
    out.body = std::move(*text);
    return out;
  };
  auto bad = [&](std::string message) { return encode(requestError(std::move(message), {}, "BAD_REQUEST", true)); };

  // Bodies over four times the document limit are refused before parsing: with max_document_bytes
  // 10000, anything above 40000 bytes.
  if (body.size() > limits.max_document_bytes * 4) return bad("Request body is too large.");
  auto parsed = base::ParseJSON(body);
  if (!parsed.ok()) return bad("Request body is not valid JSON: " + parsed.error().Text());
  const JSONValue& envelope = *parsed;
  if (!envelope.is_object()) return bad("Request body must be a JSON object.");
  Request request;
  if (!envelope.contains("query") || !envelope["query"].is_string()) {
    return bad("Request body must have a string member \"query\".");
  }
  request.query = envelope["query"].get<std::string>();
  // A null variables or operationName member is treated as absent.
  if (envelope.contains("variables") && !envelope["variables"].is_null()) {
    if (!envelope["variables"].is_object()) {
      return bad(
          "Variables must be provided as an Object where each property is a variable value. Perhaps look to see if an "
          "unparsed JSON string was provided.");
    }
    request.variables = envelope["variables"];
  }
  if (envelope.contains("operationName") && !envelope["operationName"].is_null()) {
    if (!envelope["operationName"].is_string()) return bad("\"operationName\" must be a string.");
    request.operation_name = envelope["operationName"].get<std::string>();
  }
  return encode(Execute(schema, request, context, limits));
}

}  // namespace cuecard::registry::graphql
