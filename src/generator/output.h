#pragma once

#include <string>
#include <string_view>

namespace cuecard::generator {

/// The message of a run that meets decision prompts, which this build does
/// not write yet.
inline constexpr std::string_view kDecisionsUnsupported =
    "decision prompts are not supported by this build yet";

/// The directory part of a path, cleaned lexically: "." for a bare file name,
/// "/" for a file in the root ("out//a/./b.py" gives "out/a").
std::string DirectoryOf(std::string_view path);

}  // namespace cuecard::generator
