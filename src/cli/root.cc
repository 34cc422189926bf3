/*
 * Runs one command line and returns its exit code, 0 on success and 1 on any failure. It builds
 * the command tree from the table, finds the command the words name and parses its flags. It then
 * handles --help, --version, non-runnable commands and argument counts before the body runs.
 * Invocation is the CommandContext a body receives: the parsed flags, the remaining arguments and
 * the three streams. Completion requests skip flag parsing and argument checks. Failures before
 * the body also print the usage text, and self-reporting commands hand their errors to handleError
 * instead of printing "Error: ".
 */
#include "cli/root.h"

#include <iostream>

#include "base/dotenv.h"
#include "base/text.h"
#include "base/utf8.h"
#include "cli/completion.h"
#include "cli/errors.h"
#include "cli/flags.h"
#include "cli/help.h"
#include "cli/tree.h"

#ifndef CUECARD_VERSION
// Printed by the root's --version when the build defines no version.
#define CUECARD_VERSION "0.0.0"
#endif

namespace cuecard::cli {
namespace {

using base::Error;
using base::Status;

/// What a command body sees of one run.
class Invocation : public CommandContext {
 public:
  // The flag set is filled from the command here, so it is ready when RunCommandLine calls
  // Flags().Parse on the remaining words.
  Invocation(const Command& cmd, std::istream& in, std::ostream& out, std::ostream& err)
      : cmd_(cmd), in_(in), out_(out), err_(err) {
    cmd.CollectFlags(flags_, true);
  }

  std::string CommandPath() const override { return cmd_.Path(); }
  const std::vector<std::string>& Args() const override { return args_; }
  bool Bool(std::string_view name) const override { return flags_.Bool(name); }
  std::string String(std::string_view name) const override { return flags_.String(name); }
  std::vector<std::string> Strings(std::string_view name) const override { return flags_.Strings(name); }
  std::int64_t Int(std::string_view name) const override { return flags_.Int(name); }
  std::chrono::nanoseconds Duration(std::string_view name) const override { return flags_.Duration(name); }
  bool Changed(std::string_view name) const override { return flags_.Changed(name); }
  bool HasFlag(std::string_view name) const override { return flags_.Lookup(name) != nullptr; }
  std::ostream& Out() override { return out_; }
  std::ostream& Err() override { return err_; }
  std::istream& In() override { return in_; }

  FlagSet& Flags() { return flags_; }
  void SetArgs(std::vector<std::string> args) { args_ = std::move(args); }

