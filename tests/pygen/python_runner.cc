/*
 * Locates the python3 that the generated-module tests run with and builds the environment they run
 * in. FindPython asks the interpreter found on PATH for its path and pydantic version, then checks
 * that chevron imports. It records in the returned Python either a reason to skip or a reason to
 * fail.
 */
#include "python_runner.h"

#include <cstdlib>
#include <sstream>

#include "harness.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kTestsDir = CUECARD_TESTS_DIR;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable becomes an empty string, so PythonEnv always sets PATH and HOME.
  return value == nullptr ? "" : value;
}

}  // namespace

std::map<std::string, std::string> PythonEnv(const fs::path& modules) {
  // tests/python comes first on PYTHONPATH, so a module name present in both directories is
  // imported from tests/python; no bytecode is written into the module directories.
  return {{"PATH", env("PATH")},
          {"HOME", env("HOME")},
          {"PYTHONPATH", (kTestsDir / "python").string() + ":" + modules.string()},
          {"PYTHONDONTWRITEBYTECODE", "1"},
          {"PYTHONUTF8", "1"},
          {"CUECARD_PYGEN_MODULES", modules.string()}};
}

const Python& FindPython() {
  // The static is initialised once, on the first call, and its result is shared by every later
  // call.
  static const Python found = [] {
    Python py;
    Launch probe;
    probe.args = {"python3", "-c",
                  "import sys\n"
                  "try:\n"
                  "    import pydantic\n"
                  "except ImportError:\n"
                  "    print(sys.executable)\n"
                  "    print('none')\n"
                  "else:\n"
                  "    print(sys.executable)\n"
                  "    print(pydantic.VERSION)\n"};
    probe.env = PythonEnv(fs::temp_directory_path());
    const Outcome got = RunProgram("/usr/bin/env", probe);
    if (got.status != 0) {
      py.problem = "python3 is not on PATH: " + got.err;
      return py;
    }
    std::istringstream lines(got.out);
    std::string version;
    std::getline(lines, py.exe);
    std::getline(lines, version);
    // A missing pydantic prints none, which leads to a skip just as a 1.x version or empty output
    // does.
    if (!version.starts_with("2.")) {
      py.skip = py.exe + " has no pydantic 2 (found: " + version +
                "); the generated modules need it, and it cannot be installed from here";
      return py;
    }
    Launch chevron;
    chevron.args = {"-c", "import chevron"};
    chevron.env = PythonEnv(fs::temp_directory_path());
    const Outcome stand_in = RunProgram(py.exe, chevron);
    if (stand_in.status != 0) {
      py.problem = "the chevron stand-in of tests/python needs Debian's python3-pystache (scripts/bootstrap "
                   "installs it):\n" +
                   stand_in.err;
    }
    return py;
  }();
  return found;
}

}  // namespace cuecard::e2e
