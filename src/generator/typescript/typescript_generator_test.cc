/*
 * Tests how TypeScriptGenerator writes its module: each test builds PromptData records, runs the
 * generator under a fixed clock into a temporary directory unique to the process, and checks the
 * written text, the file and directory modes, the directory listing and the exact error text. The
 * fixture sets the umask to 022 so the asserted modes do not depend on the runner. TearDown
 * restores the umask and base::fs_internal::write_call, because one case swaps that write hook to
 * fake a full disk. Failure cases also check that an existing module and the directory listing
 * stay as they were.
 */
#include "generator/typescript/typescript_generator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/fs.h"
#include "generator/output.h"
#include "generator/registry.h"
#include "generator/typescript/fixture_testutil.h"

namespace cuecard::generator::typescript {
namespace {

class TypeScriptGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test processes apart, and removing the directory
    // first clears whatever a crashed earlier run left, so the directory listings asserted below
    // start empty.
    dir_ = (std::filesystem::temp_directory_path() / ("typescript_generator_test_" + std::to_string(::getpid())))
               .string();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // With the umask fixed, the 0644 and 0755 modes checked below come only from what the
    // generator asks for. The old mask is kept so TearDown can put it back.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    // Restoring the real write here is a safety net: if a test returns early, later tests would
    // otherwise still write through the failing hook.
    base::fs_internal::write_call = ::write;
    ::umask(old_umask_);
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  static std::string read(const std::string& p) {
    auto text = base::ReadFile(p);
    // A failed read returns its error text in angle brackets instead of file text, so an EXPECT on
    // the content shows why the read failed.
    return text.ok() ? *text : "<" + text.error().Text() + ">";
  }
  static base::Status generate(const std::string& output, const std::vector<PromptData>& prompts) {
    // The fixed clock makes the "Generated at" header line the same on every run.
    TypeScriptGenerator generator([] { return testutil::FixedTime(); });
    return generator.Generate(output, prompts);
  }

