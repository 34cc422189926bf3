// The command frame as users meet it: help pages, version, error reports and
// exit statuses of the real binary.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/command.h"
#include "cli/help.h"
#include "cli/tree.h"
#include "harness.h"

namespace cuecard::e2e {
namespace {

// Splits a command path on white space through stream extraction, so runs of spaces give no empty
// words and the root path "" gives an empty vector; "completion bash" becomes {"completion",
// "bash"}.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> words;
  std::istringstream in{std::string(path)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Reads the whole golden page from the test-data directory in binary mode so bytes compare
// exactly. A missing file records a non-fatal failure tagged with its name and returns "", so the
// test goes on and the comparison that uses the page fails as well.
std::string golden(const std::string& name) {
  std::ifstream file(std::string(CUECARD_TESTDATA) + "/e2e/" + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Builds the command tree from the same command table the binary uses, so expected usage and help
// text is rendered in-process instead of hard-coded. Each test gets a fresh working directory and
// home directory.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    // If the tree fails to build, the ASSERT ends SetUp with a fatal failure, tree_ stays null and
    // gtest does not run the test body.
    auto built = cli::Tree::Build(cli::CommandTable());
    ASSERT_TRUE(built.ok()) << built.error().Text();
    tree_ = std::move(built).value();
  }

  // Runs the real binary in dir_ with an environment from CleanEnv rooted at home_, so only PATH,
  // HOME, XDG_CONFIG_HOME and LC_ALL reach it and nothing of the host user's setup leaks in.
  Outcome cuecard(std::vector<std::string> args) {
    Launch run;
    run.args = std::move(args);
    run.dir = dir_.path();
    run.env = CleanEnv(home_.path());
    return RunCuecard(run);
  }

  // The usage text the frame prints for a command, as the help pages (whose
  // layout the golden pages pin) show it.
  std::string usage(const std::vector<std::string>& path) { return cli::UsageString(*tree_->Find(path).command); }

  // Working directory of every run.
  TempDir dir_;
  // HOME of every run; XDG_CONFIG_HOME sits below it.
  TempDir home_;
  // Set once in SetUp; usage() and the tests dereference it without checks.
  std::unique_ptr<cli::Tree> tree_;
};

// One run and its whole expected result: exit status plus the complete stdout and stderr, where ""
// means nothing may be printed.
struct Case {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

// Runs every case through run; SCOPED_TRACE labels each failure with the case name, and EXPECT
// rather than ASSERT lets later cases still run after one fails.
void expectOutcomes(const std::vector<Case>& cases, const std::function<Outcome(std::vector<std::string>)>& run) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
  }
}

TEST_F(Frame, VersionFlagAndVerboseShorthand) {
  const Outcome version = cuecard({"--version"});
  EXPECT_EQ(version.status, 0);
  // CUECARD_VERSION is a string literal pasted into the expected text at compile time.
  EXPECT_EQ(version.out, "cuecard version " CUECARD_VERSION "\n");
  EXPECT_EQ(version.err, "");
  // -v sets --verbose; the root alone then shows its help.
  const Outcome verbose = cuecard({"-v"});
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.out, golden("help_root.txt"));
}

// Each way of asking for help (flag, bare root or group, help command, alias) must give the same
// page. An unknown help topic still exits 0, with its message and the root usage on stderr only.
TEST_F(Frame, HelpPages) {
  std::vector<Case> cases = {
      {"root help flag", {"--help"}, 0, golden("help_root.txt"), ""},
      {"root alone", {}, 0, golden("help_root.txt"), ""},
      {"help command", {"help"}, 0, golden("help_root.txt"), ""},
      {"group alone", {"prompt"}, 0, golden("help_prompt.txt"), ""},
      {"group help flag", {"prompt", "--help"}, 0, golden("help_prompt.txt"), ""},
      {"help for a group", {"help", "prompt"}, 0, golden("help_prompt.txt"), ""},
      {"leaf with duration flags", {"eval", "watch", "-h"}, 0, golden("help_eval_watch.txt"), ""},
      {"help flag before a missing argument", {"eval", "watch", "--help"}, 0, golden("help_eval_watch.txt"), ""},
      {"alias", {"rm", "--help"}, 0, golden("help_remove.txt"), ""},
      {"unknown help topic", {"help", "instal"}, 0, "", "Unknown help topic [`instal`]\n" + usage({})},
  };
  // The lambda captures this so every case runs through the fixture's own dir_ and home_.
  expectOutcomes(cases, [this](std::vector<std::string> args) { return cuecard(std::move(args)); });
}

// Every command the table lists, plus five frame paths added by name, must answer --help with
// exactly the page the library renders for it.
TEST_F(Frame, EveryCommandAnswersHelp) {
  std::vector<std::string> paths;
  for (const auto& spec : cli::CommandTable()) paths.emplace_back(spec.path);
  for (const char* frame_path : {"help", "completion", "completion bash", "completion zsh", "completion fish"}) {
    paths.emplace_back(frame_path);
  }
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    std::vector<std::string> words = splitPath(path);
    // Find may stop at a known ancestor, so the Path check below makes an unresolved word fail
    // here instead of comparing a parent's help; ASSERT ends the test at the first such path.
    const cli::Command* cmd = tree_->Find(words).command;
    // The root's path is "" in the table but "cuecard" as a command path; every other path gets
    // the "cuecard " prefix.
    ASSERT_EQ(cmd->Path(), path.empty() ? "cuecard" : "cuecard " + path);
    words.push_back("--help");
    const Outcome got = cuecard(words);
    EXPECT_EQ(got.status, 0);
    // The binary's help must match HelpString byte for byte, so any change to the renderer shows
    // up in both.
    EXPECT_EQ(got.out, cli::HelpString(*cmd));
    EXPECT_EQ(got.err, "");
  }
}

