#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/timefmt.h"
#include "fetcher/fetcher.h"

namespace cuecard::resolver {

/// What one Install pass works on and how.
struct Options {
  std::string ConfigPath;               ///< the project file, cuecard.yaml
  std::string LockfilePath;             ///< the lock file, cuecard-lock.yaml
  std::string CacheDir;                 ///< the cache directory, .cuecard
  bool Frozen = false;                  ///< refuse to change the lock file; list the differences instead
  bool Verbose = false;                 ///< trace the registry traffic on standard error
  bool ForceAll = false;                ///< fetch every entry again
  std::vector<std::string> UpdateOnly;  ///< project-file keys to fetch again
};

/// Makes the registry client of one workspace.
using ClientFactory = std::function<std::unique_ptr<fetcher::Client>(const std::string& workspace)>;

/// One project-file entry after a pass.
struct ResolvedEntry {
  std::string Alias;  ///< the project-file key
  std::string Package;
  std::string Version;
  std::string Constraint;
  std::string Status;
  bool Fetched = false;  ///< asked from the registry (else reused from the lock file and cache)

  bool operator==(const ResolvedEntry&) const = default;
};

/// The report of a pass: every entry, grouped by workspace (workspaces in
/// byte order, entries in key order), and the draft warnings.
struct Result {
  std::vector<ResolvedEntry> Entries;
  std::vector<std::string> DraftWarnings;
};

/// One way in which a fresh resolution differs from the lock file.
struct PromptDiff {
  std::string Name;  ///< the project-file key
  std::string OldVersion;
  std::string NewVersion;
  std::string OldConstraint;
  std::string NewConstraint;
  std::string Reason;

  /// "  + KEY@NEW (new)", "  ~ KEY: OLD → NEW (REASON)", "  ~ KEY: OLD → NEW"
  /// or "  - KEY@OLD (removed)".
  std::string String() const;

  bool operator==(const PromptDiff&) const = default;
};

/// The failure of a frozen pass whose lock file is out of date, of kind
/// kFrozen: "lockfile is out of date (--frozen mode):\n" and one line per
/// difference, each ending in a line break.
base::Error FrozenError(const std::vector<PromptDiff>& diffs);

/// Appended to a registry failure of a workspace that has no API key.
inline constexpr std::string_view kAnonymousHint =
    "\n(no API key configured for this workspace — anonymous access only sees public prompts; if the prompt "
    "is "
    "private, add a key to api_keys in cuecard.yaml)";

/// Resolves the entries of the project file into pinned, verified and cached
/// versions and writes the lock file.
class Resolver {
 public:
  /// A resolver with the default client factory and the system clock.
  static Resolver New(Options opts) { return Resolver(std::move(opts)); }
  explicit Resolver(Options opts);

  /// Replaces the default factory, which builds a fetcher client on the
  /// project file's endpoint with the workspace's API key, every time it is
  /// asked.
  void SetClientFactory(ClientFactory factory) { factory_ = std::move(factory); }

  /// Replaces the clock that stamps fetched versions.
  void SetClock(base::Clock clock) { clock_ = std::move(clock); }

  /// One pass, one request at a time: validates the prompt names of every
  /// workspace, reuses each locked version whose constraint and package are
  /// unchanged and whose cached copy still matches its digest, fetches and
  /// caches the others, writes the lock file and prunes the cache to what
  /// it references. A failure leaves the lock file as it was; versions
  /// fetched before it stay in the cache. Frozen, a lock file that would
  /// change fails with FrozenError and is not written.
  base::Result<Result> Install();

 private:
  Options opts_;
  ClientFactory factory_;
  base::Clock clock_;
};

}  // namespace cuecard::resolver
