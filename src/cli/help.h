#pragma once

#include <string>

#include "cli/tree.h"

namespace cuecard::cli {

/// The usage text of a command: use lines, aliases, sub-commands, flags and
/// inherited flags, ending in a line break.
std::string UsageString(const Command& cmd);

/// The help page of a command: its long help (or short help), a blank line
/// and its usage text.
std::string HelpString(const Command& cmd);

}  // namespace cuecard::cli
