// `generate` as users meet it: the real binary on a project whose project
// file, lock file and cache the test writes, offline.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "cache/cache.h"
#include "generator/prompt_data.h"
#include "harness.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;
using generator::PromptData;
using generator::PromptFile;
using generator::SchemaWarning;
using ::testing::HasSubstr;
using ::testing::Not;

PromptData record(const std::string& name, const std::string& version, const std::string& content) {
  PromptData data;
  data.Ref = "@acme/" + name;
  data.Name = name;
  data.Version = version;
  data.Description = "The " + name + " prompt";
  data.Status = "PUBLISHED";
  PromptFile file;
  file.Name = "main";
  file.Content = content;
  file.IsEntrypoint = true;
  data.Files = std::vector<PromptFile>{file};
  return data;
}

// A lock entry as install writes it.
std::string lockEntry(const std::string& key, const std::string& version, const std::string& constraint,
                      const std::string& package = "", const std::string& status = "PUBLISHED") {
  std::string text = "    '" + key + "':\n";
  if (!package.empty()) text += "        package: '" + package + "'\n";
  return text + "        version: " + version + "\n        integrity_sha: sha256-" + std::string(64, '0') +
         "\n        constraint: " + constraint + "\n        status: " + status +
         "\n        resolved_at: 2025-03-01T09:15:02.48113Z\n";
}

std::string projectFile(const std::string& prompts, const std::string& language = "python",
                        const std::string& file = "./generated/prompts.py") {
  return "api_keys:\n    acme: ${ACME_API_KEY}\nprompts:" + prompts + "\noutput:\n    language: " + language +
         "\n    file: " + file + "\n";
}

constexpr const char* kPrevious = "# the module of an earlier run\n";

