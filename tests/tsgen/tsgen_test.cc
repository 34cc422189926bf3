// Proves the TypeScript modules `cuecard generate` writes. Every fixture
// project (the Python tests' tests/pygen/fixtures and the TypeScript ones of
// tests/tsgen/fixtures) is installed into a temporary project and generated
// by the real binary; its driver script tests/tsgen/drivers/<fixture>.ts is
// compiled with it by tsc in strict mode and run by node's test runner, once
// against zod 3 and once against zod 4. One more test type-checks every
// module with the typed use in tests/tsgen/usage, whose @ts-expect-error
// lines prove the narrow types. tsc, both zod majors and mustache come from
// tests/node_modules, which scripts/bootstrap installs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture_project.h"
#include "harness.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kTsgenDir = CUECARD_TSGEN_DIR;
const fs::path kTestsDir = CUECARD_TESTS_DIR;
const fs::path kNodeModules = kTestsDir / "node_modules";

// The fixture projects, by name: the Python tests' and our own.
std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  for (const fs::path dir : {kTestsDir / "pygen" / "fixtures", kTsgenDir / "fixtures"}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path fixtureFile(const std::string& fixture) {
  const fs::path own = kTsgenDir / "fixtures" / (fixture + ".json");
  return fs::exists(own) ? own : kTestsDir / "pygen" / "fixtures" / (fixture + ".json");
}

fs::path modulePath(const fs::path& root, const std::string& fixture) {
  return root / "modules" / ("gen_" + fixture + ".ts");
}

void generateFixture(const fs::path& root, const std::string& fixture) {
  GenerateFixture(fixtureFile(fixture), root / "projects" / fixture, "typescript", modulePath(root, fixture));
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// What the test tools need and the bootstrap installs; empty when all is there.
std::string missingTools() {
  for (const char* part : {".bin/tsc", "zod3/package.json", "zod4/package.json", "mustache/package.json",
                           "@types/mustache/package.json", "@types/node/package.json"}) {
    if (!fs::exists(kNodeModules / part)) {
      return (kNodeModules / part).string() + " is missing: scripts/bootstrap installs it (npm ci in tests/)";
    }
  }
  Launch probe;
  probe.args = {"node", "--version"};
  probe.env = {{"PATH", env("PATH")}};
  if (RunProgram("/usr/bin/env", probe).status != 0) return "node is not on PATH: scripts/bootstrap installs it";
  return "";
}

#define REQUIRE_TOOLS()                                                  \
  do {                                                                   \
    if (const std::string missing = missingTools(); !missing.empty()) { \
      FAIL() << missing;                                                 \
    }                                                                    \
  } while (0)

// A consumer project that sees the zod major `zod` as `zod`: a directory
// with a node_modules of links into tests/node_modules, the generated
// modules under modules/, and a tsconfig in strict mode that compiles to
// CommonJS under out/.
class ConsumerProject {
 public:
  ConsumerProject(const fs::path& root, int zod) : dir_(root / ("zod" + std::to_string(zod))) {
    fs::create_directories(dir_ / "node_modules" / "@types");
    fs::create_directory_symlink(kNodeModules / ("zod" + std::to_string(zod)), dir_ / "node_modules" / "zod");
    fs::create_directory_symlink(kNodeModules / "mustache", dir_ / "node_modules" / "mustache");
    for (const char* types : {"mustache", "node"}) {
      fs::create_directory_symlink(kNodeModules / "@types" / types, dir_ / "node_modules" / "@types" / types);
    }
    fs::copy(root / "modules", dir_ / "modules");
    std::ofstream(dir_ / "package.json") << R"({"private": true, "type": "commonjs"})" << "\n";
  }

  const fs::path& dir() const { return dir_; }

  // Adds a copy of the file under `sub`.
  void add(const fs::path& file, const std::string& sub) {
    fs::create_directories(dir_ / sub);
    fs::copy_file(file, dir_ / sub / file.filename());
  }

  // One tsc run over `include`; emits JavaScript under out/ unless `emit`
  // is false.
  Outcome compile(const std::vector<std::string>& include, bool emit) const {
    const nlohmann::json config = {
        {"compilerOptions",
         {{"strict", true},
          {"target", "es2022"},
          {"module", "nodenext"},
          {"moduleResolution", "nodenext"},
          {"types", {"node"}},
          {"skipLibCheck", true},
          {"noEmit", !emit},
          {"rootDir", "."},
          {"outDir", "out"}}},
        {"include", include},
    };
    std::ofstream(dir_ / "tsconfig.json") << config.dump(2) << "\n";
    Launch run;
    run.args = {"-p", (dir_ / "tsconfig.json").string(), "--pretty", "false"};
    run.dir = dir_;
    run.env = {{"PATH", env("PATH")}, {"HOME", env("HOME")}};
    return RunProgram((kNodeModules / ".bin" / "tsc").string(), run);
  }

  // Runs a compiled script with node.
  Outcome run(const std::string& script, const std::map<std::string, std::string>& extra) const {
    Launch launch;
    launch.args = {"node", (dir_ / "out" / script).string()};
    launch.dir = dir_;
    launch.env = {{"PATH", env("PATH")}, {"HOME", env("HOME")}, {"LC_ALL", "C.UTF-8"}, {"NO_COLOR", "1"}};
    launch.env.insert(extra.begin(), extra.end());
    return RunProgram("/usr/bin/env", launch);
  }

 private:
  fs::path dir_;
};

class GeneratedModule : public ::testing::TestWithParam<std::string> {};

TEST_P(GeneratedModule, CompilesAndPassesItsDriverWithBothZodMajors) {
  REQUIRE_TOOLS();
  const std::string fixture = GetParam();
  const fs::path driver = kTsgenDir / "drivers" / (fixture + ".ts");
  ASSERT_TRUE(fs::exists(driver)) << "every fixture has its driver: " << driver;

  WorkDir root(fixture, "CUECARD_TSGEN_KEEP");
  ASSERT_NO_FATAL_FAILURE(generateFixture(root.path(), fixture));
  for (const int zod : {3, 4}) {
    SCOPED_TRACE("zod " + std::to_string(zod));
    ConsumerProject project(root.path(), zod);
    project.add(driver, "drivers");
    project.add(kTsgenDir / "drivers" / "support.ts", "drivers");
    const Outcome compiled = project.compile({"modules", "drivers"}, true);
    EXPECT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    ASSERT_TRUE(fs::exists(project.dir() / "out" / "drivers" / (fixture + ".js"))) << compiled.out;

    const Outcome ran = project.run("drivers/" + fixture + ".js",
                                    {{"CUECARD_FIXTURE", fixtureFile(fixture).string()},
                                     {"CUECARD_MODULE", modulePath(root.path(), fixture).string()}});
    EXPECT_EQ(ran.status, 0) << "module: " << modulePath(root.path(), fixture) << "\n" << ran.out << ran.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GeneratedModule, ::testing::ValuesIn(fixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

// One tsc run per zod major over every module and the typed use of them.
class TypeCheck : public ::testing::TestWithParam<int> {};

TEST_P(TypeCheck, StrictModeAcceptsEveryModuleAndItsTypedUse) {
  REQUIRE_TOOLS();
  WorkDir root("tsc-zod" + std::to_string(GetParam()), "CUECARD_TSGEN_KEEP");
  for (const auto& fixture : fixtureNames()) ASSERT_NO_FATAL_FAILURE(generateFixture(root.path(), fixture));
  ConsumerProject project(root.path(), GetParam());
  for (const auto& entry : fs::directory_iterator(kTsgenDir / "usage")) project.add(entry.path(), "usage");
  const Outcome checked = project.compile({"modules", "usage"}, false);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out, "");
}

INSTANTIATE_TEST_SUITE_P(Zod, TypeCheck, ::testing::Values(3, 4),
                         [](const ::testing::TestParamInfo<int>& param) { return "zod" + std::to_string(param.param); });

}  // namespace
}  // namespace cuecard::e2e
