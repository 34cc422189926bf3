#include "base/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>

#include "base/text.h"
#include "base/url.h"

namespace cuecard::base {
namespace {

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool hasHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (equalFold(header.name, name)) return true;
  }
  return false;
}

std::string lowerFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string errnoText(long errnum) { return lowerFirst(std::strerror(static_cast<int>(errnum))); }

// ---- libcurl callbacks ----------------------------------------------------

// What one libcurl transfer collects besides the answer itself.
struct Exchange {
  HttpResponse response;
  std::string reason;      // reason phrase of the latest status line
  int block_status = 0;    // status code of the latest status line
  bool answered = false;   // the final header block arrived
  std::string first_peer;  // "ip:port" of the first socket opened
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Exchange*>(user)->response.body.append(data, size * count);
  return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  auto& headers = exchange->response.headers;
  if (line.starts_with("HTTP/")) {
    // Every status line opens a new header block: an interim 100 Continue or
    // a proxy's answer to CONNECT comes before the final one.
    headers.clear();
    size_t first = line.find(' ');
    size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    exchange->reason = second == std::string_view::npos ? "" : std::string(line.substr(second + 1));
    exchange->block_status = 0;
    if (first != std::string_view::npos) {
      std::string_view code = line.substr(first + 1, 3);
      std::from_chars(code.data(), code.data() + code.size(), exchange->block_status);
    }
    return length;
  }
  if (line.empty()) {
    if (exchange->block_status >= 200) exchange->answered = true;
    return length;
  }
  if ((line[0] == ' ' || line[0] == '\t') && !headers.empty()) {
    headers.back().value += ' ';
    headers.back().value += TrimSpace(line);
    return length;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  headers.push_back({std::string(line.substr(0, colon)), std::string(TrimSpace(line.substr(colon + 1)))});
  return length;
}

std::string formatPeer(const curl_sockaddr& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.family == AF_INET && address.addrlen >= sizeof(sockaddr_in)) {
    sockaddr_in in{};
    std::memcpy(&in, &address.addr, sizeof in);
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(in.sin_port));
  }
  if (address.family == AF_INET6 && address.addrlen >= sizeof(sockaddr_in6)) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, &address.addr, sizeof in6);
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(in6.sin6_port));
  }
  return "";
}

// Opens the socket as libcurl would, noting the first address tried: a failed
// connection names it in its error.
curl_socket_t onOpenSocket(void* user, curlsocktype /*purpose*/, curl_sockaddr* address) {
  auto* exchange = static_cast<Exchange*>(user);
  if (exchange->first_peer.empty()) exchange->first_peer = formatPeer(*address);
  return socket(address->family, address->socktype, address->protocol);
}

// ---- failures -------------------------------------------------------------

std::string hostPort(const Url& url) {
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  return host + ":" + url.PortOrDefault();
}

std::string verifyFailure(CURL* handle, const Url& url, const char* detail) {
  long result = 0;
  curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &result);
  switch (result) {
    case X509_V_OK:
      // The chain was trusted, so the name did not match.
      return "x509: certificate is not valid for " + url.Hostname();
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "x509: certificate has expired or is not yet valid";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "x509: certificate signed by unknown authority";
    default:
      return lowerFirst(detail);
  }
}

