#pragma once

#include <filesystem>
#include <string>

#include "harness.h"

namespace cuecard::e2e {

/// Installs a fixture project into `project_dir` (project file, lock file and
/// cache files written the way install writes them, the output set to
/// `language` and `output`) and generates its module with the real binary,
/// checking the run's exit status and report with gtest assertions.
///
/// A fixture is {"entries": [{"key", "value", "status", "record"}]}: the
/// project-file entry, the status the lock file records (PUBLISHED when
/// left out) and the cached record of the package it resolves to, in the
/// cache-file form (Ref and Name come from the package).
void GenerateFixture(const std::filesystem::path& fixture_file, const std::filesystem::path& project_dir,
                     const std::string& language, const std::filesystem::path& output);

/// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

/// Where a test generates its modules: a fresh temporary directory, or, to
/// look at them after the run, the sub-directory `name` of the directory
/// named by the environment variable `keep_variable` when it is set.
class WorkDir {
 public:
  WorkDir(const std::string& name, const char* keep_variable);
  const std::filesystem::path& path() const { return kept_.empty() ? temp_.path() : kept_; }

 private:
  TempDir temp_;
  std::filesystem::path kept_;
};

}  // namespace cuecard::e2e
