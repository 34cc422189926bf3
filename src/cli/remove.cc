#include <ostream>

#include "base/error.h"
#include "cache/cache.h"
#include "cli/commands.h"
#include "cli/project.h"
#include "config/config.h"
#include "lockfile/lockfile.h"
#include "promptref/promptref.h"

namespace cuecard::cli {
namespace {

// The registry package a lock entry stands for.
const std::string& packageOf(const std::string& key, const lockfile::ResolvedPrompt& locked) {
  return locked.Package.empty() ? key : locked.Package;
}

// Deletes the cache file of a version nothing in the lock file needs any
// more. The lock file is already right; a stale cache file is harmless and
// the next install prunes it, so failures here are not reported.
void dropCachedVersion(const lockfile::Lockfile& lock, const std::string& package,
                       const std::string& version) {
  for (const auto& [key, locked] : lock.Resolved) {
    if (packageOf(key, locked) == package && locked.Version == version) return;
  }
  auto store = cache::New(std::string(kCacheDir));
  if (!store.ok()) return;
  auto ref = promptref::Parse(package);
  if (!ref.ok()) return;
  static_cast<void>(store->Remove(cache::Key(ref->Raw, ref->Name, version)));
}

}  // namespace

base::Status runRemove(CommandContext& cmd) {
  const std::string& key = cmd.Args().front();
  CUECARD_TRY(promptref::Parse(key));

  const std::string project_path(kProjectFile);
  auto loaded = config::Load(project_path);
  if (!loaded.ok()) return loaded.error();
  config::CuecardConfig project = std::move(loaded->Raw);
  if (project.Prompts.erase(key) == 0) return base::Error("prompt " + key + " not found in cuecard.yaml");
  CUECARD_TRY(config::Save(project_path, project));

  const std::string lock_path(kLockFile);
  auto lock = lockfile::Load(lock_path);
  if (!lock.ok() && !lock.error().Is(base::ErrorKind::kNotFound))
    return lock.error().Wrap("loading lockfile");
  if (lock.ok()) {
    if (auto found = lock->Resolved.find(key); found != lock->Resolved.end()) {
      const std::string package = packageOf(key, found->second);
      const std::string version = found->second.Version;
      lock->Resolved.erase(found);
      CUECARD_TRY(lockfile::Save(lock_path, *lock));
      dropCachedVersion(*lock, package, version);
    }
  }
  cmd.Out() << "Removed " << key << " from cuecard.yaml\n";
  return {};
}

}  // namespace cuecard::cli
