/*
 * Builds the GraphQL requests for reading, listing, creating and updating prompts, and decodes
 * each answer through call::Record. Every query appends the same selection from kPromptSelection,
 * so Prompt::UnmarshalJSON sees one shape whichever operation answered. The path and name given to
 * call::Record are the answer's top-level field, which is also the field reported when it is
 * missing.
 */
#include "userapi/prompts.h"

#include <string>

#include "userapi/call.h"

namespace cuecard::userapi {

namespace {

// Shared by all four queries; a field added here also needs a matching binding in
// Prompt::UnmarshalJSON, or the decoder ignores it.
constexpr std::string_view kPromptSelection = "{ name description visibility kind createdAt updatedAt }";

// Variables begins as an empty object, and the workspace goes in as the request's third member.
Request request(std::string_view workspace, std::string query) {
  return Request{std::move(query), base::JSONValue::object(), std::string(workspace)};
}

}  // namespace

base::Result<Prompt> GetPrompt(const Client& client, std::string_view workspace, std::string_view name) {
  auto req = request(workspace, "query GetPrompt($promptName: ID!) { prompt(promptName: $promptName) " +
                                    std::string(kPromptSelection) + " }");
  req.Variables["promptName"] = std::string(name);
  return call::Record<Prompt>(client, req, {"prompt"}, "prompt");
}

base::Result<PromptsPage> ListPrompts(const Client& client, std::string_view workspace, std::string_view search,
                                      std::int64_t take, std::int64_t skip) {
  auto req = request(workspace,
                     "query ListPrompts($pagination: PaginationArgs!, $search: String) { prompts(pagination: "
                     "$pagination, search: $search) { data " +
                         std::string(kPromptSelection) + " total } }");
  // Both pagination numbers are always sent; for example, take 20 with skip 40 asks for the third
  // page of twenty.
  req.Variables["pagination"] = {{"take", take}, {"skip", skip}};
  // $search is declared nullable, so an empty search is left out instead of being sent as an empty
  // string.
  if (!search.empty()) req.Variables["search"] = std::string(search);
  return call::Record<PromptsPage>(client, req, {"prompts"}, "prompts");
}

base::Result<Prompt> CreatePrompt(const Client& client, std::string_view workspace, std::string_view name,
                                  std::string_view description, std::string_view kind) {
  auto req = request(workspace,
                     "mutation CreatePrompt($name: String!, $description: String, $kind: PromptKind) { "
                     "createPrompt(name: $name, description: $description, kind: $kind) " +
                         std::string(kPromptSelection) + " }");
  req.Variables["name"] = std::string(name);
  // Both variables are nullable in the mutation, so an empty value is omitted instead of being
  // sent as "".
  if (!description.empty()) req.Variables["description"] = std::string(description);
  if (!kind.empty()) req.Variables["kind"] = std::string(kind);
  return call::Record<Prompt>(client, req, {"createPrompt"}, "createPrompt");
}

base::Result<Prompt> UpdatePromptDescription(const Client& client, std::string_view workspace,
                                             std::string_view name, std::string_view description) {
  auto req = request(workspace,
                     "mutation UpdatePrompt($promptName: ID!, $args: UpdatePromptArgs!) { "
                     "updatePrompt(promptName: $promptName, args: $args) " +
                         std::string(kPromptSelection) + " }");
  req.Variables["promptName"] = std::string(name);
  // The args object always carries description, so an empty string is sent as it is.
  req.Variables["args"] = {{"description", std::string(description)}};
  return call::Record<Prompt>(client, req, {"updatePrompt"}, "updatePrompt");
}

}  // namespace cuecard::userapi
