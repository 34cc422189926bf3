#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace cuecard::e2e {

/// What running generated TypeScript needs and scripts/bootstrap installs
/// (tsc, zod 3 and 4, mustache and the type packages under `node_modules`,
/// node on PATH): a message naming the first missing piece, or empty.
std::string MissingTypeScriptTools(const std::filesystem::path& node_modules);

/// A consumer project that sees the zod major `zod` as `zod`: the directory
/// `dir` with a node_modules of links into the test tools, a copy of the
/// generated modules under modules/, and a tsconfig in strict mode that
/// compiles to CommonJS under out/.
class TypeScriptProject {
 public:
  TypeScriptProject(const std::filesystem::path& node_modules, const std::filesystem::path& modules,
                    const std::filesystem::path& dir, int zod);

  const std::filesystem::path& dir() const { return dir_; }

  /// Adds a copy of `file` under the sub-directory `sub`.
  void Add(const std::filesystem::path& file, const std::string& sub);

  /// One tsc run over the directories `include`; emits JavaScript under out/
  /// when `emit`.
  Outcome Compile(const std::vector<std::string>& include, bool emit) const;

  /// Runs the compiled script out/`script` with node, with `extra` added to
  /// a small environment.
  Outcome Run(const std::string& script, const std::map<std::string, std::string>& extra) const;

 private:
  std::filesystem::path node_modules_;
  std::filesystem::path dir_;
};

}  // namespace cuecard::e2e
