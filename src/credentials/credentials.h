#pragma once

#include <string>

#include "base/env.h"
#include "base/result.h"

namespace cuecard::credentials {

/// The stored login: the credentials file, YAML with the keys api_base,
/// api_key, user_id, key_id in that order.
struct Credentials {
  std::string APIBase;  ///< the API base the key was issued by
  std::string APIKey;   ///< the user API key; never printed
  std::string UserID;
  std::string KeyID;  ///< used to revoke the key on logout
};

/// CONFIG/cuecard/credentials.yaml, where CONFIG is XDG_CONFIG_HOME when set
/// and non-empty, else HOME/.config. Without either: "resolving home
/// directory: $HOME is not defined".
[[nodiscard]] base::Result<std::string> Path(const base::EnvLookup& env = base::ProcessEnv);

/// Reads the file. Errors: "reading credentials: %w" (a missing file keeps
/// kind kNotFound), "parsing credentials: %w". Unknown keys are ignored.
[[nodiscard]] base::Result<Credentials> Load(const base::EnvLookup& env = base::ProcessEnv);

/// Whether the file exists; any failure but its absence is returned as is.
[[nodiscard]] base::Result<bool> Exists(const base::EnvLookup& env = base::ProcessEnv);

/// Writes the file atomically with mode 0600, creating its folder with mode
/// 0700. Errors: "creating config dir: %w", "marshaling credentials: %w",
/// "writing credentials: %w".
[[nodiscard]] base::Status Save(const Credentials& credentials,
                                const base::EnvLookup& env = base::ProcessEnv);

/// Removes the file; a file already gone is fine. Errors: "removing
/// credentials: %w".
[[nodiscard]] base::Status Delete(const base::EnvLookup& env = base::ProcessEnv);

}  // namespace cuecard::credentials
