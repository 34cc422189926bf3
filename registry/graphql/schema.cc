#include "registry/graphql/schema.h"

#include "base/text.h"

namespace cuecard::registry::graphql {
namespace {

TypeRef parseOrRecord(const std::string& text, std::vector<std::string>& errors) {
  auto parsed = ParseTypeRef(text);
  if (parsed.ok()) return std::move(parsed).value();
  errors.push_back(parsed.error().Text());
  return TypeRef{};
}

// The named type at the bottom of list and non-null wrappers.
const std::string& namedType(const TypeRef& t) { return t.IsList() ? namedType(t.item.front()) : t.name; }

}  // namespace

int TypeDef::FieldIndex(std::string_view field) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == field) return static_cast<int>(i);
  }
  return -1;
}

int TypeDef::InputIndex(std::string_view field) const {
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].name == field) return static_cast<int>(i);
  }
  return -1;
}

const TypeDef* Schema::Impl::Find(std::string_view name) const {
  auto it = types.find(name);
  return it == types.end() ? nullptr : &it->second;
}

Schema::Schema() : impl_(std::make_shared<Impl>()) {
  for (const char* name : {"Int", "Float", "String", "Boolean", "ID"}) AddScalar(name);
}

void Schema::AddObject(std::string name, std::vector<FieldDef> fields) {
  TypeDef def;
  def.kind = TypeDef::Kind::kObject;
  def.name = name;
  for (const auto& f : fields) {
    def.field_types.push_back(parseOrRecord(f.type, impl_->type_errors));
    auto& args = def.argument_types.emplace_back();
    for (const auto& a : f.arguments) args.push_back(parseOrRecord(a.type, impl_->type_errors));
  }
  def.fields = std::move(fields);
  impl_->types[std::move(name)] = std::move(def);
}

void Schema::AddInputObject(std::string name, std::vector<InputDef> fields) {
  TypeDef def;
  def.kind = TypeDef::Kind::kInputObject;
  def.name = name;
  for (const auto& f : fields) def.input_types.push_back(parseOrRecord(f.type, impl_->type_errors));
  def.inputs = std::move(fields);
  impl_->types[std::move(name)] = std::move(def);
}

void Schema::AddEnum(std::string name, std::vector<std::string> values) {
  TypeDef def;
  def.kind = TypeDef::Kind::kEnum;
  def.name = name;
  def.values = std::move(values);
  impl_->types[std::move(name)] = std::move(def);
}

void Schema::AddScalar(std::string name) {
  TypeDef def;
  def.name = name;
  impl_->types[std::move(name)] = std::move(def);
}

base::Status Schema::Check() const {
  if (!impl_->type_errors.empty()) return base::Error(impl_->type_errors.front());
  if (!impl_->Find("Query")) return base::Error("schema has no Query type");
  for (const auto& [name, def] : impl_->types) {
    auto check = [&](const TypeRef& t, bool input, const std::string& where) -> base::Status {
      const TypeDef* target = impl_->Find(namedType(t));
      if (!target) return base::Error(where + ": unknown type " + base::Quote(namedType(t)));
      if (input && !target->IsInput()) return base::Error(where + ": " + base::Quote(target->name) + " is not an input type");
      if (!input && target->kind == TypeDef::Kind::kInputObject) {
        return base::Error(where + ": " + base::Quote(target->name) + " is not an output type");
      }
      return {};
    };
    for (size_t i = 0; i < def.fields.size(); ++i) {
      std::string where = name + "." + def.fields[i].name;
      CUECARD_TRY(check(def.field_types[i], false, where));
      for (size_t j = 0; j < def.fields[i].arguments.size(); ++j) {
        CUECARD_TRY(check(def.argument_types[i][j], true, where + "(" + def.fields[i].arguments[j].name + ")"));
      }
    }
    for (size_t i = 0; i < def.inputs.size(); ++i) CUECARD_TRY(check(def.input_types[i], true, name + "." + def.inputs[i].name));
  }
  return {};
}

}  // namespace cuecard::registry::graphql
