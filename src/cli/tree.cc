/*
 * Builds a command tree from a flat table of command specs and resolves a command line to the
 * command it names. Build links each spec under the spec whose path is its own minus the last
 * word, so parents must come first, then adds help, completion and hidden completion-request
 * commands to a root that has sub-commands. Find walks down from the root one non-flag word at a
 * time, using each command's flags to tell flag values from names, and reports an unknown root
 * sub-command with spelling suggestions. Commands also answer help-text questions: their path, use
 * line, flag lists and whether they are shown.
 */
#include "cli/tree.h"

#include <algorithm>
#include <map>

#include "base/text.h"

namespace cuecard::cli {
namespace {

using base::Error;

// Returns all of text when it has no space: "help [command]" gives "help" and "bash" stays "bash".
std::string_view firstWord(std::string_view text) { return text.substr(0, text.find(' ')); }

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The root of a table that has none yet: a bare program.
const CommandSpec& bareRoot() {
  // Built once on first use and shared by every tree whose table has no root entry.
  static const CommandSpec spec = [] {
    CommandSpec root;
    root.use = "cuecard";
    root.rule = ArgRule::kSubcommand;
    return root;
  }();
  return spec;
}

CommandSpec builtinSpec(std::string_view path, std::string_view use, std::string_view short_help,
                        std::string_view long_help, ArgRule rule) {
  CommandSpec spec;
  spec.path = path;
  spec.use = use;
  spec.short_help = short_help;
  spec.long_help = long_help;
  spec.rule = rule;
  return spec;
}

// Flags, flag values and sub-command names are told apart the way the
// parser will read them: a flag that takes a value takes the next word
// unless it is written --name=value.
bool takesNextWord(std::string_view word, const FlagSet& flags) {
  // A word holding '=' carries its own value, as in --limit=5, and never takes the next word.
  if (word.find('=') != std::string_view::npos) return false;
  if (startsWith(word, "--")) {
    const Flag* flag = flags.Lookup(word.substr(2));
    // An unknown long flag is assumed to take a value, so the word after it is not read as a
    // sub-command name; only known booleans stand alone.
    return flag == nullptr || flag->type != FlagType::kBool;
  }
  // Only a single shorthand such as -o is looked up; grouped shorthands like -abc are treated as
  // taking no value.
  if (word.size() == 2 && word[0] == '-') {
    const Flag* flag = flags.LookupShorthand(word[1]);
    return flag == nullptr || flag->type != FlagType::kBool;
  }
  return false;
}

// The words of a command line that are neither flags nor flag values.
std::vector<std::string> stripFlags(const std::vector<std::string>& words, const Command& cmd) {
  FlagSet flags;
  // Only the command's own flags and its ancestors' persistent flags are consulted.
  cmd.CollectFlags(flags, false);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Everything after -- is positional and is not searched for names.
    if (word == "--") break;
    if (takesNextWord(word, flags)) {
      // Here the value is the last word or missing, so no name can follow; e.g. with words -o json
      // the scan ends at once.
      if (words.size() - i - 1 <= 1) break;
      ++i;
      continue;
    }
    // Stand-alone flags, a lone '-' and empty words are skipped; every other word is a candidate
    // name, in order.
    if (!word.empty() && word[0] != '-') names.push_back(word);
  }
  return names;
}

// The words without the first occurrence of the sub-command name `name`
// that is not a flag value.
std::vector<std::string> withoutName(const std::vector<std::string>& words, const Command& cmd,
                                     std::string_view name) {
  FlagSet flags;
  cmd.CollectFlags(flags, false);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") break;
    if (takesNextWord(word, flags)) {
      // A value-taking flag at the end just moves i to the end, which ends the loop.
      ++i;
      continue;
    }
    // Words are skipped by the same flag-value rule as stripFlags, so the word removed is the one
    // Find matched; the other words keep their order, and when nothing matches the list comes back
    // whole.
    if (!startsWith(word, "-") && word == name) {
      std::vector<std::string> rest(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i));
      rest.insert(rest.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
      return rest;
    }
  }
  return words;
}

Command* findChild(const Command& cmd, std::string_view word) {
  for (Command* child : cmd.children) {
    // Aliases count the same as names; the first child in declaration order wins.
    if (child->name == word || child->HasAlias(word)) return child;
  }
  return nullptr;
}

}  // namespace

std::string Command::Path() const {
  // The path is the names from the root down, joined by single spaces.
  if (parent == nullptr) return std::string(name);
  return parent->Path() + " " + std::string(name);
}

