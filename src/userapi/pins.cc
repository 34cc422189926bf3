#include "userapi/pins.h"
// Bodies follow; the parameters are unused until then.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace cuecard::userapi {

base::Result<std::vector<PromptToolPin>> GetPromptVersionTools(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view constraint) {
  return base::Error("not implemented");
}

base::Status LinkTool(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view tool_workspace, std::string_view tool_name, std::string_view tool_version, std::string_view alias) {
  return base::Error("not implemented");
}

base::Status UpdateToolLink(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view tool_workspace, std::string_view tool_name, std::string_view alias) {
  return base::Error("not implemented");
}

base::Status UnlinkTool(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view tool_workspace, std::string_view tool_name) {
  return base::Error("not implemented");
}

}  // namespace cuecard::userapi
