#include <ostream>
#include <string>

#include "base/error.h"
#include "base/fs.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/version_inputs.h"
#include "userapi/files.h"

namespace cuecard::cli {

// Runs file update: it changes a file's content, name or format on a prompt version, and at least
// one of those must be asked for. Both --name and --rename have their mustache suffix stripped,
// and the text reply names the file by its new name when it was renamed.
base::Status runFileUpdate(CommandContext& cmd) {
  auto ref = parseVersionArg(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  std::string name = cmd.String("name");
  if (name.empty()) return base::Error("--name is required");
  const std::string path = cmd.String("file");
  std::string rename = cmd.String("rename");
  // Resolved before the check below, because an empty resolved format is one of the three signs
  // that nothing was requested.
  auto format = resolveFileFormat(cmd.String("format"), path);
  if (!format.ok()) return format.error();
  // For example --name a --rename b alone passes, as does --file with no other flag.
  if (path.empty() && rename.empty() && format->empty()) {
    return base::Error("nothing to update: pass --file, --rename and/or --format");
  }
  name = stripMustacheSuffix(name);
  if (!rename.empty()) rename = stripMustacheSuffix(rename);
  std::string content;
  if (!path.empty()) {
    auto text = base::ReadFile(path);
    if (!text.ok()) return text.error().Wrap("reading " + path);
    // An empty file gives empty content, which is not sent: the registry
    // keeps the current content.
    content = std::move(text).value();
  }

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version = userapi::UpdatePromptFile(access->Client, ref->Workspace, ref->Name, ref->Version, name,
                                           content, rename, *format);
  if (!version.ok()) return mapBearer(version.error());

  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());
  // After a rename the reply uses the new name.
  cmd.Out() << "Updated " << (rename.empty() ? name : rename) << " on @" << ref->Workspace << "/" << ref->Name
            << "@" << ref->Version << "\n";
  return {};
}

}  // namespace cuecard::cli
