/*
 * Sets a tool version's README by passing the README setter and label to the generic text setter.
 */
#include "cli/registry_commands_tool.h"
#include "cli/tool_output.h"
#include "userapi/tools.h"

namespace cuecard::cli {

base::Status runToolVersionSetReadme(CommandContext& cmd) {
  return setToolVersionText(cmd, userapi::SetToolVersionReadme, "README");
}

}  // namespace cuecard::cli
