/*
 * Parses command-line words into typed flag values and renders flag help. FlagSet holds one Entry
 * per distinct flag name in the order added, seeded from the flag's default text; Parse walks the
 * words, hands long and short forms to parseLong and parseShorts, which both store through
 * setEntry, and returns the words that are not flags. The typed getters read entries back and give
 * zero values for names never added. DefaultText and FlagUsages build the help listing, sorted by
 * name with help text in one aligned column. Each Entry points at its Flag, so a Flag passed to
 * Add must outlive the set.
 */
#include "cli/flags.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "base/utf8.h"
#include "cli/values.h"

namespace cuecard::cli {
namespace {

using base::Error;
using base::Status;

// A shorthand letter in messages: 'x', with escapes for what does not print.
std::string quoteShorthand(char ch) {
  // The cast maps the char into 0 to 255 first, so a byte above 127 never reaches QuoteRune as a
  // negative value.
  return base::QuoteRune(static_cast<unsigned char>(ch));
}

// For example a flag named file with shorthand f shows as -f, --file, and one without a shorthand
// as just --file.
std::string displayName(const Flag& flag) {
  std::string name;
  if (flag.shorthand != 0) name.append("-").append(1, flag.shorthand).append(", ");
  return name.append("--").append(flag.name);
}

// Compares against the text DefaultText produces, so a default equal to its type's zero value is
// left out of the help.
bool isZeroDefault(const Flag& flag, const std::string& text) {
  switch (flag.type) {
    case FlagType::kBool: return text == "false";
    case FlagType::kString: return text.empty();
    case FlagType::kStringArray: return text == "[]";
    case FlagType::kInt: return text == "0";
    case FlagType::kDuration: return text == "0" || text == "0s";
  }
  return true;
}

// The value placeholder shown after a flag name: a name in back quotes in the
// help text, else the type; booleans show none.
std::pair<std::string, std::string> unquoteUsage(const Flag& flag) {
  // For example help "Read the `path` instead" gives placeholder path and usage "Read the path
  // instead"; an unmatched back quote falls through to the type name.
  const std::string& usage = flag.help;
  const auto open = usage.find('`');
  if (open != std::string::npos) {
    const auto close = usage.find('`', open + 1);
    if (close != std::string::npos) {
      std::string name = usage.substr(open + 1, close - open - 1);
      return {name, usage.substr(0, open) + name + usage.substr(close + 1)};
    }
  }
  switch (flag.type) {
    case FlagType::kBool: return {"", usage};
    case FlagType::kString: return {"string", usage};
    case FlagType::kStringArray: return {"stringArray", usage};
    case FlagType::kInt: return {"int", usage};
    case FlagType::kDuration: return {"duration", usage};
  }
  return {"", usage};
}

// Scanning resumes after each match, so replacement text is never searched again.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
    out.append(text.substr(pos, hit - pos)).append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

Flag Flag::FromSpec(const FlagSpec& spec) {
  return Flag{std::string(spec.name), spec.shorthand, spec.type, std::string(spec.default_value),
              std::string(spec.help), spec.persistent};
}

// Booleans and integers are reparsed and printed back, durations reformatted, and an empty default
// becomes its type's zero text; a default that fails to parse is shown as written.
std::string DefaultText(const Flag& flag) {
  const std::string& text = flag.default_value;
  switch (flag.type) {
    case FlagType::kBool: {
      if (text.empty()) return "false";
      auto value = ParseBool(text);
      if (!value.ok()) return text;
      return *value ? "true" : "false";
    }
    case FlagType::kString: return text;
    // A list default shows in brackets, so an empty one reads [], which isZeroDefault counts as
    // zero.
    case FlagType::kStringArray: return "[" + text + "]";
    case FlagType::kInt: {
      if (text.empty()) return "0";
      auto value = ParseInt(text);
      return value.ok() ? std::to_string(*value) : text;
    }
    case FlagType::kDuration: {
      if (text.empty()) return "0s";
      auto value = ParseDuration(text);
      return value.ok() ? FormatDuration(*value) : text;
    }
  }
  return text;
}

void FlagSet::Add(const Flag& flag) {
  // The first Flag added under a name is kept; later Adds with the same name are ignored.
  if (find(flag.name) != nullptr) return;
  Entry entry;
  entry.flag = &flag;
  const std::string& text = flag.default_value;
  // A default that fails to parse leaves the zero value: false, 0 or a zero duration.
  switch (flag.type) {
    case FlagType::kBool: {
      auto value = ParseBool(text);
      entry.boolean = value.ok() && *value;
      break;
    }
    case FlagType::kString: entry.text = text; break;
    case FlagType::kStringArray:
      // A non-empty default becomes a one-element list, and an empty one leaves the list empty.
      if (!text.empty()) entry.list.push_back(text);
      break;
    case FlagType::kInt: {
      auto value = ParseInt(text);
      if (value.ok()) entry.integer = *value;
      break;
    }
    case FlagType::kDuration: {
      auto value = ParseDuration(text);
      if (value.ok()) entry.duration = *value;
      break;
    }
  }
  entries_.push_back(std::move(entry));
}

// Linear scan by name; Add keeps names unique, so at most one entry matches.
const FlagSet::Entry* FlagSet::find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry.flag->name == name) return &entry;
  }
  return nullptr;
}

