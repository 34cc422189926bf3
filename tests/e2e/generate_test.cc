// `generate` as users meet it: the real binary on a project whose project
// file, lock file and cache the test writes, offline.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Builds a cache record for "@acme/<name>" with status PUBLISHED and a single entrypoint file
// "main" holding content; record("greeting", "1.2.0", "Hi") gets Ref "@acme/greeting".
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
  // Emits one YAML entry indented under resolved:, with the key in single quotes. The package line
  // appears only for alias entries, and the hash and resolution time are fixed text, so entries
  // differ only in key, version, constraint, package and status.
  std::string text = "    '" + key + "':\n";
  if (!package.empty()) text += "        package: '" + package + "'\n";
  return text + "        version: " + version + "\n        integrity_sha: sha256-" + std::string(64, '0') +
         "\n        constraint: " + constraint + "\n        status: " + status +
         "\n        resolved_at: 2025-03-01T09:15:02.48113Z\n";
}

std::string projectFile(const std::string& prompts, const std::string& language = "python",
                        const std::string& file = "./generated/prompts.py") {
  // prompts is pasted directly after "prompts:", so callers pass newline-led entries indented four
  // spaces, or " {}" for an empty map. The API key stays an environment placeholder, which
  // generate never needs to expand in these tests.
  return "api_keys:\n    acme: ${ACME_API_KEY}\nprompts:" + prompts + "\noutput:\n    language: " + language +
         "\n    file: " + file + "\n";
}

