/*
 * Runs the install command. It builds resolver options for the fixed project files, adds the
 * --frozen flag and runs the resolver's Install. It then prints one line per resolved entry, any
 * draft warnings and a count. A resolver error is returned unprinted, so no partial report
 * appears.
 */
#include <ostream>

#include "cli/commands.h"
#include "cli/project.h"
#include "resolver/resolver.h"

namespace cuecard::cli {

resolver::Options projectOptions(const CommandContext& cmd) {
  resolver::Options opts;
  opts.ConfigPath = kProjectFile;
  opts.LockfilePath = kLockFile;
  opts.CacheDir = kCacheDir;
  opts.Verbose = cmd.Bool("verbose");
  return opts;
}

void printInstallReport(std::ostream& out, const resolver::Result& result) {
  for (const auto& entry : result.Entries) {
    out << "  " << entry.Alias << "@" << entry.Version << " (" << (entry.Fetched ? "fetched" : "cached")
        << ")\n";
  }
  printWarnings(out, result);
  out << "\nResolved " << result.Entries.size() << " prompt(s).\n";
}

void printWarnings(std::ostream& out, const resolver::Result& result) {
  for (const auto& warning : result.DraftWarnings) out << "  warning: " << warning << "\n";
}

base::Status runInstall(CommandContext& cmd) {
  resolver::Options opts = projectOptions(cmd);
  // Frozen is set here rather than in projectOptions, so other callers of projectOptions leave it
  // untouched.
  opts.Frozen = cmd.Bool("frozen");
  auto result = resolver::Resolver::New(std::move(opts)).Install();
  if (!result.ok()) return result.error();
  printInstallReport(cmd.Out(), *result);
  return {};
}

}  // namespace cuecard::cli
