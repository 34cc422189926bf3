/*
 * Install reads the project config and the existing lock file and groups the prompt entries by
 * workspace. It validates each workspace's prompt names with one client per workspace, then
 * resolves every entry through Pass. Pass reuses a locked version whose cached copy passes its
 * integrity check; otherwise it fetches the version from the registry and stores it in the cache.
 * The outcomes form a fresh lock file. In frozen mode any difference from the existing file aborts
 * before saving. After saving, the cache is pruned to the keys of the fresh entries.
 */
#include "resolver/resolver.h"

#include <map>
#include <set>

#include "base/text.h"
#include "cache/cache.h"
#include "config/config.h"
#include "generator/prompt_data.h"
#include "integrity/integrity.h"
#include "lockfile/lockfile.h"
#include "promptref/promptref.h"

namespace cuecard::resolver {
namespace {

using base::Error;
using base::Status;
using generator::PromptData;

/// A project-file entry with its parsed package reference.
struct entryWithRef {
  config::PromptEntry entry;
  // Parsed from entry.Package once while grouping, so later steps reuse it.
  promptref::PromptRef ref;
};

/// What the per-entry step decided for one entry.
struct resolvedPromptInternal {
  std::string Version;
  std::string Status;
  std::string integritySHA;
  base::Time resolvedAt;
  // True only when the registry was asked; reported as the entry's Fetched flag.
  bool fetched = false;
  std::vector<std::string> draftTools;
};

/// The entries of one workspace and what the pass needs to know about it.
struct workspaceGroup {
  std::vector<entryWithRef> entries;
  bool anonymous = true;  ///< no API key: the registry shows public prompts only
};

// Aliases come in tool order; duplicates are kept.
std::vector<std::string> draftToolsOf(const PromptData& data) {
  std::vector<std::string> aliases;
  for (const auto& tool : data.Tools) {
    if (tool.Status == fetcher::kStatusDraft) aliases.push_back(tool.Alias);
  }
  return aliases;
}

// The version names a cache file; a registry answer must not be able to make
// that name point outside the cache directory.
Status checkVersionText(const std::string& version) {
  // The string_view has an explicit length of 3, so the NUL character is part of the set; a plain
  // literal would end at it. For example, "1.2.0" passes, while ".." and "a/b" are refused.
  const bool unsafe = version == "." || version == ".." ||
                      version.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos;
  if (!unsafe) return {};
  return Error("registry returned version " + base::Quote(version) +
               ", which cannot name a cache file (it must not contain '/' or '\\' or be '.' or '..')");
}

// The package an existing lock entry was resolved for.
const std::string& lockedPackage(const std::string& key, const lockfile::ResolvedPrompt& locked) {
  // Lock entries for non-alias prompts store an empty Package (see Install), so the key itself
  // names the package.
  return locked.Package.empty() ? key : locked.Package;
}

// Fresh entries come first in key order: a new key gives a diff with no OldVersion, and a changed
// version or digest gives old and new fields, with "content changed" when only the digest differs.
// Old keys missing from fresh then give diffs with no NewVersion. A changed constraint alone, with
// the same version and digest, gives no diff.
std::vector<PromptDiff> differences(const lockfile::Lockfile& existing, const lockfile::Lockfile& fresh) {
  std::vector<PromptDiff> diffs;
  for (const auto& [key, now] : fresh.Resolved) {
    PromptDiff diff;
    diff.Name = key;
    diff.NewVersion = now.Version;
    diff.NewConstraint = now.Constraint;
    auto old = existing.Resolved.find(key);
    if (old != existing.Resolved.end()) {
      const lockfile::ResolvedPrompt& before = old->second;
      if (before.Version == now.Version && before.IntegritySHA == now.IntegritySHA) continue;
      diff.OldVersion = before.Version;
      diff.OldConstraint = before.Constraint;
      if (before.Version == now.Version) diff.Reason = "content changed";
    }
    diffs.push_back(std::move(diff));
  }
  for (const auto& [key, before] : existing.Resolved) {
    if (fresh.Resolved.contains(key)) continue;
    PromptDiff diff;
    diff.Name = key;
    diff.OldVersion = before.Version;
    diff.OldConstraint = before.Constraint;
    diffs.push_back(std::move(diff));
  }
  return diffs;
}

/// One Install pass: the loaded inputs and the per-entry step.
class Pass {
 public:
  Pass(const Options& opts, cache::Cache& store, const lockfile::Lockfile& existing, const base::Clock& clock)
      : opts_(opts), cache_(store), existing_(existing), clock_(clock) {
    // Copied into a set for constant-time lookups per entry.
    update_only_.insert(opts.UpdateOnly.begin(), opts.UpdateOnly.end());
  }

