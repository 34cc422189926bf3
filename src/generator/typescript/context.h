#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/timefmt.h"
#include "generator/prompt_data.h"

namespace cuecard::generator::typescript {

/// One entrypoint file of a prompt.
struct EntrypointData {
  std::string Name;
  /// The identifier part of the file name (a valid identifier).
  std::string PascalEntry;
  /// The content with its output-schema directive resolved, escaped for a
  /// template literal.
  std::string Template;
  /// The file has an input schema, even an empty one.
  bool HasInput = false;
  /// The TypeScript type of the input; empty without HasInput.
  std::string InputType;
};

/// One partial (non-entrypoint) file of a prompt.
struct PartialData {
  std::string Name;
  /// Escaped like EntrypointData::Template.
  std::string Content;
};

/// One tool pin of a prompt.
struct ToolBindingData {
  std::string Alias;     ///< the wire name
  std::string BaseName;  ///< the base name of the pin's tool contract version
  std::string WireDef;   ///< the wire definition as an object literal (WireDefLiteral)
  bool IsDraft = false;
};

/// One tool contract version of the plan.
struct ToolTemplateData {
  std::string BaseName;    ///< a valid identifier
  std::string InputZod;    ///< zod schema of the input
  std::string OutputType;  ///< TypeScript type of the output, "unknown" without a schema
  std::string Ref;
  std::string Version;
  bool IsDraft = false;
};

/// One LLM prompt.
struct PromptTemplateData {
  std::string Name;        ///< the display name
  std::string PascalName;  ///< identifier stem made from the display name (a valid identifier)
  std::string Description;
  std::string Version;
  std::string Status;
  /// The metadata values, keys in ascending byte order, without the members
  /// the module writes itself (version, and modelConfig and outputSchema when
  /// the prompt has them).
  JSONMap Metadata;
  std::vector<EntrypointData> Entrypoints;  ///< sorted by name
  std::vector<PartialData> Partials;        ///< sorted by name
  bool HasOutputSchema = false;
  std::string OutputSchemaZod;
  std::string OutputSchemaRaw;  ///< compact JSON
  std::string ModelConfigRaw;   ///< JSON indented by two spaces; empty when absent
  bool HasTools = false;
  std::vector<ToolBindingData> ToolBindings;  ///< sorted by wire name
  std::vector<std::string> DraftTools;
};

/// The data the main section of the module is written from.
struct TemplateContext {
  std::string Timestamp;
  std::vector<PromptTemplateData> Prompts;  ///< sorted by display name
  bool AnyHasOutput = false;
  bool AnyHasTools = false;
  bool AnyDraftTools = false;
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

/// Checks that every identifier the module declares is declared once: "%s
/// and %s both generate the identifier %q; rename one of them, or install
/// the prompt under a different alias (cuecard add --alias)" with the first
/// owner ("the generated module", "prompt NAME" or "tool REF@VERSION"), the
/// second and the identifier. Two entrypoints of one prompt whose names give
/// the same identifier collide too.
[[nodiscard]] base::Status AssertNoIdentifierCollisions(const TemplateContext& context);

}  // namespace cuecard::generator::typescript
