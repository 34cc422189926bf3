/*
 * Runs the update command. With no argument it sets ForceAll so every prompt is resolved again;
 * with an argument, only the first one is used, and that prompt key must already be listed under
 * Prompts in the config file. Resolver::Install does the work, and each resulting entry is then
 * printed with its version and whether it was fetched. Warnings and a count of entries follow.
 */
#include <ostream>

#include "base/error.h"
#include "cli/commands.h"
#include "cli/project.h"
#include "config/config.h"
#include "resolver/resolver.h"

namespace cuecard::cli {

base::Status runUpdate(CommandContext& cmd) {
  resolver::Options opts = projectOptions(cmd);
  if (cmd.Args().empty()) {
    opts.ForceAll = true;
  } else {
    const std::string& key = cmd.Args().front();
    // Checked before the resolver runs so that a typo costs no request.
    auto loaded = config::Load(opts.ConfigPath);
    if (!loaded.ok()) return loaded.error();
    if (!loaded->Raw.Prompts.contains(key))
      return base::Error("prompt " + key + " not found in cuecard.yaml");
    opts.UpdateOnly = {key};
  }
  auto result = resolver::Resolver::New(std::move(opts)).Install();
  if (!result.ok()) return result.error();

  std::ostream& out = cmd.Out();
  for (const auto& entry : result->Entries) {
    out << "  " << entry.Alias << "@" << entry.Version << " (" << (entry.Fetched ? "updated" : "unchanged")
        << ")\n";
  }
  printWarnings(out, *result);
  out << "\nUpdated " << result->Entries.size() << " prompt(s).\n";
  return {};
}

}  // namespace cuecard::cli
