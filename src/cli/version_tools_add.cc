/*
 * Implements the tools add command and checkWireName, which rename also uses. Add parses the
 * prompt version and a tool reference that may carry a version, checks that version as a
 * constraint, and checks the optional --as wire name. It then links the tool and prints the
 * resulting pins through reportPins.
 */
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/toolref.h"
#include "generator/tools.h"
#include "userapi/pins.h"

namespace cuecard::cli {

/// Refuses a wire name providers would reject.
base::Status checkWireName(const std::string& alias) {
  // The alias must match generator::kAliasPattern. The error quotes both the alias and the
  // pattern.
  if (generator::MatchesAliasRe(alias)) return {};
  return base::Error("wire name " + base::Quote(alias) + " must match " +
                     std::string(generator::kAliasPattern) + " — the model sees it verbatim");
}

base::Status runVersionToolsAdd(CommandContext& cmd) {
  auto ref = parsePromptVersionRef(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  // Add passes true where remove and rename pass false. The tool's Version parsed here is checked
  // and sent as the link's constraint.
  auto tool = parseToolRef(cmd.Args()[1], true);
  if (!tool.ok()) return tool.error();
  CUECARD_TRY(validateConstraint(tool->Version));
  const std::string alias = cmd.String("as");
  // An empty --as skips the check, and the empty alias is still passed to LinkTool.
  if (!alias.empty()) CUECARD_TRY(checkWireName(alias));

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto linked = userapi::LinkTool(access->Client, ref->Workspace, ref->Name, ref->Version, tool->Workspace,
                                  tool->Name, tool->Version, alias);
  if (!linked.ok()) return mapBearer(linked.error());
  // Example headline: "Pinned @acme/search to", which reportPins completes with the prompt
  // version.
  return reportPins(cmd, access->Client, *ref, "Pinned @" + tool->Workspace + "/" + tool->Name + " to");
}

}  // namespace cuecard::cli