// Two error layouts appear: at the root the error comes first, followed by suggestions when there
// are close names and a hint to run --help; below a group the usage comes first and then a single
// error line, as JSON under --json.
TEST_F(Frame, UnknownCommands) {
  std::vector<Case> cases = {
      {"close to a command",
       {"instal"},
       1,
       "",
       "Error: unknown command \"instal\" for \"cuecard\"\n\nDid you mean this?\n\tinstall\n\n"
       "Run 'cuecard --help' for usage.\n"},
      {"prefix of commands",
       {"log"},
       1,
       "",
       "Error: unknown command \"log\" for \"cuecard\"\n\nDid you mean this?\n\tlogin\n\tlogout\n\n"
       "Run 'cuecard --help' for usage.\n"},
      {"no close command",
       {"frobnicate"},
       1,
       "",
       "Error: unknown command \"frobnicate\" for \"cuecard\"\nRun 'cuecard --help' for usage.\n"},
      {"names are case-sensitive",
       {"Prompt", "list"},
       1,
       "",
       "Error: unknown command \"Prompt\" for \"cuecard\"\n\nDid you mean this?\n\tprompt\n\n"
       "Run 'cuecard --help' for usage.\n"},
      {"no prefix matching below a group",
       {"prompt", "lis", "@acme"},
       1,
       "",
       usage({"prompt"}) + "\nError: unknown command \"lis\" for \"cuecard prompt\"\n"},
      {"unknown word below a nested group",
       {"version", "tools", "nope"},
       1,
       "",
       usage({"version", "tools"}) + "\nError: unknown command \"nope\" for \"cuecard version tools\"\n"},
      {"unknown word below a group under --json",
       {"dataset", "--json", "nope"},
       1,
       "",
       usage({"dataset"}) + "\n{\"error\":\"unknown command \\\"nope\\\" for \\\"cuecard dataset\\\"\"}\n"},
      {"word after a leaf without arguments",
       {"workspace", "list", "extra"},
       1,
       "",
       usage({"workspace", "list"}) + "\nError: unknown command \"extra\" for \"cuecard workspace list\"\n"},
  };
  expectOutcomes(cases, [this](std::vector<std::string> args) { return cuecard(std::move(args)); });
}

// The order depends on who reports the count: self-reporting commands print usage and then the
// error, while errors reported by the parser print the error and then usage. An alias reports with
// its target's usage, as "rm" shows with "remove".
TEST_F(Frame, ArgumentCounts) {
  std::vector<Case> cases = {
      {"exactly, self-reporting: usage first",
       {"prompt", "get"},
       1,
       "",
       usage({"prompt", "get"}) + "\nError: accepts 1 arg(s), received 0\n"},
      {"exactly two",
       {"version", "publish", "@acme/p"},
       1,
       "",
       usage({"version", "publish"}) + "\nError: accepts 2 arg(s), received 1\n"},
      {"at most, reported by the parser: error first",
       {"update", "a", "b"},
       1,
       "",
       "Error: accepts at most 1 arg(s), received 2\n" + usage({"update"}) + "\n"},
      {"between",
       {"add"},
       1,
       "",
       "Error: accepts between 1 and 2 arg(s), received 0\n" + usage({"add"}) + "\n"},
      {"between, too many",
       {"add", "a", "b", "c"},
       1,
       "",
       "Error: accepts between 1 and 2 arg(s), received 3\n" + usage({"add"}) + "\n"},
      {"through the alias",
       {"rm"},
       1,
       "",
       "Error: accepts 1 arg(s), received 0\n" + usage({"remove"}) + "\n"},
  };
  expectOutcomes(cases, [this](std::vector<std::string> args) { return cuecard(std::move(args)); });
}

TEST_F(Frame, CommandsTakingAnyWordsIgnoreExtraOnes) {
  // These commands must accept any extra words: a run with extra words must match a plain run
  // exactly and print no usage text, which an argument-count error would include.
  for (const char* name : {"install", "generate", "init"}) {
    SCOPED_TRACE(name);
    // init writes cuecard.yaml; each run starts without one.
    const Outcome plain = cuecard({name});
    // Removing the project file between runs keeps the second run and the next command from seeing
    // what init wrote.
    std::filesystem::remove(dir_.path() / "cuecard.yaml");
    const Outcome extra = cuecard({name, "extra", "words"});
    std::filesystem::remove(dir_.path() / "cuecard.yaml");
    EXPECT_EQ(extra.status, plain.status);
    EXPECT_EQ(extra.out, plain.out);
    EXPECT_EQ(extra.err, plain.err);
    EXPECT_EQ(extra.err.find("Usage:"), std::string::npos);
  }
}

