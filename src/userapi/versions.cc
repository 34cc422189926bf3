#include "userapi/versions.h"
// Bodies follow; the parameters are unused until then.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace cuecard::userapi {

base::Result<PromptVersion> CreatePromptVersion(const Client& client, std::string_view workspace, std::string_view prompt) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> PublishPromptVersion(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version) {
  return base::Error("not implemented");
}

base::Result<bool> DeletePromptVersion(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> GetPromptVersion(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view constraint) {
  return base::Error("not implemented");
}

base::Result<PromptVersionsPage> ListPromptVersions(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view status, std::int64_t take, std::int64_t skip) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> SetPromptVersionReadme(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view readme) {
  return base::Error("not implemented");
}

}  // namespace cuecard::userapi
