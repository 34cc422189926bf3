/*
 * Sets a tool version's model description by handing the generic text setter its API call and
 * label.
 */
#include "cli/registry_commands_tool.h"
#include "cli/tool_output.h"
#include "userapi/tools.h"

namespace cuecard::cli {

base::Status runToolVersionSetDescription(CommandContext& cmd) {
  return setToolVersionText(cmd, userapi::SetToolVersionModelDescription, "model description");
}

}  // namespace cuecard::cli
