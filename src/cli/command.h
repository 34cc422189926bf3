#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace cuecard::cli {

/// How many positional arguments a command takes.
enum class ArgRule {
  kNone,        ///< no argument; an extra word is an unknown command
  kExactly,     ///< exactly min_args
  kAtMost,      ///< 0 to max_args
  kRange,       ///< min_args to max_args
  kAny,         ///< any words, ignored unless the body reads them
  kSubcommand,  ///< the root: the first word must name a sub-command
};

enum class FlagType { kBool, kString, kStringArray, kInt, kDuration };

/// One flag of a command. `default_value` is the text form of the default
/// ("false", "", "0", "2s"); `persistent` flags are inherited by every command
/// below the one that declares them.
struct FlagSpec {
  std::string_view name;
  char shorthand = 0;
  FlagType type = FlagType::kString;
  std::string_view default_value;
  std::string_view help;
  bool persistent = false;
};

class CommandContext;

/// A command body: returns success or the error the frame reports.
using RunFn = base::Status (*)(CommandContext&);

/// One command of the tree. The whole tree is declared as one table of these
/// (command_table.cc), in registration order; `path` places each entry under
/// its parent ("" is the root, "version tools add" a leaf).
struct CommandSpec {
  std::string_view path;
  std::string_view use;         ///< usage line as shown in help
  std::string_view short_help;  ///< one-line help
  std::string_view long_help;   ///< empty: the help page shows short_help
  std::string_view alias;       ///< empty: none
  ArgRule rule = ArgRule::kAny;
  int min_args = 0;
  int max_args = 0;
  bool self_reporting = false;
  std::vector<FlagSpec> flags;
  RunFn run = nullptr;  ///< null: a group prints its help; a leaf is not available in this build
};

/// The whole command tree, root first, in registration order.
const std::vector<CommandSpec>& CommandTable();

/// What a running command sees: its arguments, its flags (own and
/// inherited) and the process streams.
class CommandContext {
 public:
  virtual ~CommandContext() = default;

  /// The command's full path, "cuecard version publish".
  virtual std::string CommandPath() const = 0;
  virtual const std::vector<std::string>& Args() const = 0;

  /// Flag values by long name; the flag must be declared on the command or
  /// inherited by it.
  virtual bool Bool(std::string_view name) const = 0;
  virtual std::string String(std::string_view name) const = 0;
  virtual std::vector<std::string> Strings(std::string_view name) const = 0;
  virtual std::int64_t Int(std::string_view name) const = 0;
  virtual std::chrono::nanoseconds Duration(std::string_view name) const = 0;
  /// Whether the command line named the flag, even with an empty value.
  virtual bool Changed(std::string_view name) const = 0;
  /// Whether the command has (or inherits) a flag of that name.
  virtual bool HasFlag(std::string_view name) const = 0;

  virtual std::ostream& Out() = 0;
  virtual std::ostream& Err() = 0;
  virtual std::istream& In() = 0;
};

}  // namespace cuecard::cli
