#include "userapi/prompts.h"
// Bodies follow; the parameters are unused until then.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace cuecard::userapi {

base::Result<Prompt> GetPrompt(const Client& client, std::string_view workspace, std::string_view name) {
  return base::Error("not implemented");
}

base::Result<PromptsPage> ListPrompts(const Client& client, std::string_view workspace, std::string_view search, std::int64_t take, std::int64_t skip) {
  return base::Error("not implemented");
}

base::Result<Prompt> CreatePrompt(const Client& client, std::string_view workspace, std::string_view name, std::string_view description, std::string_view kind) {
  return base::Error("not implemented");
}

base::Result<Prompt> UpdatePromptDescription(const Client& client, std::string_view workspace, std::string_view name, std::string_view description) {
  return base::Error("not implemented");
}

}  // namespace cuecard::userapi
