/*
 * Tests PythonGenerator::Generate end to end in a temporary directory. It covers directory
 * creation and file modes, writing into the current directory, and the error texts for planning,
 * naming, decision and file-system failures. It also covers a decision kind without a spec, which
 * falls back to an ordinary LLM prompt. The fixture's SetUp wipes and recreates the directory and
 * sets umask 022, and TearDown restores the mask and removes the directory. Each test builds
 * prompts from minimalPrompt and runs them through the static generate helper, whose pinned clock
 * keeps the header line stable.
 */
#include "generator/python/python_generator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/fs.h"
#include "generator/output.h"
#include "generator/python/fixture_testutil.h"

namespace cuecard::generator::python {
namespace {

class PythonGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs of this binary apart, and remove_all clears leftovers
    // from a run that died before TearDown.
    dir_ = (std::filesystem::temp_directory_path() / ("python_generator_test_" + std::to_string(::getpid())))
               .string();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // With umask 022 the 0644 and 0755 checks below do not depend on the mask of whoever runs the
    // tests; the old mask is kept so TearDown can restore it.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  static std::string read(const std::string& p) {
    auto text = base::ReadFile(p);
    // A failed read becomes its error text in angle brackets, so a mismatch shows why instead of
    // comparing against an empty string.
    return text.ok() ? *text : "<" + text.error().Text() + ">";
  }
  static base::Status generate(const std::string& output, const std::vector<PromptData>& prompts) {
    // A fixed clock makes the generated timestamp line the same on every run.
    PythonGenerator generator([] { return testutil::FixedTime(); });
    return generator.Generate(output, prompts);
  }

  std::string dir_;
  mode_t old_umask_ = 0;
};

// A published 1.0.0 prompt with only its name set; the tests add tools, kind, decision or files on
// top.
PromptData minimalPrompt(std::string name) {
  PromptData p;
  p.Name = std::move(name);
  p.Version = "1.0.0";
  p.Status = "PUBLISHED";
  return p;
}

TEST_F(PythonGeneratorTest, CreatesMissingDirectoriesAndWritesTheModule) {
  const std::string output = path("gen/py/prompts.py");
  ASSERT_TRUE(generate(output, {minimalPrompt("a")}).ok());
  EXPECT_NE(std::string::npos, read(output).find("# Generated at: 2026-01-02T03:04:05+01:00\n"));
  struct stat st {};
  ASSERT_EQ(0, ::stat(output.c_str(), &st));
  // The mask drops the file-type bits and keeps only permission bits.
  EXPECT_EQ(0644u, st.st_mode & 07777);
  ASSERT_EQ(0, ::stat(path("gen/py").c_str(), &st));
  EXPECT_EQ(0755u, st.st_mode & 07777);
}

TEST_F(PythonGeneratorTest, OutputWithoutDirectoryPartCreatesNoDirectory) {
  const std::string old_cwd = std::filesystem::current_path().string();
  // Generate gets a bare file name, so it resolves against the working directory; the old
  // directory is restored before any ASSERT can return early and leave the process elsewhere.
  ASSERT_EQ(0, ::chdir(dir_.c_str()));
  const auto status = generate("prompts.py", {minimalPrompt("a")});
  ASSERT_EQ(0, ::chdir(old_cwd.c_str()));
  ASSERT_TRUE(status.ok()) << status.error().Text();
  auto entries = base::ReadDir(dir_);
  ASSERT_TRUE(entries.ok());
  // The only entry is the module itself: an empty directory part must not create any directory.
  EXPECT_EQ(std::vector<std::string>{"prompts.py"}, *entries);
}