// The cause of a failed transfer as a short lower-case phrase: the step that
// failed (dial, tls, read, write) with the address involved, then the reason.
std::string describeFailure(CURLcode code, CURL* handle, const Exchange& exchange, const Url& url,
                            const std::string& proxy, const char* detail) {
  long os_errno = 0;
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_errno);
  long connect_code = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connect_code);
  if (connect_code >= 300) return exchange.reason.empty() ? "unknown status code" : exchange.reason;

  Url proxy_url;
  if (!proxy.empty()) {
    if (auto parsed = ParseURL(proxy); parsed.ok()) proxy_url = *parsed;
  }
  std::string via = proxy.empty() ? "" : "proxyconnect tcp: ";
  std::string peer = exchange.first_peer;
  if (peer.empty()) peer = hostPort(proxy.empty() ? url : proxy_url);

  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "dial tcp: lookup " + url.Hostname() + ": no such host";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "proxyconnect tcp: dial tcp: lookup " + proxy_url.Hostname() + ": no such host";
    case CURLE_COULDNT_CONNECT:
      if (os_errno != 0) return via + "dial tcp " + peer + ": connect: " + errnoText(os_errno);
      break;
    case CURLE_OPERATION_TIMEDOUT:
      // Only connecting has a time limit.
      return via + "dial tcp " + peer + ": i/o timeout";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "tls: failed to verify certificate: " + verifyFailure(handle, url, detail);
    case CURLE_SSL_CONNECT_ERROR:
      return "tls: handshake failure";
    case CURLE_GOT_NOTHING:
      return "EOF";
    case CURLE_PARTIAL_FILE:
      return "unexpected EOF";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: {
      if (os_errno == 0) break;
      std::string op = code == CURLE_RECV_ERROR ? "read" : "write";
      char* local_ip = nullptr;
      long local_port = 0;
      char* remote_ip = nullptr;
      long remote_port = 0;
      curl_easy_getinfo(handle, CURLINFO_LOCAL_IP, &local_ip);
      curl_easy_getinfo(handle, CURLINFO_LOCAL_PORT, &local_port);
      curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &remote_ip);
      curl_easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &remote_port);
      if (local_ip == nullptr || remote_ip == nullptr || *remote_ip == '\0') {
        return op + ": " + errnoText(os_errno);
      }
      auto join = [](std::string ip, long port) {
        if (ip.find(':') != std::string::npos) ip = "[" + ip + "]";
        return ip + ":" + std::to_string(port);
      };
      return op + " tcp " + join(local_ip, local_port) + "->" + join(remote_ip, remote_port) + ": " + op + ": " +
             errnoText(os_errno);
    }
    default:
      break;
  }
  return lowerFirst(*detail != '\0' ? detail : curl_easy_strerror(code));
}

// ---- requests -------------------------------------------------------------

void setTransferOptions(CURL* handle, const std::string& target, const std::string& proxy, const EnvLookup& env) {
  curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // An empty proxy also keeps libcurl from reading proxy variables itself.
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, 30L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // Users behind intercepting proxies point these at their own roots; the
  // system store stays in use for what they do not name.
  if (std::string file = env("SSL_CERT_FILE").value_or(""); !file.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, file.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO, file.c_str());
  }
  if (std::string dir = env("SSL_CERT_DIR").value_or(""); !dir.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAPATH, dir.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXY_CAPATH, dir.c_str());
  }
}

// The body is not copied: it must live until the transfer is over.
void setMethodAndBody(CURL* handle, const std::string& method, const std::string& body) {
  if (method == "GET" && body.empty()) {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    return;
  }
  if (method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  // Methods that normally carry a body announce an empty one with a length.
  if (method == "POST" || method == "PUT" || method == "PATCH" || !body.empty()) {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  }
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The caller's headers and nothing else: the ones libcurl would add on its
// own (Accept, a form Content-Type, Expect) are switched off.
HeaderList headerList(const HttpHeaders& headers) {
  HeaderList list(nullptr, curl_slist_free_all);
  auto add = [&list](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list.get(), line.c_str())) {
      (void)list.release();
      list.reset(grown);
    }
  };
  for (const auto& header : headers) {
    // A line break inside a value would start a new header; blanks around a
    // value are not part of it, so "Bearer " goes out as "Bearer".
    std::string value(header.value);
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    value = std::string(TrimSpace(value));
    add(value.empty() ? header.name + ";" : header.name + ": " + value);
  }
  for (const char* name : {"Accept", "Content-Type", "Expect"}) {
    if (!hasHeader(headers, name)) add(std::string(name) + ":");
  }
  return list;
}

// The URL as libcurl takes it: bytes that may not appear raw in a request
// line are escaped; escapes already present stay as they are.
std::string wireURL(const Url& url) {
  auto escape = [](const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
      auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x80 || c == ' ' || std::strchr("\"<>\\^`{|}", c) != nullptr) {
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
      } else {
        out += c;
      }
    }
    return out;
  };
  Url wire = url;
  wire.path = escape(url.path);
  wire.query = escape(url.query);
  return wire.String();
}

std::string displayURL(Url url) {
  if (size_t colon = url.userinfo.find(':'); colon != std::string::npos) {
    url.userinfo = url.userinfo.substr(0, colon) + ":***";
  }
  return url.String();
}

