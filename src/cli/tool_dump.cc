/*
 * Body of `tool dump`: parses a reference that must carry a version, requires --to, and prepares
 * that directory, with --force passed through. It then fetches both the tool and the version and
 * writes the files with writeToolDump. The tool supplies the name, tags and visibility; the
 * version supplies the schemas, texts and metadata. The report gives the file count as JSON or as
 * one line.
 */
#include <fmt/format.h>

#include <ostream>
#include <string>

#include "base/error.h"
#include "cli/dump_dir.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_tool.h"
#include "cli/tool_output.h"
#include "cli/toolref.h"
#include "userapi/tools.h"

namespace cuecard::cli {

base::Status runToolDump(CommandContext& cmd) {
  auto ref = parseToolRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();
  const std::string dir = cmd.String("to");
  if (dir.empty()) return base::Error("--to is required");
  // The destination is prepared before the credentials are read, so it may
  // exist even when a later step fails.
  CUECARD_TRY(prepareDumpDir(dir, cmd.Bool("force")));

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto tool = userapi::GetTool(access->Client, ref->Workspace, ref->Name);
  if (!tool.ok()) return mapBearer(tool.error());
  auto version = userapi::GetToolVersion(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!version.ok()) return mapBearer(version.error());

  auto written = writeToolDump(dir, *tool, *version);
  if (!written.ok()) return written.error();
  if (cmd.Bool("json")) {
    base::JSONValue out = base::JSONValue::object();
    out["directory"] = dir;
    // The count returned by writeToolDump, which is 5 or 6 depending on whether the version has an
    // output schema.
    out["filesWritten"] = *written;
    out["tool"] = "@" + ref->Workspace + "/" + tool->Name;
    // Reports the version string the server returned, not the word given on the command line.
    out["version"] = version->Version;
    return printJSON(cmd, out);
  }
  cmd.Out() << fmt::format("Dumped @{}/{}@{} to {} ({} files).\n", ref->Workspace, tool->Name,
                           version->Version, dir, *written);
  return {};
}

}  // namespace cuecard::cli