  // A fetch is forced by any of these: no lock entry, a changed constraint or package, ForceAll,
  // or the alias being named in UpdateOnly. For example, a lock entry with constraint "^1" against
  // a config asking "^2" is fetched again. Otherwise the cached copy is tried, and fetch is the
  // fallback.
  base::Result<resolvedPromptInternal> Resolve(fetcher::Client& client, const entryWithRef& item) {
    const config::PromptEntry& entry = item.entry;
    auto locked = existing_.Resolved.find(entry.Alias);
    const bool must_fetch = locked == existing_.Resolved.end() ||
                            locked->second.Constraint != entry.Constraint ||
                            lockedPackage(entry.Alias, locked->second) != entry.Package || opts_.ForceAll ||
                            update_only_.contains(entry.Alias);
    if (!must_fetch) {
      if (auto reused = fromCache(item, locked->second)) return std::move(*reused);
    }
    return fetch(client, item);
  }

 private:
  // The locked version when its cached copy is still intact; a missing,
  // unreadable or altered copy is fetched again without a word.
  std::optional<resolvedPromptInternal> fromCache(const entryWithRef& item,
                                                  const lockfile::ResolvedPrompt& locked) {
    auto data = cache_.Load(cache::Key(item.ref.Raw, item.ref.Name, locked.Version));
    if (!data.ok()) return std::nullopt;
    if (!integrity::Verify(*data, locked.IntegritySHA).ok()) return std::nullopt;
    // Version, status and ResolvedAt come from the lock entry, so a reused entry keeps its
    // original resolve time; draft tools are read from the cached data.
    return resolvedPromptInternal{.Version = locked.Version,
                                  .Status = locked.Status,
                                  .integritySHA = locked.IntegritySHA,
                                  .resolvedAt = locked.ResolvedAt,
                                  .fetched = false,
                                  .draftTools = draftToolsOf(*data)};
  }

  base::Result<resolvedPromptInternal> fetch(fetcher::Client& client, const entryWithRef& item) {
    // Only the constraint "draft" asks for draft status; every other constraint asks for
    // published.
    const std::string_view status =
        item.entry.Constraint == "draft" ? fetcher::kStatusDraft : fetcher::kStatusPublished;
    auto fetched = client.FetchPromptVersion(item.ref.Name, item.entry.Constraint, status);
    if (!fetched.ok()) return fetched.error();
    PromptData& data = *fetched;
    // Ref and Name are set from the project's reference before hashing and storing, so the digest
    // and the cache entry are computed with them.
    data.Ref = item.ref.Raw;
    data.Name = item.ref.Name;
    // Checked before Store, since the version names the cache file.
    CUECARD_TRY(checkVersionText(data.Version));
    std::string digest = integrity::Compute(data);
    if (auto stored = cache_.Store(data); !stored.ok()) return stored.error().Wrap("caching prompt");
    return resolvedPromptInternal{.Version = data.Version,
                                  .Status = data.Status,
                                  .integritySHA = std::move(digest),
                                  .resolvedAt = clock_().UTC(),
                                  .fetched = true,
                                  .draftTools = draftToolsOf(data)};
  }

