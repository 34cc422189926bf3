/*
 * Builds an authenticated registry client from stored credentials and turns registry errors into
 * user-facing hints. A rejected bearer becomes a login prompt, and the disabled-publishing GraphQL
 * code becomes a coded error that explains the workspace setting.
 */
#include "cli/registry_access.h"

#include <string>
#include <utility>

namespace cuecard::cli {

namespace {

constexpr std::string_view kPublishingDisabled = "CLI_PUBLISHING_DISABLED";

}  // namespace

base::Result<UserAPIAccess> loadUserAPIClient(CommandContext& cmd, const base::EnvLookup& env,
                                              base::Transport& transport) {
  auto stored = credentials::Load(env);
  if (!stored.ok()) {
    // Missing credentials are reported as not logged in; other load errors pass through unchanged.
    if (stored.error().Is(base::ErrorKind::kNotFound)) return base::Error("not logged in — run `cuecard login` first");
    return stored.error();
  }
  // HasFlag guards commands that define no --verbose flag; those get a quiet client.
  bool verbose = cmd.HasFlag("verbose") && cmd.Bool("verbose");
  auto client = userapi::New(stored->APIBase, stored->APIKey, verbose, cmd.Err(), transport);
  return UserAPIAccess{std::move(client), std::move(*stored)};
}

base::Error mapBearer(const base::Error& err) {
  if (userapi::IsBearerRejected(err)) {
    return base::Error("stored credentials are no longer valid — run `cuecard login` again");
  }
  return err;
}

base::Error mapPublishError(const base::Error& err, std::string_view workspace) {
  auto graphql = userapi::AsGraphQLError(err);
  if (graphql && graphql->Code == kPublishingDisabled) {
    return base::CodedError("CLI publishing is disabled for workspace @" + std::string(workspace) +
                                ". A workspace owner or admin must turn on \"Allow CLI and agent publishing\" in "
                                "the web app (Settings → Publish rules). This setting cannot be changed from the "
                                "CLI.",
                            std::string(kPublishingDisabled));
  }
  // Any other error still gets the bearer check, so publish commands share the login hint.
  return mapBearer(err);
}

}  // namespace cuecard::cli
