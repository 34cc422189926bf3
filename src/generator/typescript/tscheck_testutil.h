#pragma once

// Test support: type-checks generated modules with tsc in strict mode against
// zod 3 or zod 4 and runs them with node, using the tools installed under
// tests/node_modules (npm ci in tests/). Tests skip when they are missing.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

namespace cuecard::generator::typescript::testutil {

inline std::string TestNodeModules() {
  return std::string(CUECARD_TESTDATA) + "/../node_modules";
}

/// Empty when tsc, both zod majors, mustache and the type packages are
/// installed and node runs; otherwise what is missing.
inline std::string MissingTypeScriptTools() {
  for (const char* part : {".bin/tsc", "zod3/package.json", "zod4/package.json", "mustache/package.json",
                           "@types/mustache/package.json", "@types/node/package.json"}) {
    const std::string path = TestNodeModules() + "/" + part;
    if (::access(path.c_str(), F_OK) != 0) return path + " is missing (npm ci in tests/ installs it)";
  }
  if (std::system("node --version >/dev/null 2>&1") != 0) return "node is not on PATH";
  return "";
}

struct TSRun {
  int status = -1;     ///< exit status of the last step, -1 when it did not exit normally
  std::string output;  ///< standard output and standard error
};

/// Writes `files` (name, content) into a fresh CommonJS project that sees zod
/// `zod_major` as `zod`, and compiles it with tsc (strict, unused locals and
/// parameters reported). When `script` names one of the files, the project
/// is emitted to out/ and out/<script>.js runs with node. The directory is
/// removed when every step succeeds.
inline TSRun CompileAndRun(int zod_major, std::initializer_list<std::pair<std::string, std::string>> files,
                           const std::string& script = "") {
  static int counter = 0;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string dir = ::testing::TempDir() + "tscheck_" + std::to_string(getpid()) + "_" +
                          info->test_suite_name() + "_" + info->name() + "_" + std::to_string(++counter);
  const std::string modules = TestNodeModules();
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/node_modules/@types'").c_str());
  std::system(("ln -s '" + modules + "/zod" + std::to_string(zod_major) + "' '" + dir + "/node_modules/zod' && ln -s '" +
               modules + "/mustache' '" + dir + "/node_modules/mustache' && ln -s '" + modules +
               "/@types/mustache' '" + dir + "/node_modules/@types/mustache' && ln -s '" + modules +
               "/@types/node' '" + dir + "/node_modules/@types/node'")
                  .c_str());
  const auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << content;
  };
  write("package.json", R"({"private": true, "type": "commonjs"})"
                        "\n");
  write("tsconfig.json", std::string(R"({
  "compilerOptions": {
    "strict": true,
    "noUnusedLocals": true,
    "noUnusedParameters": true,
    "target": "es2020",
    "module": "nodenext",
    "moduleResolution": "nodenext",
    "types": ["node"],
    "skipLibCheck": true,
    "noEmit": )") + (script.empty() ? "true" : "false") + R"(,
    "outDir": "out"
  },
  "include": ["*.ts"]
}
)");
  for (const auto& [name, content] : files) write(name, content);
  std::string command = "cd '" + dir + "' && '" + modules + "/.bin/tsc' -p tsconfig.json --pretty false";
  if (!script.empty()) command += " && node out/" + script + ".js";
  TSRun run;
  const int raw = std::system((command + " >out.txt 2>&1").c_str());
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
