#pragma once

#include <string>
#include <string_view>

#include "generator/typescript/context.h"

namespace cuecard::generator::typescript {

/// The main section of the TypeScript module for a context, in one text:
/// header, imports, types, output schemas, tool contracts, the prompt name
/// union, the entrypoint mapping, templates, partials, metadata, output
/// parsing helpers, tool definitions, draft prompts and getPrompt. Every text
/// that comes from the registry is escaped for the place it lands in:
/// names and versions as string literals, texts as template literal bodies,
/// descriptions as doc comment text; messages that name a prompt take the
/// name from the run-time argument.
std::string WriteModule(const TemplateContext& context);

/// A section comment: "// ─── " + title + " " and `─` up to column 80 (at
/// least three), ending with a line feed.
std::string SectionComment(std::string_view title);

}  // namespace cuecard::generator::typescript
