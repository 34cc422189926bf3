#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cli/command.h"
#include "cli/flags.h"

namespace cuecard::cli {

/// Commands the frame adds to every tree that has sub-commands.
enum class Builtin {
  kNone,        ///< a command of the table
  kHelp,        ///< `help [command]`
  kCompletion,  ///< the `completion` group
  kBashScript,  ///< `completion bash`
  kZshScript,   ///< `completion zsh`
  kFishScript,  ///< `completion fish`
  kComplete,    ///< the hidden `__complete` the scripts call
  kCompleteNoDesc,  ///< the same without descriptions
};

/// One node of the command tree.
struct Command {
  const CommandSpec* spec = nullptr;
  std::string_view name;  ///< first word of the usage line
  Command* parent = nullptr;
  std::vector<Command*> children;  ///< in registration order
  std::vector<Flag> flags;         ///< the flags the table declares for it
  std::vector<Flag> frame_flags;   ///< --help, and --version on the root
  Builtin builtin = Builtin::kNone;
  bool hidden = false;
  /// Whether the command has a body; the root without one and the completion
  /// group only show their help.
  bool runnable = true;
  bool flags_in_use_line = true;

  /// "cuecard version publish".
  std::string Path() const;
  /// "cuecard version publish @workspace/name <version> [flags]".
  std::string UseLine() const;
  bool HasAlias(std::string_view word) const;
  bool IsRoot() const { return parent == nullptr; }
  /// Shown in listings and offered as a suggestion: not hidden, not `help`.
  bool IsAvailable() const;
  bool HasAvailableSubCommands() const;
  /// Children sorted by name, as help pages list them.
  std::vector<const Command*> SortedChildren() const;

  /// Adds the flags the command accepts: its own, then the persistent flags
  /// of its ancestors, nearest first; with `frame_flags` also --help/--version.
  void CollectFlags(FlagSet& set, bool with_frame_flags) const;
  /// The flags a help page lists under "Flags:": declared on this command.
  std::vector<const Flag*> LocalFlags() const;
  /// The flags a help page lists under "Global Flags:": inherited ones.
  std::vector<const Flag*> InheritedFlags() const;
};

/// The command chosen for a command line, the words left for it, and the
/// error when no command could be chosen.
struct Selection {
  Command* command = nullptr;
  std::vector<std::string> args;
  std::optional<base::Error> error;
};

/// The command tree of one table plus the frame's own commands.
class Tree {
 public:
  /// Builds the tree: each entry goes under the entry whose path is its own
  /// without the last word. Fails on a missing parent or a repeated path.
  [[nodiscard]] static base::Result<std::unique_ptr<Tree>> Build(const std::vector<CommandSpec>& table);

  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  Command& Root() const { return *root_; }

  /// Walks down the tree along the words that name sub-commands, skipping
  /// flags and their values, by full name or alias only. At the root, a
  /// first word that names no sub-command is an error.
  Selection Find(const std::vector<std::string>& words) const;

 private:
  Tree() = default;
  Command* add(const CommandSpec* spec, Command* parent);
  void addBuiltins();
  std::string_view keep(std::string text);

  std::vector<std::unique_ptr<Command>> nodes_;
  std::deque<CommandSpec> builtin_specs_;
  std::deque<std::string> texts_;
  Command* root_ = nullptr;
};

/// Names of the sub-commands of `parent` that a mistyped word may have
/// meant: within edit distance 2, or starting with the word (both ignoring
/// case), in registration order.
std::vector<std::string> SuggestionsFor(const Command& parent, std::string_view typed);

/// The edit distance of two texts, ignoring ASCII case.
int EditDistance(std::string_view a, std::string_view b);

}  // namespace cuecard::cli