// "Post" for POST: how a failed request is named in its error.
std::string errorOp(std::string_view method) {
  if (method.empty()) return "Get";
  return std::string(method.substr(0, 1)) + ToLower(method.substr(1));
}

bool isDomainOrSubdomain(const std::string& sub, const std::string& parent) {
  if (sub == parent) return true;
  // An IPv6 literal is never a subdomain of anything.
  if (sub.find_first_of(":%") != std::string::npos) return false;
  return sub.size() > parent.size() && sub.ends_with(parent) && sub[sub.size() - parent.size() - 1] == '.';
}

bool isSensitive(std::string_view name) {
  return equalFold(name, "Authorization") || equalFold(name, "Www-Authenticate") || equalFold(name, "Cookie") ||
         equalFold(name, "Cookie2");
}

// The request a redirect answer leads to.
HttpRequest redirected(const HttpRequest& original, const HttpRequest& previous, const Url& previous_url, int status,
                       const Url& next_url) {
  HttpRequest next;
  bool repeat = status == 307 || status == 308;
  next.method = repeat || previous.method == "GET" || previous.method == "HEAD" ? previous.method : "GET";
  if (repeat) next.body = previous.body;
  next.url = next_url.String();
  // Credentials stay with the host they were meant for and its subdomains.
  bool same_site = isDomainOrSubdomain(next_url.Hostname(), previous_url.Hostname());
  for (const auto& header : original.headers) {
    if (!same_site && isSensitive(header.name)) continue;
    next.headers.push_back(header);
  }
  if (!hasHeader(next.headers, "Referer") && !(previous_url.scheme == "https" && next_url.scheme == "http")) {
    Url referer = previous_url;
    referer.userinfo.clear();
    next.headers.push_back({"Referer", referer.String()});
  }
  return next;
}

// ---- trace ----------------------------------------------------------------

size_t stringEnd(std::string_view json, size_t i) {
  for (++i; i < json.size(); ++i) {
    if (json[i] == '\\') {
      ++i;
    } else if (json[i] == '"') {
      return i + 1;
    }
  }
  return json.size();
}

