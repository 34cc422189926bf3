#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "generator/prompt_data.h"

namespace cuecard::generator::python {

/// One field of a TypedDict: the key, its Python type text and its
/// description (possibly empty).
struct TypedDictField {
  std::string Name;
  std::string Type;
  std::string Description;
};

/// A TypedDict the module defines.
struct TypedDictClass {
  std::string Name;
  std::vector<TypedDictField> Fields;

  /// Whether it must be written in call syntax: some field name is empty, a
  /// keyword or not an identifier.
  bool Functional() const;
};

/// What the TypedDict mapping produced, for the module's imports.
struct InputAnalysis {
  bool HasOptional = false;  ///< some field was made NotRequired
  bool HasUnion = false;     ///< some Union or optional union was written
};

/// The TypedDict mapping: the Python type text of a JSON Schema, appending
/// the classes it needs to `classes` (each after the classes it refers to).
/// `prefix` names the top-level class (`_` + prefix when not `top_level`)
/// and the nested ones. `oneOf`/`anyOf` become Union/Optional; enum, const
/// and other keywords are ignored; anything unknown is Any. An object whose
/// properties are all non-objects or that has a property named "" maps to
/// dict[str, Any], and a schema nested deeper than 64 levels to Any. A class
/// name already in `classes` gets the suffix _2, _3, ...
std::string CollectTypedDicts(const base::JSONValue& schema, std::string_view prefix,
                              std::vector<TypedDictClass>& classes, bool top_level, InputAnalysis& analysis);

/// One field of a pydantic model.
struct PydanticField {
  std::string Name;
  std::string Type;
  bool Required = false;
};

/// A pydantic model class the module defines.
struct PydanticClass {
  std::string Name;
  std::vector<PydanticField> Fields;
};

/// The result of the pydantic mapping.
struct PydanticMapping {
  /// The model classes written out, separated by one empty line, without a
  /// trailing newline; "" when no class was made.
  std::string Definitions;
  /// The Python type text to use at the point of use.
  std::string Type;
  /// The names of the classes written, in order.
  std::vector<std::string> ClassNames;
};

/// The pydantic mapping of a JSON Schema with `class_name` for its top-level
/// model. An absent or empty schema makes no class and the type
/// dict[str, Any]. An object gives the class `class_name` when every property
/// name can be a model field (an identifier, no keyword, no leading `_`, not
/// an attribute of BaseModel, not a type name the annotations use), else
/// dict[str, Any]. `enum` gives a Literal (float for numbers with a
/// fraction, which Literal cannot hold); `oneOf`, unknown constructs and
/// schemas nested deeper than 64 levels give Any. A repeated class name gets
/// the suffix _2, _3, ...
PydanticMapping JSONSchemaToPydantic(const JSONMap& schema, std::string_view class_name);

/// ToPascalCase of a property name with every character other than an ASCII
/// letter, digit or `_` removed.
std::string PyNamePart(std::string_view property_name);

/// The TypedDicts as the module writes them, separated by one empty line and
/// ending with a newline ("" for none): class syntax with four-space
/// indented fields, each followed by its description as a docstring, or call
/// syntax with PyStringLiteral keys for a Functional one. A class without
/// fields has the body `pass`; one with an empty field name, which no
/// TypedDict can hold, is written as `Name = dict[str, Any]`.
std::string RenderTypedDicts(const std::vector<TypedDictClass>& classes);

}  // namespace cuecard::generator::python
