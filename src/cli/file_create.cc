/*
 * Runs the file create command: it reads a local file, settles the file's registry name and
 * creates the file on the prompt version named by the first argument. The name comes from --name,
 * or else from the file's base name, which must end in .mustache; stripMustacheSuffix is applied
 * either way. All input is checked and the file read before the client is loaded.
 */
#include <ostream>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fs.h"
#include "base/text.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_version.h"
#include "cli/version_inputs.h"
#include "userapi/files.h"

namespace cuecard::cli {
base::Status runFileCreate(CommandContext& cmd) {
  // Args()[0] is read without a size check, so the command must be declared to take at least one
  // argument.
  auto ref = parseVersionArg(cmd.Args()[0]);
  if (!ref.ok()) return ref.error();
  const std::string path = cmd.String("file");
  if (path.empty()) return base::Error("--file is required");
  const std::string name_flag = cmd.String("name");
  const bool entrypoint = cmd.Bool("entrypoint");
  auto content = base::ReadFile(path);
  if (!content.ok()) return content.error().Wrap("reading " + path);

  std::string name;
  if (!name_flag.empty()) {
    name = stripMustacheSuffix(name_flag);
  } else {
    const std::string base = baseName(path);
    // For example notes.txt is refused here, while greeting.mustache passes.
    if (!base.ends_with(".mustache")) {
      return base::Error("cannot derive a registry name from " + base::Quote(base) +
                         " — pass --name to set it explicitly");
    }
    name = stripMustacheSuffix(base);
  }
  // Checked after stripping, so a name that strips down to nothing is refused.
  if (name.empty()) return base::Error("could not derive a name; pass --name explicitly");

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  // The format is worked out from --format together with the file path.
  auto format = resolveFileFormat(cmd.String("format"), path);
  if (!format.ok()) return format.error();
  auto file = userapi::CreatePromptFile(access->Client, ref->Workspace, ref->Name, ref->Version, name,
                                        *content, entrypoint, *format);
  // API errors go through mapBearer before being returned.
  if (!file.ok()) return mapBearer(file.error());

  // With --json only the created file's JSON form is printed and the text line is skipped.
  if (cmd.Bool("json")) return printJSON(cmd, file->ToJSON());
  cmd.Out() << "Created " << file->Name << (file->IsEntrypoint ? " (entrypoint)" : "") << " on @"
            << ref->Workspace << "/" << ref->Name << "@" << ref->Version << "\n";
  return {};
}

}  // namespace cuecard::cli
