#pragma once

#include <string>
#include <string_view>

#include "generator/python/context.h"

namespace cuecard::generator::python {

/// The main section of the Python module for a context, in one text: header,
/// imports, types, per-prompt TypedDicts, output models and parsing, name
/// literal, templates, partials, metadata, tool contracts and definitions,
/// draft prompts, per-prompt result classes and get_prompt. Every text that
/// comes from the registry is escaped for the place it lands in; none of it
/// reaches an f-string.
std::string WriteModule(const TemplateContext& context);

/// A section comment: "# ─── " + title + " " and `─` up to column 80 (at
/// least three), ending with a line feed.
std::string SectionComment(std::string_view title);

/// A registry text as a double-quoted Python string literal.
std::string PyQuoted(std::string_view text);

}  // namespace cuecard::generator::python
