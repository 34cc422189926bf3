#pragma once

#include <string>
#include <string_view>

namespace cuecard::skill {

/// The agent guide as shipped in the program: markdown with YAML front
/// matter, ending in one newline. It holds the placeholder "${VERSION}" where
/// the program version belongs.
extern const std::string_view Markdown;

/// The guide with every "${VERSION}" replaced by `version`.
std::string Render(std::string_view version);

}  // namespace cuecard::skill