class Generate : public ::testing::Test {
 protected:
  Outcome generate(std::vector<std::string> extra = {}) {
    Launch run;
    run.args = {"generate"};
    run.args.insert(run.args.end(), extra.begin(), extra.end());
    run.dir = dir_.path();
    run.env = CleanEnv(home_.path());
    return RunCuecard(run);
  }

  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((dir_.path() / name).parent_path());
    std::ofstream(dir_.path() / name, std::ios::binary) << text;
  }

  std::string read(const std::string& name) const {
    std::ifstream in(dir_.path() / name, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Writes a cache file the way install leaves it.
  void store(const PromptData& data) const {
    auto opened = cache::New((dir_.path() / ".cuecard").string());
    ASSERT_TRUE(opened.ok()) << opened.error().Text();
    auto stored = opened->Store(data);
    ASSERT_TRUE(stored.ok()) << stored.error().Text();
  }

  // The project, lock and cache of a greeting prompt installed as itself and
  // under the alias @acme/old, and a summary prompt.
  void installedProject(const std::string& language = "python") {
    write("cuecard.yaml", projectFile("\n    '@acme/greeting': ^1.0.0\n    '@acme/old': '@acme/greeting@^1.0.0'\n"
                                      "    '@acme/summary': '*'",
                                      language));
    write("cuecard-lock.yaml", "resolved:\n" + lockEntry("@acme/greeting", "1.2.0", "^1.0.0") +
                                   lockEntry("@acme/old", "1.0.0", "^1.0.0", "@acme/greeting") +
                                   lockEntry("@acme/summary", "2.0.0", "'*'"));
    store(record("greeting", "1.2.0", "Hello {{name}}, from 1.2.0"));
    store(record("greeting", "1.0.0", "Hello {{name}}, from 1.0.0"));
    store(record("summary", "2.0.0", "Summarise {{text}}"));
  }

  TempDir dir_;
  TempDir home_;
};

// Every failure before the generator runs names its cause, points to install
// where installing is the fix, and leaves every file as it was.
TEST_F(Generate, FailuresLeaveTheProjectUntouched) {
  const std::string previous_lock = "resolved:\n" + lockEntry("@acme/greeting", "1.2.0", "^1.0.0");
  const std::string greeting = projectFile("\n    '@acme/greeting': ^1.0.0");
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no project file", [] {},
       "Error: loading config: reading config: open cuecard.yaml: no such file or directory\n"},
      {"project file that is not YAML", [&] { write("cuecard.yaml", "prompts: [\n"); },
       "Error: loading config: parsing config: yaml: line 1: did not find expected node content\n"},
      {"no lock file", [&] { write("cuecard.yaml", greeting); },
       "Error: loading lockfile: reading lockfile: open cuecard-lock.yaml: no such file or directory\n"
       "Run 'cuecard install' first.\n"},
      {"lock file that is not YAML",
       [&] {
         write("cuecard.yaml", greeting);
         write("cuecard-lock.yaml", "resolved: [\n");
       },
       "Error: loading lockfile: parsing lockfile: yaml: line 1: did not find expected node content\n"
       "Run 'cuecard install' first.\n"},
      {"cache path taken by a file",
       [&] {
         write("cuecard.yaml", greeting);
         write("cuecard-lock.yaml", previous_lock);
         write(".cuecard", "not a directory");
       },
       "Error: initializing cache: creating cache dir: mkdir .cuecard: not a directory\n"},
      {"entry without value",
       [&] {
         write("cuecard.yaml", projectFile("\n    '@acme/greeting': ''"));
         write("cuecard-lock.yaml", previous_lock);
       },
       "Error: prompt \"@acme/greeting\" has empty value\n"},
      {"entry the lock file lacks",
       [&] {
         write("cuecard.yaml", projectFile("\n    '@acme/greeting': ^1.0.0\n    '@acme/summary': '*'"));
         write("cuecard-lock.yaml", previous_lock);
         store(record("greeting", "1.2.0", "Hello"));
       },
       "Error: lockfile missing entry for \"@acme/summary\" — run 'cuecard install'\n"},
      {"plain key that is no reference",
       [&] {
         write("cuecard.yaml", projectFile("\n    greeting: ^1.0.0"));
         write("cuecard-lock.yaml", "resolved:\n" + lockEntry("greeting", "1.2.0", "^1.0.0"));
       },
       "Error: parsing package \"greeting\" for alias \"greeting\": prompt key \"greeting\" must start with @\n"},
      {"alias key that is no reference",
       [&] {
         write("cuecard.yaml", projectFile("\n    old: '@acme/greeting@^1.0.0'"));
         write("cuecard-lock.yaml", "resolved:\n" + lockEntry("old", "1.2.0", "^1.0.0", "@acme/greeting"));
         store(record("greeting", "1.2.0", "Hello"));
       },
       "Error: parsing alias \"old\": prompt key \"old\" must start with @\n"},
      {"cache file missing",
       [&] {
         write("cuecard.yaml", greeting);
         write("cuecard-lock.yaml", previous_lock);
       },
       "Error: cache miss for \"@acme/greeting\": reading cached prompt \"@acme__greeting@1.2.0\": open "
       ".cuecard/@acme__greeting@1.2.0.json: no such file or directory (run 'cuecard install')\n"},
      {"cache file of an alias missing",
       [&] {
         write("cuecard.yaml", projectFile("\n    '@acme/old': '@acme/greeting@^1.0.0'"));
         write("cuecard-lock.yaml", "resolved:\n" + lockEntry("@acme/old", "1.0.0", "^1.0.0", "@acme/greeting"));
         store(record("greeting", "1.2.0", "Hello"));
       },
       "Error: cache miss for \"@acme/old\": reading cached prompt \"@acme__greeting@1.0.0\": open "
       ".cuecard/@acme__greeting@1.0.0.json: no such file or directory (run 'cuecard install')\n"},
      {"cache file cut short",
       [&] {
         write("cuecard.yaml", greeting);
         write("cuecard-lock.yaml", previous_lock);
         write(".cuecard/@acme__greeting@1.2.0.json", "{\"Name\": \"greeting\"");
       },
       "Error: cache miss for \"@acme/greeting\": parsing cached prompt \"@acme__greeting@1.2.0\": unexpected end "
       "of JSON input (run 'cuecard install')\n"},
      {"language with a capital", [&] { installedProject("Python"); }, "Error: unsupported language: \"Python\"\n"},
      {"no language", [&] { installedProject(""); }, "Error: unsupported language: \"\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path() / "generated");
    c.setup();
    write("generated/prompts.py", kPrevious);
    const std::string project = read("cuecard.yaml");
    const std::string lock = read("cuecard-lock.yaml");

    const Outcome got = generate();
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(read("generated/prompts.py"), kPrevious);
    EXPECT_EQ(read("cuecard.yaml"), project);
    EXPECT_EQ(read("cuecard-lock.yaml"), lock);
  }
}

// Schema warnings are printed only once a generator was found for the
// language: an unsupported language reports that alone.
TEST_F(Generate, UnsupportedLanguagePrintsNoWarnings) {
  write("cuecard.yaml", projectFile("\n    '@acme/greeting': ^1.0.0", "typescript-ish"));
  write("cuecard-lock.yaml", "resolved:\n" + lockEntry("@acme/greeting", "1.2.0", "^1.0.0"));
  PromptData greeting = record("greeting", "1.2.0", "Hello {{name}}");
  (*greeting.Files)[0].SchemaWarnings = std::vector<SchemaWarning>{{"properties.name", "no type"}};
  store(greeting);

  const Outcome got = generate();
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "Error: unsupported language: \"typescript-ish\"\n");
  EXPECT_EQ(read("generated/prompts.py"), "<missing>");
}

}  // namespace
}  // namespace cuecard::e2e
