/*
 * Tests RunCommandLine end to end against the fake command table by capturing the exit status,
 * stdout and stderr in string streams and comparing them exactly. Expected help and usage text
 * comes from HelpString and UsageString over a Tree built from the same FakeTable, so those cases
 * follow changes in help formatting instead of hard-coding it. A fixture runs tests in a fresh
 * temporary working directory to check how `.env` is loaded: variables already set win, a rejected
 * command line loads nothing, and a malformed file is ignored without output. handleError is also
 * tested alone for its choice between text and JSON.
 */
#include "cli/root.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/errors.h"
#include "cli/fake_context_test.h"
#include "cli/fake_table_test.h"
#include "cli/help.h"
#include "cli/tree.h"

namespace cuecard::cli {
namespace {

namespace fs = std::filesystem;
using testing::FakeTable;

// What one run produced: the exit status and everything written to each output stream.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Gives the command an empty input stream, so a body that reads stdin sees end of input at once;
// the table defaults to FakeTable.
Outcome run(const std::vector<std::string>& words, const std::vector<CommandSpec>& table = FakeTable()) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunCommandLine(words, table, in, out, err);
  return {status, out.str(), err.str()};
}

// EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros only work in functions
// returning void; the path must name a command that exists in FakeTable, since Find's result is
// dereferenced.
std::string usage(const std::vector<std::string>& path) {
  auto tree = Tree::Build(FakeTable());
  EXPECT_TRUE(tree.ok());
  return UsageString(*(*tree)->Find(path).command);
}

std::string help(const std::vector<std::string>& path) {
  auto tree = Tree::Build(FakeTable());
  EXPECT_TRUE(tree.ok());
  return HelpString(*(*tree)->Find(path).command);
}

// Text errors take two layouts: self-reporting failures print usage first and then the error,
// while failures reported by the parser print the error first and then usage. --json turns the
// error line into a JSON object. An unknown help topic still exits 0 but writes to stderr.
TEST(RunCommandLine, ReportsLikeTheFrame) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    int status;
    std::string out;
    std::string err;
  };
  const std::string publishing = "publishing: publishing is disabled for <this> & that";
  const Case cases[] = {
      {"version", {"--version"}, 0, "cuecard version " CUECARD_VERSION "\n", ""},
      {"-v is verbose", {"-v", "install"}, 0, "cuecard install args=[] verbose=true\n", ""},
      {"root alone shows help", {}, 0, help({}), ""},
      {"root help flag", {"--help"}, 0, help({}), ""},
      {"help command", {"help", "prompt", "list"}, 0, help({"prompt", "list"}), ""},
      {"help flag wins over a missing argument", {"prompt", "get", "-h"}, 0, help({"prompt", "get"}), ""},
      {"group alone shows help", {"prompt"}, 0, help({"prompt"}), ""},
      {"completion group alone shows help", {"completion"}, 0, help({"completion"}), ""},
      {"unknown help topic", {"help", "nope"}, 0, "", "Unknown help topic [`nope`]\n" + usage({})},
      {"alias runs the command", {"rm", "@a/b"}, 0, "cuecard remove args=[@a/b] verbose=false\n", ""},
      {"rule any ignores extra words", {"install", "a", "b"}, 0, "cuecard install args=[a b] verbose=false\n", ""},
      {"flags of every type reach the body",
       {"prompt", "list", "@w", "-l", "0x10", "--tag", "a,b", "--tag=c"},
       0,
       "cuecard prompt list args=[@w] limit=16 tag=[a,b c] verbose=false\n",
       ""},
      {"unknown command with suggestion",
       {"instal"},
       1,
       "",
       "Error: unknown command \"instal\" for \"cuecard\"\n\nDid you mean this?\n\tinstall\n\n"
       "Run 'cuecard --help' for usage.\n"},
      {"unknown command without suggestion",
       {"foo"},
       1,
       "",
       "Error: unknown command \"foo\" for \"cuecard\"\nRun 'cuecard --help' for usage.\n"},
      {"unknown word below a group",
       {"prompt", "foo"},
       1,
       "",
       usage({"prompt"}) + "\nError: unknown command \"foo\" for \"cuecard prompt\"\n"},
      {"unknown word below a group under --json",
       {"prompt", "foo", "--json"},
       1,
       "",
       usage({"prompt"}) + "\n{\"error\":\"unknown command \\\"foo\\\" for \\\"cuecard prompt\\\"\"}\n"},
      {"extra word after a leaf without arguments",
       {"workspace", "list", "extra"},
       1,
       "",
       usage({"workspace", "list"}) + "\nError: unknown command \"extra\" for \"cuecard workspace list\"\n"},
      {"exact count, self-reporting",
       {"prompt", "get"},
       1,
       "",
       usage({"prompt", "get"}) + "\nError: accepts 1 arg(s), received 0\n"},
      {"at most, reported by the parser",
       {"update", "a", "b"},
       1,
       "",
       "Error: accepts at most 1 arg(s), received 2\n" + usage({"update"}) + "\n"},
      {"between, reported by the parser",
       {"add"},
       1,
       "",
       "Error: accepts between 1 and 2 arg(s), received 0\n" + usage({"add"}) + "\n"},
      {"unknown flag, reported by the parser",
       {"install", "--foo"},
       1,
       "",
       "Error: unknown flag: --foo\n" + usage({"install"}) + "\n"},
      {"bad flag value, self-reporting",
       {"prompt", "list", "@w", "--limit", "abc"},
       1,
       "",
       usage({"prompt", "list"}) +
           "\nError: invalid argument \"abc\" for \"-l, --limit\" flag: strconv.ParseInt: parsing \"abc\": "
           "invalid syntax\n"},
      {"bad flag value after --json",
       {"prompt", "list", "@w", "--json", "--interval", "soon"},
       1,
       "",
       usage({"prompt", "list"}) +
           "\n{\"error\":\"invalid argument \\\"soon\\\" for \\\"--interval\\\" flag: time: invalid duration "
           "\\\"soon\\\"\"}\n"},
      {"version flag only on the root",
       {"prompt", "--version"},
       1,
       "",
       usage({"prompt"}) + "\nError: unknown flag: --version\n"},
      {"body failure of a project command has no usage",
       {"generate"},
       1,
       "",
       "Error: loading config: reading config: no such file or directory\n"},
      {"body failure, self-reporting, text", {"prompt", "get", "x"}, 1, "", "Error: " + publishing + "\n"},
      {"body failure, self-reporting, JSON with code",
       {"prompt", "get", "x", "--json"},
       1,
       "",
       "{\"code\":\"CLI_PUBLISHING_DISABLED\",\"error\":\"publishing: publishing is disabled for \\u003cthis\\u003e "
       "\\u0026 that\"}\n"},
      {"own --json of a command that does not report itself", {"me", "--json"}, 1, "", "Error: " + publishing + "\n"},
      {"leaf without a body",
       {"login"},
       1,
       "",
       "Error: command \"cuecard login\" is not available in this build\n"},
      {"leaf without a body under --json",
       {"prompt", "set-output-schema", "x", "--json"},
       1,
       "",
       "{\"error\":\"command \\\"cuecard prompt set-output-schema\\\" is not available in this build\"}\n"},
  };
  // SCOPED_TRACE adds the case name to any failure message, so a failing expectation shows which
  // row broke.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.words);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
  }
}

