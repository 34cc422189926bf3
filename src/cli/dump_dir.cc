/*
 * Readies an export directory. A missing directory is created (0755), any other read error is
 * wrapped with the path, and a non-empty directory is refused unless force is set.
 */
#include "cli/dump_dir.h"

#include "base/fs.h"

namespace cuecard::cli {

base::Status prepareDumpDir(const std::string& dir, bool force) {
  auto entries = base::ReadDir(dir);
  if (!entries.ok()) {
    if (entries.error().Is(base::ErrorKind::kNotFound)) return base::MkdirAll(dir, 0755);
    return entries.error().Wrap("reading " + dir);
  }
  if (!entries->empty() && !force) return base::Error(dir + " is not empty; pass --force to overwrite");
  return {};
}

}  // namespace cuecard::cli
