/*
 * Lists the prompts of one workspace, passing --search, --limit and --offset to the registry. It
 * prints a tab-aligned table with a "Showing N of TOTAL" footer, or the page as JSON.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/columns.h"
#include "base/error.h"
#include "base/text.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_prompt.h"
#include "userapi/prompts.h"

namespace cuecard::cli {
namespace {

// Like parseWorkspaceRef, but pointing at `prompt get` for a single prompt.
base::Result<std::string> promptWorkspace(std::string_view arg) {
  if (arg.empty() || arg.front() != '@') {
    return base::Error(
        fmt::format("workspace reference {} must start with @ (e.g. @acme)", base::Quote(arg)));
  }
  // "@acme" yields "acme"; "@" fails as empty and "@acme/x" fails because it names a single
  // prompt.
  const std::string_view name = arg.substr(1);
  if (name.empty()) return base::Error("workspace name is empty");
  if (name.find('/') != std::string_view::npos) {
    return base::Error("expected a workspace reference like @acme (use `prompt get` for a single prompt)");
  }
  return std::string(name);
}

}  // namespace

base::Status runPromptList(CommandContext& cmd) {
  auto workspace = promptWorkspace(cmd.Args().at(0));
  if (!workspace.ok()) return workspace.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto page = userapi::ListPrompts(access->Client, *workspace, cmd.String("search"), cmd.Int("limit"),
                                   cmd.Int("offset"));
  if (!page.ok()) return mapBearer(page.error());
  if (cmd.Bool("json")) return printJSON(cmd, page->ToJSON());
  if (page->Data.empty()) {
    cmd.Out() << "No prompts found.\n";
    return {};
  }
  // Rows go through the column writer as tab-separated fields, and it is flushed before the footer
  // is written to the same stream.
  base::ColumnWriter table(cmd.Out());
  for (const auto& prompt : page->Data) {
    table.Write(
        fmt::format("@{}/{}\t{}\t{}\n", *workspace, prompt.Name, prompt.Visibility, prompt.Description));
  }
  table.Flush();
  // Data.size() counts the rows of this page, shown next to the Total the registry reported.
  cmd.Out() << fmt::format("\nShowing {} of {}.\n", page->Data.size(), page->Total);
  return {};
}

}  // namespace cuecard::cli
