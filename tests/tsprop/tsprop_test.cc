// Property test of the TypeScript generator: random projects (schemas inside
// and outside the understood subset, odd names, metadata of every kind, tool
// pins, decision prompts) must either fail with an identifier collision or
// give a module that passes tsc's strict mode with zod 3 and with zod 4,
// loads under node and runs (tests/tsprop/exercise.ts).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/timefmt.h"
#include "generator/typescript/typescript_generator.h"
#include "harness.h"
#include "pyprop/random_project.h"
#include "ts_project.h"

namespace cuecard::tsprop {
namespace {

namespace fs = std::filesystem;

constexpr int kProjects = 100;

const fs::path kSourceDir = CUECARD_SOURCE_DIR;
const fs::path kNodeModules = kSourceDir / "tests" / "node_modules";

// What exercise.ts checks of a prompt.
nlohmann::json facts(const generator::PromptData& prompt) {
  if (prompt.IsDecision()) {
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& question : prompt.Decision->Questions) ids.push_back(question.ID);
    return {{"name", prompt.DisplayRef()}, {"version", prompt.Version}, {"decision", true}, {"questionIds", ids}};
  }
  nlohmann::json entrypoints = nlohmann::json::array();
  if (prompt.Files) {
    for (const auto& file : *prompt.Files) {
      if (file.IsEntrypoint) entrypoints.push_back(file.Name);
    }
  }
  return {{"name", prompt.DisplayRef()},
          {"version", prompt.Version},
          {"entrypoints", entrypoints},
          {"hasOutput", prompt.OutputSchema.has_value()},
          {"hasTools", !prompt.Tools.empty()}};
}

TEST(TypeScriptModuleProperty, RandomProjectsGiveValidModules) {
  if (const std::string missing = e2e::MissingTypeScriptTools(kNodeModules); !missing.empty()) FAIL() << missing;
  e2e::TempDir tmp;
  const fs::path modules = tmp.path() / "modules";
  fs::create_directories(modules);

  nlohmann::json manifest = nlohmann::json::object();
  int written = 0;
  int decisions = 0;
  for (int seed = 1; seed <= kProjects; ++seed) {
    pyprop::RandomProject project(static_cast<std::uint32_t>(seed), true);
    const auto prompts = project.Next();
    auto gen = generator::typescript::NewTypeScriptGenerator([] { return base::MakeTime(2026, 1, 2, 3, 4, 5); });
    const std::string file = "project_" + std::to_string(seed) + ".ts";
    const auto status = gen->Generate((modules / file).string(), prompts);
    if (!status.ok()) {
      // Odd names may legitimately map to one identifier; nothing else may fail.
      EXPECT_NE(status.error().Text().find("both generate the identifier"), std::string::npos)
          << "project " << seed << ": " << status.error().Text();
      EXPECT_FALSE(fs::exists(modules / file)) << "a failed run left a module behind";
      continue;
    }
    ++written;
    nlohmann::json& listed = manifest[file] = nlohmann::json::array();
    for (const auto& prompt : prompts) {
      listed.push_back(facts(prompt));
      if (prompt.IsDecision()) ++decisions;
    }
  }
  // Collisions are rare; a generator that refuses most projects proves nothing.
  EXPECT_GE(written, kProjects * 2 / 3);
  EXPECT_GT(decisions, kProjects / 4) << "too few decision prompts came through to prove their section";
  std::ofstream(tmp.path() / "manifest.json") << manifest.dump(2) << "\n";

  for (const int zod : {3, 4}) {
    SCOPED_TRACE("zod " + std::to_string(zod));
    e2e::TypeScriptProject consumer(kNodeModules, modules, tmp.path() / ("zod" + std::to_string(zod)), zod);
    consumer.Add(kSourceDir / "tests" / "tsprop" / "exercise.ts", "tsprop");
    const auto compiled = consumer.Compile({"modules", "tsprop"}, true);
    EXPECT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    const auto ran = consumer.Run("tsprop/exercise.js", {{"CUECARD_MANIFEST", (tmp.path() / "manifest.json").string()}});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  }
}

}  // namespace
}  // namespace cuecard::tsprop
