/*
 * Builds help text from the command tree. The usage block lists the use lines, the alias, visible
 * sub-commands, local and inherited flags, and a closing hint. The help page puts the long or
 * short help text above that block. Flag blocks come from FlagUsages with the final line break
 * trimmed, so sections join with single blank lines.
 */
#include "cli/help.h"

#include <algorithm>

namespace cuecard::cli {
namespace {

// Names in "Available Commands:" are padded to the longest name among the
// siblings, and to at least 11 columns.
constexpr std::size_t kMinNamePadding = 11;

std::string trimTrailingSpace(std::string text) {
  const auto end = text.find_last_not_of(" \t\n\v\f\r");
  // npos means the text is all white space, and erase(0) then leaves it empty.
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::size_t namePadding(const Command& parent) {
  std::size_t longest = 0;
  for (const Command* child : parent.children) {
    if (!child->hidden) longest = std::max(longest, child->name.size());
  }
  // Hidden children do not count toward the width: visible names "add" and "completion" give 11,
  // and a 14-character name gives 14.
  return std::max(longest, kMinNamePadding);
}

}  // namespace

std::string UsageString(const Command& cmd) {
  std::string out = "Usage:";
  if (cmd.runnable) out += "\n  " + cmd.UseLine();
  const bool listed_children = cmd.HasAvailableSubCommands();
  if (listed_children) out += "\n  " + cmd.Path() + " [command]";
  if (!cmd.spec->alias.empty()) {
    out += "\n\nAliases:\n  " + std::string(cmd.name) + ", " + std::string(cmd.spec->alias);
  }
  if (listed_children) {
    out += "\n\nAvailable Commands:";
    const std::size_t padding = namePadding(cmd);
    for (const Command* child : cmd.SortedChildren()) {
      // The help command is listed even when it is not available; other unavailable children are
      // skipped.
      if (!child->IsAvailable() && child->builtin != Builtin::kHelp) continue;
      std::string name(child->name);
      // A name longer than the padding is never cut, only left unpadded.
      name.resize(std::max(padding, name.size()), ' ');
      out += "\n  " + name + " " + std::string(child->spec->short_help);
    }
  }
  if (auto local = cmd.LocalFlags(); !local.empty()) {
    out += "\n\nFlags:\n" + trimTrailingSpace(FlagUsages(std::move(local)));
  }
  if (auto inherited = cmd.InheritedFlags(); !inherited.empty()) {
    out += "\n\nGlobal Flags:\n" + trimTrailingSpace(FlagUsages(std::move(inherited)));
  }
  if (listed_children) {
    out += "\n\nUse \"" + cmd.Path() + " [command] --help\" for more information about a command.";
  }
  out += "\n";
  return out;
}

std::string HelpString(const Command& cmd) {
  std::string out;
  const std::string_view text = cmd.spec->long_help.empty() ? cmd.spec->short_help : cmd.spec->long_help;
  if (!text.empty()) out = trimTrailingSpace(std::string(text)) + "\n\n";
  // A command with neither a body nor children gets only its description text.
  if (cmd.runnable || !cmd.children.empty()) out += UsageString(cmd);
  return out;
}

}  // namespace cuecard::cli
