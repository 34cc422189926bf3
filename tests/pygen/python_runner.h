#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace cuecard::e2e {

/// The interpreter the tests run generated Python modules with: python3 as
/// found on the test's PATH, the one scripts/test gives pydantic 2. `skip`
/// explains why the tests cannot run here; `problem` is a missing piece the
/// bootstrap should have installed.
struct Python {
  std::string exe;
  std::string skip;
  std::string problem;
};

/// Found once per test program.
const Python& FindPython();

/// The environment a generated module runs in: the test-only chevron module
/// of tests/python and the modules in `modules` on the import path.
std::map<std::string, std::string> PythonEnv(const std::filesystem::path& modules);

}  // namespace cuecard::e2e

/// Fails the test when a tool is missing, skips it when python3 has no
/// pydantic 2 (which cannot be installed from here).
#define CUECARD_REQUIRE_PYTHON()                                                                             \
  do {                                                                                                       \
    if (!::cuecard::e2e::FindPython().problem.empty()) FAIL() << ::cuecard::e2e::FindPython().problem;       \
    if (!::cuecard::e2e::FindPython().skip.empty()) GTEST_SKIP() << ::cuecard::e2e::FindPython().skip;      \
  } while (0)
