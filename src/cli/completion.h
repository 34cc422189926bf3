#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cli/tree.h"

namespace cuecard::cli {

// The completion scripts ask the program itself for candidates: they run
// `<prog> __complete <words typed so far> <word under the cursor>`, which
// prints one candidate per line ("name<TAB>description") and a last line
// ":<directive>", a bit set of the values below.
inline constexpr int kCompDirectiveError = 1;       ///< nothing to offer
inline constexpr int kCompDirectiveNoSpace = 2;     ///< no space after the candidate
inline constexpr int kCompDirectiveNoFileComp = 4;  ///< do not fall back to file names

/// The bash script; `descriptions` is accepted for symmetry, bash shows none.
std::string BashCompletion(std::string_view prog, bool descriptions);
/// The zsh script; with `descriptions` candidates are shown with their help.
std::string ZshCompletion(std::string_view prog, bool descriptions);
/// The fish script; with `descriptions` candidates are shown with their help.
std::string FishCompletion(std::string_view prog, bool descriptions);

/// Writes the candidates for a command line: `words` are the words after the
/// program name, the last one being the word under the cursor (possibly
/// empty). Sub-command names where a sub-command may follow, flag names
/// where a word starts with "-", nothing (file names) for flag values and
/// positional arguments.
void WriteCompletions(const Tree& tree, std::vector<std::string> words, bool descriptions, std::ostream& out);

}  // namespace cuecard::cli