// Each script names its shell. For zsh the script calls __complete, and with --no-descriptions it
// calls __completeNoDesc instead.
TEST(RunCommandLine, WritesCompletionScripts) {
  for (const char* shell : {"bash", "zsh", "fish"}) {
    SCOPED_TRACE(shell);
    const Outcome got = run({"completion", shell});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_NE(got.out.find(std::string(shell) + " completion for cuecard"), std::string::npos);
  }
  EXPECT_NE(run({"completion", "zsh"}).out.find(" __complete "), std::string::npos);
  EXPECT_NE(run({"completion", "zsh", "--no-descriptions"}).out.find(" __completeNoDesc "), std::string::npos);
}

// Runs a test in a fresh working directory and puts everything back.
class InTempDir : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place in the string's buffer, so tmpl holds the created path
  // afterwards; the working directory is changed because `.env` is read from the current
  // directory.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "cuecard-frame-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  // The old directory is restored before the temporary one is removed. The two variables are unset
  // because both setenv and a loaded `.env` change the whole process environment, which would
  // otherwise carry over into later tests.
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
    unsetenv("CUECARD_FRAME_TEST_A");
    unsetenv("CUECARD_FRAME_TEST_B");
  }
  // The temporary ofstream is destroyed at the end of the statement, which closes the file, so the
  // text is on disk before the command runs.
  static void writeFile(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

  fs::path dir_;
  fs::path old_;
};

