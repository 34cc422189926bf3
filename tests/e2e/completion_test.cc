// The completion scripts, run by their shells the way a tab press would run
// them, ask the real binary for candidates.

#include <gtest/gtest.h>

#include "harness.h"

namespace cuecard::e2e {
namespace {

struct Completion {
  std::vector<std::string> words;  // after the program name; the last is under the cursor
  std::string want;                // one candidate per line
};

class CompletionScript : public ::testing::Test {
 protected:
  // The script of one shell, or empty when the shell is not installed.
  std::string script(const std::string& shell) {
    Launch launch;
    launch.args = {"completion", shell};
    launch.env = CleanEnv(home_.path());
    const Outcome got = RunCuecard(launch);
    EXPECT_EQ(got.status, 0);
    return got.out;
  }

  // Runs `code` in a shell with the script and the words in the environment.
  Outcome runShell(const std::string& shell, std::vector<std::string> shell_args, const std::string& script_text,
                   const Completion& c) {
    Launch launch;
    launch.env = CleanEnv(home_.path());
    launch.env["SCRIPT"] = script_text;
    std::string words = CUECARD_BINARY;
    for (const auto& word : c.words) words += "\n" + word;
    launch.env["WORDS"] = words;
    launch.args = std::move(shell_args);
    return RunProgram(shell, launch);
  }

  TempDir home_;
};

const Completion kCases[] = {
    {{"pro"}, "prompt\n"},
    {{"prompt", "l"}, "list\n"},
    {{"prompt", "list", "--li"}, "--limit\n"},
    {{"--verbose", "dataset", "ca"}, "cases\n"},
    {{"eval", "watch", "--interval", ""}, ""},
};

TEST_F(CompletionScript, Bash) {
  if (!std::filesystem::exists("/bin/bash")) GTEST_SKIP() << "bash is not installed";
  const std::string text = script("bash");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.words.back());
    const Outcome got = runShell("/bin/bash", {"--norc", "--noprofile", "-c", R"(
eval "$SCRIPT"
mapfile -t words <<< "$WORDS"
COMP_LINE="${words[*]}"
COMP_POINT=${#COMP_LINE}
__cuecard_complete
for c in "${COMPREPLY[@]}"; do printf '%s\n' "$c"; done
)"},
                                 text, c);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, c.want);
  }
}

// zsh's completion system needs a terminal; the script's function runs here
// with the two completion helpers it calls replaced by printing ones.
TEST_F(CompletionScript, Zsh) {
  if (!std::filesystem::exists("/usr/bin/zsh")) GTEST_SKIP() << "zsh is not installed";
  const std::string text = script("zsh");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.words.back());
    const Outcome got = runShell("/usr/bin/zsh", {"-f", "-c", R"(
compdef() { : }
_describe() { local name=$2; for c in "${(@P)name}"; do print -r -- "${c%%:*}"; done }
_files() { }
eval "$SCRIPT"
words=("${(@f)WORDS}")
CURRENT=${#words}
_cuecard
)"},
                                 text, c);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, c.want);
  }
}

// fish reads the command line through `commandline`, replaced here by one
// that answers with the test's words.
TEST_F(CompletionScript, Fish) {
  if (!std::filesystem::exists("/usr/bin/fish")) GTEST_SKIP() << "fish is not installed";
  const std::string text = script("fish");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.words.back());
    const Outcome got = runShell("/usr/bin/fish", {"--no-config", "-c", R"(
echo $SCRIPT | source
set -g words (string split \n -- $WORDS)
function commandline
    if contains -- -ct $argv
        echo $words[-1]
    else
        printf '%s\n' $words[1..-2]
    end
end
__cuecard_prepare_completions
for c in $__cuecard_comp_results
    echo (string split -f1 \t -- $c)
end
)"},
                                 text, c);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, c.want);
  }
}

}  // namespace
}  // namespace cuecard::e2e
