#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/timefmt.h"
#include "userapi/client.h"
#include "userapi/records.h"

namespace cuecard::userapi {

/// A named group of prompts of one workspace.
struct Collection {
  std::string Name;
  std::string Description;
  std::string Readme;
  std::string Visibility;  ///< as the registry reports it
  std::int64_t PromptCount = 0;
  base::Time CreatedAt = kZeroTime;
  base::Time UpdatedAt = kZeroTime;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

// Operations on collections. The collection's workspace travels in the
// X-Workspace header.

/// Missing field: "promptCollection".
[[nodiscard]] base::Result<Collection> GetCollection(const Client& client, std::string_view workspace,
                                                     std::string_view name);

/// The names of the collection's prompts in the registry's order; a null
/// list is empty. Missing field: "promptCollection".
[[nodiscard]] base::Result<std::vector<std::string>> ListCollectionPrompts(const Client& client,
                                                                           std::string_view workspace,
                                                                           std::string_view name);

/// `description` is sent only when non-empty. Missing field:
/// "createPromptCollection".
[[nodiscard]] base::Result<Collection> CreateCollection(const Client& client, std::string_view workspace,
                                                        std::string_view name, std::string_view description);

/// Sends `changes` as the update's `args`. Missing field:
/// "updatePromptCollection".
[[nodiscard]] base::Result<Collection> updateCollection(const Client& client, std::string_view workspace,
                                                        std::string_view name, base::JSONValue changes);

/// Replaces the description; the empty text is sent too and clears it.
[[nodiscard]] base::Result<Collection> UpdateCollectionDescription(const Client& client,
                                                                   std::string_view workspace,
                                                                   std::string_view name,
                                                                   std::string_view description);

/// Replaces the README; the empty text is sent too and clears it.
[[nodiscard]] base::Result<Collection> UpdateCollectionReadme(const Client& client,
                                                              std::string_view workspace,
                                                              std::string_view name, std::string_view readme);

/// The name of the collection the prompt belongs to; empty when it belongs
/// to none. Missing field: "prompt".
[[nodiscard]] base::Result<std::string> GetPromptCurrentCollection(const Client& client,
                                                                   std::string_view workspace,
                                                                   std::string_view prompt);

/// Puts the prompt into the collection, out of any other one. The answer's
/// data is not read.
[[nodiscard]] base::Status SetPromptCollection(const Client& client, std::string_view workspace,
                                               std::string_view prompt, std::string_view collection);

}  // namespace cuecard::userapi