// Prints both test variables, with "<unset>" for an absent one, so a test can tell which source
// supplied each value or whether nothing was loaded.
base::Status printEnv(CommandContext& cmd) {
  auto value = [](const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string("<unset>") : std::string(v);
  };
  cmd.Out() << "A=" << value("CUECARD_FRAME_TEST_A") << " B=" << value("CUECARD_FRAME_TEST_B") << "\n";
  return {};
}

// A root that takes subcommands and one `env` leaf built with ArgRule::kExactly and 0, 0; the test
// that passes `env extra` shows that an extra word is rejected.
std::vector<CommandSpec> envTable() {
  std::vector<CommandSpec> table = {testing::MakeCommand("", "cuecard", "", ArgRule::kSubcommand),
                                    testing::MakeCommand("env", "env", "", ArgRule::kExactly, 0, 0)};
  // The body is attached after construction; without it the leaf would have no body to run.
  table.back().run = printEnv;
  return table;
}

// A is set in both the file and the environment, and B only in the file, so the expected line
// "A=from-env B=from-file" shows that the file only fills gaps.
TEST_F(InTempDir, DotEnvFillsGapsButTheEnvironmentWins) {
  writeFile(".env", "CUECARD_FRAME_TEST_A=from-file\nCUECARD_FRAME_TEST_B=from-file\n");
  setenv("CUECARD_FRAME_TEST_A", "from-env", 1);
  const Outcome got = run({"env"}, envTable());
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "A=from-env B=from-file\n");
}

// `env extra` fails while the command line is resolved, before any body runs, so B, which is
// present only in the file, must stay unset in this process.
TEST_F(InTempDir, DotEnvIsNotLoadedWhenTheCommandLineIsRejected) {
  writeFile(".env", "CUECARD_FRAME_TEST_B=from-file\n");
  const Outcome got = run({"env", "extra"}, envTable());
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(std::getenv("CUECARD_FRAME_TEST_B"), nullptr);
}

// The unterminated quote makes the file unreadable: nothing from it is set, stderr stays empty and
// the command still succeeds.
TEST_F(InTempDir, MalformedDotEnvIsIgnoredSilently) {
  writeFile(".env", "CUECARD_FRAME_TEST_B=\"unterminated\n");
  const Outcome got = run({"env"}, envTable());
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "A=<unset> B=<unset>\n");
  EXPECT_EQ(got.err, "");
}

// Uses FakeContext with the json flag stored as the string "true"; the text form prefixes "Error:
// ", and the JSON form adds "code" only when a coded error appears in the chain.
TEST(HandleError, ChoosesTextOrJSONByTheJsonFlag) {
  struct Case {
    std::string name;
    bool json;
    base::Error error;
    std::string want;
  };
  // The code is attached to the inner error and the wrap only adds the "publishing: " prefix, yet
  // the JSON case still finds the code through the wrap.
  const base::Error coded = base::CodedError("disabled", "CLI_PUBLISHING_DISABLED").Wrap("publishing");
  const Case cases[] = {
      {"text", false, coded, "Error: publishing: disabled\n"},
      {"coded error in the chain", true, coded,
       "{\"code\":\"CLI_PUBLISHING_DISABLED\",\"error\":\"publishing: disabled\"}\n"},
      {"uncoded error", true, base::Error("a <b> & \"c\"\n"),
       "{\"error\":\"a \\u003cb\\u003e \\u0026 \\\"c\\\"\\n\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeContext cmd;
    // Errors must go to stderr only, in either format; the check on out below confirms that
    // nothing is written to stdout.
    if (c.json) cmd.flags["json"] = "true";
    handleError(cmd, c.error);
    EXPECT_EQ(cmd.err.str(), c.want);
    EXPECT_EQ(cmd.out.str(), "");
  }
}

}  // namespace
}  // namespace cuecard::cli
