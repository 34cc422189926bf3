#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cli/command.h"

namespace cuecard::cli {

/// A flag as the parser and the help pages know it: a declared flag of the
/// table or one the frame adds (--help, --version).
struct Flag {
  std::string name;
  char shorthand = 0;
  FlagType type = FlagType::kString;
  std::string default_value;  ///< text form; empty is the type's zero value
  std::string help;
  bool persistent = false;

  static Flag FromSpec(const FlagSpec& spec);
};

/// The default of a flag as help pages show it: "false", "0", "2s", "[]".
std::string DefaultText(const Flag& flag);

/// The flags one command accepts, with their values for one command line.
class FlagSet {
 public:
  /// Adds a flag unless the set already has one of that name, so a command's
  /// own flags shadow inherited ones of the same name. The flag must outlive
  /// the set.
  void Add(const Flag& flag);

  const Flag* Lookup(std::string_view name) const;
  const Flag* LookupShorthand(char shorthand) const;

  /// Reads flags from the words and returns the other words in order. Flags
  /// may stand anywhere; "--" ends them. Values set before a failure stay set.
  [[nodiscard]] base::Result<std::vector<std::string>> Parse(const std::vector<std::string>& words);

  /// Sets one flag from its text form, marking it as given.
  [[nodiscard]] base::Status Set(std::string_view name, std::string_view text);

  bool Bool(std::string_view name) const;
  std::string String(std::string_view name) const;
  std::vector<std::string> Strings(std::string_view name) const;
  std::int64_t Int(std::string_view name) const;
  std::chrono::nanoseconds Duration(std::string_view name) const;
  bool Changed(std::string_view name) const;

 private:
  struct Entry {
    const Flag* flag = nullptr;
    bool boolean = false;
    std::string text;
    std::vector<std::string> list;
    std::int64_t integer = 0;
    std::chrono::nanoseconds duration{0};
    bool changed = false;
  };

  const Entry* find(std::string_view name) const;
  Entry* find(std::string_view name);
  [[nodiscard]] base::Status setEntry(Entry& entry, std::string_view text);
  [[nodiscard]] base::Status parseLong(std::string_view word, const std::vector<std::string>& words,
                                       std::size_t& next);
  [[nodiscard]] base::Status parseShorts(std::string_view word, const std::vector<std::string>& words,
                                         std::size_t& next);

  std::vector<Entry> entries_;
};

/// The flag lines of a help page: sorted by name, names in one column, then
/// the help text and a non-zero default, each line ending in "\n".
std::string FlagUsages(std::vector<const Flag*> flags);

}  // namespace cuecard::cli
