/*
 * Lists the versions of one tool in the registry and prints them either as the page's JSON or as
 * an aligned table with a count footer. The reference is parsed, the status filter read and a user
 * API client loaded before the single paged list call; limit and offset pass straight from the
 * flags.
 */
#include <fmt/format.h>

#include <ostream>
#include <string>

#include "base/columns.h"
#include "base/error.h"
#include "base/timefmt.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_tool.h"
#include "cli/toolref.h"
#include "userapi/tools.h"

namespace cuecard::cli {

base::Status runToolVersionList(CommandContext& cmd) {
  // A version in the reference is allowed but not required; only workspace and name are sent.
  auto ref = parseToolRef(cmd.Args().at(0), false);
  if (!ref.ok()) return ref.error();
  auto status = parseStatusFilter(cmd);
  if (!status.ok()) return status.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto page = userapi::ListToolVersions(access->Client, ref->Workspace, ref->Name, *status, cmd.Int("limit"),
                                        cmd.Int("offset"));
  // Registry failures go through mapBearer; the local parsing failures above are returned as they
  // are.
  if (!page.ok()) return mapBearer(page.error());
  if (cmd.Bool("json")) return printJSON(cmd, page->ToJSON());
  if (page->Data.empty()) {
    cmd.Out() << "No versions found.\n";
    return {};
  }
  base::ColumnWriter table(cmd.Out());
  for (const auto& version : page->Data) {
    // Tab-separated columns are version, status and update time in RFC 3339; the writer aligns
    // them on Flush.
    table.Write(
        fmt::format("{}\t{}\t{}\n", version.Version, version.Status, base::FormatRFC3339(version.UpdatedAt)));
  }
  table.Flush();
  // Data.size() counts this page and Total counts all pages, e.g. "Showing 20 of 57."
  cmd.Out() << fmt::format("\nShowing {} of {}.\n", page->Data.size(), page->Total);
  return {};
}

}  // namespace cuecard::cli
