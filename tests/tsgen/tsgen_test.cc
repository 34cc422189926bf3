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
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_project.h"
#include "harness.h"
#include "ts_project.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kTsgenDir = CUECARD_TSGEN_DIR;
const fs::path kTestsDir = CUECARD_TESTS_DIR;
const fs::path kNodeModules = kTestsDir / "node_modules";

// The fixture projects, by name: the Python tests' and our own.
std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  for (const fs::path& dir : {kTestsDir / "pygen" / "fixtures", kTsgenDir / "fixtures"}) {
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

#define REQUIRE_TOOLS()                                                                    \
  do {                                                                                     \
    if (const std::string missing = MissingTypeScriptTools(kNodeModules); !missing.empty()) \
      FAIL() << missing;                                                                   \
  } while (0)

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
    TypeScriptProject project(kNodeModules, root.path() / "modules", root.path() / ("zod" + std::to_string(zod)), zod);
    project.Add(driver, "drivers");
    project.Add(kTsgenDir / "drivers" / "support.ts", "drivers");
    const Outcome compiled = project.Compile({"modules", "drivers"}, true);
    EXPECT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    ASSERT_TRUE(fs::exists(project.dir() / "out" / "drivers" / (fixture + ".js"))) << compiled.out;

    const Outcome ran = project.Run("drivers/" + fixture + ".js",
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
  TypeScriptProject project(kNodeModules, root.path() / "modules", root.path() / "consumer", GetParam());
  for (const auto& entry : fs::directory_iterator(kTsgenDir / "usage")) project.Add(entry.path(), "usage");
  const Outcome checked = project.Compile({"modules", "usage"}, false);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out, "");
}

INSTANTIATE_TEST_SUITE_P(Zod, TypeCheck, ::testing::Values(3, 4),
                         [](const ::testing::TestParamInfo<int>& param) { return "zod" + std::to_string(param.param); });

}  // namespace
}  // namespace cuecard::e2e
