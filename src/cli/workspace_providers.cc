/*
 * Implements the command that shows a workspace's provider credentials, along with
 * parseWorkspaceArg for its @workspace argument. Credentials are listed in one call. Without
 * --models they print as a table or as JSON under "providers". With --models, models are requested
 * once per credential. Each answer or failure is kept in a providerEntry, so one failing provider
 * does not stop the others. The entries then print through printEntry or as JSON.
 */
#include <fmt/format.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/columns.h"
#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "base/timefmt.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_collection.h"
#include "userapi/records.h"
#include "userapi/workspaces.h"

namespace cuecard::cli {
namespace {

// A credential with the outcome of listing its provider's models.
struct providerEntry {
  // The credential as listed. In JSON it forms the base object that models and modelsError are
  // added to.
  userapi::ProviderCredential credential;
  // models and modelsError are filled in the alternative, one or the other, in the --models loop.
  std::vector<userapi::SupportedModel> models;
  std::string modelsError;

  // Each field is added only when non-empty, so a provider with no models and no error serializes
  // as the bare credential.
  base::JSONValue ToJSON() const {
    base::JSONValue out = credential.ToJSON();
    if (!models.empty()) out["models"] = userapi::ToJSON(models);
    if (!modelsError.empty()) out["modelsError"] = modelsError;
    return out;
  }
};

// Prints a header line with provider, name and the last four characters after an ellipsis. It then
// prints the error, a no-models note, or one indented line per model.
void printEntry(std::ostream& out, const providerEntry& entry) {
  out << fmt::format("{}  {}  …{}\n", entry.credential.Provider, entry.credential.Name,
                     entry.credential.LastFour);
  if (!entry.modelsError.empty()) {
    out << fmt::format("  (could not list models: {})\n", entry.modelsError);
    return;
  }
  if (entry.models.empty()) {
    out << "  (no models reported)\n";
    return;
  }
  for (const auto& model : entry.models) {
    // A context window of zero or less is left out. For example, a 128000 window prints "
    // some-model (128000 ctx)".
    if (model.ContextWindow > 0) {
      out << fmt::format("  {} ({} ctx)\n", model.ID, model.ContextWindow);
    } else {
      out << fmt::format("  {}\n", model.ID);
    }
  }
}

}  // namespace

base::Result<std::string> parseWorkspaceArg(std::string_view arg) {
  // For example, "@acme" yields "acme". A bare "acme" fails here, and "@", "@a/b" and "@a@b" fail
  // on the next check.
  if (arg.empty() || arg.front() != '@') return base::Error("workspace must be written as @workspace");
  const std::string_view name = arg.substr(1);
  if (name.empty() || name.find_first_of("/@") != std::string_view::npos) {
    return base::Error(fmt::format("invalid workspace {} (expected @workspace)", base::Quote(arg)));
  }
  return std::string(name);
}

base::Status runWorkspaceProviders(CommandContext& cmd) {
  auto workspace = parseWorkspaceArg(cmd.Args().at(0));
  if (!workspace.ok()) return workspace.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  // A failure to list the credentials themselves does stop the command, through mapBearer.
  auto credentials = userapi::ListProviderCredentials(access->Client, *workspace);
  if (!credentials.ok()) return mapBearer(credentials.error());
  const bool json = cmd.Bool("json");

  if (!cmd.Bool("models")) {
    // The list is wrapped under a "providers" key, the same shape as the --models JSON.
    if (json) return printJSON(cmd, base::JSONValue{{"providers", userapi::ToJSON(*credentials)}});
    if (credentials->empty()) {
      cmd.Out() << fmt::format(
          "No providers configured for @{}. Add them in the web UI under workspace settings.\n", *workspace);
      return {};
    }
    base::ColumnWriter table(cmd.Out());
    table.Write("PROVIDER\tNAME\tLAST4\tCREATED\n");
    for (const auto& credential : *credentials) {
      // CreatedAt is printed as RFC 3339.
      table.Write(fmt::format("{}\t{}\t{}\t{}\n", credential.Provider, credential.Name, credential.LastFour,
                              base::FormatRFC3339(credential.CreatedAt)));
    }
    table.Flush();
    return {};
  }

  // One provider's failure (an expired key, even a rejected bearer) is part
  // of the answer, not the end of the command.
  std::vector<providerEntry> entries;
  for (const auto& credential : *credentials) {
    providerEntry entry{credential, {}, {}};
    // One call per credential, keyed by provider, so two credentials for the same provider produce
    // two identical requests.
    auto models = userapi::AvailableModels(access->Client, *workspace, credential.Provider);
    if (models.ok()) {
      entry.models = std::move(*models);
    } else {
      // Only the error text is kept. The entry still goes into the list, so it is both printed and
      // serialized.
      entry.modelsError = models.error().Text();
    }
    entries.push_back(std::move(entry));
  }
  if (json) return printJSON(cmd, base::JSONValue{{"providers", userapi::ToJSON(entries)}});
  // Reached only when there were no credentials, since every credential yields an entry.
  if (entries.empty()) {
    cmd.Out() << fmt::format(
        "No providers configured for @{}. Add them in the web UI under workspace settings.\n", *workspace);
    return {};
  }
  for (const auto& entry : entries) printEntry(cmd.Out(), entry);
  return {};
}

}  // namespace cuecard::cli
