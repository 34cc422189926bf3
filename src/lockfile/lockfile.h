#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/timefmt.h"

namespace cuecard::lockfile {

/// The lock file, a fixed path in the current directory.
inline constexpr std::string_view kFileName = "cuecard-lock.yaml";

/// What one project-file entry was resolved to, fields in file order.
struct ResolvedPrompt {
  /// The registry reference @workspace/name; set only for alias entries,
  /// where it differs from the key. Not written when empty.
  std::string Package;
  std::string Version;       ///< the exact version resolved
  std::string IntegritySHA;  ///< "sha256-" and 64 lowercase hex digits
  std::string Constraint;    ///< the project file's constraint at resolution time
  std::string Status;        ///< PUBLISHED or DRAFT
  /// When the version was last fetched. An entry without a time holds
  /// 0001-01-01T00:00:00Z, the time that such an entry is written back with.
  base::Time ResolvedAt = base::MakeTime(1, 1, 1, 0, 0, 0);

  bool operator==(const ResolvedPrompt&) const = default;
};

/// The lock file: project-file key to its resolution.
struct Lockfile {
  std::map<std::string, ResolvedPrompt> Resolved;

  bool operator==(const Lockfile&) const = default;
};

/// A lock file without entries.
Lockfile NewLockfile();

/// Reads and decodes a lock file. Failures: "reading lockfile: %w" (a
/// missing file keeps kind kNotFound), "parsing lockfile: %w". A missing or
/// empty `resolved` is an empty map; other keys are ignored.
base::Result<Lockfile> Load(const std::string& path);

/// Writes the lock file atomically with mode 0644: the single key `resolved`,
/// entries in the natural order of their keys, four spaces of indentation,
/// `package` only when set, `resolved_at` plain in RFC 3339 at UTC with
/// the fraction trimmed of zeros; no entries give `resolved: {}`. A write
/// failure is returned unchanged.
base::Status Save(const std::string& path, const Lockfile& lock);

/// The text Save writes.
std::string Encode(const Lockfile& lock);

}  // namespace cuecard::lockfile
