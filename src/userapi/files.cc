#include "userapi/files.h"
// Bodies follow; the parameters are unused until then.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace cuecard::userapi {

base::Result<PromptFile> CreatePromptFile(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view file_name, std::string_view content, bool is_entrypoint, std::string_view format) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> UpdatePromptFile(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view file_name, std::string_view content, std::string_view new_name, std::string_view format) {
  return base::Error("not implemented");
}

base::Result<bool> DeletePromptFile(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view file_name) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> SetPromptFileEntrypoint(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view file_name, bool is_entrypoint) {
  return base::Error("not implemented");
}

}  // namespace cuecard::userapi
