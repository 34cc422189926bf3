#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/proxy.h"
#include "base/result.h"

namespace cuecard::base {

/// One header line; the name keeps the spelling it was given or received in.
struct HttpHeader {
  std::string name;
  std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

/// The value of the first header with this name, compared without regard to
/// case; empty when there is none. The view lives as long as the headers.
std::string_view HeaderValue(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
  std::string method;   ///< "GET", "POST", ...
  std::string url;      ///< absolute http or https URL
  HttpHeaders headers;  ///< sent in this order
  std::string body;     ///< empty when the request has no body
  /// How long the whole exchange, redirects included, may take; zero or
  /// less: no limit beyond the connect time-out.
  std::chrono::milliseconds timeout{0};
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  ///< of the final answer, in the order received
  std::string body;     ///< whole
};

/// Sends one request and reads the whole answer: the seam HTTP clients are
/// built on and tests fake. Every status code is an answer; an error means
/// that none arrived.
class Transport {
 public:
  virtual ~Transport() = default;
  [[nodiscard]] virtual Result<HttpResponse> RoundTrip(const HttpRequest& request) = 0;
};

/// The real transport, on one libcurl handle whose connections are reused
/// from request to request. Not safe for concurrent use.
///
/// - No overall time-out unless the request sets one; connecting (TCP and
///   TLS) gives up after 30 s.
/// - TLS peers are verified, against SSL_CERT_FILE / SSL_CERT_DIR when set,
///   else the system's trust store.
/// - Proxies come from the environment by the rules of ProxyFor, and from
///   nowhere else.
/// - Redirects (301, 302, 303, 307, 308 with a Location) are followed, at
///   most 10 in a row: 307 and 308 repeat method and body; the others turn
///   into a body-less GET (HEAD stays HEAD). The original headers go along,
///   except Authorization and cookies when the new host is neither the old
///   one nor a subdomain of it; a Referer names the previous URL unless that
///   was https and the new one is http.
/// - Header values go out without surrounding blanks; an empty value is sent
///   as an empty header. No Accept, Expect or default Content-Type is added.
/// - A body cut short after the answer's head arrived is returned as far as
///   it came, not as a failure.
/// - Unless the request names Accept-Encoding or Range, gzip is asked for
///   and decoded, and Content-Encoding and Content-Length are then dropped
///   from the answer.
/// - A failure reads `Post "URL": cause`: the method with only its first
///   letter in capitals, the quoted URL of the request that failed, and a
///   short lower-case cause such as "dial tcp 127.0.0.1:1: connect:
///   connection refused". A URL that does not parse fails with ParseURL's
///   error, unwrapped, before anything is sent.
class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(EnvLookup env = ProcessEnv);
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  [[nodiscard]] Result<HttpResponse> RoundTrip(const HttpRequest& request) override;

 private:
  [[nodiscard]] Result<HttpResponse> sendOnce(const HttpRequest& request, const Url& url,
                                              std::optional<std::chrono::steady_clock::time_point> deadline);

  EnvLookup env_;
  void* handle_;  // CURL*, kept out of this header
};

/// The process-wide CurlTransport on the process environment, created on
/// first use.
Transport& DefaultTransport();

/// The text written in the verbose trace in place of an apiKey value.
inline constexpr std::string_view kApiKeyMask = "\"***\"";

/// Writes the trace of every exchange of `inner` to `err`:
/// "[verbose] → METHOD URL\n[verbose] Request body: BODY\n" before a request
/// that has a body, "[verbose] ← STATUS BODY\n" after the answer. A transport
/// failure is returned as it is, with nothing more written. Headers are never
/// written. In an answer that is a JSON text, the value of every member named
/// apiKey, at any depth, is written as kApiKeyMask; all other bytes are
/// written as received.
class VerboseTransport final : public Transport {
 public:
  VerboseTransport(Transport& inner, std::ostream& err) : inner_(inner), err_(err) {}

  [[nodiscard]] Result<HttpResponse> RoundTrip(const HttpRequest& request) override;

 private:
  Transport& inner_;
  std::ostream& err_;
};

}  // namespace cuecard::base
