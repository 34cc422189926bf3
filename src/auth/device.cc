#include "auth/device.h"
// Bodies follow; the parameters are unused until then.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace cuecard::auth {

std::string joinURL(std::string_view base, std::string_view path) {
  return {};
}

base::Error ErrAuthorizationPending() {
  return base::Error("not implemented");
}

base::Error ErrSlowDown() {
  return base::Error("not implemented");
}

base::Error ErrAccessDenied() {
  return base::Error("not implemented");
}

base::Error ErrExpiredToken() {
  return base::Error("not implemented");
}

std::optional<Sentinel> SentinelOf(const base::Error& err) {
  return std::nullopt;
}

base::Result<DeviceCode> RequestDeviceCode(base::Transport& http, std::string_view base, std::string_view label) {
  return base::Error("not implemented");
}

base::Result<Token> PollToken(base::Transport& http, std::string_view base, std::string_view device_code) {
  return base::Error("not implemented");
}

}  // namespace cuecard::auth
