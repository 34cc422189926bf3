#pragma once

#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/http.h"
#include "base/result.h"
#include "generator/prompt_data.h"

namespace cuecard::fetcher {

/// The version statuses a prompt-version query asks for.
inline constexpr std::string_view kStatusPublished = "PUBLISHED";
inline constexpr std::string_view kStatusDraft = "DRAFT";

/// The read-only registry client of the project workflow. One client serves
/// one workspace; prompt and collection names are passed bare (without
/// "@workspace/"). Requests go out one at a time and are never retried.
class Client {
 public:
  virtual ~Client() = default;

  /// The version the registry picks for `constraint` among the versions of
  /// `status` (kStatusPublished or kStatusDraft), as a record whose Name is
  /// `name` and whose Ref is empty. No matching version gives a
  /// NoPublishedVersionError; any other failure reads
  /// "fetching prompt version: CAUSE".
  [[nodiscard]] virtual base::Result<generator::PromptData> FetchPromptVersion(
      std::string_view name, std::string_view constraint, std::string_view status) = 0;

  /// The member prompt names of a collection (bare name, without "+"), in
  /// the registry's order; empty for an unknown collection. Failures read
  /// "fetching collection \"NAME\": CAUSE".
  [[nodiscard]] virtual base::Result<std::vector<std::string>> ListCollectionPrompts(
      std::string_view name) = 0;

  /// Checks in one request that every name exists in the workspace (no
  /// request for no names). Names the registry reports missing give a
  /// ValidationError listing them in the order of its errors; any other
  /// failure comes back in the friendly form ("graphql error: A; B", or the
  /// transport's own error).
  [[nodiscard]] virtual base::Status ValidatePrompts(const std::vector<std::string>& names) = 0;
};

/// A client POSTing to `endpoint` with `Authorization: Bearer API_KEY`
/// (only for a non-empty key), `X-Client: cli` and `X-Workspace: WORKSPACE`
/// (only for a non-empty workspace). Every request goes through `transport`,
/// so its connection is reused; with `verbose` the exchanges are traced to
/// `trace` as VerboseTransport does. The key never appears in an error or in
/// the trace. `transport` and `trace` must outlive the client.
std::unique_ptr<Client> NewClient(std::string endpoint, std::string api_key, std::string workspace,
                                  bool verbose, base::Transport& transport = base::DefaultTransport(),
                                  std::ostream& trace = std::cerr);

/// Kind kValidation: "prompts not found: a, b"; Detail() holds the names
/// joined the same way.
base::Error ValidationError(const std::vector<std::string>& missing_prompts);

/// Kind kNoPublishedVersion: "no version of \"NAME\" matches constraint
/// \"CONSTRAINT\"" (both quoted as %q); Detail() is the prompt name.
base::Error NoPublishedVersionError(std::string_view prompt_name, std::string_view constraint);

}  // namespace cuecard::fetcher
