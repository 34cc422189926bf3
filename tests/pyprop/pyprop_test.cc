// Property test of the Python generator: random projects (schemas inside and
// outside the understood subset, odd names, metadata of every kind, tool
// pins) must either fail with an identifier collision or give a module that
// compiles, passes pyright's strict mode, imports and runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/timefmt.h"
#include "generator/python/python_generator.h"
#include "harness.h"
#include "pyprop/random_project.h"

namespace cuecard::pyprop {
namespace {

namespace fs = std::filesystem;

constexpr int kProjects = 100;

std::map<std::string, std::string> testEnv() {
  std::map<std::string, std::string> env;
  for (const char* name : {"PATH", "HOME", "PYENV_ROOT", "PYENV_VERSION"}) {
    if (const char* v = std::getenv(name)) env[name] = v;
  }
  env["LC_ALL"] = "C.UTF-8";
  env["PYTHONDONTWRITEBYTECODE"] = "1";
  return env;
}

e2e::Outcome run(const std::vector<std::string>& argv) {
  e2e::Launch launch;
  launch.args.assign(argv.begin() + 1, argv.end());
  launch.env = testEnv();
  return e2e::RunProgram(argv[0], launch);
}

std::string which(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    const fs::path candidate = fs::path(dir) / program;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

class PythonModuleProperty : public ::testing::Test {
 protected:
  void SetUp() override {
    python_ = which("python3");
    if (python_.empty()) GTEST_SKIP() << "python3 is not on PATH";
    const auto pydantic = run({python_, "-c", "import pydantic, sys; sys.exit(0 if pydantic.VERSION >= '2' else 1)"});
    if (pydantic.status != 0) GTEST_SKIP() << "python3 has no pydantic 2, which cannot be installed here";
  }

  // Writes the modules of every random project that generates; returns how
  // many did.
  int writeModules(const fs::path& dir) {
    int written = 0;
    for (int seed = 1; seed <= kProjects; ++seed) {
      RandomProject project(static_cast<std::uint32_t>(seed), true);
      const auto prompts = project.Next();
      auto gen = generator::python::NewPythonGenerator([] { return base::MakeTime(2026, 1, 2, 3, 4, 5); });
      const fs::path out = dir / ("project_" + std::to_string(seed) + ".py");
      const auto status = gen->Generate(out.string(), prompts);
      if (status.ok()) {
        ++written;
        continue;
      }
      // Odd names may legitimately map to one identifier; nothing else may fail.
      EXPECT_NE(status.error().Text().find("both generate the identifier"), std::string::npos)
          << "project " << seed << ": " << status.error().Text();
      EXPECT_FALSE(fs::exists(out)) << "a failed run left a module behind";
    }
    return written;
  }

  std::string python_;
};

TEST_F(PythonModuleProperty, RandomProjectsGiveValidModules) {
  e2e::TempDir tmp;
  const fs::path modules = tmp.path() / "modules";
  fs::create_directories(modules);
  const int written = writeModules(modules);
  // Collisions are rare; a generator that refuses most projects proves nothing.
  EXPECT_GE(written, kProjects * 2 / 3);

  const auto compiled = run({python_, "-m", "compileall", "-q", modules.string()});
  EXPECT_EQ(compiled.status, 0) << compiled.out << compiled.err;

  const std::string support = std::string(CUECARD_SOURCE_DIR) + "/tests/python";
  const auto exercised = run({python_, std::string(CUECARD_SOURCE_DIR) + "/tests/pyprop/exercise.py",
                              modules.string(), support});
  EXPECT_EQ(exercised.status, 0) << exercised.out << exercised.err;

  const std::string pyright = std::string(CUECARD_SOURCE_DIR) + "/tests/node_modules/.bin/pyright";
  ASSERT_TRUE(fs::exists(pyright)) << "pyright is missing; scripts/bootstrap installs it with npm ci in tests/";
  {
    std::ofstream config(tmp.path() / "pyrightconfig.json");
    config << R"({"include": ["modules"], "typeCheckingMode": "strict", "pythonVersion": "3.11", )"
           << R"("stubPath": ")" << CUECARD_SOURCE_DIR << R"(/tests/pygen/typings", )"
           // chevron is known from its stub only.
           << R"("reportMissingModuleSource": "none"})" << "\n";
  }
  const auto checked = run({pyright, "--project", (tmp.path() / "pyrightconfig.json").string(), "--pythonpath", python_});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

}  // namespace
}  // namespace cuecard::pyprop
