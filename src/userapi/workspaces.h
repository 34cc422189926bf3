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

/// A workspace the signed-in user belongs to, with the user's role in it.
struct Workspace {
  std::string Name;
  std::string DisplayName;
  std::string Description;
  std::string Role;  ///< as the registry reports it ("OWNER", ...)

  base::JSONValue ToJSON() const;
};

/// A workspace's key for an AI provider.
struct ProviderCredential {
  std::string ID;
  std::string Provider;  ///< the provider identifier as the registry reports it
  std::string Name;      ///< the friendly name given at setup
  std::string LastFour;  ///< the last four characters of the key
  base::Time CreatedAt = kZeroTime;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// A model a provider offers, as the registry lists it.
struct SupportedModel {
  std::string ID;
  std::string Provider;
  std::string DisplayName;
  std::int64_t ContextWindow = 0;  ///< tokens
  std::int64_t MaxOutputTokens = 0;
  std::string Source;

  [[nodiscard]] base::Status UnmarshalJSON(std::string_view raw);
  base::JSONValue ToJSON() const;
};

/// The signed-in user's workspaces, one per membership in the registry's
/// order. Account-level: no X-Workspace header. Missing field: "me".
[[nodiscard]] base::Result<std::vector<Workspace>> ListWorkspaces(const Client& client);

/// The workspace's provider credentials; a null list is empty. The
/// workspace travels only in the X-Workspace header. Missing field:
/// "workspace".
[[nodiscard]] base::Result<std::vector<ProviderCredential>> ListProviderCredentials(
    const Client& client, std::string_view workspace);

/// The models the provider offers to the workspace; null is the empty list,
/// never a missing field.
[[nodiscard]] base::Result<std::vector<SupportedModel>> AvailableModels(const Client& client,
                                                                        std::string_view workspace,
                                                                        std::string_view provider);

}  // namespace cuecard::userapi