  std::string dir_;
  mode_t old_umask_ = 0;
};

// The smallest record the generator accepts in these tests: a name, a version and a published
// status, with no files, tools or schemas.
PromptData minimalPrompt(std::string name) {
  PromptData p;
  p.Name = std::move(name);
  p.Version = "1.0.0";
  p.Status = "PUBLISHED";
  return p;
}

TEST_F(TypeScriptGeneratorTest, CreatesMissingDirectoriesAndWritesTheModule) {
  const std::string output = path("gen/ts/prompts.ts");
  ASSERT_TRUE(generate(output, {minimalPrompt("a")}).ok());
  // The header carries the fixed clock's time verbatim.
  EXPECT_NE(std::string::npos, read(output).find("// Generated at: 2026-01-02T03:04:05+01:00\n"));
  struct stat st {};
  ASSERT_EQ(0, ::stat(output.c_str(), &st));
  // Masking with 07777 drops the file-type bits from st_mode, leaving only the permission and
  // special bits to compare.
  EXPECT_EQ(0644u, st.st_mode & 07777);
  ASSERT_EQ(0, ::stat(path("gen/ts").c_str(), &st));
  // The intermediate directories the generator creates get mode 0755.
  EXPECT_EQ(0755u, st.st_mode & 07777);
}

TEST_F(TypeScriptGeneratorTest, OutputWithoutDirectoryPartCreatesNoDirectory) {
  const std::string old_cwd = std::filesystem::current_path().string();
  // A bare file name resolves against the working directory, so the test moves into its own
  // directory and moves back before any ASSERT can return early.
  ASSERT_EQ(0, ::chdir(dir_.c_str()));
  const auto status = generate("prompts.ts", {minimalPrompt("a")});
  ASSERT_EQ(0, ::chdir(old_cwd.c_str()));
  ASSERT_TRUE(status.ok()) << status.error().Text();
  auto entries = base::ReadDir(dir_);
  ASSERT_TRUE(entries.ok());
  // A listing of only the module shows that no directory and no temporary file were made next to
  // it.
  EXPECT_EQ(std::vector<std::string>{"prompts.ts"}, *entries);
}

// Every check runs before the file is written, and the write replaces the
// file whole: a failing run, even one that fails while writing, leaves an
// existing module as it was and no temporary file behind.
TEST_F(TypeScriptGeneratorTest, FailuresLeaveAnExistingModuleUntouched) {
  PromptData bad_wire_name = minimalPrompt("a");
  ToolPin pin;
  // The space in the alias breaks the wire-name pattern quoted in the expected error.
  pin.Alias = "get weather";
  pin.Ref = "@acme/weather";
  pin.Version = "1.0.0";
  bad_wire_name.Tools = {pin};
  PromptData with_output = minimalPrompt("my-prompt");
  with_output.OutputSchema = base::JSONValue::object();
  // A copy of with_output whose name differs only by '_' instead of '-'. Both carry an output
  // schema, so both map to the same generated identifier.
  PromptData other_output = with_output;
  other_output.Name = "my_prompt";
  PromptData decision = minimalPrompt("d");
  decision.Kind = "SYSTEM_ONE";
  // The question refers to a file "q" that the prompt's files do not hold.
  decision.Decision = DecisionSpec{{DecisionQuestion{"q", "noul", "", std::nullopt}}};

  struct Case {
    const char* name;
    std::vector<PromptData> prompts;
    bool disk_full;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"planning error",
       {bad_wire_name},
       false,
       "prompt \"a\" pins tool \"@acme/weather\" under the wire name \"get weather\", which providers reject "
       "(must match ^[a-zA-Z0-9_-]{1,64}$)"},
      {"identifier collision",
       {with_output, other_output},
       false,
       "prompt my-prompt and prompt my_prompt both generate the identifier \"MyPromptOutput\"; rename one of "
       "them, or install the prompt under a different alias (cuecard add --alias)"},
      {"decision question without its file",
       {minimalPrompt("a"), decision},
       false,
       "d: question file \"q\" is missing from the version"},
      {"disk full", {minimalPrompt("a")}, true,
       "creating output file: write " + path("prompts.ts") + ": no space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rewrites the old module first, so every case checks against the same previous
    // text.
    put("prompts.ts", "previous module\n");
    base::fs_internal::write_call = ::write;
    if (c.disk_full) {
      // A lambda with no captures converts to a plain function pointer. Setting errno to ENOSPC
      // and returning -1 makes every write fail as if the disk were full.
      base::fs_internal::write_call = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
      };
    }
    const auto status = generate(path("prompts.ts"), c.prompts);
    // The real write is restored before the ASSERT, because an early return would otherwise leave
    // later cases with the failing hook.
    base::fs_internal::write_call = ::write;
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(base::ErrorKind::kGeneric, status.error().Kind());
    EXPECT_EQ(c.want, status.error().Text());
    EXPECT_EQ("previous module\n", read(path("prompts.ts")));
    // Only prompts.ts in the listing means a failed write left no temporary file behind.
    EXPECT_EQ(std::vector<std::string>{"prompts.ts"}, *base::ReadDir(dir_));
  }
}

TEST_F(TypeScriptGeneratorTest, FileSystemFailures) {
  put("file", "x");
  // A directory named like the output makes opening the output as a file fail.
  std::filesystem::create_directories(path("taken.ts"));
  struct Case {
    const char* name;
    std::string output;
    std::string want;
  };
  // The first case needs a directory below a regular file, so mkdir fails on "file". The second
  // tries to open a directory as the output file.
  const std::vector<Case> cases = {
      {"directory below a file", path("file/sub/prompts.ts"),
       "creating output directory: mkdir " + path("file") + ": not a directory"},
      {"output is a directory", path("taken.ts"),
       "creating output file: open " + path("taken.ts") + ": is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto status = generate(c.output, {minimalPrompt("a")});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(c.want, status.error().Text());
  }
}

// A prompt whose kind names a decision prompt but which has no decision spec
// is an ordinary LLM prompt; without any LLM prompt the name union is never.
TEST_F(TypeScriptGeneratorTest, PromptNameUnion) {
  PromptData kind_only = minimalPrompt("a");
  // The kind alone, without a DecisionSpec, still counts as an LLM prompt.
  kind_only.Kind = "SYSTEM_ONE";
  struct Case {
    const char* name;
    std::vector<PromptData> prompts;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"kind without decision spec", {kind_only}, "export type PromptName =\n  | 'a';\n"},
      {"no prompts", {}, "export type PromptName = never;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto status = generate(path("prompts.ts"), c.prompts);
    ASSERT_TRUE(status.ok()) << status.error().Text();
    // Only the union fragment is searched for, so the rest of the module's text does not matter
    // here.
    EXPECT_NE(std::string::npos, read(path("prompts.ts")).find(c.want));
  }
}

}  // namespace
}  // namespace cuecard::generator::typescript
