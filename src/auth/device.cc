/*
 * Implements the two HTTP calls of a device-code login and the sentinel errors that the token poll
 * returns. Both calls go through post, which encodes a one-member JSON object, joins base and
 * path, checks that the URL parses and sends the request through the caller's transport.
 * decodeObject then reads the answer into the result struct. kSentinels ties each OAuth error code
 * to the text and detail mark of its sentinel: sentinelError builds sentinels, PollToken maps a
 * 400 answer's code to one, and SentinelOf recognises one again through wrapping.
 */
#include "auth/device.h"

#include <utility>

#include "base/json.h"
#include "base/url.h"

namespace cuecard::auth {

using base::Error;
using base::JSONValue;
using base::Result;
using base::Status;

namespace {

// The token endpoint's error values, their sentinels' texts and the detail
// that marks a sentinel, so that an unrelated error of the same text is not
// taken for one.
struct sentinelInfo {
  Sentinel sentinel;
  // The OAuth error value as it appears in a 400 body, compared byte for byte.
  std::string_view code;
  std::string_view text;
  std::string_view mark;
};

constexpr sentinelInfo kSentinels[] = {
    {Sentinel::kAuthorizationPending, "authorization_pending", "authorization pending", "auth.authorization_pending"},
    {Sentinel::kSlowDown, "slow_down", "slow down", "auth.slow_down"},
    {Sentinel::kAccessDenied, "access_denied", "access denied", "auth.access_denied"},
    {Sentinel::kExpiredToken, "expired_token", "expired token", "auth.expired_token"},
};

// Builds a new Error on every call. The "unknown sentinel" fallback is reached only for an enum
// value that has no entry in kSentinels.
Error sentinelError(Sentinel sentinel) {
  for (const auto& info : kSentinels) {
    if (info.sentinel == sentinel) return Error(base::ErrorKind::kGeneric, std::string(info.text), std::string(info.mark));
  }
  return Error("unknown sentinel");
}

// Names a JSON value's kind for typeError messages. Anything not matched by the earlier checks,
// which leaves only null, is reported as "null".
std::string_view kindName(const JSONValue& value) {
  if (value.is_string()) return "string";
  if (value.is_number()) return "number";
  if (value.is_boolean()) return "bool";
  if (value.is_array()) return "array";
  if (value.is_object()) return "object";
  return "null";
}

// Phrases a type mismatch in the wording the tests expect, naming the kind that was found and the
// type that was wanted.
Error typeError(const JSONValue& value, std::string_view type) {
  return Error("json: cannot unmarshal " + std::string(kindName(value)) + " into Go value of type " +
               std::string(type));
}

// Reads the string members of a JSON object text into the given fields, as
// a decoder into a record does: null and unknown members are skipped.
Status decodeObject(std::string_view body, std::string_view type,
                    const std::vector<std::pair<std::string_view, std::string*>>& strings,
                    const std::vector<std::pair<std::string_view, std::int64_t*>>& integers = {}) {
  // A body that is not JSON fails here with the parser's own error. A literal null body sets no
  // fields and succeeds, leaving every output at its prior value.
  auto value = base::ParseJSON(body);
  if (!value.ok()) return value.error();
  if (value->is_null()) return {};
  if (!value->is_object()) return typeError(*value, type);
  // Members are read in the order given, strings before integers. The first mismatch returns at
  // once, leaving any fields already written as they are.
  for (const auto& [name, out] : strings) {
    auto it = value->find(name);
    // Absent and null members leave the target untouched, so the caller's defaults (empty strings,
    // zero integers) survive.
    if (it == value->end() || it->is_null()) continue;
    if (!it->is_string()) return typeError(*it, "string");
    *out = it->get<std::string>();
  }
  for (const auto& [name, out] : integers) {
    auto it = value->find(name);
    if (it == value->end() || it->is_null()) continue;
    // Only integers that fit in int64 are accepted. "5" (a string), 1.5 (a float) and unsigned
    // values above INT64_MAX all give the "int" type error.
    if (!it->is_number_integer() || (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX)) {
      return typeError(*it, "int");
    }
    *out = it->get<std::int64_t>();
  }
  return {};
}

// POSTs a JSON object with one string member and reads the whole answer.
Result<base::HttpResponse> post(base::Transport& http, std::string_view base, std::string_view path,
                                std::string_view member, std::string_view value, std::string_view marshal_context,
                                std::string_view send_context) {
  // The value is placed in a JSON object and encoded by the library, so quotes and special
  // characters in it are escaped rather than pasted into the text.
  JSONValue body = JSONValue::object();
  body[std::string(member)] = std::string(value);
  auto encoded = base::EncodeJSON(body);
  if (!encoded.ok()) return encoded.error().Wrap(marshal_context);
  std::string url = joinURL(base, path);
  // The URL is only checked, not used in parsed form. A parse failure is returned without
  // wrapping, as the header states.
  if (auto parsed = base::ParseURL(url); !parsed.ok()) return parsed.error();
  base::HttpRequest request{"POST", url, {{"Content-Type", "application/json"}}, std::move(*encoded)};
  auto response = http.RoundTrip(request);
  // Only transport failures are errors here. Any HTTP status, including 4xx and 5xx, comes back as
  // a response for the caller to judge.
  if (!response.ok()) return response.error().Wrap(send_context);
  return response;
}

}  // namespace

std::string joinURL(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + std::string(path);
}

Error ErrAuthorizationPending() { return sentinelError(Sentinel::kAuthorizationPending); }
Error ErrSlowDown() { return sentinelError(Sentinel::kSlowDown); }
Error ErrAccessDenied() { return sentinelError(Sentinel::kAccessDenied); }
Error ErrExpiredToken() { return sentinelError(Sentinel::kExpiredToken); }

std::optional<Sentinel> SentinelOf(const Error& err) {
  // Walks from the outermost wrapper down through each cause. A match at any depth counts, but
  // kind, mark and text must all agree.
  for (std::optional<Error> e = err; e; e = e->Cause()) {
    for (const auto& info : kSentinels) {
      if (e->Kind() == base::ErrorKind::kGeneric && e->Detail() == info.mark && e->Text() == info.text) {
        return info.sentinel;
      }
    }
  }
  return std::nullopt;
}

Result<DeviceCode> RequestDeviceCode(base::Transport& http, std::string_view base, std::string_view label) {
  auto response = post(http, base, "/oauth/device/code", "deviceLabel", label, "marshaling device-code request",
                       "requesting device code");
  if (!response.ok()) return response.error();
  // Any status other than 200, including other 2xx codes, is an error carrying the body exactly as
  // received.
  if (response->status != 200) {
    return Error("device-code request returned " + std::to_string(response->status) + ": " + response->body);
  }
  DeviceCode code;
  auto status = decodeObject(response->body, "auth.DeviceCode",
                             {{"deviceCode", &code.DeviceCode},
                              {"userCode", &code.UserCode},
                              {"verificationUri", &code.VerificationURI}},
                             {{"interval", &code.Interval}, {"expiresIn", &code.ExpiresIn}});
  if (!status.ok()) return status.error().Wrap("parsing device-code response");
  return code;
}

Result<Token> PollToken(base::Transport& http, std::string_view base, std::string_view device_code) {
  auto response = post(http, base, "/oauth/device/token", "deviceCode", device_code, "marshaling token request",
                       "polling token");
  if (!response.ok()) return response.error();
  // Absent or null token fields stay empty without causing an error.
  if (response->status == 200) {
    Token token;
    auto status = decodeObject(response->body, "auth.Token",
                               {{"apiKey", &token.APIKey}, {"userId", &token.UserID}, {"keyId", &token.KeyID}});
    if (!status.ok()) return status.error().Wrap("parsing token response");
    return token;
  }
  // A 400 whose body fails to decode, or whose error is empty or missing, falls through to the
  // generic status message below. So does every status other than 200 and 400.
  if (response->status == 400) {
    std::string error;
    std::string description;
    auto status = decodeObject(response->body, "auth.oauthError",
                               {{"error", &error}, {"error_description", &description}});
    if (status.ok() && !error.empty()) {
      for (const auto& info : kSentinels) {
        // Codes match exactly, so "SLOW_DOWN" is not slow_down. A matched code returns the bare
        // sentinel and drops any description.
        if (error == info.code) return sentinelError(info.sentinel);
      }
      return Error("token request failed: " + error + " (" + description + ")");
    }
  }
  return Error("token request returned " + std::to_string(response->status) + ": " + response->body);
}

}  // namespace cuecard::auth