FlagSet::Entry* FlagSet::find(std::string_view name) {
  // The mutable overload reuses the const search and casts the result back, which holds because
  // this object is itself non-const here.
  return const_cast<Entry*>(std::as_const(*this).find(name));
}

const Flag* FlagSet::Lookup(std::string_view name) const {
  const Entry* entry = find(name);
  return entry == nullptr ? nullptr : entry->flag;
}

const Flag* FlagSet::LookupShorthand(char shorthand) const {
  for (const auto& entry : entries_) {
    // The non-zero test stops a zero char from matching flags that have no shorthand.
    if (entry.flag->shorthand != 0 && entry.flag->shorthand == shorthand) return entry.flag;
  }
  return nullptr;
}

Status FlagSet::Set(std::string_view name, std::string_view text) {
  Entry* entry = find(name);
  if (entry == nullptr) return Error("no such flag -" + std::string(name));
  return setEntry(*entry, text);
}

Status FlagSet::setEntry(Entry& entry, std::string_view text) {
  // A parse failure is kept and reported after the switch with the value and flag name added, and
  // in that case changed is not set.
  std::optional<Error> failure;
  switch (entry.flag->type) {
    case FlagType::kBool: {
      auto value = ParseBool(text);
      if (value.ok()) entry.boolean = *value;
      else failure = value.error();
      break;
    }
    case FlagType::kString: entry.text = std::string(text); break;
    case FlagType::kStringArray:
      // The first occurrence replaces the default; later ones add to it.
      if (!entry.changed) entry.list.clear();
      entry.list.emplace_back(text);
      break;
    case FlagType::kInt: {
      auto value = ParseInt(text);
      if (value.ok()) entry.integer = *value;
      else failure = value.error();
      break;
    }
    case FlagType::kDuration: {
      auto value = ParseDuration(text);
      if (value.ok()) entry.duration = *value;
      else failure = value.error();
      break;
    }
  }
  if (failure) {
    // For example --limit=abc yields an error naming abc and -l, --limit, followed by the parser's
    // own message.
    return failure->WrapText("invalid argument " + base::Quote(text) + " for " +
                             base::Quote(displayName(*entry.flag)) + " flag: " + failure->Text());
  }
  // Only a successful set marks the flag changed, which is also how the string-array case knows
  // the default has already been replaced.
  entry.changed = true;
  return {};
}

base::Result<std::vector<std::string>> FlagSet::Parse(const std::vector<std::string>& words) {
  std::vector<std::string> rest;
  std::size_t next = 0;
  while (next < words.size()) {
    const std::string& word = words[next++];
    // A lone - and any word not starting with - are positional.
    if (word.size() < 2 || word[0] != '-') {
      rest.push_back(word);
      continue;
    }
    // Every word after -- is positional, even ones that look like flags.
    if (word == "--") {
      rest.insert(rest.end(), words.begin() + static_cast<std::ptrdiff_t>(next), words.end());
      break;
    }
    if (word[1] == '-') {
      // next is passed by reference, so a flag that takes the following word moves the loop past
      // it.
      CUECARD_TRY(parseLong(word, words, next));
    } else {
      CUECARD_TRY(parseShorts(word, words, next));
    }
  }
  return rest;
}

Status FlagSet::parseLong(std::string_view word, const std::vector<std::string>& words, std::size_t& next) {
  std::string_view name = word.substr(2);
  // Rejects words such as ---x or --=x.
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return Error("bad flag syntax: " + std::string(word));
  }
  std::optional<std::string_view> inline_value;
  // Only the first = splits, so --tag=a=b sets tag to a=b.
  if (auto eq = name.find('='); eq != std::string_view::npos) {
    inline_value = name.substr(eq + 1);
    name = name.substr(0, eq);
  }
  Entry* entry = find(name);
  if (entry == nullptr) return Error("unknown flag: --" + std::string(name));
  if (inline_value) return setEntry(*entry, *inline_value);
  // A boolean without = becomes true and never takes the next word, so in --verbose false the
  // false stays positional.
  if (entry->flag->type == FlagType::kBool) return setEntry(*entry, "true");
  // Other types take the next word whatever it looks like, so --file -x sets file to -x.
  if (next < words.size()) return setEntry(*entry, words[next++]);
  return Error("flag needs an argument: " + std::string(word));
}