// The text without white space, to look for generated code whatever its
// layout.
std::string squeezed(const std::string& text) {
  // Removes only spaces and newlines; tabs and other characters stay, so "a: 1,\n b" becomes
  // "a:1,b".
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

// Written to the output path before a run, so a test can tell whether generate replaced the module
// or left it as it was.
constexpr const char* kPrevious = "# the module of an earlier run\n";

// Each test gets its own project directory (holding cuecard.yaml, cuecard-lock.yaml, .cuecard and
// the output) and its own home directory.
class Generate : public ::testing::Test {
 protected:
  // Prepends "generate" to the extra words, so generate({"extra"}) runs "cuecard generate extra"
  // in dir_.
  Outcome generate(std::vector<std::string> extra = {}) {
    Launch run;
    run.args = {"generate"};
    run.args.insert(run.args.end(), extra.begin(), extra.end());
    run.dir = dir_.path();
    run.env = CleanEnv(home_.path());
    return RunCuecard(run);
  }

  // Paths are relative to dir_, and parent directories are created first. The temporary stream
  // flushes and closes at the end of the statement, so the file is complete before the next line.
  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((dir_.path() / name).parent_path());
    std::ofstream(dir_.path() / name, std::ios::binary) << text;
  }

  // Returns "<missing>" when the file cannot be opened, so an absent file is distinguishable from
  // an empty one and before-and-after snapshots of absent files still compare equal.
  std::string read(const std::string& name) const {
    std::ifstream in(dir_.path() / name, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Writes a cache file the way install leaves it.
  void store(const PromptData& data) const {
    // Goes through the real cache code at dir_/.cuecard, so file names and format are those
    // generate reads. A failed ASSERT returns only from this helper, and the calling test carries
    // on.
    auto opened = cache::New((dir_.path() / ".cuecard").string());
    ASSERT_TRUE(opened.ok()) << opened.error().Text();
    auto stored = opened->Store(data);
    ASSERT_TRUE(stored.ok()) << stored.error().Text();
  }

  // The project, lock and cache of a greeting prompt installed as itself and
  // under the alias @acme/old, and a summary prompt.
  void installedProject(const std::string& language = "python") {
    // Locks greeting at 1.2.0 and the alias @acme/old at 1.0.0 of the same package, and caches
    // both versions, so each key can only resolve to its own locked file. summary's constraint '*'
    // is quoted in both the project file and the lock.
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

  // Project directory, recreated per case by the table-driven tests.
  TempDir dir_;
  // HOME of the child, kept apart from the project.
  TempDir home_;
};

// Every failure before the generator runs names its cause, points to install
// where installing is the fix, and leaves every file as it was.
TEST_F(Generate, FailuresLeaveTheProjectUntouched) {
  // A valid lock for greeting that cases reuse once their failure point comes after lock loading.
  const std::string previous_lock = "resolved:\n" + lockEntry("@acme/greeting", "1.2.0", "^1.0.0");
  const std::string greeting = projectFile("\n    '@acme/greeting': ^1.0.0");
  // setup builds the directory state for one failure; err is the exact stderr expected.
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::string err;
  };
  // Cases follow the order in which generate checks its inputs: project file, lock file, cache
  // directory, each entry and its cache file, then the language. Each setup makes every earlier
  // step pass. Cache file names replace the "/" of a reference with two underscores, as the
  // expected messages show, and language names are case-sensitive.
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
    // Removes dir_ itself and recreates it with generated/, so no file from an earlier case
    // survives.
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path() / "generated");
    c.setup();
    // Written after setup, so every case, even one whose setup writes nothing, starts with an
    // earlier module that must survive.
    write("generated/prompts.py", kPrevious);
    // Snapshots are taken after setup; for absent files both sides read "<missing>".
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
  // A schema warning is attached, but with an unknown language only the language error may appear.
  // With no earlier module written, the output must still be absent afterwards.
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

// The generated code names each record after its project-file key: the alias
// entry carries the content of the package version it locked, and an edited
// constraint that was not installed yet changes nothing.
TEST_F(Generate, RecordsAreTheLockedVersionsUnderTheirKeys) {
  installedProject();
  std::string project = read("cuecard.yaml");
  // 24 is the length of "'@acme/greeting': ^1.0.0"; the constraint becomes '>=2.0.0' without
  // reinstalling, while the lock still says 1.2.0.
  project.replace(project.find("'@acme/greeting': ^1.0.0"), 24, "'@acme/greeting': '>=2.0.0'");
  write("cuecard.yaml", project);
  write("generated/prompts.py", kPrevious);

  // The extra words also check that generate ignores words it does not take.
  const Outcome got = generate({"extra", "words"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Generated python code for 3 prompt(s) → ./generated/prompts.py\n");
  EXPECT_EQ(got.err, "");
  const std::string module = read("generated/prompts.py");
  EXPECT_THAT(module, HasSubstr("PromptName = Literal[\"@acme/greeting\", \"@acme/old\", \"@acme/summary\"]\n"));
  const std::string code = squeezed(module);
  EXPECT_THAT(code, HasSubstr(R"("@acme/greeting":{"main":"Hello{{name}},from1.2.0",})"));
  EXPECT_THAT(code, HasSubstr(R"("@acme/old":{"main":"Hello{{name}},from1.0.0",})"));
  EXPECT_THAT(code, HasSubstr(R"("@acme/old":{"version":"1.0.0",})"));
  EXPECT_THAT(code, HasSubstr(R"("@acme/greeting":{"version":"1.2.0",})"));
  // The alias key gives the identifier, seen here with its space squeezed out of "class
  // _AcmeOldResult:".
  EXPECT_THAT(code, HasSubstr("class_AcmeOldResult:"));
  // The locked status wins over the cached one.
  EXPECT_THAT(code, HasSubstr("_draft_prompts:set[str]=set()"));
}

TEST_F(Generate, DraftStatusComesFromTheLockFile) {
  // The lock says DRAFT while the cache says PUBLISHED, so the draft set can only come from the
  // lock.
  write("cuecard.yaml", projectFile("\n    '@acme/greeting': draft"));
  write("cuecard-lock.yaml",
        "resolved:\n" + lockEntry("@acme/greeting", "1.3.0-rc.1", "draft", "", "DRAFT"));
  store(record("greeting", "1.3.0-rc.1", "Draft text"));  // cached as PUBLISHED

  const Outcome got = generate();
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_THAT(squeezed(read("generated/prompts.py")), HasSubstr(R"(_draft_prompts:set[str]={"@acme/greeting"})"));
}

TEST_F(Generate, SchemaWarningsInRecordFileAndWarningOrder) {
  // Both keys lock greeting 1.2.0, so one stored record serves both entries.
  write("cuecard.yaml", projectFile("\n    '@acme/greeting': ^1.0.0\n    '@acme/old': '@acme/greeting@^1.0.0'"));
  write("cuecard-lock.yaml", "resolved:\n" + lockEntry("@acme/greeting", "1.2.0", "^1.0.0") +
                                 lockEntry("@acme/old", "1.2.0", "^1.0.0", "@acme/greeting"));
  // Gives greeting two files with warnings. "(path: …)" is printed only for a non-empty path, and
  // warnings come out per key in project order, then per file, then in stored order.
  PromptData greeting = record("greeting", "1.2.0", "Hello {{name}}");
  PromptFile second;
  second.Name = "second";
  second.Content = "Again {{name}}";
  second.IsEntrypoint = true;
  second.SchemaWarnings = std::vector<SchemaWarning>{{"", "schema is empty"}};
  greeting.Files->push_back(second);
  (*greeting.Files)[0].SchemaWarnings =
      std::vector<SchemaWarning>{{"properties.name", "no type given"}, {"", "additionalProperties ignored"}};
  store(greeting);

  const Outcome got = generate();
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Generated python code for 2 prompt(s) → ./generated/prompts.py\n");
  // Both entries share the cached record; each reports under its own key.
  EXPECT_EQ(got.err,
            "[cuecard] @acme/greeting:main — warning: no type given (path: properties.name)\n"
            "[cuecard] @acme/greeting:main — warning: additionalProperties ignored\n"
            "[cuecard] @acme/greeting:second — warning: schema is empty\n"
            "[cuecard] @acme/old:main — warning: no type given (path: properties.name)\n"
            "[cuecard] @acme/old:main — warning: additionalProperties ignored\n"
            "[cuecard] @acme/old:second — warning: schema is empty\n");
}

TEST_F(Generate, EmptyProjectGeneratesAModuleWithoutPrompts) {
  // A lock entry without a project-file entry is ignored.
  write("cuecard.yaml", projectFile(" {}", "python", "prompts.py"));
  write("cuecard-lock.yaml", "resolved:\n" + lockEntry("@acme/greeting", "1.2.0", "^1.0.0"));

  const Outcome got = generate();
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Generated python code for 0 prompt(s) → prompts.py\n");
  EXPECT_EQ(got.err, "");
  EXPECT_THAT(read("prompts.py"), HasSubstr("PromptName = Literal[None]\n"));
}

// The module is written with mode 0666 less the umask, into directories
// created as needed.
TEST_F(Generate, ModuleModeFollowsTheUmask) {
  installedProject();
  std::string project = read("cuecard.yaml");
  // 22 is the length of "./generated/prompts.py"; the new path needs two directories that do not
  // yet exist.
  project.replace(project.find("./generated/prompts.py"), 22, "deep/er/prompts.py");
  write("cuecard.yaml", project);

  // The umask is process-wide and inherited by the spawned binary; 0666 less 027 gives 0640, owner
  // read-write and group read. It is restored right after the run so other tests keep the old
  // mask.
  const mode_t previous = ::umask(027);
  const Outcome got = generate();
  ::umask(previous);
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Generated python code for 3 prompt(s) → deep/er/prompts.py\n");
  const auto perms = fs::status(dir_.path() / "deep/er/prompts.py").permissions();
  EXPECT_EQ(perms, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Failures of the generator are wrapped once and leave an earlier module as
// it was.
TEST_F(Generate, GeneratorFailuresKeepTheEarlierModule) {
  // Each case gets past config, lock and cache, so the failure comes from code generation and must
  // carry the "generating code:" prefix once.
  struct Case {
    std::string name;
    std::string prompts;
    std::vector<PromptData> records;
    std::string output;
    std::string err;
  };
  // "my-prompt" and "my_prompt" differ only by dash versus underscore, and both map to the same
  // generated identifier.
  PromptData my_dash = record("my-prompt", "1.0.0", "a");
  PromptData my_underscore = record("my_prompt", "1.0.0", "b");
  PromptData bad_wire = record("caller", "1.0.0", "c");
  generator::ToolPin pin;
  // A tool alias with a space, which the wire-name rule in the expected message does not allow.
  pin.Alias = "get weather";
  pin.Ref = "@acme/weather";
  pin.Version = "1.0.0";
  pin.Status = "PUBLISHED";
  bad_wire.Tools.push_back(pin);
  const std::vector<Case> cases = {
      {"identifier collision",
       "\n    '@acme/my-prompt': ^1.0.0\n    '@acme/my_prompt': ^1.0.0",
       {my_dash, my_underscore},
       "./generated/prompts.py",
       "Error: generating code: prompt @acme/my-prompt and prompt @acme/my_prompt both generate the identifier "
       "\"_AcmeMyPromptMetadata\"; rename one of them, or install the prompt under a different alias (cuecard add "
       "--alias)\n"},
      {"wire name providers reject",
       "\n    '@acme/caller': ^1.0.0",
       {bad_wire},
       "./generated/prompts.py",
       "Error: generating code: prompt \"@acme/caller\" pins tool \"@acme/weather\" under the wire name \"get "
       "weather\", which providers reject (must match ^[a-zA-Z0-9_-]{1,64}$)\n"},
      {"output directory taken by a file",
       "\n    '@acme/caller': ^1.0.0",
       {record("caller", "1.0.0", "c")},
       "./generated/prompts.py/inner.py",
       "Error: generating code: creating output directory: mkdir generated/prompts.py: not a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    // Every record is locked with the constraint ^1.0.0 and its own version, matching the project
    // entries of each case.
    std::string lock = "resolved:\n";
    for (const auto& data : c.records) {
      store(data);
      lock += lockEntry(data.Ref, data.Version, "^1.0.0");
    }
    write("cuecard.yaml", projectFile(c.prompts, "python", c.output));
    write("cuecard-lock.yaml", lock);
    // In the third case this earlier module is the file that blocks creating the output directory
    // generated/prompts.py.
    write("generated/prompts.py", kPrevious);

    const Outcome got = generate();
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(read("generated/prompts.py"), kPrevious);
  }
}

}  // namespace
}  // namespace cuecard::e2e
