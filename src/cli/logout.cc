/*
 * Signs the user out. If credentials exist, it asks the registry to revoke the stored key, then
 * deletes the local credentials. A rejected bearer counts as already invalid. Any other failure to
 * reach the server deletes only after --force or a yes at the confirmation prompt.
 */
#include <fmt/format.h>

#include <ostream>

#include "base/error.h"
#include "cli/input.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_prompt.h"
#include "credentials/credentials.h"
#include "userapi/account.h"

namespace cuecard::cli {

base::Status runLogout(CommandContext& cmd) {
  const bool force = cmd.Bool("force");
  auto exists = credentials::Exists();
  if (!exists.ok()) return exists.error();
  if (!*exists) {
    cmd.Out() << "Not logged in.\n";
    return {};
  }

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto revoked = userapi::RevokeUserAPIKey(access->Client, access->Credentials.KeyID);
  // revoked is true when the server revoked the key now and false when it was already revoked;
  // both lead to deletion.
  if (revoked.ok()) {
    cmd.Out() << (*revoked ? "Revoked stored user API key.\n"
                           : "Stored key was already revoked on the server.\n");
  } else if (userapi::IsBearerRejected(revoked.error())) {
    cmd.Out() << "Stored key was no longer valid on the server.\n";
  } else {
    cmd.Out() << fmt::format("Could not contact the server to revoke the key: {}\n", revoked.error().Text());
    // Without the server's word the key may still be live; dropping the
    // only local copy of it is the user's call.
    if (!force && !confirm(cmd.In(), cmd.Out(), "Delete local credentials anyway?")) {
      return base::Error("aborted; local credentials kept");
    }
  }

  CUECARD_TRY(credentials::Delete());
  cmd.Out() << "Local credentials removed.\n";
  return {};
}

}  // namespace cuecard::cli