// Every check runs before the file is written, and the write replaces the
// file whole: a failing run leaves an existing module as it was.
TEST_F(PythonGeneratorTest, FailuresLeaveAnExistingModuleUntouched) {
  PromptData bad_wire_name = minimalPrompt("a");
  ToolPin pin;
  // The space in the alias is what breaks the provider's name pattern quoted in the expected
  // error.
  pin.Alias = "get weather";
  pin.Ref = "@acme/weather";
  pin.Version = "1.0.0";
  bad_wire_name.Tools = {pin};
  const auto decisionPrompt = [](std::string name, bool with_file) {
    PromptData p = minimalPrompt(std::move(name));
    p.Kind = "SYSTEM_ONE";
    // The question asks for file "q"; with_file decides whether the version carries it, so false
    // triggers the missing-file error.
    p.Decision = DecisionSpec{{DecisionQuestion{"q", "noul", "", std::nullopt}}};
    p.Files = std::vector<PromptFile>{};
    if (with_file)
      p.Files->push_back(PromptFile{"q", "Is it?", true, std::nullopt, std::nullopt, "", std::nullopt});
    return p;
  };
  // The same decision prompt, but its question file is marked YAML and holds text that does not
  // parse.
  PromptData broken_yaml = decisionPrompt("y", true);
  (*broken_yaml.Files)[0].Format = "YAML";
  (*broken_yaml.Files)[0].Content = "a: [";

  struct Case {
    const char* name;
    std::vector<PromptData> prompts;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"planning error",
       {bad_wire_name},
       "prompt \"a\" pins tool \"@acme/weather\" under the wire name \"get weather\", which providers reject "
       "(must match ^[a-zA-Z0-9_-]{1,64}$)"},
      {"identifier collision",
       {minimalPrompt("my-prompt"), minimalPrompt("my_prompt")},
       "prompt my-prompt and prompt my_prompt both generate the identifier \"_MyPromptMetadata\"; rename one "
       "of "
       "them, or install the prompt under a different alias (cuecard add --alias)"},
      {"question file missing",
       {minimalPrompt("a"), decisionPrompt("d", false)},
       "d: question file \"q\" is missing from the version"},
      {"structured question file that does not read",
       {broken_yaml},
       "y: q: invalid YAML: yaml: line 1: did not find expected node content"},
      {"decision identifier collision",
       {decisionPrompt("my-d", true), decisionPrompt("my_d", true)},
       "decision prompt my-d and decision prompt my_d both generate the identifier \"_MyDDecision\"; rename "
       "one of them, or install under a different alias (cuecard add --alias)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old module is rewritten before each case, so the final check shows whether that run
    // touched it.
    put("prompts.py", "previous module\n");
    const auto status = generate(path("prompts.py"), c.prompts);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(base::ErrorKind::kGeneric, status.error().Kind());
    EXPECT_EQ(c.want, status.error().Text());
    EXPECT_EQ("previous module\n", read(path("prompts.py")));
  }
}

TEST_F(PythonGeneratorTest, FileSystemFailures) {
  put("file", "x");
  // A directory sitting at the output path makes opening the output file fail.
  std::filesystem::create_directories(path("taken.py"));
  struct Case {
    const char* name;
    std::string output;
    std::string want;
  };
  // The first case creates a directory below a regular file; the error names the path component
  // that could not be made, the file itself.
  const std::vector<Case> cases = {
      {"directory below a file", path("file/sub/prompts.py"),
       "creating output directory: mkdir " + path("file") + ": not a directory"},
      {"output is a directory", path("taken.py"),
       "creating output file: open " + path("taken.py") + ": is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto status = generate(c.output, {minimalPrompt("a")});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(c.want, status.error().Text());
  }
}

// A prompt whose kind names a decision prompt but which has no decision spec
// is an ordinary LLM prompt.
TEST_F(PythonGeneratorTest, KindWithoutDecisionSpecIsAnLLMPrompt) {
  PromptData p = minimalPrompt("a");
  // The kind alone does not move a prompt into the decision section; with Decision unset it is
  // listed in PromptName.
  p.Kind = "SYSTEM_ONE";
  const auto status = generate(path("prompts.py"), {p});
  ASSERT_TRUE(status.ok()) << status.error().Text();
  EXPECT_NE(std::string::npos, read(path("prompts.py")).find("PromptName = Literal[\"a\"]\n"));
}

}  // namespace
}  // namespace cuecard::generator::python
