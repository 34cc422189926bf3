/*
 * Builds and drives a throwaway TypeScript consumer project for tests of generated modules.
 * MissingTypeScriptTools checks the tool tree and node before anything is run. The
 * TypeScriptProject constructor then links zod of one major, mustache and the type packages into
 * the project's own node_modules and copies the generated modules in. Add places further sources,
 * Compile writes a tsconfig and runs tsc, and Run executes an emitted script with node, so a
 * Compile with emit must come before Run, which reads from out/. Every child process gets its
 * environment from toolEnv.
 */
#include "ts_project.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

namespace cuecard::e2e {

namespace fs = std::filesystem;

namespace {

// Returns an empty string for an unset variable, so toolEnv never copies from a null pointer when
// PATH or HOME is missing.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// The base environment handed to tsc and node: PATH and HOME taken from the test process, plus a
// fixed UTF-8 locale and NO_COLOR.
std::map<std::string, std::string> toolEnv() {
  return {{"PATH", env("PATH")}, {"HOME", env("HOME")}, {"LC_ALL", "C.UTF-8"}, {"NO_COLOR", "1"}};
}

}  // namespace

// Checks the entries in the listed order and reports only the first absent one; an empty result
// means every entry exists and node started.
std::string MissingTypeScriptTools(const fs::path& node_modules) {
  for (const char* part : {".bin/tsc", "zod3/package.json", "zod4/package.json", "mustache/package.json",
                           "@types/mustache/package.json", "@types/node/package.json"}) {
    if (!fs::exists(node_modules / part)) {
      return (node_modules / part).string() + " is missing: scripts/bootstrap installs it (npm ci in tests/)";
    }
  }
  // node is found through /usr/bin/env and the PATH from toolEnv, the same lookup Run uses, so a
  // passing probe means Run can start node.
  Launch probe;
  probe.args = {"node", "--version"};
  probe.env = toolEnv();
  if (RunProgram("/usr/bin/env", probe).status != 0) return "node is not on PATH: scripts/bootstrap installs it";
  return "";
}

TypeScriptProject::TypeScriptProject(const fs::path& node_modules, const fs::path& modules, const fs::path& dir,
                                     int zod)
    : node_modules_(node_modules), dir_(dir) {
  // The project's node_modules holds only symlinks, with zod3 or zod4 linked under the name zod so
  // imports of zod get the requested major; creating a link throws if one already exists, so each
  // project needs a fresh dir.
  const fs::path linked = dir_ / "node_modules";
  fs::create_directories(linked / "@types");
  fs::create_directory_symlink(node_modules_ / ("zod" + std::to_string(zod)), linked / "zod");
  fs::create_directory_symlink(node_modules_ / "mustache", linked / "mustache");
  for (const char* types : {"mustache", "node"}) {
    fs::create_directory_symlink(node_modules_ / "@types" / types, linked / "@types" / types);
  }
  fs::copy(modules, dir_ / "modules");
  // Marks the package CommonJS, which together with module nodenext makes tsc emit CommonJS files
  // that node loads from out/.
  std::ofstream(dir_ / "package.json") << R"({"private": true, "type": "commonjs"})" << "\n";
}

void TypeScriptProject::Add(const fs::path& file, const std::string& sub) {
  fs::create_directories(dir_ / sub);
  // overwrite_existing lets a file such as a shared support script be added again without an
  // error; the copy keeps its own file name under sub.
  fs::copy_file(file, dir_ / sub / file.filename(), fs::copy_options::overwrite_existing);
}

Outcome TypeScriptProject::Compile(const std::vector<std::string>& include, bool emit) const {
  // tsconfig.json is rewritten on every call, so only the latest include list and emit setting
  // apply; with rootDir "." and outDir out an emitted file mirrors its source path, e.g.
  // drivers/x.ts becomes out/drivers/x.js.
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
  run.env = toolEnv();
  return RunProgram((node_modules_ / ".bin" / "tsc").string(), run);
}

Outcome TypeScriptProject::Run(const std::string& script, const std::map<std::string, std::string>& extra) const {
  Launch launch;
  launch.args = {"node", (dir_ / "out" / script).string()};
  launch.dir = dir_;
  launch.env = toolEnv();
  // Entries of extra replace any base variable of the same name.
  for (const auto& [key, value] : extra) launch.env[key] = value;
  return RunProgram("/usr/bin/env", launch);
}

}  // namespace cuecard::e2e
