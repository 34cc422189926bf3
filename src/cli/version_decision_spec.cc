/*
 * Implements the command that replaces a prompt version's decision spec with one read from a local
 * YAML or JSON file. It reports the result as JSON or as a one-line summary.
 */
#include <ostream>
#include <string>

#include "base/error.h"
#include "base/fs.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/version_inputs.h"
#include "userapi/metadata.h"

namespace cuecard::cli {

base::Status runVersionSetDecisionSpec(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  const std::string path = cmd.String("from-file");
  if (path.empty()) return base::Error("--from-file is required");
  auto text = base::ReadFile(path);
  if (!text.ok()) return text.error().Wrap("reading " + path);
  // The argument, the flag and the file are all checked before the registry client is loaded, so a
  // bad local input fails before any credentials are read.
  auto spec = parseDecisionSpecFile(path, *text);
  if (!spec.ok()) return spec.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version = userapi::SetPromptVersionDecisionSpec(access->Client, ref->Workspace, ref->Name,
                                                       ref->Version, std::move(spec).value());
  if (!version.ok()) return mapBearer(version.error());

  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());
  // A returned version without a decision spec is reported as 0 question(s).
  const std::size_t questions = version->DecisionSpec ? version->DecisionSpec->Questions.size() : 0;
  cmd.Out() << "Updated decision spec on @" << ref->Workspace << "/" << ref->Name << "@" << ref->Version
            << " (" << questions << " question(s))\n";
  return {};
}

}  // namespace cuecard::cli
