/*
 * Implements the command that writes a full copy of one prompt version into a local directory.
 * After checking the argument and --to and preparing the directory, it fetches the version, then
 * its eval YAML, then its tool pins, stopping at the first failure. It hands all three to
 * writeDump, which returns how many files it wrote.
 */
#include <ostream>
#include <string>

#include "base/error.h"
#include "cli/dump_dir.h"
#include "cli/dump_write.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/version_inputs.h"
#include "userapi/evals.h"
#include "userapi/pins.h"
#include "userapi/versions.h"

namespace cuecard::cli {

base::Status runVersionDump(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  const std::string dir = cmd.String("to");
  if (dir.empty()) return base::Error("--to is required");
  // The destination is prepared before the credentials are read, so it may
  // exist even when a later step fails.
  CUECARD_TRY(prepareDumpDir(dir, cmd.Bool("force")));

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  const userapi::Client& client = access->Client;
  auto version = userapi::GetPromptVersion(client, ref->Workspace, ref->Name, ref->Version);
  if (!version.ok()) return mapBearer(version.error());
  auto eval = userapi::GetEvalYaml(client, ref->Workspace, ref->Name, ref->Version);
  if (!eval.ok()) return mapBearer(eval.error());
  auto pins = userapi::GetPromptVersionTools(client, ref->Workspace, ref->Name, ref->Version);
  if (!pins.ok()) return mapBearer(pins.error());

  // Nothing is written until all three fetches have succeeded.
  auto written = writeDump(dir, *version, *eval, *pins);
  if (!written.ok()) return written.error();

  // The JSON summary gives counts and sizes, not contents; metadataKeys is 0 when the metadata is
  // not a JSON object.
  if (cmd.Bool("json")) {
    base::JSONValue out = base::JSONValue::object();
    out["directory"] = dir;
    out["evalBytes"] = eval->size();
    out["files"] = version->Files.size();
    out["filesWritten"] = *written;
    out["hasModelConfig"] = version->ModelConfig.has_value();
    out["hasOutputSchema"] = version->HasOutputSchema();
    out["metadataKeys"] = version->Metadata.is_object() ? version->Metadata.size() : 0;
    out["readmeBytes"] = version->Readme.size();
    out["tools"] = pins->size();
    return printJSON(cmd, out);
  }
  cmd.Out() << "Dumped @" << ref->Workspace << "/" << ref->Name << "@" << ref->Version << " to " << dir
            << " (" << *written << " files)\n";
  return {};
}

}  // namespace cuecard::cli
