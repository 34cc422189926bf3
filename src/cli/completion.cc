/*
 * Generates shell completion scripts for bash, zsh and fish, and answers the requests those
 * scripts make for candidates. Each script runs the program with a hidden command and the words
 * typed so far. WriteCompletions resolves those words against the command tree and chooses
 * sub-command names, flag names or nothing. It prints one candidate per line and then a
 * ":directive" line, which the script reads as a bit set. expand puts the program name into the
 * embedded templates.
 */
#include "cli/completion.h"

#include <algorithm>
#include <cctype>
#include <ostream>

namespace cuecard::cli {
namespace {

// The search resumes after the inserted text (pos + to.size()), so a replacement that contains
// `from` is not replaced again: "PROG PROG" with PROG→"PROGX" gives "PROGX PROGX".
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// The scripts are written with PROG for the program name and its shell
// function prefix, and REQ for the hidden command they call.
std::string expand(std::string_view script, std::string_view prog, bool descriptions) {
  // Every character that is not alphanumeric becomes an underscore so the name can appear inside
  // shell function names: "my-cli" gives "my_cli".
  std::string ident(prog);
  for (char& c : ident) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  // The placeholders "__PROG_" and "_PROGFN" must be replaced before the bare "PROG". Otherwise
  // the last replacement would put the raw program name, with its dashes, into function
  // identifiers.
  std::string text = replaceAll(std::string(script), "__PROG_", "__" + ident + "_");
  text = replaceAll(std::move(text), "_PROGFN", "_" + ident);
  text = replaceAll(std::move(text), "REQ", descriptions ? "__complete" : "__completeNoDesc");
  return replaceAll(std::move(text), "PROG", prog);
}

// The bash script always asks for __completeNoDesc, because bash shows no descriptions. Bit 1
// offers nothing, bit 2 turns on nospace, and bit 4 removes the file-name fallback that `complete
// -o default` would otherwise give.
constexpr std::string_view kBash = R"(# bash completion for PROG                                -*- shell-script -*-

__PROG_complete()
{
    # Words are split at white space only, so that "--flag=value" and
    # "@workspace/name:x" stay whole.
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words
    read -r -a words <<< "$line"
    if [[ -z $line || $line == *[[:space:]] ]]; then
        words+=("")
    fi
    local out
    out=$("${words[0]}" __completeNoDesc "${words[@]:1}" 2>/dev/null) || return 0
    local directive=${out##*:}
    out=${out%:*}
    [[ $directive =~ ^[0-9]+$ ]] || return 0
    if (( directive & 1 )); then
        return 0
    fi
    if (( directive & 2 )); then
        compopt -o nospace 2>/dev/null
    fi
    if (( directive & 4 )); then
        compopt +o default 2>/dev/null
    fi
    local candidate
    COMPREPLY=()
    while IFS= read -r candidate; do
        [[ -n $candidate ]] && COMPREPLY+=("${candidate%%$'\t'*}")
    done <<< "$out"
    return 0
}

complete -o default -F __PROG_complete PROG

# ex: ts=4 sw=4 et filetype=sh
)";

// The last output line with its colon removed is the directive. Colons in names are escaped
// because _describe splits name from description at a colon. With no candidates and bit 4 clear,
// the script falls back to _files.
constexpr std::string_view kZsh = R"(#compdef PROG
compdef _PROGFN PROG

# zsh completion for PROG                                 -*- shell-script -*-

_PROGFN()
{
    local -a lines completions
    local out directive line name desc
    out=$("${words[1]}" REQ "${(@)words[2,CURRENT]}" 2>/dev/null) || return 1
    lines=("${(@f)out}")
    directive=${lines[-1]#:}
    lines[-1]=()
    [[ $directive == <-> ]] || return 1
    if (( directive & 1 )); then
        return 1
    fi
    for line in "${lines[@]}"; do
        [[ -z $line ]] && continue
        name=${line%%$'\t'*}
        desc=""
        [[ $line == *$'\t'* ]] && desc=${line#*$'\t'}
        name=${name//:/\\:}
        if [[ -n $desc ]]; then
            completions+=("$name:$desc")
        else
            completions+=("$name")
        fi
    done
    if (( ${#completions} )); then
        if (( directive & 2 )); then
            _describe 'completions' completions -S ''
        else
            _describe 'completions' completions
        fi
        return
    fi
    if (( directive & 4 )); then
        return 1
    fi
    _files
}

# Run the function when zsh autoloads this file, not when it is sourced.
if [ "$funcstack[1]" = "_PROGFN" ]; then
    _PROGFN "$@"
fi
)";

// __PROG_prepare_completions succeeds, so that fish offers only the results, when bit 1 is set
// (with an empty result), when there is at least one result, or when bit 4 is set. `complete -e`
// first erases any earlier completions for the program.
constexpr std::string_view kFish = R"(# fish completion for PROG                                -*- shell-script -*-

function __PROG_perform_completion
    set -l args (commandline -opc)
    set -l lastArg (string escape -- (commandline -ct))
    set -l requestComp "$args[1] REQ $args[2..-1] $lastArg"
    eval $requestComp 2>/dev/null
end

# Sets __PROG_comp_results and succeeds when fish should offer them and
# nothing else; fails when fish should complete file names instead.
function __PROG_prepare_completions
    set -g __PROG_comp_results
    set -l results (__PROG_perform_completion)
    if test (count $results) -eq 0
        return 1
    end
    set -l directive (string sub --start 2 -- $results[-1])
    set -e results[-1]
    if not string match -qr '^[0-9]+$' -- $directive
        return 1
    end
    if test (math "$directive % 2") -eq 1
        set -g __PROG_comp_results
        return 0
    end
    set -g __PROG_comp_results $results
    if test (count $results) -gt 0
        return 0
    end
    test (math "floor($directive / 4) % 2") -eq 1
end

complete -c PROG -e
complete -c PROG -n '__PROG_prepare_completions' -f -a '$__PROG_comp_results'
)";

// substr clamps to the text, so a prefix longer than the text never matches; an empty prefix
// always matches.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Whether the word is a flag whose value is the next word.
bool wantsValue(std::string_view word, const FlagSet& flags) {
  // A word like "--file=a" already carries its value. Only two-character short forms such as "-f"
  // are looked up, and a bool flag never takes the next word.
  if (word.find('=') != std::string_view::npos) return false;
  const Flag* flag = nullptr;
  if (startsWith(word, "--")) {
    flag = flags.Lookup(word.substr(2));
  } else if (word.size() == 2 && word[0] == '-') {
    flag = flags.LookupShorthand(word[1]);
  }
  return flag != nullptr && flag->type != FlagType::kBool;
}

// The copy is sorted by long name. Each long and short form is matched against the typed prefix on
// its own, so "-" offers both "--verbose" and "-v", while "--" offers only long forms.
void addFlagCandidates(const std::vector<const Flag*>& list, const FlagSet& given, std::string_view typed,
                       std::vector<std::string>& candidates) {
  std::vector<const Flag*> sorted = list;
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  for (const Flag* flag : sorted) {
    // A flag already given is offered again only when it can repeat.
    if (given.Changed(flag->name) && flag->type != FlagType::kStringArray) continue;
    const std::string long_name = "--" + flag->name;
    if (startsWith(long_name, typed)) candidates.push_back(long_name + "\t" + flag->help);
    if (flag->shorthand != 0) {
      const std::string short_name = std::string("-") + flag->shorthand;
      if (startsWith(short_name, typed)) candidates.push_back(short_name + "\t" + flag->help);
    }
  }
}

}  // namespace

std::string BashCompletion(std::string_view prog, bool descriptions) { return expand(kBash, prog, descriptions); }
std::string ZshCompletion(std::string_view prog, bool descriptions) { return expand(kZsh, prog, descriptions); }
std::string FishCompletion(std::string_view prog, bool descriptions) { return expand(kFish, prog, descriptions); }

void WriteCompletions(const Tree& tree, std::vector<std::string> words, bool descriptions, std::ostream& out) {
  // An empty word list is treated as an empty word under the cursor.
  if (words.empty()) words.emplace_back();
  const std::string typed = words.back();
  words.pop_back();

  std::vector<std::string> candidates;
  int directive = 0;
  // An unknown command (for example "instal") leaves found.error set: no candidates and directive
  // 0.
  const Selection found = tree.Find(words);
  if (!found.error) {
    const Command& cmd = *found.command;
    FlagSet flags;
    cmd.CollectFlags(flags, true);
    // Either the previous argument is a flag that takes a value ("--file" then ""), or the typed
    // word is "--file=a". Both give directive 0 so the shell completes file names.
    const bool completing_value =
        (!found.args.empty() && wantsValue(found.args.back(), flags)) ||
        (startsWith(typed, "-") && typed.find('=') != std::string::npos);
    // Errors are of no interest here: the line is still being typed.
    auto parsed = flags.Parse(found.args);
    // A failed parse counts as no positional arguments, so "prompt --bogus x l" still lists the
    // sub-commands of prompt.
    const std::vector<std::string> positional = parsed.ok() ? *parsed : std::vector<std::string>();
    if (completing_value) {
      directive = 0;
    } else if (startsWith(typed, "-")) {
      addFlagCandidates(cmd.InheritedFlags(), flags, typed, candidates);
      addFlagCandidates(cmd.LocalFlags(), flags, typed, candidates);
      directive = kCompDirectiveNoFileComp;
    } else {
      const Command* listed = &cmd;
      // For `help`, the positional words are the path to look up: "help prompt l" finds prompt and
      // lists its children.
      if (cmd.builtin == Builtin::kHelp) {
        // `help` completes the path of the command to describe.
        const Selection topic = tree.Find(positional);
        listed = topic.error ? nullptr : topic.command;
      } else if (!positional.empty()) {
        listed = nullptr;
      }
      if (listed != nullptr) {
        for (const Command* child : listed->SortedChildren()) {
          // Unavailable children are skipped, except help. Directive 4 is set as soon as one child
          // is listed, even if none matches the prefix.
          if (!child->IsAvailable() && child->builtin != Builtin::kHelp) continue;
          directive = kCompDirectiveNoFileComp;
          if (startsWith(child->name, typed)) {
            candidates.push_back(std::string(child->name) + "\t" + std::string(child->spec->short_help));
          }
        }
      }
      // Built-in commands never fall back to file names.
      if (cmd.builtin != Builtin::kNone) directive = kCompDirectiveNoFileComp;
    }
  }
  // The candidate is copied so it can be trimmed. Without descriptions it is cut at the tab. Only
  // the first line of a multi-line help is kept, and trailing white space is removed.
  for (std::string candidate : candidates) {
    if (!descriptions) candidate = candidate.substr(0, candidate.find('\t'));
    candidate = candidate.substr(0, candidate.find('\n'));
    candidate.erase(candidate.find_last_not_of(" \t\r\v\f") + 1);
    out << candidate << '\n';
  }
  // The directive line is always written last, even with no candidates, because every script reads
  // the final line as the directive.
  out << ':' << directive << '\n';
}

}  // namespace cuecard::cli
