#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "userapi/client.h"
#include "userapi/records.h"

namespace cuecard::userapi {

// Version metadata, output schema, model configuration and decision spec.
// Each answers the updated version; the missing-field name is the
// operation's top-level field.

/// The common body of the four typed metadata setters: `mutation` is the
/// top-level field, `value_type` the GraphQL type of $metadataValue,
/// `value` a JSON string, integer, number or boolean.
[[nodiscard]] base::Result<PromptVersion> setMetadata(const Client& client, std::string_view workspace,
                                                      std::string_view mutation, std::string_view value_type,
                                                      std::string_view prompt, std::string_view version,
                                                      std::string_view key, const base::JSONValue& value);

[[nodiscard]] base::Result<PromptVersion> SetPromptVersionStringMetadata(
    const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version,
    std::string_view key, std::string_view value);
[[nodiscard]] base::Result<PromptVersion> SetPromptVersionIntegerMetadata(
    const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version,
    std::string_view key, std::int64_t value);
[[nodiscard]] base::Result<PromptVersion> SetPromptVersionFloatMetadata(const Client& client,
                                                                        std::string_view workspace,
                                                                        std::string_view prompt,
                                                                        std::string_view version,
                                                                        std::string_view key, double value);
[[nodiscard]] base::Result<PromptVersion> SetPromptVersionBooleanMetadata(const Client& client,
                                                                          std::string_view workspace,
                                                                          std::string_view prompt,
                                                                          std::string_view version,
                                                                          std::string_view key, bool value);

/// Missing field: "promptVersionDeleteMetadata".
[[nodiscard]] base::Result<PromptVersion> DeletePromptVersionMetadata(const Client& client,
                                                                      std::string_view workspace,
                                                                      std::string_view prompt,
                                                                      std::string_view version,
                                                                      std::string_view key);

/// `schema` is an object, or null to send JSON null. Missing field:
/// "promptVersionSetOutputSchema".
[[nodiscard]] base::Result<PromptVersion> SetPromptVersionOutputSchema(const Client& client,
                                                                       std::string_view workspace,
                                                                       std::string_view prompt,
                                                                       std::string_view version,
                                                                       const base::JSONValue& schema);

/// Sends `provider`, `model` and `parameters` as given (the caller
/// upper-cases the provider; null parameters travel as null). Missing field:
/// "promptVersionSetModelConfig".
[[nodiscard]] base::Result<PromptVersion> SetPromptVersionModelConfig(const Client& client,
                                                                      std::string_view workspace,
                                                                      std::string_view prompt,
                                                                      std::string_view version,
                                                                      const ModelConfig& config);

/// `spec_json` is embedded in the variables as a JSON value, as written.
/// Missing field: "promptVersionSetDecisionSpec".
[[nodiscard]] base::Result<PromptVersion> SetPromptVersionDecisionSpec(const Client& client,
                                                                       std::string_view workspace,
                                                                       std::string_view prompt,
                                                                       std::string_view version,
                                                                       std::string spec_json);

}  // namespace cuecard::userapi
