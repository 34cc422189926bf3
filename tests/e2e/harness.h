#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cuecard::e2e {

/// One run of a program.
struct Launch {
  std::vector<std::string> args;           ///< the words after the program name
  std::filesystem::path dir;               ///< working directory; empty: the test's own
  std::map<std::string, std::string> env;  ///< the program's whole environment
  std::string input;                       ///< standard input
};

/// What a run produced. `status` is the exit status, or 128 plus the number
/// of the signal that ended the program.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

/// Starts the program without a shell, feeds it the input, collects both
/// output streams and waits for it to end.
Outcome RunProgram(const std::string& path, const Launch& launch);

/// Runs the cuecard binary of this build.
Outcome RunCuecard(const Launch& launch);

/// A small environment that keeps the program away from the user's own
/// files: PATH, HOME and XDG_CONFIG_HOME under `home`, and the C locale.
std::map<std::string, std::string> CleanEnv(const std::filesystem::path& home);

/// A directory that exists for the lifetime of the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace cuecard::e2e
