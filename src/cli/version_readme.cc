/*
 * Implements the commands that get and set a prompt version's README. The get command fetches the
 * whole version and prints either the README alone or a JSON object with only readme and version.
 * The set command takes one text via readOneTextInput and sends it in a single call.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/error.h"
#include "base/json.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_prompt.h"
#include "cli/version_inputs.h"
#include "userapi/versions.h"

namespace cuecard::cli {

base::Status runVersionGetReadme(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version = userapi::GetPromptVersion(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!version.ok()) return mapBearer(version.error());
  if (cmd.Bool("json")) {
    // The JSON form is built by hand, so only these two fields appear, unlike set-readme, which
    // prints the full version.
    base::JSONValue result = base::JSONValue::object();
    result["readme"] = version->Readme;
    result["version"] = version->Version;
    return printJSON(cmd, result);
  }
  // The README goes out as it is, so that it can be redirected into a file;
  // only a missing final newline is added for the terminal's sake.
  std::ostream& out = cmd.Out();
  out << version->Readme;
  // An empty README still prints one newline, and "abc" prints as "abc\n".
  if (version->Readme.empty() || version->Readme.back() != '\n') out << '\n';
  // Flushing first makes a buffered write failure, such as a closed pipe, show up in the stream
  // state that is checked next.
  out.flush();
  if (!out) return base::Error("writing README: write to standard output failed");
  return {};
}

base::Status runVersionSetReadme(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();
  // Input is read before the client is loaded, so a bad input fails without credentials.
  auto text = readOneTextInput(cmd);
  if (!text.ok()) return text.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version =
      userapi::SetPromptVersionReadme(access->Client, ref->Workspace, ref->Name, ref->Version, *text);
  if (!version.ok()) return mapBearer(version.error());
  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());
  cmd.Out() << fmt::format("Updated README on @{}/{}@{}\n", ref->Workspace, ref->Name, ref->Version);
  return {};
}

}  // namespace cuecard::cli
