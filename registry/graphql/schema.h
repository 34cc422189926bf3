#pragma once

#include <map>
#include <string>
#include <vector>

#include "registry/graphql/graphql.h"

// The resolved form of a Schema that the executor reads.
namespace cuecard::registry::graphql {

struct TypeDef {
  enum class Kind { kScalar, kEnum, kObject, kInputObject };
  Kind kind = Kind::kScalar;
  std::string name{};
  std::vector<FieldDef> fields{};        ///< objects
  std::vector<TypeRef> field_types{};    ///< parsed FieldDef::type, same order
  std::vector<std::vector<TypeRef>> argument_types{};  ///< per field, per argument
  std::vector<InputDef> inputs{};        ///< input objects
  std::vector<TypeRef> input_types{};    ///< parsed InputDef::type, same order
  std::vector<std::string> values{};     ///< enums

  /// The index of a field or input field; -1 when absent.
  int FieldIndex(std::string_view field) const;
  int InputIndex(std::string_view field) const;
  bool IsLeaf() const { return kind == Kind::kScalar || kind == Kind::kEnum; }
  bool IsInput() const { return kind != Kind::kObject; }
};

struct Schema::Impl {
  std::map<std::string, TypeDef, std::less<>> types{};
  std::vector<std::string> type_errors{};  ///< type strings that did not parse

  const TypeDef* Find(std::string_view name) const;
};

}  // namespace cuecard::registry::graphql