Status FlagSet::parseShorts(std::string_view word, const std::vector<std::string>& words, std::size_t& next) {
  // Every letter of "-abc" sees the same following words; only the last one
  // can take its value from there.
  const std::size_t following = next;
  std::string_view shorthands = word.substr(1);
  while (!shorthands.empty()) {
    const char letter = shorthands[0];
    std::string_view rest = shorthands.substr(1);
    const Flag* flag = LookupShorthand(letter);
    if (flag == nullptr) {
      return Error("unknown shorthand flag: " + quoteShorthand(letter) + " in -" + std::string(shorthands));
    }
    // The entry exists because LookupShorthand only returns flags that were added.
    Entry& entry = *find(flag->name);
    std::string_view value;
    // Trace -l=5: letter l with =5 after it gives value 5 and ends the word. Trace -al5: a is a
    // boolean and set true, then l takes 5 from the rest of the word.
    if (shorthands.size() > 2 && shorthands[1] == '=') {
      value = shorthands.substr(2);
      rest = {};
    } else if (flag->type == FlagType::kBool) {
      value = "true";
    } else if (shorthands.size() > 1) {
      value = shorthands.substr(1);
      rest = {};
    } else if (following < words.size()) {
      value = words[following];
      next = following + 1;
    } else {
      return Error("flag needs an argument: " + quoteShorthand(letter) + " in -" + std::string(shorthands));
    }
    CUECARD_TRY(setEntry(entry, value));
    shorthands = rest;
  }
  return {};
}

// Each getter reads an unknown name as the zero value of its type rather than failing.
bool FlagSet::Bool(std::string_view name) const {
  const Entry* entry = find(name);
  return entry != nullptr && entry->boolean;
}

std::string FlagSet::String(std::string_view name) const {
  const Entry* entry = find(name);
  return entry == nullptr ? std::string() : entry->text;
}

std::vector<std::string> FlagSet::Strings(std::string_view name) const {
  const Entry* entry = find(name);
  return entry == nullptr ? std::vector<std::string>() : entry->list;
}

std::int64_t FlagSet::Int(std::string_view name) const {
  const Entry* entry = find(name);
  return entry == nullptr ? 0 : entry->integer;
}

std::chrono::nanoseconds FlagSet::Duration(std::string_view name) const {
  const Entry* entry = find(name);
  return entry == nullptr ? std::chrono::nanoseconds(0) : entry->duration;
}

bool FlagSet::Changed(std::string_view name) const {
  const Entry* entry = find(name);
  return entry != nullptr && entry->changed;
}

std::string FlagUsages(std::vector<const Flag*> flags) {
  // The copy taken by value is sorted, so help lists flags in name order whatever order they were
  // added in.
  std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  struct Line {
    std::string names;
    std::string usage;
  };
  std::vector<Line> lines;
  std::size_t width = 0;
  for (const Flag* flag : flags) {
    Line line;
    if (flag->shorthand != 0) {
      line.names.append("  -").append(1, flag->shorthand).append(", --").append(flag->name);
    } else {
      // Six spaces put this -- in the same column as the -- after a shorthand such as "  -f, ".
      line.names.append("      --").append(flag->name);
    }
    auto [placeholder, usage] = unquoteUsage(*flag);
    if (!placeholder.empty()) line.names.append(" ").append(placeholder);
    width = std::max(width, line.names.size());
    line.usage = std::move(usage);
    const std::string def = DefaultText(*flag);
    // A default is appended only when it differs from the type's zero, and string defaults are
    // quoted.
    if (!isZeroDefault(*flag, def)) {
      line.usage += flag->type == FlagType::kString ? " (default " + base::Quote(def) + ")" : " (default " + def + ")";
    }
    lines.push_back(std::move(line));
  }
  // Names are padded to the longest plus three spaces; continuation lines of
  // a multi-line help text start in the help column.
  const std::string indent(width + 3, ' ');
  std::string out;
  for (const auto& line : lines) {
    // If the longest names column is 20 characters, a 12-character one gets 11 spaces, so every
    // help text starts at column 23.
    out.append(line.names).append(width - line.names.size() + 3, ' ');
    out.append(replaceAll(line.usage, "\n", "\n" + indent)).append("\n");
  }
  return out;
}

}  // namespace cuecard::cli
