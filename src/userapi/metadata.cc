#include "userapi/metadata.h"
// Bodies follow; the parameters are unused until then.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace cuecard::userapi {

base::Result<PromptVersion> setMetadata(const Client& client, std::string_view workspace, std::string_view mutation, std::string_view value_type, std::string_view prompt, std::string_view version, std::string_view key, const base::JSONValue& value) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> SetPromptVersionStringMetadata( const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view key, std::string_view value) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> SetPromptVersionIntegerMetadata( const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view key, std::int64_t value) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> SetPromptVersionFloatMetadata( const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view key, double value) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> SetPromptVersionBooleanMetadata( const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view key, bool value) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> DeletePromptVersionMetadata(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string_view key) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> SetPromptVersionOutputSchema(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, const base::JSONValue& schema) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> SetPromptVersionModelConfig(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, const ModelConfig& config) {
  return base::Error("not implemented");
}

base::Result<PromptVersion> SetPromptVersionDecisionSpec(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version, std::string spec_json) {
  return base::Error("not implemented");
}

}  // namespace cuecard::userapi
