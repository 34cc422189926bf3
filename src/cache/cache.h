#pragma once

#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "generator/prompt_data.h"

namespace cuecard::cache {

/// The cache directory, a fixed path in the current directory.
inline constexpr std::string_view kDirName = ".cuecard";

/// The cache key of a prompt version: `ref` (or `name` when `ref` is empty)
/// with every / replaced by two underscores, then @ and the version:
/// Key("@acme/greeting", "greeting", "1.2.0") is "@acme__greeting@1.2.0".
std::string Key(std::string_view ref, std::string_view name, std::string_view version);

/// One JSON file per prompt version, named by its key plus ".json". A key
/// that would name anything but a plain file inside the directory (holding
/// / or \ or NUL, or being "." or "..") is refused before any file is
/// touched.
class Cache {
 public:
  /// The cache directory.
  const std::string& Dir() const { return dir_; }

  /// Writes the record atomically (mode 0644) under the key of its Ref, Name
  /// and Version, replacing an existing file. Failures:
  /// "cache: cannot store prompt %q with empty version",
  /// "cache: invalid version %q", "cache: invalid reference %q",
  /// "marshaling prompt data: %w"; write failures are returned unchanged.
  base::Status Store(const generator::PromptData& data) const;

  /// Reads the record of a key. Failures: "reading cached prompt %q: %w"
  /// (a missing file keeps kind kNotFound), "parsing cached prompt %q: %w",
  /// "cache: invalid key %q".
  base::Result<generator::PromptData> Load(const std::string& key) const;

  /// Deletes the file of a key; a missing file is fine. Failures:
  /// "removing cached prompt %q: %w", "cache: invalid key %q".
  base::Status Remove(const std::string& key) const;

  /// Deletes every *.json file of the directory whose key is not in `keep`;
  /// sub-directories and other files stay. Failures: "reading cache dir: %w",
  /// "pruning cache entry %q: %w" (stops at the first).
  base::Status PruneTo(const std::set<std::string>& keep) const;

 private:
  friend base::Result<Cache> New(const std::string& dir);
  explicit Cache(std::string dir) : dir_(std::move(dir)) {}
  /// The file of a key inside the directory.
  std::string path(std::string_view key) const;

  std::string dir_;
};

/// Opens the cache at `dir`, creating it and missing parents with mode 0755.
/// Failure: "creating cache dir: %w".
base::Result<Cache> New(const std::string& dir);

}  // namespace cuecard::cache