 private:
  // References only: an Invocation must not outlive the Command or the streams it was given.
  const Command& cmd_;
  FlagSet flags_;
  std::vector<std::string> args_;
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
};

// min_args bounds kExactly and the low end of kRange; max_args bounds kAtMost and the high end.
// For example, kRange with 1 and 2 and three arguments gives "accepts between 1 and 2 arg(s),
// received 3".
Status checkArgs(const Command& cmd, const std::vector<std::string>& args) {
  const CommandSpec& spec = *cmd.spec;
  const auto received = std::to_string(args.size());
  const auto n = static_cast<std::size_t>(spec.min_args);
  const auto m = static_cast<std::size_t>(spec.max_args);
  switch (spec.rule) {
    case ArgRule::kNone:
      // A command that takes no arguments reports its first argument as an unknown subcommand.
      if (!args.empty()) {
        return Error("unknown command " + base::Quote(args.front()) + " for " + base::Quote(cmd.Path()));
      }
      return {};
    case ArgRule::kExactly:
      if (args.size() != n) return Error("accepts " + std::to_string(n) + " arg(s), received " + received);
      return {};
    case ArgRule::kAtMost:
      if (args.size() > m) return Error("accepts at most " + std::to_string(m) + " arg(s), received " + received);
      return {};
    case ArgRule::kRange:
      if (args.size() < n || args.size() > m) {
        return Error("accepts between " + std::to_string(n) + " and " + std::to_string(m) + " arg(s), received " +
                     received);
      }
      return {};
    case ArgRule::kAny:
    case ArgRule::kSubcommand:
      return {};
  }
  return {};
}

// A word in back quotes when it can be written so, else in double quotes.
std::string quoteTopic(const std::string& word) {
  // Back quotes are kept only while every character is printable. A multi-byte character passes
  // unless it is U+FEFF. An invalid byte, a control character other than tab, DEL or a back quote
  // forces Quote. For example, foo gives `foo`, while a`b is double-quoted.
  bool backquote = true;
  for (std::size_t i = 0; i < word.size() && backquote;) {
    const base::Rune r = base::DecodeRune(word, i);
    i += r.size;
    if (r.size > 1) {
      backquote = r.value != 0xFEFF;
      continue;
    }
    if (r.value == base::kReplacementChar || (r.value < ' ' && r.value != '\t') || r.value == '`' || r.value == 0x7F) {
      backquote = false;
    }
  }
  return backquote ? "`" + word + "`" : base::Quote(word);
}

// `help [command]`: the help page of the command the words name.
void runHelp(const Tree& tree, const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  // An unknown topic lists every word, quoted, on the error stream with the root's usage; the help
  // command still succeeds.
  const Selection topic = tree.Find(words);
  if (topic.error) {
    std::string list;
    for (const auto& word : words) list += (list.empty() ? "" : " ") + quoteTopic(word);
    err << "Unknown help topic [" << list << "]\n" << UsageString(tree.Root());
    return;
  }
  out << HelpString(*topic.command);
}

Status runBody(const Tree& tree, const Command& cmd, Invocation& ctx) {
  const std::string prog(tree.Root().name);
  // --no-descriptions leaves descriptions out of the generated completion scripts.
  const bool descriptions = !ctx.Bool("no-descriptions");
  switch (cmd.builtin) {
    case Builtin::kHelp: runHelp(tree, ctx.Args(), ctx.Out(), ctx.Err()); return {};
    case Builtin::kBashScript: ctx.Out() << BashCompletion(prog, descriptions); return {};
    case Builtin::kZshScript: ctx.Out() << ZshCompletion(prog, descriptions); return {};
    case Builtin::kFishScript: ctx.Out() << FishCompletion(prog, descriptions); return {};
    case Builtin::kCompletion:
    case Builtin::kComplete:
    case Builtin::kCompleteNoDesc:
    case Builtin::kNone: break;
  }
  // A non-builtin command runs its spec's body; a group without one prints its help, and a leaf
  // without one fails.
  if (cmd.spec->run != nullptr) return cmd.spec->run(ctx);
  if (!cmd.children.empty()) {
    ctx.Out() << HelpString(cmd);
    return {};
  }
  return Error("command " + base::Quote(cmd.Path()) + " is not available in this build");
}

void preRun() {
  // A missing or malformed .env file changes nothing and is not reported.
  static_cast<void>(base::LoadDotEnv(".env"));
}

// A failure found before the body started: the usage text goes with it.
int failBeforeBody(const Command& cmd, Invocation& ctx, const Error& error) {
  // Self-reporting commands print the usage first and let handleError format the error; others
  // print "Error: " first and the usage after.
  if (cmd.spec->self_reporting) {
    ctx.Err() << UsageString(cmd) << '\n';
    handleError(ctx, error);
    return 1;
  }
  ctx.Err() << "Error: " << error.Text() << '\n' << UsageString(cmd) << '\n';
  return 1;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& words, const std::vector<CommandSpec>& table, std::istream& in,
                   std::ostream& out, std::ostream& err) {
  auto built = Tree::Build(table);
  if (!built.ok()) {
    err << "Error: " << built.error().Text() << '\n';
    return 1;
  }
  const Tree& tree = **built;
  const Selection found = tree.Find(words);
  if (found.error) {
    // found.command is dereferenced even on error: the hint names its path.
    err << "Error: " << found.error->Text() << "\nRun '" << found.command->Path() << " --help' for usage.\n";
    return 1;
  }
  const Command& cmd = *found.command;
  Invocation ctx(cmd, in, out, err);

  // Returns before flag parsing and argument checks, so a half-typed or invalid line still gets
  // completions.
  if (cmd.builtin == Builtin::kComplete || cmd.builtin == Builtin::kCompleteNoDesc) {
    // The words are the command line being typed: they are not parsed here.
    preRun();
    WriteCompletions(tree, found.args, cmd.builtin == Builtin::kComplete, out);
    return 0;
  }

  auto args = ctx.Flags().Parse(found.args);
  if (!args.ok()) return failBeforeBody(cmd, ctx, args.error());
  ctx.SetArgs(std::move(*args));
  // --help is checked before --version, runnability and argument counts, so it works even with
  // wrong arguments.
  if (ctx.Bool("help")) {
    out << HelpString(cmd);
    return 0;
  }
  // --version counts only on the root command.
  if (cmd.IsRoot() && ctx.Bool("version")) {
    out << "cuecard version " << CUECARD_VERSION << '\n';
    return 0;
  }
  // A command that cannot run prints its help and succeeds.
  if (!cmd.runnable) {
    out << HelpString(cmd);
    return 0;
  }
  if (auto status = checkArgs(cmd, ctx.Args()); !status.ok()) return failBeforeBody(cmd, ctx, status.error());

  // .env is loaded only after every check passes, just before the body.
  preRun();
  const Status result = runBody(tree, cmd, ctx);
  if (result.ok()) return 0;
  if (cmd.spec->self_reporting) {
    handleError(ctx, result.error());
  } else {
    err << "Error: " << result.error().Text() << '\n';
  }
  return 1;
}

int Execute(int argc, char** argv) {
  std::vector<std::string> words;
  // argv[0] is skipped; the rest go to the built-in command table with the process streams.
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return RunCommandLine(words, CommandTable(), std::cin, std::cout, std::cerr);
}

}  // namespace cuecard::cli
