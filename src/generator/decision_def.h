#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "generator/prompt_data.h"

namespace cuecard::generator {

/// The file of a prompt with that name, or nullptr.
const PromptFile* FindPromptFile(const PromptData& prompt, std::string_view name);

/// The decision definition a generated module embeds for a decision prompt,
/// as compact JSON text with <, > and & as themselves: metadata (version,
/// modelConfig), questions (id, type, criteria, optionCriteria, required,
/// optionRequired), files by question id (text, or a structured template's
/// tree) and partials by name. Fails with "NAME: question file \"ID\" is
/// missing from the version" or with "NAME: ID: " and the error of a
/// structured question file that does not read, for the first question in
/// spec order that has such a file.
[[nodiscard]] base::Result<std::string> DecisionDefJSON(const PromptData& prompt);

/// The same document indented for a place inside source code: two spaces
/// per level, every line after the first starting with two more, no
/// trailing line break. U+2028 and U+2029, which only strings can hold, are
/// written as \u2028 and \u2029 so that no engine reads them as line ends.
[[nodiscard]] base::Result<std::string> DecisionDefIndentedJSON(const PromptData& prompt);

}  // namespace cuecard::generator
