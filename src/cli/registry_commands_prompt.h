#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "auth/device.h"
#include "base/result.h"
#include "cli/command.h"
#include "promptref/promptref.h"

namespace cuecard::cli {

// Account commands.

/// `login [--label L]`: signs in with the device-code flow and stores the
/// issued user API key; refuses while a credentials file exists.
base::Status runLogin(CommandContext& cmd);

/// `logout [--force]`: revokes the stored key on the server and removes the
/// credentials file.
base::Status runLogout(CommandContext& cmd);

/// `me [--json]`: the account the stored key belongs to.
base::Status runMe(CommandContext& cmd);

// Prompt commands. Each checks its argument and flags before the
// credentials are read.

/// `prompt create @ws/name [--description D] [--kind llm|dovadi-vez]`.
base::Status runPromptCreate(CommandContext& cmd);
/// `prompt get @ws/name`.
base::Status runPromptGet(CommandContext& cmd);
/// `prompt list @ws [--search S] [--limit N] [--offset N]`.
base::Status runPromptList(CommandContext& cmd);
/// `prompt update @ws/name --description D`.
base::Status runPromptUpdate(CommandContext& cmd);

// Version lifecycle commands.

/// `version draft @ws/name`.
base::Status runVersionDraft(CommandContext& cmd);
/// `version publish @ws/name X.Y.Z`.
base::Status runVersionPublish(CommandContext& cmd);
/// `version delete @ws/name@version`.
base::Status runVersionDelete(CommandContext& cmd);
/// `version list @ws/name [--status S] [--limit N] [--offset N]`.
base::Status runVersionList(CommandContext& cmd);
/// `version get @ws/name@version`.
base::Status runVersionGet(CommandContext& cmd);
/// `version get-readme @ws/name@version`.
base::Status runVersionGetReadme(CommandContext& cmd);
/// `version set-readme @ws/name@version --content S | --file PATH`.
base::Status runVersionSetReadme(CommandContext& cmd);


// The parts of the device login that tests drive without a server or a
// real clock.

/// The page the user opens to approve: the verification URI followed by
/// "?code=" and the user code, or "&code=" when the URI already holds a '?'.
std::string activationLink(std::string_view verification_uri, std::string_view user_code);

/// "HOST (OS)", with "unknown-host" for an empty host name.
std::string defaultDeviceLabel(std::string_view host_name, std::string_view os_name);

/// What the poll loop needs of the world: one token request, a pause and a
/// monotonic clock. The login command uses the token endpoint, a real sleep
/// and the steady clock.
struct PollHooks {
  std::function<base::Result<auth::Token>()> poll;
  std::function<void(std::chrono::seconds)> wait;
  std::function<std::chrono::steady_clock::time_point()> now;
};

/// Polls every `code.Interval` seconds (5 when not positive; each slow_down
/// adds another 5) until the token arrives, the user denies ("login
/// denied"), the code expires after `code.ExpiresIn` seconds or the server
/// says so ("login code expired before approval — run `cuecard login`
/// again"), or a request fails (that error, as is). The first poll comes
/// after one interval.
base::Result<auth::Token> pollUntilDone(const auth::DeviceCode& code, const PollHooks& hooks);

}  // namespace cuecard::cli
