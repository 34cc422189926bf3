// `cuecard init`: the questions, their defaults and the file they produce.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"

namespace cuecard::e2e {
namespace {

// The prompts end without a newline and the answers are not echoed, so the expected standard
// output is the prompts run together, followed by the closing text.
constexpr const char* kAskPrivate =
    "Will you use private prompts from a workspace? Public prompts need no API key (y/N): ";
constexpr const char* kAskWorkspace = "Workspace name: ";
constexpr const char* kAskLanguage = "Output language (typescript, python) (typescript): ";

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The api_keys argument carries its own separator: " {}" for none, or "\n    acme:
// ${ACME_API_KEY}" for one workspace. For example, projectFile(" {}", "python",
// "./generated/prompts.py") yields "api_keys: {}\nprompts: {}\noutput:\n    language: python\n
// file: ./generated/prompts.py\n".
std::string projectFile(const std::string& api_keys, const std::string& language, const std::string& file) {
  return "api_keys:" + api_keys + "\nprompts: {}\noutput:\n    language: " + language +
         "\n    file: " + file + "\n";
}

// Starts with a newline because no echoed answer ends the last prompt's line.
constexpr const char* kPublicSteps =
    "\nCreated cuecard.yaml\nNext steps:\n"
    "  1. Run: cuecard add @<workspace>/<prompt-name>   (public prompts need no API key)\n"
    "  2. Run: cuecard install\n"
    "  3. Run: cuecard generate\n";

std::string privateSteps(const std::string& variable, const std::string& workspace) {
  return "\nCreated cuecard.yaml\nNext steps:\n  1. Set " + variable +
         " in your environment (or .env file)\n  2. Run: cuecard add @" + workspace +
         "/<prompt-name>\n  3. Run: cuecard install\n  4. Run: cuecard generate\n";
}

class Init : public ::testing::Test {
 protected:
  Outcome init(const std::string& input) {
    Launch run;
    run.args = {"init"};
    run.dir = dir_.path();
    run.env = CleanEnv(home_.path());
    run.input = input;
    return RunCuecard(run);
  }

  std::filesystem::path project() const { return dir_.path() / "cuecard.yaml"; }

  TempDir dir_;
  TempDir home_;
};

TEST_F(Init, AnswersAndDefaults) {
  // long_line is exactly 64 * 1024 = 65536 bytes; longest_line is one byte shorter.
  const std::string long_line(64 * 1024, 'w');
  const std::string longest_line(64 * 1024 - 1, 'l');
  struct Case {
    std::string name;
    std::string input;
    std::string out;
    std::string file;
  };
  // How the cases resolve. "acme-labs" offers ACME_LABS_API_KEY as the default variable. " YES "
  // is trimmed and accepted in any case, and "MY_KEY\t", trimmed to MY_KEY, overrides
  // ACME_API_KEY. An empty workspace skips the variable question. "Python" is stored as typed and
  // keeps the .ts default path, since only "python" switches it to .py. The 65536-byte answer ends
  // the input, so every later question, language included, takes its default. 65535 bytes still
  // fit and become the file path.
  const std::vector<Case> cases = {
      {"closed input takes every default", "",
       std::string(kAskPrivate) + kAskLanguage + "Output file path (./generated/prompts.ts): " + kPublicSteps,
       projectFile(" {}", "typescript", "./generated/prompts.ts")},
      {"workspace with the default variable", "y\nacme-labs\n\n\n\n",
       std::string(kAskPrivate) + kAskWorkspace +
           "API key environment variable (ACME_LABS_API_KEY): " + kAskLanguage +
           "Output file path (./generated/prompts.ts): " + privateSteps("ACME_LABS_API_KEY", "acme-labs"),
       projectFile("\n    acme-labs: ${ACME_LABS_API_KEY}", "typescript", "./generated/prompts.ts")},
      {"answers are trimmed, python gets its own default path", " YES \n  acme \n MY_KEY\t\npython\n\n",
       std::string(kAskPrivate) + kAskWorkspace + "API key environment variable (ACME_API_KEY): " +
           kAskLanguage + "Output file path (./generated/prompts.py): " + privateSteps("MY_KEY", "acme"),
       projectFile("\n    acme: ${MY_KEY}", "python", "./generated/prompts.py")},
      {"yes without a workspace skips the variable", "y\n\n\n",
       std::string(kAskPrivate) + kAskWorkspace + kAskLanguage +
           "Output file path (./generated/prompts.ts): " + kPublicSteps,
       projectFile(" {}", "typescript", "./generated/prompts.ts")},
      {"language taken as typed", "no\nPython\nsrc/p.py\n",
       std::string(kAskPrivate) + kAskLanguage + "Output file path (./generated/prompts.ts): " + kPublicSteps,
       projectFile(" {}", "Python", "src/p.py")},
      {"a line longer than 64 KiB ends the input", "y\n" + long_line + "\npython\n",
       std::string(kAskPrivate) + kAskWorkspace + kAskLanguage +
           "Output file path (./generated/prompts.ts): " + kPublicSteps,
       projectFile(" {}", "typescript", "./generated/prompts.ts")},
      {"the longest line that fits", "n\npython\n" + longest_line + "\n",
       std::string(kAskPrivate) + kAskLanguage + "Output file path (./generated/prompts.py): " + kPublicSteps,
       projectFile(" {}", "python", longest_line)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh start, because init refuses to replace an existing cuecard.yaml, as
    // the next test shows.
    std::filesystem::remove(project());
    const Outcome got = init(c.input);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(readFile(project()), c.file);
  }
}

TEST_F(Init, RefusesToReplaceAProjectFile) {
  std::ofstream(project()) << "prompts: {}\n# mine\n";
  // Answers are supplied, but the refusal comes before any question is printed, so standard output
  // stays empty.
  const Outcome got = init("y\nacme\n");
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "Error: cuecard.yaml already exists\n");
  EXPECT_EQ(readFile(project()), "prompts: {}\n# mine\n");
}

}  // namespace
}  // namespace cuecard::e2e
