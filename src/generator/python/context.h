#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/timefmt.h"
#include "generator/prompt_data.h"
#include "generator/python/schema_types.h"

namespace cuecard::generator::python {

/// One entrypoint file of a prompt.
struct EntrypointData {
  std::string Name;
  /// The content with its output-schema directive resolved, escaped for a
  /// double-quoted Python string.
  std::string Template;
  /// The file has an input schema, even an empty one.
  bool HasInput = false;
  /// The TypedDict type text of the input; empty without HasInput.
  std::string InputTypeName;
};

/// One partial (non-entrypoint) file of a prompt.
struct PartialData {
  std::string Name;
  /// Escaped like EntrypointData::Template.
  std::string Content;
};

/// One tool pin of a prompt.
struct ToolBindingData {
  std::string Alias;      ///< the wire name
  std::string SafeAlias;  ///< SafePyIdent of the wire name
  std::string BaseName;   ///< the plan's base name of the pin's tool contract version
  /// The Python type the tool's arguments validate into: the input model
  /// class, or the type the schema maps to when it makes no class.
  std::string InputClassName;
  /// Whether InputClassName is a generated model class (with model_validate).
  bool InputIsModel = false;
  bool IsDraft = false;
};

/// One tool contract version of the plan.
struct ToolTemplateData {
  std::string BaseName;
  std::string InputModel;      ///< pydantic class definitions, possibly empty
  std::string InputClassName;  ///< the input type text, normally BaseName + "Input"
  bool InputIsModel = false;   ///< InputClassName is a generated model class
  /// Whether a class named BaseName + "Input" is written.
  bool HasInputClass = false;
  std::vector<TypedDictClass> OutputDicts;
  std::string OutputTypeName;  ///< "Any" without an output schema
  std::string Ref;
  std::string Version;
};

/// One LLM prompt.
struct PromptTemplateData {
  std::string Name;        ///< the display name
  std::string PascalName;  ///< identifier part made from the display name
  std::string Description;
  std::string Version;
  std::string Status;
  /// The metadata values, keys in ascending byte order, without the keys the
  /// module writes itself (outputSchema, modelConfig, version).
  JSONMap Metadata;
  std::string MetadataTypeName;
  std::vector<EntrypointData> Entrypoints;  ///< sorted by name
  std::vector<PartialData> Partials;        ///< sorted by name
  /// Input TypedDicts of the entrypoints (nested classes first), then the
  /// metadata TypedDict.
  std::vector<TypedDictClass> TypedDicts;
  bool HasOutputSchema = false;
  std::string OutputPydanticModel;
  std::string OutputClassName;
  /// Whether OutputClassName is a generated model class (with model_validate).
  bool OutputIsModel = false;
  /// Whether a class named PascalName + "Output" is written.
  bool HasOutputClass = false;
  std::string OutputSchemaRaw;
  std::string ModelConfigRaw;
  bool HasTools = false;
  std::string ToolsTypeName;
  std::vector<ToolBindingData> ToolBindings;  ///< sorted by wire name
  std::string ToolDefsRaw;                    ///< a Python string literal; set with HasTools
  std::vector<std::string> DraftTools;
};

/// The data the main section of the module is written from.
struct TemplateContext {
  std::string Timestamp;
  std::vector<PromptTemplateData> Prompts;  ///< sorted by display name
  bool AnyHasOutput = false;
  bool AnyHasOptional = false;
  bool AnyHasUnion = false;
  bool AnyHasModelConfig = false;
  bool AnyHasTools = false;
  bool AnyDraftTools = false;
  bool AnyDraftPrompts = false;
  std::vector<ToolTemplateData> Tools;  ///< in plan order
  std::string FencePattern;
  bool AnyDecisions = false;
};

/// The fenced-block pattern of the module's output extraction.
inline constexpr std::string_view kFencePattern = R"(```([a-zA-Z]*)\s*\n?([\s\S]*?)\n?\s*```)";

/// The context of the main section from the LLM prompts and the time of
/// generation. Fails with a tool-planning error or an identifier collision
/// (see AssertNoIdentifierCollisions).
[[nodiscard]] base::Result<TemplateContext> BuildTemplateData(
    const std::vector<const PromptData*>& llm_prompts, const base::Time& now);

/// Checks that no two prompts or tools generate the same identifier: "%s and
/// %s both generate the identifier %q; rename one of them, or install the
/// prompt under a different alias (cuecard add --alias)" with the first
/// owner ("prompt NAME" or "tool REF@VERSION"), the second and the
/// identifier.
[[nodiscard]] base::Status AssertNoIdentifierCollisions(const TemplateContext& context);

/// A text made fit to stand in a Python identifier: every character other
/// than an ASCII letter, digit or `_` replaced by `_`, a `_` before a
/// leading digit, and a leading run of `_` cut to one (a name starting with
/// two would be mangled inside class bodies). A text that is already an
/// identifier (a keyword included, since it is only ever a part) or empty is
/// unchanged.
std::string IdentifierPart(std::string_view text);

/// IdentifierPart of ToPascalCase of a display name: the stem of every
/// identifier generated for a prompt.
std::string PythonPascalName(std::string_view name);

}  // namespace cuecard::generator::python
