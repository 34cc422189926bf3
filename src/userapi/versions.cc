/*
 * Builds and sends the GraphQL operations of a prompt's version lifecycle: create a draft,
 * publish, delete, fetch one version by constraint, list a page of versions and set a readme. Each
 * operation gets its Request from request(), which fills the query, the workspace and the
 * promptName variable. The operation then adds its own variables and hands the request to
 * call::Record or call::Bool. Every operation that answers a PromptVersion appends the same
 * selection() block, so each decodes the same set of fields.
 */
#include "userapi/versions.h"

#include <string>

#include "userapi/call.h"

namespace cuecard::userapi {

namespace {

Request request(std::string_view workspace, std::string query, std::string_view prompt) {
  // Variables starts as an empty JSON object so the operations below can add members by key. The
  // third member carries the workspace, which travels in the X-Workspace header rather than in the
  // query.
  Request req{std::move(query), base::JSONValue::object(), std::string(workspace)};
  // Every operation here declares $promptName: ID!, so this variable is always set.
  req.Variables["promptName"] = std::string(prompt);
  return req;
}

// Wraps kVersionSelection in braces so it can follow a field directly, as in
// createPromptVersion(promptName: $promptName) { version status ... }.
std::string selection() { return "{ " + std::string(kVersionSelection) + " }"; }

}  // namespace

base::Result<PromptVersion> CreatePromptVersion(const Client& client, std::string_view workspace,
                                                std::string_view prompt) {
  auto req = request(workspace,
                     "mutation CreatePromptVersion($promptName: ID!) { createPromptVersion(promptName: $promptName) " +
                         selection() + " }",
                     prompt);
  // Follows the path from data down to createPromptVersion and decodes it as a PromptVersion; the
  // last argument is the field named when the answer lacks it.
  return call::Record<PromptVersion>(client, req, {"createPromptVersion"}, "createPromptVersion");
}

base::Result<PromptVersion> PublishPromptVersion(const Client& client, std::string_view workspace,
                                                 std::string_view prompt, std::string_view version) {
  auto req = request(workspace,
                     "mutation PublishPromptVersion($promptName: ID!, $version: ID!) { "
                     "publishPromptVersion(promptName: $promptName, version: $version) " +
                         selection() + " }",
                     prompt);
  // request() sets only promptName, so the second non-null variable is added here.
  req.Variables["version"] = std::string(version);
  return call::Record<PromptVersion>(client, req, {"publishPromptVersion"}, "publishPromptVersion");
}

base::Result<bool> DeletePromptVersion(const Client& client, std::string_view workspace, std::string_view prompt,
                                       std::string_view version) {
  auto req = request(workspace,
                     "mutation DeletePromptVersion($promptName: ID!, $version: ID!) { "
                     "deletePromptVersion(promptName: $promptName, version: $version) }",
                     prompt);
  req.Variables["version"] = std::string(version);
  return call::Bool(client, req, "deletePromptVersion");
}

base::Result<PromptVersion> GetPromptVersion(const Client& client, std::string_view workspace,
                                             std::string_view prompt, std::string_view constraint) {
  auto req = request(workspace,
                     "query GetPromptVersion($promptName: ID!, $constraint: String!) { prompt(promptName: "
                     "$promptName) { version(constraint: $constraint) " +
                         selection() + " } }",
                     prompt);
  req.Variables["constraint"] = std::string(constraint);
  // The path is two deep, the prompt object and then its version; a null at either step ends as
  // the missing field "version".
  return call::Record<PromptVersion>(client, req, {"prompt", "version"}, "version");
}

base::Result<PromptVersionsPage> ListPromptVersions(const Client& client, std::string_view workspace,
                                                    std::string_view prompt, std::string_view status,
                                                    std::int64_t take, std::int64_t skip) {
  auto req = request(workspace,
                     "query ListPromptVersions($promptName: ID!, $pagination: PaginationArgs!, $status: "
                     "PromptVersionStatus) { prompt(promptName: $promptName) { versions(pagination: $pagination, "
                     "status: $status) { data " +
                         selection() + " total } } }",
                     prompt);
  // Sent as one object, e.g. take 20 and skip 40 give {"take":20,"skip":40}.
  req.Variables["pagination"] = {{"take", take}, {"skip", skip}};
  // $status is declared without !, so leaving it out still makes a valid request.
  if (!status.empty()) req.Variables["status"] = std::string(status);
  return call::Record<PromptVersionsPage>(client, req, {"prompt", "versions"}, "versions");
}

base::Result<PromptVersion> SetPromptVersionReadme(const Client& client, std::string_view workspace,
                                                   std::string_view prompt, std::string_view version,
                                                   std::string_view readme) {
  auto req = request(workspace,
                     "mutation SetReadme($promptName: ID!, $version: ID!, $readme: String!) { "
                     "promptVersionSetReadme(promptName: $promptName, version: $version, readme: $readme) " +
                         selection() + " }",
                     prompt);
  req.Variables["version"] = std::string(version);
  // $readme is String!, so the readme is set even when it is empty.
  req.Variables["readme"] = std::string(readme);
  return call::Record<PromptVersion>(client, req, {"promptVersionSetReadme"}, "promptVersionSetReadme");
}

}  // namespace cuecard::userapi
