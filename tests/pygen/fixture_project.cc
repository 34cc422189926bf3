/*
 * Writes a fixture project to disk and runs the real cuecard binary's generate command on it.
 * GenerateFixture stores each fixture entry's record in the project's .cuecard cache and fills the
 * project file and lock file from the same entries. It saves both files, then launches generate in
 * the project directory and checks its exit status, report and error text.
 */
#include "fixture_project.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/timefmt.h"
#include "cache/cache.h"
#include "config/config.h"
#include "generator/prompt_data.h"
#include "integrity/integrity.h"
#include "lockfile/lockfile.h"
#include "promptref/promptref.h"

namespace cuecard::e2e {

namespace fs = std::filesystem;

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

WorkDir::WorkDir(const std::string& name, const char* keep_variable) {
  const char* keep = std::getenv(keep_variable);
  if (keep != nullptr && *keep != '\0') {
    kept_ = fs::absolute(keep) / name;
    // Clears what an earlier run left under the kept directory, so only this run's modules are
    // there to look at.
    fs::remove_all(kept_);
    fs::create_directories(kept_);
  }
}

void GenerateFixture(const fs::path& fixture_file, const fs::path& project_dir, const std::string& language,
                     const fs::path& output) {
  // ordered_json keeps the fixture's member order when a record is dumped back to text below.
  const auto spec = nlohmann::ordered_json::parse(ReadWholeFile(fixture_file));
  fs::create_directories(project_dir);
  fs::create_directories(output.parent_path());

  auto store = cache::New((project_dir / ".cuecard").string());
  // A failing ASSERT here returns from GenerateFixture only; the calling test goes on unless it
  // checks for fatal failures.
  ASSERT_TRUE(store.ok()) << store.error().Text();
  config::CuecardConfig project;
  project.Output = {language, output.string()};
  lockfile::Lockfile lock = lockfile::NewLockfile();
  for (const auto& item : spec.at("entries")) {
    const std::string key = item.at("key");
    const std::string value = item.at("value");
    const std::string status = item.value("status", "PUBLISHED");
    auto entry = config::ParsePromptEntry(key, value);
    ASSERT_TRUE(entry.ok()) << entry.error().Text();
    auto package = promptref::Parse(entry->Package);
    ASSERT_TRUE(package.ok()) << package.error().Text();
    auto record = generator::UnmarshalPromptData(item.at("record").dump());
    ASSERT_TRUE(record.ok()) << key << ": " << record.error().Text();
    // The record's Ref and Name are replaced by the parsed package's and its Status by the
    // entry's, so the cache, lock file and project file agree.
    record->Ref = package->Raw;
    record->Name = package->Name;
    record->Status = status;
    auto stored = store->Store(*record);
    ASSERT_TRUE(stored.ok()) << stored.error().Text();

    // A key that repeats in the fixture overwrites the earlier entry here and in the lock file.
    project.Prompts[key] = value;
    lockfile::ResolvedPrompt& locked = lock.Resolved[key];
    if (entry->IsAlias()) locked.Package = entry->Package;
    locked.Version = record->Version;
    locked.IntegritySHA = integrity::Compute(*record);
    locked.Constraint = entry->Constraint;
    locked.Status = status;
    // A fixed resolve time keeps the written lock file the same on every run.
    locked.ResolvedAt = base::MakeTime(2025, 3, 1, 9, 15, 2);
  }
  auto saved = config::Save((project_dir / "cuecard.yaml").string(), project);
  ASSERT_TRUE(saved.ok()) << saved.error().Text();
  auto locked = lockfile::Save((project_dir / "cuecard-lock.yaml").string(), lock);
  ASSERT_TRUE(locked.ok()) << locked.error().Text();

  Launch run;
  run.args = {"generate"};
  run.dir = project_dir;
  run.env = CleanEnv(project_dir / "home");
  const Outcome got = RunCuecard(run);
  ASSERT_EQ(got.status, 0) << fixture_file << ": " << got.err;
  // For two entries, language python and output /w/out.py, the expected report is "Generated
  // python code for 2 prompt(s) → /w/out.py" followed by a newline.
  EXPECT_EQ(got.out, "Generated " + language + " code for " + std::to_string(spec.at("entries").size()) +
                         " prompt(s) → " + output.string() + "\n");
  EXPECT_EQ(got.err, "");
}

}  // namespace cuecard::e2e
