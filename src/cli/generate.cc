/*
 * Runs the generate command. It loads the project file, the lockfile and the prompt cache, turns
 * each project entry into the cached prompt record at the version the lockfile pins, and passes
 * the records to the code generator chosen by the configured output language. Each step stops at
 * the first failure, and when the lockfile or the cache lacks data the message points to 'cuecard
 * install'. Schema warnings carried in the records go to the error stream before generation and
 * never change the result.
 */
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "cache/cache.h"
#include "cli/commands.h"
#include "cli/project.h"
#include "config/config.h"
#include "generator/prompt_data.h"
#include "generator/registry.h"
#include "lockfile/lockfile.h"
#include "promptref/promptref.h"

namespace cuecard::cli {
namespace {

// The cached record of one project-file entry, relabelled with the key it is
// installed under so that the generated code names the alias, not the
// registry prompt behind it.
base::Result<generator::PromptData> lockedRecord(const config::PromptEntry& entry, const lockfile::Lockfile& lock,
                                                 const cache::Cache& store) {
  // The lockfile is keyed by alias, the name an entry is installed under, so an entry added to the
  // project file but never installed fails here.
  const auto locked = lock.Resolved.find(entry.Alias);
  if (locked == lock.Resolved.end())
    return base::Error("lockfile missing entry for " + base::Quote(entry.Alias) + " — run 'cuecard install'");

  auto package = promptref::Parse(entry.Package);
  if (!package.ok()) {
    return package.error().Wrap("parsing package " + base::Quote(entry.Package) + " for alias " +
                                base::Quote(entry.Alias));
  }
  // The cache key comes from the package reference plus the version pinned in the lockfile, not
  // from the alias, so two aliases of the same package and version read the same record.
  auto record = store.Load(cache::Key(package->Raw, package->Name, locked->second.Version));
  if (!record.ok()) {
    return record.error().WrapText("cache miss for " + base::Quote(entry.Alias) + ": " + record.error().Text() +
                                   " (run 'cuecard install')");
  }
  // The alias is parsed only after a cache hit, so when the record is also missing a malformed
  // alias reports the cache miss first.
  auto alias = promptref::Parse(entry.Alias);
  if (!alias.ok()) return alias.error().Wrap("parsing alias " + base::Quote(entry.Alias));

  // Overwriting Ref, Name and Status makes generated code use the alias and carry the lockfile's
  // status instead of the values stored in the cache.
  record->Ref = entry.Alias;
  record->Name = alias->Name;
  record->Status = locked->second.Status;
  return std::move(record).value();
}

// The registry's remarks about input schemas; they never stop generation.
void printSchemaWarnings(std::ostream& err, const std::vector<generator::PromptData>& records) {
  for (const auto& record : records) {
    // Files and SchemaWarnings are both optional; a record or file without them adds no output.
    if (!record.Files) continue;
    for (const auto& file : *record.Files) {
      if (!file.SchemaWarnings) continue;
      for (const auto& warning : *file.SchemaWarnings) {
        err << "[cuecard] " << record.Ref << ":" << file.Name << " — warning: " << warning.Message;
        if (!warning.Path.empty()) err << " (path: " << warning.Path << ")";
        err << "\n";
      }
    }
  }
}

}  // namespace

base::Status runGenerate(CommandContext& cmd) {
  auto project = config::Load(std::string(kProjectFile));
  if (!project.ok()) return project.error().Wrap("loading config");

  auto lock = lockfile::Load(std::string(kLockFile));
  if (!lock.ok()) {
    // The install hint goes on its own line below the lockfile error text.
    return lock.error().WrapText("loading lockfile: " + lock.error().Text() + "\nRun 'cuecard install' first.");
  }
  auto store = cache::New(std::string(kCacheDir));
  if (!store.ok()) return store.error().Wrap("initializing cache");

  auto entries = project->Raw.PromptEntries();
  if (!entries.ok()) return entries.error();

  std::vector<generator::PromptData> records;
  records.reserve(entries->size());
  // The first entry that fails ends the command, so no output is generated for a partial set of
  // prompts.
  for (const auto& entry : *entries) {
    auto record = lockedRecord(entry, *lock, *store);
    if (!record.ok()) return record.error();
    records.push_back(std::move(record).value());
  }

  const config::OutputConfig& output = project->Raw.Output;
  // The language is looked up only after every entry has resolved, so an unknown language is
  // reported only once all entries are installed.
  auto generator = generator::Get(output.Language);
  if (!generator.ok()) return generator.error();

  // Warnings are printed before Generate runs, so they appear even when generation fails.
  printSchemaWarnings(cmd.Err(), records);

  if (auto generated = (*generator)->Generate(output.File, records); !generated.ok())
    return generated.error().Wrap("generating code");
  // This success line goes to standard output only after Generate has succeeded.
  cmd.Out() << "Generated " << output.Language << " code for " << records.size() << " prompt(s) → " << output.File
            << "\n";
  return {};
}

}  // namespace cuecard::cli
