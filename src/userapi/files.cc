/*
 * Sends the GraphQL mutations for a version's template files. Each operation builds a request
 * naming the prompt and version, adds its own variables, and hands it to a call helper that reads
 * one named data field. Creating a file answers the file alone. Updating a file and setting its
 * entrypoint answer the whole version through the shared version selection. Deleting answers the
 * registry's boolean.
 */
#include "userapi/files.h"

#include <string>

#include "userapi/call.h"
#include "userapi/versions.h"

namespace cuecard::userapi {

namespace {

// The workspace goes into the Request's third member, which is sent as the X-Workspace header. The
// variables start as an empty object, so callers can add members by key.
Request request(std::string_view workspace, std::string query, std::string_view prompt, std::string_view version) {
  Request req{std::move(query), base::JSONValue::object(), std::string(workspace)};
  req.Variables["promptName"] = std::string(prompt);
  req.Variables["version"] = std::string(version);
  return req;
}

// Wrapping kVersionSelection keeps the version members asked for here the same as those the
// version operations read into PromptVersion.
std::string selection() { return "{ " + std::string(kVersionSelection) + " }"; }

}  // namespace

base::Result<PromptFile> CreatePromptFile(const Client& client, std::string_view workspace,
                                          std::string_view prompt, std::string_view version,
                                          std::string_view file_name, std::string_view content, bool is_entrypoint,
                                          std::string_view format) {
  // Only name, content, isEntrypoint and format are selected, the members a PromptFile is read
  // from.
  auto req = request(workspace,
                     "mutation CreatePromptFile($promptName: ID!, $version: ID!, $args: CreatePromptFileInput!) { "
                     "createPromptFile(promptName: $promptName, version: $version, args: $args) { name content "
                     "isEntrypoint format } }",
                     prompt, version);
  base::JSONValue args = base::JSONValue::object();
  args["name"] = std::string(file_name);
  args["content"] = std::string(content);
  args["isEntrypoint"] = is_entrypoint;
  // An empty format leaves the key out of args entirely, while content and isEntrypoint are always
  // present, even when empty or false.
  if (!format.empty()) args["format"] = std::string(format);
  req.Variables["args"] = std::move(args);
  return call::Record<PromptFile>(client, req, {"createPromptFile"}, "createPromptFile");
}

base::Result<PromptVersion> UpdatePromptFile(const Client& client, std::string_view workspace,
                                             std::string_view prompt, std::string_view version,
                                             std::string_view file_name, std::string_view content,
                                             std::string_view new_name, std::string_view format) {
  // The answer is the whole version, so a rename shows up in the version's file list rather than
  // as a single file.
  auto req = request(workspace,
                     "mutation UpdatePromptFile($promptName: ID!, $version: ID!, $fileName: ID!, $args: "
                     "UpdatePromptFileInput!) { updatePromptFile(promptName: $promptName, version: $version, "
                     "fileName: $fileName, args: $args) " +
                         selection() + " }",
                     prompt, version);
  req.Variables["fileName"] = std::string(file_name);
  base::JSONValue args = base::JSONValue::object();
  // Each of content, name and format is added only when non-empty, so a call with all three empty
  // sends `"args":{}`; an empty string cannot be sent for any of them.
  if (!content.empty()) args["content"] = std::string(content);
  if (!new_name.empty()) args["name"] = std::string(new_name);
  if (!format.empty()) args["format"] = std::string(format);
  req.Variables["args"] = std::move(args);
  return call::Record<PromptVersion>(client, req, {"updatePromptFile"}, "updatePromptFile");
}

base::Result<bool> DeletePromptFile(const Client& client, std::string_view workspace, std::string_view prompt,
                                    std::string_view version, std::string_view file_name) {
  auto req = request(workspace,
                     "mutation DeletePromptFile($promptName: ID!, $version: ID!, $fileName: ID!) { "
                     "deletePromptFile(promptName: $promptName, version: $version, fileName: $fileName) }",
                     prompt, version);
  req.Variables["fileName"] = std::string(file_name);
  // The boolean is read from the deletePromptFile field of the answer.
  return call::Bool(client, req, "deletePromptFile");
}

base::Result<PromptVersion> SetPromptFileEntrypoint(const Client& client, std::string_view workspace,
                                                    std::string_view prompt, std::string_view version,
                                                    std::string_view file_name, bool is_entrypoint) {
  auto req = request(workspace,
                     "mutation SetPromptFileEntrypoint($promptName: ID!, $version: ID!, $fileName: ID!, "
                     "$isEntrypoint: Boolean!) { setPromptFileEntrypoint(promptName: $promptName, version: "
                     "$version, fileName: $fileName, isEntrypoint: $isEntrypoint) " +
                         selection() + " }",
                     prompt, version);
  req.Variables["fileName"] = std::string(file_name);
  // isEntrypoint is always sent, so false is an explicit value, not an omission.
  req.Variables["isEntrypoint"] = is_entrypoint;
  return call::Record<PromptVersion>(client, req, {"setPromptFileEntrypoint"}, "setPromptFileEntrypoint");
}

}  // namespace cuecard::userapi
