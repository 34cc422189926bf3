/*
 * Fetches the eval YAML of a prompt version and either prints it, writes it atomically to a file,
 * or wraps it with the version in a JSON object.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/fs.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_eval.h"
#include "cli/version_inputs.h"
#include "userapi/evals.h"

namespace cuecard::cli {

base::Status runEvalGet(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto yaml = userapi::GetEvalYaml(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!yaml.ok()) return mapBearer(yaml.error());
  // JSON output carries the YAML unchanged. The newline below is added only for text and file
  // output.
  if (cmd.Bool("json")) {
    base::JSONValue out = base::JSONValue::object();
    out["version"] = ref->Version;
    out["yaml"] = *yaml;
    return printJSON(cmd, out);
  }

  std::string text = std::move(*yaml);
  // Example: "a: 1" becomes "a: 1\n", and empty text becomes a single newline.
  if (text.empty() || text.back() != '\n') text += '\n';
  const std::string path = cmd.String("file");
  // Only an empty --file prints to stdout. The confirmation for a written file also goes to
  // stdout, unlike schema get.
  if (path.empty()) {
    cmd.Out() << text;
    return {};
  }
  auto written = base::WriteFileAtomic(path, text, 0644);
  if (!written.ok()) return written.error().Wrap("writing " + path);
  cmd.Out() << fmt::format("Wrote eval YAML to {}\n", path);
  return {};
}

}  // namespace cuecard::cli