std::string Command::UseLine() const {
  // A nested command's use line starts with its parent's full path, showing how it is reached; the
  // root uses its use text alone.
  std::string line = parent == nullptr ? std::string(spec->use) : parent->Path() + " " + std::string(spec->use);
  if (!flags_in_use_line) return line;
  // Every command carries the help frame flag, so LocalFlags is never empty and the suffix is
  // added whenever flags_in_use_line is set and the use text lacks it.
  const bool has_flags = !LocalFlags().empty() || !InheritedFlags().empty();
  if (has_flags && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

// An empty alias matches nothing, not even an empty word.
bool Command::HasAlias(std::string_view word) const { return !spec->alias.empty() && spec->alias == word; }

bool Command::IsAvailable() const {
  // The help command never counts as available, so it stays out of suggestions and
  // HasAvailableSubCommands; a command that is not runnable is shown only when some descendant is.
  if (hidden || builtin == Builtin::kHelp) return false;
  return runnable || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(children.begin(), children.end(), [](const Command* c) { return c->IsAvailable(); });
}

std::vector<const Command*> Command::SortedChildren() const {
  std::vector<const Command*> sorted(children.begin(), children.end());
  // stable_sort keeps declaration order among equal names.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Command* a, const Command* b) { return a->name < b->name; });
  return sorted;
}

void Command::CollectFlags(FlagSet& set, bool with_frame_flags) const {
  // Order is own flags, then each ancestor's persistent flags from nearest to root, then
  // optionally frame flags; what Add does with a repeated name is up to FlagSet.
  for (const Flag& flag : flags) set.Add(flag);
  for (const Command* up = parent; up != nullptr; up = up->parent) {
    for (const Flag& flag : up->flags) {
      if (flag.persistent) set.Add(flag);
    }
  }
  if (!with_frame_flags) return;
  for (const Flag& flag : frame_flags) set.Add(flag);
}

std::vector<const Flag*> Command::LocalFlags() const {
  std::vector<const Flag*> local;
  auto add = [&local](const Flag& flag) {
    for (const Flag* seen : local) {
      // The first flag of a name wins and declared flags come before frame flags, so a command's
      // own help flag hides the built-in one.
      if (seen->name == flag.name) return;
    }
    local.push_back(&flag);
  };
  for (const Flag& flag : flags) add(flag);
  for (const Flag& flag : frame_flags) add(flag);
  return local;
}

std::vector<const Flag*> Command::InheritedFlags() const {
  const std::vector<const Flag*> local = LocalFlags();
  std::vector<const Flag*> inherited;
  auto known = [](const std::vector<const Flag*>& list, const std::string& flag_name) {
    return std::any_of(list.begin(), list.end(), [&flag_name](const Flag* f) { return f->name == flag_name; });
  };
  for (const Command* up = parent; up != nullptr; up = up->parent) {
    for (const Flag& flag : up->flags) {
      // An ancestor's persistent flag is listed only when no local flag and no nearer ancestor
      // already has that name.
      if (flag.persistent && !known(local, flag.name) && !known(inherited, flag.name)) inherited.push_back(&flag);
    }
  }
  return inherited;
}

base::Result<std::unique_ptr<Tree>> Tree::Build(const std::vector<CommandSpec>& table) {
  std::unique_ptr<Tree> tree(new Tree());
  std::map<std::string_view, Command*> by_path;
  // Only the first entry may be the root, marked by an empty path; otherwise the bare built-in
  // root stands in.
  const bool has_root = !table.empty() && table.front().path.empty();
  tree->root_ = tree->add(has_root ? &table.front() : &bareRoot(), nullptr);
  // Top-level commands have no space in their path, so they find the root under the empty key.
  by_path[""] = tree->root_;
  for (std::size_t i = has_root ? 1 : 0; i < table.size(); ++i) {
    const CommandSpec& spec = table[i];
    // An empty path after the first entry is refused here as well, since the root already holds
    // the empty key.
    if (by_path.count(spec.path) != 0) return Error("command path " + base::Quote(spec.path) + " is declared twice");
    const auto space = spec.path.rfind(' ');
    // The parent path is everything before the last space: "tool version list" hangs under "tool
    // version", and "tool" under the root.
    const std::string_view parent_path = space == std::string_view::npos ? "" : spec.path.substr(0, space);
    auto parent = by_path.find(parent_path);
    // A parent that appears later in the table is refused, not reordered.
    if (parent == by_path.end()) {
      return Error("command " + base::Quote(spec.path) + " comes before its parent " + base::Quote(parent_path));
    }
    by_path[spec.path] = tree->add(&spec, parent->second);
  }
  // A root without sub-commands gets no built-in help or completion commands.
  if (!tree->root_->children.empty()) tree->addBuiltins();
  return tree;
}

Command* Tree::add(const CommandSpec* spec, Command* parent) {
  auto node = std::make_unique<Command>();
  node->spec = spec;
  // The name is the first word of use, or when use is empty the last word of the path; for a
  // one-word path rfind gives npos and npos + 1 wraps to 0, so the whole path is used.
  node->name = spec->use.empty() ? spec->path.substr(spec->path.rfind(' ') + 1) : firstWord(spec->use);
  node->parent = parent;
  for (const FlagSpec& flag : spec->flags) node->flags.push_back(Flag::FromSpec(flag));
  // Every command, built-in ones included, gets a help frame flag with shorthand -h.
  node->frame_flags.push_back(
      Flag{"help", 'h', FlagType::kBool, "false", "help for " + std::string(node->name), false});
  if (parent == nullptr) {
    // Only the root's runnable state is set here, from whether its spec has a run function.
    node->runnable = spec->run != nullptr;
    // The root's --version flag keeps shorthand -v unless one of the root's own flags already uses
    // it, in which case it has no shorthand.
    const bool v_taken = std::any_of(node->flags.begin(), node->flags.end(), [](const Flag& f) { return f.shorthand == 'v'; });
    node->frame_flags.push_back(
        Flag{"version", v_taken ? '\0' : 'v', FlagType::kBool, "false", "version for " + std::string(node->name), false});
  } else {
    // Children hold plain pointers; nodes_ owns every command, so those pointers live as long as
    // the tree.
    parent->children.push_back(node.get());
  }
  nodes_.push_back(std::move(node));
  return nodes_.back().get();
}

// Stores text composed at run time in the tree and returns a view of that stored copy for the
// built-in specs to refer to.
std::string_view Tree::keep(std::string text) {
  texts_.push_back(std::move(text));
  return texts_.back();
}

void Tree::addBuiltins() {
  // A copy of the root's name; it is inserted into every built-in help text below.
  const std::string prog(root_->name);
  auto builtin = [this](CommandSpec spec, Command* parent, Builtin kind) {
    // The tree keeps each built-in spec, and the new command points at that stored spec.
    builtin_specs_.push_back(std::move(spec));
    Command* cmd = add(&builtin_specs_.back(), parent);
    cmd->builtin = kind;
    return cmd;
  };

  builtin(builtinSpec("help", "help [command]", "Help about any command",
                      keep("Help provides help for any command in the application.\nSimply type " + prog +
                           " help [path to command] for full details."),
                      ArgRule::kAny),
          root_, Builtin::kHelp);

  Command* completion = builtin(
      builtinSpec("completion", "completion", "Generate the autocompletion script for the specified shell",
                  keep("Generate the autocompletion script for " + prog +
                       " for the specified shell.\nSee each sub-command's help for details on how to use the "
                       "generated script.\n"),
                  ArgRule::kNone),
      root_, Builtin::kCompletion);
  // completion does nothing itself; it only groups the per-shell commands, and is shown because
  // they are available.
  completion->runnable = false;

  FlagSpec no_descriptions;
  no_descriptions.name = "no-descriptions";
  no_descriptions.type = FlagType::kBool;
  no_descriptions.help = "disable completion descriptions";
  struct Shell {
    std::string_view name;
    Builtin kind;
    std::string long_help;
  };
  const Shell shells[] = {
      {"bash", Builtin::kBashScript,
       "Generate the autocompletion script for the bash shell.\n\n"
       "To load completions in your current shell session:\n\n"
       "\tsource <(" + prog + " completion bash)\n\n"
       "To load completions for every new session, execute once:\n\n"
       "#### Linux:\n\n"
       "\t" + prog + " completion bash > /etc/bash_completion.d/" + prog + "\n\n"
       "#### macOS:\n\n"
       "\t" + prog + " completion bash > $(brew --prefix)/etc/bash_completion.d/" + prog + "\n\n"
       "You will need to start a new shell for this setup to take effect.\n"},
      {"fish", Builtin::kFishScript,
       "Generate the autocompletion script for the fish shell.\n\n"
       "To load completions in your current shell session:\n\n"
       "\t" + prog + " completion fish | source\n\n"
       "To load completions for every new session, execute once:\n\n"
       "\t" + prog + " completion fish > ~/.config/fish/completions/" + prog + ".fish\n\n"
       "You will need to start a new shell for this setup to take effect.\n"},
      {"zsh", Builtin::kZshScript,
       "Generate the autocompletion script for the zsh shell.\n\n"
       "If shell completion is not already enabled in your environment you will need\n"
       "to enable it.  You can execute the following once:\n\n"
       "\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n\n"
       "To load completions in your current shell session:\n\n"
       "\tsource <(" + prog + " completion zsh)\n\n"
       "To load completions for every new session, execute once:\n\n"
       "#### Linux:\n\n"
       "\t" + prog + " completion zsh > \"${fpath[1]}/_" + prog + "\"\n\n"
       "#### macOS:\n\n"
       "\t" + prog + " completion zsh > $(brew --prefix)/share/zsh/site-functions/_" + prog + "\n\n"
       "You will need to start a new shell for this setup to take effect.\n"},
  };
  for (const Shell& shell : shells) {
    // The path "completion bash" makes the command a child of completion, while its name comes
    // from the use text "bash".
    CommandSpec spec = builtinSpec(keep("completion " + std::string(shell.name)), shell.name,
                                   keep("Generate the autocompletion script for " + std::string(shell.name)),
                                   keep(shell.long_help), ArgRule::kNone);
    // Besides help, each shell command takes only the boolean --no-descriptions flag.
    spec.flags = {no_descriptions};
    Command* cmd = builtin(std::move(spec), completion, shell.kind);
    cmd->flags_in_use_line = false;
  }

  const std::pair<std::string_view, Builtin> requests[] = {{"__complete", Builtin::kComplete},
                                                           {"__completeNoDesc", Builtin::kCompleteNoDesc}};
  for (const auto& [request_name, kind] : requests) {
    Command* request = builtin(builtinSpec(request_name, keep(std::string(request_name) + " [command-line]"),
                                           "Request shell completion choices for the specified command-line", "",
                                           ArgRule::kAny),
                               root_, kind);
    // Being hidden, the request commands are not available and so never appear in suggestions.
    request->hidden = true;
    request->flags_in_use_line = false;
  }
}

Selection Tree::Find(const std::vector<std::string>& words) const {
  Command* cmd = root_;
  std::vector<std::string> rest = words;
  for (;;) {
    // Each round the first name word is matched against the current command's children and
    // removed, so flag values and unmatched words stay in rest for the chosen command.
    const std::vector<std::string> names = stripFlags(rest, *cmd);
    if (names.empty()) break;
    Command* next = findChild(*cmd, names.front());
    // The first name word that matches no child ends the descent and stays in rest as an argument.
    if (next == nullptr) break;
    rest = withoutName(rest, *cmd, names.front());
    cmd = next;
  }
  Selection found{cmd, rest, std::nullopt};
  // Only the root rejects a word that names none of its sub-commands here;
  // below it each command's argument rule decides.
  const bool loose_rule = cmd->spec->rule == ArgRule::kAny || cmd->spec->rule == ArgRule::kSubcommand;
  // Only a root with sub-commands and a loose rule produces an error here; the selection is still
  // returned with cmd and rest filled in.
  if (loose_rule && cmd->IsRoot() && !cmd->children.empty()) {
    const std::vector<std::string> names = stripFlags(rest, *cmd);
    if (!names.empty()) {
      std::string text = "unknown command " + base::Quote(names.front()) + " for " + base::Quote(cmd->Path());
      // Typing "lsit" suggests "list", as swapping two letters costs two edits.
      const std::vector<std::string> suggestions = SuggestionsFor(*cmd, names.front());
      if (!suggestions.empty()) {
        text += "\n\nDid you mean this?\n";
        for (const auto& s : suggestions) text += "\t" + s + "\n";
      }
      found.error = Error(std::move(text));
    }
  }
  return found;
}

std::vector<std::string> SuggestionsFor(const Command& parent, std::string_view typed) {
  std::vector<std::string> suggestions;
  const std::string lower_typed = base::ToLower(typed);
  for (const Command* child : parent.children) {
    if (!child->IsAvailable()) continue;
    // A child is suggested when it is within two edits or its lower-cased name starts with what
    // was typed, e.g. "ver" for "version".
    if (EditDistance(typed, child->name) <= 2 || startsWith(base::ToLower(child->name), lower_typed)) {
      suggestions.emplace_back(child->name);
    }
  }
  return suggestions;
}

int EditDistance(std::string_view a, std::string_view b) {
  // The comparison ignores case, so "Tool" and "tools" are 1 apart.
  const std::string s = base::ToLower(a);
  const std::string t = base::ToLower(b);
  // Two rows of the edit-distance table: prev holds the row for the previous character of s and
  // row the current one; prev starts as 0 to len(t), the cost of building each prefix of t from
  // nothing.
  std::vector<int> prev(t.size() + 1);
  std::vector<int> row(t.size() + 1);
  for (std::size_t j = 0; j <= t.size(); ++j) prev[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= s.size(); ++i) {
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= t.size(); ++j) {
      if (s[i - 1] == t[j - 1]) {
        row[j] = prev[j - 1];
      } else {
        // The cheapest of deletion, insertion or substitution, plus one.
        row[j] = std::min({prev[j], row[j - 1], prev[j - 1]}) + 1;
      }
    }
    // After the swap prev holds the row just finished, which is why the answer is read from prev.
    std::swap(prev, row);
  }
  return prev[t.size()];
}

}  // namespace cuecard::cli
