/*
 * Body of `tool version get`: fetches one version and prints it as JSON or as readable sections.
 * The text form has a header with the status, the model description, the input schema, the output
 * schema or "(not set)", and the metadata when there is any. Schemas and metadata go through
 * indentJSONValue, so they show sorted keys and escaped <, > and &.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_tool.h"
#include "cli/tool_output.h"
#include "cli/toolref.h"
#include "userapi/tools.h"

namespace cuecard::cli {

base::Status runToolVersionGet(CommandContext& cmd) {
  auto ref = parseToolRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version = userapi::GetToolVersion(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!version.ok()) return mapBearer(version.error());
  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());

  std::ostream& out = cmd.Out();
  out << fmt::format("@{}/{}@{} ({})\n", ref->Workspace, ref->Name, version->Version, version->Status);
  // An empty description is shown as "(not set)" so the section is never blank.
  out << fmt::format("\nmodel description:\n{}\n",
                     version->ModelDescription.empty() ? "(not set)" : version->ModelDescription);
  out << "\ninput schema:\n" << indentJSONValue(version->InputSchema) << "\n";
  if (version->HasOutputSchema()) {
    out << "\noutput schema:\n" << indentJSONValue(version->OutputSchema) << "\n";
  } else {
    out << "\noutput schema: (not set)\n";
  }
  // Metadata that is not an object, or is an empty object, is left out entirely rather than shown
  // as "(not set)".
  if (version->Metadata.is_object() && !version->Metadata.empty()) {
    out << "\nmetadata:\n" << indentJSONValue(version->Metadata) << "\n";
  }
  return {};
}

}  // namespace cuecard::cli
