#pragma once

#include <string_view>

#include "base/result.h"
#include "userapi/client.h"
#include "userapi/records.h"

namespace cuecard::userapi {

// Account-level operations: no X-Workspace header.

/// The account of the client's key. Missing field: "me".
[[nodiscard]] base::Result<userapi::Me> GetMe(const Client& client);

/// Revokes the key with that id: true when revoked now, false when it was
/// already revoked.
[[nodiscard]] base::Result<bool> RevokeUserAPIKey(const Client& client, std::string_view key_id);

}  // namespace cuecard::userapi
