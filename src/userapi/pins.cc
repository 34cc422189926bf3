/*
 * Builds and sends the GraphQL requests that read, add, rename and remove the tool pins of one
 * prompt version. Each request carries the prompt's workspace as the Request's third member. The
 * pinned tool's own workspace goes into a tool identifier object inside the variables, and the two
 * anonymous helpers build the shared variables and that identifier. Only GetPromptVersionTools
 * reads the answer: its callback walks to prompt.version and decodes the tools list. The three
 * mutations pass the request to Client::Do without a callback, so only the call's status comes
 * back.
 */
#include "userapi/pins.h"

#include <optional>
#include <string>

#include "userapi/call.h"

namespace cuecard::userapi {

namespace {

// Starts a mutation request whose variables already hold promptName and version, which all three
// mutations need; callers add their own variables after it returns.
Request request(std::string_view workspace, std::string query, std::string_view prompt, std::string_view version) {
  Request req{std::move(query), base::JSONValue::object(), std::string(workspace)};
  req.Variables["promptName"] = std::string(prompt);
  req.Variables["version"] = std::string(version);
  return req;
}

// Tool identifier object shared by the three mutations; LinkTool adds a version member to it,
// while the other two send it with workspace and name only.
base::JSONValue toolIdentifier(std::string_view tool_workspace, std::string_view tool_name) {
  base::JSONValue tool = base::JSONValue::object();
  tool["workspace"] = std::string(tool_workspace);
  tool["name"] = std::string(tool_name);
  return tool;
}

}  // namespace

base::Result<std::vector<PromptToolPin>> GetPromptVersionTools(const Client& client, std::string_view workspace,
                                                              std::string_view prompt,
                                                              std::string_view constraint) {
  // Built inline rather than through request() because this query takes a constraint variable
  // instead of a version.
  Request req{
      "query GetPromptVersionTools($promptName: ID!, $constraint: String!) { prompt(promptName: $promptName) { "
      "version(constraint: $constraint) { tools { alias toolVersion { version status modelDescription tool { name "
      "workspace { name } } } } } } }",
      base::JSONValue::object(), std::string(workspace)};
  req.Variables["promptName"] = std::string(prompt);
  req.Variables["constraint"] = std::string(constraint);
  // Stays empty unless the callback reaches a non-null version; this is how a null prompt or
  // version is told apart from a version that has no tools.
  std::optional<std::vector<PromptToolPin>> out;
  auto status = client.Do(req, [&](std::string_view data) -> base::Status {
    auto version = call::follow(data, {"prompt", "version"});
    if (!version.ok()) return version.error();
    // A null at either step of the path returns success without setting out, leaving the
    // missing-field error to the caller below.
    if (!*version) return {};
    std::vector<PromptToolPin> pins;
    auto tools = decode::Member(**version, "tools", "userapi.versionTools");
    if (!tools.ok()) return tools.error();
    // A null or absent tools member skips decoding, yet pins is still assigned to out, so the
    // caller gets an empty list rather than an error.
    if (*tools) CUECARD_TRY(decode::List(**tools, "userapi.PromptToolPin", pins));
    out = std::move(pins);
    return {};
  });
  // A transport or callback error is reported before the missing-data check is reached.
  if (!status.ok()) return status.error();
  // Example: data {"prompt": null} follows to null, the callback succeeds without setting out, and
  // the caller gets the missing field prompt.version.
  if (!out) return errMissingData("prompt.version");
  return std::move(*out);
}

base::Status LinkTool(const Client& client, std::string_view workspace, std::string_view prompt,
                      std::string_view version, std::string_view tool_workspace, std::string_view tool_name,
                      std::string_view tool_version, std::string_view alias) {
  auto req = request(workspace,
                     "mutation LinkTool($promptName: ID!, $version: ID!, $args: LinkToolInput!) { "
                     "linkTool(promptName: $promptName, version: $version, args: $args) { version } }",
                     prompt, version);
  // Only this mutation puts the tool version inside the identifier, which is sent as
  // args.tool.version.
  base::JSONValue tool = toolIdentifier(tool_workspace, tool_name);
  tool["version"] = std::string(tool_version);
  base::JSONValue args = base::JSONValue::object();
  args["tool"] = std::move(tool);
  // An empty alias leaves the member out of args entirely.
  if (!alias.empty()) args["alias"] = std::string(alias);
  req.Variables["args"] = std::move(args);
  return client.Do(req);
}

base::Status UpdateToolLink(const Client& client, std::string_view workspace, std::string_view prompt,
                            std::string_view version, std::string_view tool_workspace, std::string_view tool_name,
                            std::string_view alias) {
  auto req = request(workspace,
                     "mutation UpdateToolLink($promptName: ID!, $version: ID!, $tool: ToolIdentifierInput!, "
                     "$alias: String!) { updateToolLink(promptName: $promptName, version: $version, tool: $tool, "
                     "alias: $alias) { version } }",
                     prompt, version);
  req.Variables["tool"] = toolIdentifier(tool_workspace, tool_name);
  // Unlike LinkTool, the alias is sent even when empty, since the query declares $alias as a
  // non-null String!.
  req.Variables["alias"] = std::string(alias);
  return client.Do(req);
}

base::Status UnlinkTool(const Client& client, std::string_view workspace, std::string_view prompt,
                        std::string_view version, std::string_view tool_workspace, std::string_view tool_name) {
  auto req = request(workspace,
                     "mutation UnlinkTool($promptName: ID!, $version: ID!, $tool: ToolIdentifierInput!) { "
                     "unlinkTool(promptName: $promptName, version: $version, tool: $tool) { version } }",
                     prompt, version);
  req.Variables["tool"] = toolIdentifier(tool_workspace, tool_name);
  return client.Do(req);
}

}  // namespace cuecard::userapi
