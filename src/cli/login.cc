/*
 * Signs the user in with the device-code flow. It refuses when credentials already exist, requests
 * a device code from the API base (CUECARD_API_BASE or the default), prints the link and code and
 * opens a browser. It then polls until a token arrives and saves it as credentials. pollUntilDone
 * takes its polling, waiting and clock as hooks, so the caller drives the loop's timing; runLogin
 * supplies real sleeps and the steady clock. activationLink and defaultDeviceLabel are plain
 * string builders for the browser link and the device label.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <ostream>
#include <thread>

#include "auth/device.h"
#include "base/env.h"
#include "base/error.h"
#include "base/http.h"
#include "cli/registry_commands_prompt.h"
#include "credentials/credentials.h"

extern char** environ;

namespace cuecard::cli {
namespace {

// The registry's API base when CUECARD_API_BASE does not name another.
constexpr std::string_view kDefaultAPIBase = "https://api.cuecard.dev";

// This is the poll spacing when the server sends no positive interval; kSlowDownStep is added to
// the spacing on each slow_down answer.
constexpr std::chrono::seconds kDefaultInterval{5};
constexpr std::chrono::seconds kSlowDownStep{5};

constexpr std::string_view kExpiredMessage = "login code expired before approval — run `cuecard login` again";

#if defined(__APPLE__)
constexpr std::string_view kOSName = "darwin";
constexpr const char* kURLOpener = "open";
#else
constexpr std::string_view kOSName = "linux";
constexpr const char* kURLOpener = "xdg-open";
#endif

std::string hostName() {
  std::array<char, 256> buf{};
  // The last byte is kept out of gethostname's reach, so the zero-filled buffer still ends in a
  // terminator if the name is truncated. Any failure yields an empty name, which
  // defaultDeviceLabel turns into "unknown-host".
  if (::gethostname(buf.data(), buf.size() - 1) != 0) return "";
  return std::string(buf.data());
}

std::string apiBase() {
  std::string base = base::ProcessEnv("CUECARD_API_BASE").value_or("");
  if (base.empty()) return std::string(kDefaultAPIBase);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// Starts the URL opener with the link as its one argument, without a shell
// that could split the link at '&', and does not wait for it. The opener's
// output would land in the middle of the activation prompt, so its streams
// go to /dev/null. Failures leave the user with the printed link, which is
// enough. CUECARD_NO_BROWSER=1 keeps tests and headless runs from starting
// anything.
void openBrowser(const std::string& link) {
  if (base::ProcessEnv("CUECARD_NO_BROWSER").value_or("") == "1") return;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  for (int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  std::string program = kURLOpener;
  std::string arg = link;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  posix_spawnp(&pid, kURLOpener, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
}

void printActivationPrompt(std::ostream& out, const auth::DeviceCode& code) {
  out << fmt::format("\nVisit this URL in your browser to confirm sign-in:\n\n    {}\n\n",
                     activationLink(code.VerificationURI, code.UserCode));
  out << fmt::format("Or enter the following code manually at {}:\n\n    {}\n\n", code.VerificationURI,
                     code.UserCode);
  // The prompt is flushed because polling blocks next, and the user must see the link and code
  // first.
  out << "Waiting for approval...\n" << std::flush;
}

}  // namespace

std::string activationLink(std::string_view verification_uri, std::string_view user_code) {
  const std::string_view separator =
      verification_uri.find('?') == std::string_view::npos ? "?code=" : "&code=";
  return std::string(verification_uri) + std::string(separator) + std::string(user_code);
}

std::string defaultDeviceLabel(std::string_view host_name, std::string_view os_name) {
  return fmt::format("{} ({})", host_name.empty() ? "unknown-host" : host_name, os_name);
}

base::Result<auth::Token> pollUntilDone(const auth::DeviceCode& code, const PollHooks& hooks) {
  // A zero or negative server interval falls back to 5 seconds.
  std::chrono::seconds interval = code.Interval > 0 ? std::chrono::seconds(code.Interval) : kDefaultInterval;
  const auto deadline = hooks.now() + std::chrono::seconds(code.ExpiresIn);
  for (;;) {
    // Each round waits first, then checks the deadline, then polls. The check is strictly "later
    // than", so a wait landing exactly on the deadline still polls once more.
    hooks.wait(interval);
    if (hooks.now() > deadline) return base::Error(std::string(kExpiredMessage));
    auto token = hooks.poll();
    if (token.ok()) return token;
    const auto sentinel = auth::SentinelOf(token.error());
    // Errors that are not one of the device-flow sentinels, such as transport failures, end the
    // loop at once.
    if (!sentinel) return token.error();
    switch (*sentinel) {
      case auth::Sentinel::kAuthorizationPending:
        continue;
      case auth::Sentinel::kSlowDown:
        // The increase persists for all later rounds: interval 5 with two slow_down answers waits
        // 5, 10, then 15 from then on.
        interval += kSlowDownStep;
        continue;
      case auth::Sentinel::kAccessDenied:
        return base::Error("login denied");
      case auth::Sentinel::kExpiredToken:
        return base::Error(std::string(kExpiredMessage));
    }
  }
}

base::Status runLogin(CommandContext& cmd) {
  const bool verbose = cmd.Bool("verbose");
  std::string label = cmd.String("label");

  auto exists = credentials::Exists();
  if (!exists.ok()) return exists.error();
  // The path is fetched before the check so the refusal message can name it.
  auto path = credentials::Path();
  if (!path.ok()) return path.error();
  if (*exists) {
    return base::Error(fmt::format(
        "already logged in ({} exists). Run `cuecard logout` first if you want to switch accounts", *path));
  }
  if (label.empty()) label = defaultDeviceLabel(hostName(), kOSName);
  const std::string base = apiBase();

  base::Transport& plain = base::DefaultTransport();
  std::unique_ptr<base::Transport> traced;
  // traced owns the logging wrapper and lives to the end of the function, outliving every use of
  // http including the poll hook.
  if (verbose) traced = std::make_unique<base::VerboseTransport>(plain, cmd.Err());
  base::Transport& http = traced ? *traced : plain;

  auto code = auth::RequestDeviceCode(http, base, label);
  if (!code.ok()) return code.error();
  printActivationPrompt(cmd.Out(), *code);
  openBrowser(activationLink(code->VerificationURI, code->UserCode));

  // The hooks inject the token request, the sleep and a monotonic clock, which lets tests drive
  // the same loop with a fake clock.
  auto token =
      pollUntilDone(*code, {
                               .poll = [&] { return auth::PollToken(http, base, code->DeviceCode); },
                               .wait = [](std::chrono::seconds d) { std::this_thread::sleep_for(d); },
                               .now = [] { return std::chrono::steady_clock::now(); },
                           });
  if (!token.ok()) return token.error();

  CUECARD_TRY(credentials::Save({
      .APIBase = base,
      .APIKey = token->APIKey,
      .UserID = token->UserID,
      .KeyID = token->KeyID,
  }));
  cmd.Out() << fmt::format("\nLogged in. Credentials saved to {}\n", *path);
  return {};
}

}  // namespace cuecard::cli