size_t valueEnd(std::string_view json, size_t i) {
  if (json[i] == '"') return stringEnd(json, i);
  if (json[i] == '{' || json[i] == '[') {
    int depth = 0;
    while (i < json.size()) {
      char c = json[i];
      if (c == '"') {
        i = stringEnd(json, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return i + 1;
      ++i;
    }
    return i;
  }
  while (i < json.size() && std::strchr(",}] \t\r\n", json[i]) == nullptr) ++i;
  return i;
}

std::string decodeString(std::string_view token) {
  if (token.find('\\') == std::string_view::npos) return std::string(token.substr(1, token.size() - 2));
  auto value = nlohmann::json::parse(token, nullptr, false);
  return value.is_string() ? value.get<std::string>() : std::string();
}

// The JSON text with the value of every member named apiKey replaced by the
// mask. Works on the tokens so that every other byte stays as received. A body
// cut short or otherwise malformed is scanned all the same: a key must not
// reach the trace because its answer arrived broken.
std::string maskApiKeys(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  std::vector<bool> in_object;  // one entry per open container
  bool expect_key = false;
  size_t i = 0;
  while (i < body.size()) {
    char c = body[i];
    if (c == '{' || c == '[') {
      in_object.push_back(c == '{');
      expect_key = c == '{';
    } else if (c == '}' || c == ']') {
      if (!in_object.empty()) in_object.pop_back();
      expect_key = false;
    } else if (c == ',') {
      expect_key = !in_object.empty() && in_object.back();
    } else if (c == '"') {
      size_t end = stringEnd(body, i);
      std::string_view token = body.substr(i, end - i);
      out.append(token);
      i = end;
      bool is_key = expect_key;
      expect_key = false;
      if (!is_key || decodeString(token) != "apiKey") continue;
      while (i < body.size() && (body[i] == ':' || std::strchr(" \t\r\n", body[i]) != nullptr)) out += body[i++];
      i = valueEnd(body, i);
      out.append(kApiKeyMask);
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

std::string_view HeaderValue(const HttpHeaders& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (equalFold(header.name, name)) return header.value;
  }
  return {};
}

CurlTransport::CurlTransport(EnvLookup env) : env_(std::move(env)) {
  // Global set-up happens on first use rather than at start-up, so commands
  // that never reach the network do not pay for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  handle_ = curl_easy_init();
}

CurlTransport::~CurlTransport() {
  if (handle_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

Result<HttpResponse> CurlTransport::sendOnce(const HttpRequest& request, const Url& url,
                                             std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (url.scheme != "http" && url.scheme != "https") {
    return Error("unsupported protocol scheme " + Quote(url.scheme));
  }
  if (url.host.empty()) return Error("http: no Host in request URL");
  if (handle_ == nullptr) return Error("http client unavailable");
  CURL* handle = static_cast<CURL*>(handle_);

  // A reset keeps the open connections, which is what the handle is kept for.
  curl_easy_reset(handle);
  Exchange exchange;
  char detail[CURL_ERROR_SIZE] = {};
  std::string proxy = ProxyFor(url, env_);
  setTransferOptions(handle, wireURL(url), proxy, env_);
  if (deadline) {
    // What is left of the request's time limit; a redirect gets no more.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Error("request time limit exceeded");
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  }
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &exchange);
  std::string method = request.method.empty() ? "GET" : request.method;
  setMethodAndBody(handle, method, request.body);
  HeaderList header_list = headerList(request.headers);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
  if (!hasHeader(request.headers, "User-Agent")) curl_easy_setopt(handle, CURLOPT_USERAGENT, "cuecard");
  bool gzip = HeaderValue(request.headers, "Accept-Encoding").empty() &&
              HeaderValue(request.headers, "Range").empty() && method != "HEAD";
  if (gzip) {
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
  } else {
    curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  }

  CURLcode code = curl_easy_perform(handle);
  // The header list dies with this call; the handle must not point at it.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  // A failure after the answer's head arrived cut the body short; like a
  // reader that stops at the first error, the caller gets what came.
  if (code != CURLE_OK && !exchange.answered) {
    return Error(describeFailure(code, handle, exchange, url, proxy, detail));
  }

  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  HttpResponse response = std::move(exchange.response);
  response.status = static_cast<int>(status);
  if (gzip && equalFold(HeaderValue(response.headers, "Content-Encoding"), "gzip")) {
    // The body was decoded, so these describe bytes the caller never sees.
    std::erase_if(response.headers, [](const HttpHeader& header) {
      return equalFold(header.name, "Content-Encoding") || equalFold(header.name, "Content-Length");
    });
  }
  return response;
}

Result<HttpResponse> CurlTransport::RoundTrip(const HttpRequest& request) {
  auto first_url = ParseURL(request.url);
  if (!first_url.ok()) return first_url.error();
  const std::string op = errorOp(request.method);
  auto fail = [&op](const std::string& shown_url, const Error& cause) {
    return cause.WrapText(op + " " + Quote(shown_url) + ": " + cause.Text());
  };

  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (request.timeout.count() > 0) deadline = std::chrono::steady_clock::now() + request.timeout;
  HttpRequest current = request;
  Url url = *first_url;
  for (int sent = 1;; ++sent) {
    auto response = sendOnce(current, url, deadline);
    if (!response.ok()) return fail(displayURL(url), response.error());
    int status = response->status;
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return response;
    std::string location(HeaderValue(response->headers, "Location"));
    if (location.empty()) return response;
    auto reference = ParseURL(location);
    if (!reference.ok()) {
      return fail(displayURL(url),
                  Error("failed to parse Location header " + Quote(location) + ": " + reference.error().Text()));
    }
    Url next_url = ResolveReference(url, *reference);
    if (sent >= 10) return fail(location, Error("stopped after 10 redirects"));
    current = redirected(request, current, url, status, next_url);
    url = next_url;
  }
}

Transport& DefaultTransport() {
  static CurlTransport transport;
  return transport;
}

Result<HttpResponse> VerboseTransport::RoundTrip(const HttpRequest& request) {
  if (!request.body.empty()) {
    err_ << "[verbose] → " << request.method << ' ' << request.url << "\n[verbose] Request body: " << request.body
         << '\n'
         << std::flush;
  }
  auto response = inner_.RoundTrip(request);
  if (!response.ok()) return response;
  err_ << "[verbose] ← " << response->status << ' ' << maskApiKeys(response->body) << '\n' << std::flush;
  return response;
}

}  // namespace cuecard::base
