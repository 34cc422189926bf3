/*
 * Sets and removes a version's metadata and sets its output schema, model config and decision
 * spec; every mutation answers the full version. The four typed metadata setters share
 * setMetadata, which splices the mutation name and the GraphQL value type into one document and
 * decodes the answer itself. The other operations build a fixed document and go through
 * versionField. Every request names the prompt and version through the local request helper and
 * sends the workspace.
 */
#include "userapi/metadata.h"

#include <optional>
#include <string>

#include "userapi/call.h"
#include "userapi/versions.h"

namespace cuecard::userapi {

namespace {

// The workspace becomes the X-Workspace header; promptName and version are set before each caller
// adds its own variables.
Request request(std::string_view workspace, std::string query, std::string_view prompt, std::string_view version) {
  Request req{std::move(query), base::JSONValue::object(), std::string(workspace)};
  req.Variables["promptName"] = std::string(prompt);
  req.Variables["version"] = std::string(version);
  return req;
}

std::string selection() { return "{ " + std::string(kVersionSelection) + " }"; }

// The field name serves both as the path read from the data and as the name in the missing-field
// error.
base::Result<PromptVersion> versionField(const Client& client, const Request& req, std::string_view field) {
  return call::Record<PromptVersion>(client, req, {field}, field);
}

}  // namespace

// For example, SetPromptVersionIntegerMetadata passes "promptVersionSetIntegerMetadata" and
// "Int!", which gives `$metadataValue: Int!` and a call to promptVersionSetIntegerMetadata, with
// the value sent as a JSON number. The operation is named Set for all four types.
base::Result<PromptVersion> setMetadata(const Client& client, std::string_view workspace,
                                        std::string_view mutation, std::string_view value_type,
                                        std::string_view prompt, std::string_view version, std::string_view key,
                                        const base::JSONValue& value) {
  auto req = request(workspace,
                     "mutation Set($promptName: ID!, $version: ID!, $metadataKey: String!, $metadataValue: " +
                         std::string(value_type) + ") { " + std::string(mutation) +
                         "(promptName: $promptName, version: $version, metadataKey: $metadataKey, metadataValue: "
                         "$metadataValue) " +
                         selection() + " }",
                     prompt, version);
  req.Variables["metadataKey"] = std::string(key);
  req.Variables["metadataValue"] = value;
  // The answer is read as a map from field name to version, so every member
  // of the data must be a version, and the one asked for is looked up by its
  // exact name.
  std::optional<PromptVersion> out;
  // The callback gets the raw data text and fills `out` only when the member named `mutation`
  // decodes to a version.
  auto status = client.Do(req, [&](std::string_view data) -> base::Status {
    // Null data succeeds here but leaves `out` empty, so the call ends in the missing-data error
    // below.
    if (data == "null") return {};
    // Data that is not an object fails with a type error naming the map type the answer is read
    // as.
    if (data.front() != '{') return decode::TypeError(data, "map[string]*userapi.PromptVersion");
    // Members are visited in the order received, and each non-null member is decoded. A decode
    // failure in any member fails the call, even if it is not the one asked for. A null member for
    // `mutation` resets `out`, which leads to the missing-data error. If a name repeats, the last
    // occurrence wins.
    return base::OrderedObject(data, [&](std::string_view name, std::string_view raw) -> base::Status {
      std::optional<PromptVersion> entry;
      if (raw != "null") {
        entry.emplace();
        CUECARD_TRY(entry->UnmarshalJSON(raw));
      }
      if (name == mutation) out = std::move(entry);
      return {};
    });
  });
  if (!status.ok()) return status.error();
  // An absent or null member for the mutation reports the mutation's name as the missing field.
  if (!out) return errMissingData(mutation);
  return std::move(*out);
}

base::Result<PromptVersion> SetPromptVersionStringMetadata(const Client& client, std::string_view workspace,
                                                           std::string_view prompt, std::string_view version,
                                                           std::string_view key, std::string_view value) {
  // The text value is sent as a JSON string and typed String! in the document.
  return setMetadata(client, workspace, "promptVersionSetStringMetadata", "String!", prompt, version, key,
                     std::string(value));
}

base::Result<PromptVersion> SetPromptVersionIntegerMetadata(const Client& client, std::string_view workspace,
                                                            std::string_view prompt, std::string_view version,
                                                            std::string_view key, std::int64_t value) {
  // The int64 is sent as a JSON number and typed Int!.
  return setMetadata(client, workspace, "promptVersionSetIntegerMetadata", "Int!", prompt, version, key, value);
}

base::Result<PromptVersion> SetPromptVersionFloatMetadata(const Client& client, std::string_view workspace,
                                                          std::string_view prompt, std::string_view version,
                                                          std::string_view key, double value) {
  // The double is sent as a JSON number and typed Float!.
  return setMetadata(client, workspace, "promptVersionSetFloatMetadata", "Float!", prompt, version, key, value);
}

base::Result<PromptVersion> SetPromptVersionBooleanMetadata(const Client& client, std::string_view workspace,
                                                            std::string_view prompt, std::string_view version,
                                                            std::string_view key, bool value) {
  // The bool is sent as JSON true or false and typed Boolean!.
  return setMetadata(client, workspace, "promptVersionSetBooleanMetadata", "Boolean!", prompt, version, key,
                     value);
}

base::Result<PromptVersion> DeletePromptVersionMetadata(const Client& client, std::string_view workspace,
                                                        std::string_view prompt, std::string_view version,
                                                        std::string_view key) {
  // Only the key is sent; the answer is read by versionField like the other fixed documents.
  auto req = request(workspace,
                     "mutation DeleteMetadata($promptName: ID!, $version: ID!, $metadataKey: String!) { "
                     "promptVersionDeleteMetadata(promptName: $promptName, version: $version, metadataKey: "
                     "$metadataKey) " +
                         selection() + " }",
                     prompt, version);
  req.Variables["metadataKey"] = std::string(key);
  return versionField(client, req, "promptVersionDeleteMetadata");
}

base::Result<PromptVersion> SetPromptVersionOutputSchema(const Client& client, std::string_view workspace,
                                                         std::string_view prompt, std::string_view version,
                                                         const base::JSONValue& schema) {
  auto req = request(workspace,
                     "mutation SetOutputSchema($promptName: ID!, $version: ID!, $outputSchema: JSON) { "
                     "promptVersionSetOutputSchema(promptName: $promptName, version: $version, outputSchema: "
                     "$outputSchema) " +
                         selection() + " }",
                     prompt, version);
  // The schema is copied into the variables as given; the document types it as nullable JSON.
  req.Variables["outputSchema"] = schema;
  return versionField(client, req, "promptVersionSetOutputSchema");
}

base::Result<PromptVersion> SetPromptVersionModelConfig(const Client& client, std::string_view workspace,
                                                        std::string_view prompt, std::string_view version,
                                                        const ModelConfig& config) {
  auto req = request(workspace,
                     "mutation SetModelConfig($promptName: ID!, $version: ID!, $modelConfig: ModelConfigInput!) { "
                     "promptVersionSetModelConfig(promptName: $promptName, version: $version, modelConfig: "
                     "$modelConfig) " +
                         selection() + " }",
                     prompt, version);
  // Provider, model and parameters are always sent, whatever their values.
  base::JSONValue model_config = base::JSONValue::object();
  model_config["provider"] = config.Provider;
  model_config["model"] = config.Model;
  model_config["parameters"] = config.Parameters;
  req.Variables["modelConfig"] = std::move(model_config);
  return versionField(client, req, "promptVersionSetModelConfig");
}

base::Result<PromptVersion> SetPromptVersionDecisionSpec(const Client& client, std::string_view workspace,
                                                         std::string_view prompt, std::string_view version,
                                                         std::string spec_json) {
  auto req = request(workspace,
                     "mutation SetDecisionSpec($promptName: ID!, $version: ID!, $decisionSpec: JSON!) { "
                     "promptVersionSetDecisionSpec(promptName: $promptName, version: $version, decisionSpec: "
                     "$decisionSpec) " +
                         selection() + " }",
                     prompt, version);
  // The spec text is wrapped in base::RawJSON instead of being assigned as a plain string like the
  // other text variables; the argument is taken by value and moved in.
  req.Variables["decisionSpec"] = base::RawJSON(std::move(spec_json));
  return versionField(client, req, "promptVersionSetDecisionSpec");
}

}  // namespace cuecard::userapi
