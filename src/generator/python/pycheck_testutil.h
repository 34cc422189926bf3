#pragma once

// Test support: runs small Python scripts against generated text, so tests
// can check that what the generator writes is Python that reads back as
// intended. Tests skip when no python3 is on PATH.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace cuecard::generator::python::testutil {

/// Whether `python3 -c CODE` runs and exits 0.
inline bool PythonHas(const std::string& code) {
  const std::string cmd = "python3 -c '" + code + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

struct PyRun {
  int status = -1;     ///< exit status, -1 when it did not exit normally
  std::string output;  ///< standard output and standard error
};

/// Writes `files` (name, content) and `script` into a fresh directory and
/// runs the script there with python3. The directory is removed when the
/// script succeeds.
inline PyRun RunPython(std::string_view script,
                       std::initializer_list<std::pair<std::string, std::string>> files = {}) {
  static int counter = 0;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string dir = ::testing::TempDir() + "pycheck_" + std::to_string(getpid()) + "_" +
                          info->test_suite_name() + "_" + info->name() + "_" + std::to_string(++counter);
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  const auto write = [&](const std::string& name, std::string_view content) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << content;
  };
  for (const auto& [name, content] : files) write(name, content);
  write("check.py", script);
  PyRun run;
  const int raw = std::system(("cd '" + dir + "' && python3 check.py >out.txt 2>&1").c_str());
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  std::ifstream in(dir + "/out.txt", std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  run.output = buf.str();
  // A failing run keeps its directory for a look at the files.
  if (run.status == 0) std::system(("rm -rf '" + dir + "'").c_str());
  return run;
}

}  // namespace cuecard::generator::python::testutil
