#pragma once

#include <string_view>

#include "base/env.h"
#include "base/error.h"
#include "base/http.h"
#include "base/result.h"
#include "cli/command.h"
#include "credentials/credentials.h"
#include "userapi/client.h"

namespace cuecard::cli {

/// The registry client of a command and the credentials it was built from.
struct UserAPIAccess {
  userapi::Client Client;
  credentials::Credentials Credentials;
};

/// Builds the registry client from the stored credentials, with the verbose
/// trace on the command's error stream when --verbose is set. No
/// credentials file: "not logged in — run `cuecard login` first"; other
/// failures of loading them as they are. Commands call it after their
/// local checks.
[[nodiscard]] base::Result<UserAPIAccess> loadUserAPIClient(
    CommandContext& cmd, const base::EnvLookup& env = base::ProcessEnv,
    base::Transport& transport = base::DefaultTransport());

/// A rejected bearer token anywhere in the chain becomes "stored
/// credentials are no longer valid — run `cuecard login` again"; any other
/// error is returned unchanged.
base::Error mapBearer(const base::Error& err);

/// A GraphQL error with code CLI_PUBLISHING_DISABLED becomes the coded error
/// explaining the workspace setting (workspace named without '@'); anything
/// else goes through mapBearer.
base::Error mapPublishError(const base::Error& err, std::string_view workspace);

}  // namespace cuecard::cli
