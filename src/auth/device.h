#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/http.h"
#include "base/result.h"

namespace cuecard::auth {

// The two HTTP calls of the device-code login. Plain JSON over HTTP, no
// bearer token; the caller passes the transport, so the poll loop built on
// PollToken can be driven by a scripted transport and its own clock.

/// The base with every trailing '/' removed, followed by the path.
std::string joinURL(std::string_view base, std::string_view path);

/// The answer of the device-code endpoint.
struct DeviceCode {
  std::string DeviceCode;       ///< opaque code to poll with
  std::string UserCode;         ///< short code the user confirms
  std::string VerificationURI;  ///< page where the user approves
  std::int64_t Interval = 0;    ///< seconds between polls the server asks for
  std::int64_t ExpiresIn = 0;   ///< lifetime of the code in seconds
};

/// The answer of the token endpoint once the user approved.
struct Token {
  std::string APIKey;
  std::string UserID;
  std::string KeyID;
};

/// The token endpoint's refusals that drive the poll loop. They are never
/// shown to the user as such.
enum class Sentinel {
  kAuthorizationPending,  ///< "authorization pending" (authorization_pending)
  kSlowDown,              ///< "slow down" (slow_down)
  kAccessDenied,          ///< "access denied" (access_denied)
  kExpiredToken,          ///< "expired token" (expired_token)
};

base::Error ErrAuthorizationPending();
base::Error ErrSlowDown();
base::Error ErrAccessDenied();
base::Error ErrExpiredToken();

/// The sentinel `err` is (through any wrapping), or nullopt.
std::optional<Sentinel> SentinelOf(const base::Error& err);

/// POSTs {"deviceLabel": LABEL} to BASE/oauth/device/code. Errors:
/// "marshaling device-code request: %w", a URL that does not parse (as is),
/// "requesting device code: %w" (no answer), "device-code request returned
/// %d: %s" (any status but 200, with the body as received), "parsing
/// device-code response: %w".
[[nodiscard]] base::Result<DeviceCode> RequestDeviceCode(base::Transport& http, std::string_view base,
                                                         std::string_view label);

/// POSTs {"deviceCode": CODE} to BASE/oauth/device/token. A 400 answer whose
/// `error` is authorization_pending, slow_down, access_denied or
/// expired_token gives that sentinel; another non-empty `error` gives
/// "token request failed: ERROR (DESCRIPTION)". Other errors:
/// "marshaling token request: %w", a URL that does not parse (as is),
/// "polling token: %w" (no answer), "parsing token response: %w" (200),
/// "token request returned %d: %s" (everything else, body as received).
[[nodiscard]] base::Result<Token> PollToken(base::Transport& http, std::string_view base,
                                            std::string_view device_code);

}  // namespace cuecard::auth
