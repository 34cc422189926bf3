#pragma once

#include <string>
#include <string_view>

#include "generator/prompt_data.h"

namespace cuecard::generator {

/// An identifier part built from a name: `-`, `/`, `@` and `_` are dropped
/// and the character after them, like the first one, is upper-cased when it
/// is an ASCII lower-case letter; everything else passes through
/// ("@acme/summarize_v2" gives "AcmeSummarizeV2", "a.b c" gives "A.b c").
/// Invalid UTF-8 bytes become U+FFFD.
std::string ToPascalCase(std::string_view name);

/// The tool description a model is shown: the pin's model description and,
/// when the pin has an output schema that can be encoded,
/// "\n\nReturns JSON matching: " and the schema as compact JSON with sorted
/// keys and <, > and & escaped.
std::string WireDescription(const ToolPin& pin);

/// The content with every output-schema directive ("{{", optional white
/// space, "@outputSchema", optional white space, "}}") replaced by
/// `replacement`, taken literally.
std::string ReplaceOutputSchemaDirective(std::string_view content, std::string_view replacement);

/// The content with its output-schema directives replaced by the prompt's
/// output schema as JSON indented by two spaces with sorted keys, or removed
/// when the prompt has none (or it cannot be encoded). Content that does not
/// mention "@outputSchema" at all comes back unchanged.
std::string ResolveDirectives(std::string_view content, const PromptData& prompt);

}  // namespace cuecard::generator
