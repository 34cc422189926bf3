#pragma once

// Test support: runs small JavaScript programs against generated text with
// node, so tests can check that what the generator writes reads back as
// intended. Tests skip when no node is on PATH.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace cuecard::generator::typescript::testutil {

/// Whether `node --version` runs and exits 0.
inline bool NodeAvailable() {
  return std::system("node --version >/dev/null 2>&1") == 0;
}

struct NodeRun {
  int status = -1;     ///< exit status, -1 when it did not exit normally
  std::string output;  ///< standard output and standard error
};

/// Writes `files` (name, content) and `script` (as check.js) into a fresh
/// directory and runs the script there with node. The directory is removed
/// when the script succeeds.
inline NodeRun RunNode(std::string_view script,
                       std::initializer_list<std::pair<std::string, std::string>> files = {}) {
  static int counter = 0;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string dir = ::testing::TempDir() + "nodecheck_" + std::to_string(getpid()) + "_" +
                          info->test_suite_name() + "_" + info->name() + "_" + std::to_string(++counter);
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  const auto write = [&](const std::string& name, std::string_view content) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << content;
  };
  for (const auto& [name, content] : files) write(name, content);
  write("check.js", script);
  NodeRun run;
  const int raw = std::system(("cd '" + dir + "' && node check.js >out.txt 2>&1").c_str());
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  std::ifstream in(dir + "/out.txt", std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  run.output = buf.str();
  // A failing run keeps its directory for a look at the files.
  if (run.status == 0) std::system(("rm -rf '" + dir + "'").c_str());
  return run;
}

}  // namespace cuecard::generator::typescript::testutil