  // Members are references to Install's locals and the caller's options, so a Pass must not
  // outlive that call.
  const Options& opts_;
  cache::Cache& cache_;
  const lockfile::Lockfile& existing_;
  const base::Clock& clock_;
  std::set<std::string> update_only_;
};

}  // namespace

std::string PromptDiff::String() const {
  if (OldVersion.empty()) return "  + " + Name + "@" + NewVersion + " (new)";
  if (NewVersion.empty()) return "  - " + Name + "@" + OldVersion + " (removed)";
  std::string text = "  ~ " + Name + ": " + OldVersion + " → " + NewVersion;
  if (!Reason.empty()) text += " (" + Reason + ")";
  return text;
}

// One line per diff, under kFrozen, so callers can tell this failure apart by kind.
Error FrozenError(const std::vector<PromptDiff>& diffs) {
  std::string text = "lockfile is out of date (--frozen mode):\n";
  for (const auto& diff : diffs) text += diff.String() + "\n";
  return Error(base::ErrorKind::kFrozen, std::move(text));
}

// The clock defaults to base::Now.
Resolver::Resolver(Options opts) : opts_(std::move(opts)), clock_(base::Now) {}

base::Result<Result> Resolver::Install() {
  auto loaded = config::Load(opts_.ConfigPath);
  if (!loaded.ok()) return loaded.error().Wrap("loading config");
  const config::Config& cfg = *loaded;

  // A lock file that is missing, unreadable or broken counts as empty: every
  // entry is then resolved again.
  lockfile::Lockfile existing = lockfile::NewLockfile();
  // A read error is dropped on purpose, so existing stays empty.
  if (auto read = lockfile::Load(opts_.LockfilePath); read.ok()) existing = std::move(*read);

  // Filled while grouping below. The default factory captures keys by reference, so it sees keys
  // added after it is made, and keys[workspace] inserts an empty key for an unknown workspace.
  std::map<std::string, std::string> keys;
  ClientFactory factory = factory_;
  if (!factory) {
    factory = [&cfg, &keys, verbose = opts_.Verbose](const std::string& workspace) {
      return fetcher::NewClient(cfg.ResolvedEndpoint, keys[workspace], workspace, verbose);
    };
  }

  auto opened = cache::New(opts_.CacheDir);
  if (!opened.ok()) return opened.error().Wrap("initializing cache");
  cache::Cache& store = *opened;

  auto entries = cfg.Raw.PromptEntries();
  if (!entries.ok()) return entries.error();

  // Workspaces are visited in byte order so that requests and the report
  // come out the same on every run.
  std::map<std::string, workspaceGroup> groups;
  for (auto& entry : *entries) {
    auto ref = promptref::Parse(entry.Package);
    if (!ref.ok()) return ref.error().Wrap("invalid package ref for prompt " + base::Quote(entry.Alias));
    auto key = cfg.APIKeyFor(ref->Workspace);
    // The message keeps the key error's text and adds the alias that needs the key.
    if (!key.ok()) return key.error().WrapText(key.error().Text() + " (needed by " + entry.Alias + ")");
    workspaceGroup& group = groups[ref->Workspace];
    // Overwritten for each entry of the workspace with that entry's key lookup.
    group.anonymous = key->empty();
    keys[ref->Workspace] = *key;
    group.entries.push_back({std::move(entry), std::move(*ref)});
  }
  auto hint = [](const workspaceGroup& group) { return group.anonymous ? std::string(kAnonymousHint) : ""; };

  // Every workspace is validated before any entry is resolved, so a bad name fails before anything
  // is fetched, cached or saved. Names are deduplicated in first-seen order.
  for (const auto& [workspace, group] : groups) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const auto& item : group.entries) {
      if (seen.insert(item.ref.Name).second) names.push_back(item.ref.Name);
    }
    // A client is made here and another for the same workspace in the resolve loop; each lives for
    // one loop step.
    auto client = factory(workspace);
    if (auto valid = client->ValidatePrompts(names); !valid.ok()) {
      return valid.error().WrapText("validating prompts for workspace " + base::Quote(workspace) + ": " +
                                    valid.error().Text() + hint(group));
    }
  }

  Pass pass(opts_, store, existing, clock_);
  lockfile::Lockfile fresh = lockfile::NewLockfile();
  Result result;
  for (const auto& [workspace, group] : groups) {
    auto client = factory(workspace);
    for (const auto& item : group.entries) {
      const config::PromptEntry& entry = item.entry;
      auto outcome = pass.Resolve(*client, item);
      if (!outcome.ok()) {
        return outcome.error().WrapText("resolving " + base::Quote(entry.Alias) + ": " +
                                        outcome.error().Text() + hint(group));
      }
      // Package is stored only for alias entries and read back through lockedPackage.
      fresh.Resolved[entry.Alias] = lockfile::ResolvedPrompt{
          .Package = entry.IsAlias() ? entry.Package : "",
          .Version = outcome->Version,
          .IntegritySHA = outcome->integritySHA,
          .Constraint = entry.Constraint,
          .Status = outcome->Status,
          .ResolvedAt = outcome->resolvedAt,
      };
      result.Entries.push_back({.Alias = entry.Alias,
                                .Package = entry.Package,
                                .Version = outcome->Version,
                                .Constraint = entry.Constraint,
                                .Status = outcome->Status,
                                .Fetched = outcome->fetched});
      if (outcome->Status == fetcher::kStatusDraft) {
        result.DraftWarnings.push_back("prompt " + base::Quote(entry.Alias) + " resolved to draft version " +
                                       outcome->Version);
      }
      for (const auto& tool : outcome->draftTools) {
        result.DraftWarnings.push_back("prompt " + base::Quote(entry.Alias) + " pins draft tool " +
                                       base::Quote(tool));
      }
    }
  }

  // Checked before saving, so the lock file is left unchanged on failure; versions fetched in this
  // pass are already stored in the cache.
  if (opts_.Frozen) {
    auto diffs = differences(existing, fresh);
    if (!diffs.empty()) return FrozenError(diffs);
  }

  if (auto saved = lockfile::Save(opts_.LockfilePath, fresh); !saved.ok()) {
    return saved.error().Wrap("saving lockfile");
  }

  // An entry whose package no longer parses adds no key, so its cached copy is pruned.
  std::set<std::string> keep;
  for (const auto& [key, locked] : fresh.Resolved) {
    auto ref = promptref::Parse(lockedPackage(key, locked));
    if (!ref.ok()) continue;
    keep.insert(cache::Key(ref->Raw, ref->Name, locked.Version));
  }
  if (auto pruned = store.PruneTo(keep); !pruned.ok()) return pruned.error().Wrap("pruning cache");
  return result;
}

}  // namespace cuecard::resolver