// Commands whose body is not part of this build fail through the normal
// frame: the parser's "Error:" line, or the self-reporting form under --json.
TEST_F(Frame, LeavesWithoutBodyAreNotAvailable) {
  // Counts the commands actually exercised, so the test can report itself as skipped when it
  // checked nothing.
  int checked = 0;
  for (const auto& spec : cli::CommandTable()) {
    const cli::Command* cmd = tree_->Find(splitPath(spec.path)).command;
    // Only leaves without a body are checked: commands with a run function, groups with children
    // and the root are skipped.
    if (spec.run != nullptr || !cmd->children.empty() || spec.path.empty()) continue;
    SCOPED_TRACE(spec.path);
    std::vector<std::string> words = splitPath(spec.path);
    // Only exact and range rules need words to get past the count check; e.g. a range with
    // min_args 1 adds one word, "@acme/p0". Every other rule gets none.
    const int needed = spec.rule == cli::ArgRule::kExactly || spec.rule == cli::ArgRule::kRange ? spec.min_args : 0;
    for (int i = 0; i < needed; ++i) words.push_back("@acme/p" + std::to_string(i));
    const std::string message = "command \"" + cmd->Path() + "\" is not available in this build";
    Outcome got = cuecard(words);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + message + "\n");
    // Self-reporting commands are run again with --json, and the same message must then arrive on
    // stderr as a JSON object.
    if (spec.self_reporting) {
      words.push_back("--json");
      got = cuecard(words);
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(got.err, "{\"error\":\"command \\\"" + cmd->Path() + "\\\" is not available in this build\"}\n");
    }
    ++checked;
  }
  // Skipping instead of passing makes a run in which every leaf has its body visible in the
  // results.
  if (checked == 0) GTEST_SKIP() << "every command has its body in this build";
}

// The layout follows the same split as argument counts: parser-reported flags print the error
// first, self-reporting commands print usage first or JSON after --json. --version is a root-only
// flag, and a value flag at the end reports its missing argument.
TEST_F(Frame, UnknownFlags) {
  std::vector<Case> cases = {
      {"long, reported by the parser",
       {"install", "--foo"},
       1,
       "",
       "Error: unknown flag: --foo\n" + usage({"install"}) + "\n"},
      {"shorthand",
       {"install", "-x"},
       1,
       "",
       "Error: unknown shorthand flag: 'x' in -x\n" + usage({"install"}) + "\n"},
      {"self-reporting",
       {"prompt", "list", "@acme", "--foo"},
       1,
       "",
       usage({"prompt", "list"}) + "\nError: unknown flag: --foo\n"},
      {"self-reporting after --json",
       {"prompt", "list", "@acme", "--json", "--foo=1"},
       1,
       "",
       usage({"prompt", "list"}) + "\n{\"error\":\"unknown flag: --foo\"}\n"},
      {"--version below the root",
       {"prompt", "--version"},
       1,
       "",
       usage({"prompt"}) + "\nError: unknown flag: --version\n"},
      {"missing value",
       {"prompt", "list", "@acme", "--limit"},
       1,
       "",
       usage({"prompt", "list"}) + "\nError: flag needs an argument: --limit\n"},
  };
  expectOutcomes(cases, [this](std::vector<std::string> args) { return cuecard(std::move(args)); });
}

TEST_F(Frame, BadFlagValues) {
  // Bad values are reported with the value parser's own message appended in full; in the boolean
  // case the first --json turns on JSON errors before the second --json carries the bad value.
  std::vector<Case> cases = {
      {"integer",
       {"prompt", "list", "@acme", "--limit", "abc"},
       1,
       "",
       usage({"prompt", "list"}) +
           "\nError: invalid argument \"abc\" for \"--limit\" flag: strconv.ParseInt: parsing \"abc\": invalid "
           "syntax\n"},
      {"duration",
       {"eval", "watch", "run-1", "--interval=soon"},
       1,
       "",
       usage({"eval", "watch"}) +
           "\nError: invalid argument \"soon\" for \"--interval\" flag: time: invalid duration \"soon\"\n"},
      {"boolean under --json",
       {"prompt", "list", "@acme", "--json", "--json=maybe"},
       1,
       "",
       usage({"prompt", "list"}) +
           "\n{\"error\":\"invalid argument \\\"maybe\\\" for \\\"--json\\\" flag: strconv.ParseBool: parsing "
           "\\\"maybe\\\": invalid syntax\"}\n"},
      {"boolean, reported by the parser",
       {"add", "@acme/p", "--force=maybe"},
       1,
       "",
       "Error: invalid argument \"maybe\" for \"--force\" flag: strconv.ParseBool: parsing \"maybe\": invalid "
       "syntax\n" +
           usage({"add"}) + "\n"},
  };
  expectOutcomes(cases, [this](std::vector<std::string> args) { return cuecard(std::move(args)); });
}

}  // namespace
}  // namespace cuecard::e2e
