/*
 * Chooses the proxy URL for a request from environment lookups: the URL scheme picks HTTPS_PROXY
 * or HTTP_PROXY, each upper-case name read before its lower-case one, and an empty result means
 * connect directly. Loopback hosts, "localhost" and hosts matched by a NO_PROXY entry bypass the
 * proxy. Addresses, CIDR ranges, host:port pairs and domain suffixes are compared using one
 * 16-byte address form, and the chosen value is rewritten into a URL with a scheme libcurl
 * accepts.
 */
#include "base/proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "base/text.h"

namespace cuecard::base {
namespace {

// Addresses are compared in their 16-byte form, IPv4 as IPv4-mapped IPv6, so
// that ::ffff:10.0.0.1 and 10.0.0.1 are the same address.
using Ip = std::array<uint8_t, 16>;

// IPv4 is tried first and stored as ::ffff:a.b.c.d; s_addr is already in network byte order, so
// its four bytes copy straight into the last four slots.
std::optional<Ip> parseIp(const std::string& text) {
  Ip ip{};
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    ip[10] = 0xff;
    ip[11] = 0xff;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&v4.s_addr);
    std::copy(bytes, bytes + 4, ip.begin() + 12);
    return ip;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::copy(v6.s6_addr, v6.s6_addr + 16, ip.begin());
    return ip;
  }
  return std::nullopt;
}

bool isV4(const Ip& ip) {
  for (int i = 0; i < 10; ++i) {
    if (ip[i] != 0) return false;
  }
  return ip[10] == 0xff && ip[11] == 0xff;
}

// Any 127.x.x.x address counts for IPv4, but only ::1 for IPv6.
bool isLoopback(const Ip& ip) {
  if (isV4(ip)) return ip[12] == 127;
  Ip one{};
  one[15] = 1;
  return ip == one;
}

struct Cidr {
  Ip network;
  int bits;  // prefix length over the 16-byte form
};

std::optional<Cidr> parseCidr(const std::string& text) {
  size_t slash = text.find('/');
  if (slash == std::string::npos || slash + 1 == text.size()) return std::nullopt;
  auto ip = parseIp(text.substr(0, slash));
  if (!ip) return std::nullopt;
  int bits = 0;
  for (size_t i = slash + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9' || bits > 128) return std::nullopt;
    bits = bits * 10 + (text[i] - '0');
  }
  bool v4 = text.substr(0, slash).find(':') == std::string::npos;
  if (bits > (v4 ? 32 : 128)) return std::nullopt;
  return Cidr{*ip, v4 ? bits + 96 : bits};
}

// Each byte is compared under a mask of its covered bits: 3 bits gives 0xff00 >> 3 cast to 0xe0;
// with 104 bits, bytes 0 to 12 use 0xff and from byte 13 the clamp gives 0 bits and mask 0x00.
bool contains(const Cidr& cidr, const Ip& ip) {
  for (int i = 0; i < 16; ++i) {
    int bits = std::clamp(cidr.bits - i * 8, 0, 8);
    auto mask = static_cast<uint8_t>(0xff00 >> bits);
    if ((cidr.network[i] & mask) != (ip[i] & mask)) return false;
  }
  return true;
}

// Splits "host:port" or "[v6]:port"; nullopt when the text is not of that form.
std::optional<std::pair<std::string, std::string>> splitHostPort(const std::string& text) {
  if (text.starts_with('[')) {
    size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    return std::pair{text.substr(1, close - 1), text.substr(close + 2)};
  }
  // Exactly one colon is required, so a bare IPv6 address such as ::1 is not split and stays a
  // whole host.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || text.find(':') != colon) return std::nullopt;
  return std::pair{text.substr(0, colon), text.substr(colon + 1)};
}

// Whether one NO_PROXY entry (trimmed, lower case) covers the host and port.
bool entryCovers(const std::string& entry, const std::string& host, const std::string& port,
                 const std::optional<Ip>& ip) {
  // A CIDR entry can only match a host that is itself an IP address.
  if (auto cidr = parseCidr(entry)) return ip && contains(*cidr, *ip);
  std::string entry_host = entry;
  std::string entry_port;
  if (auto split = splitHostPort(entry)) {
    // An entry such as ":80" names no host and covers nothing.
    if (split->first.empty()) return false;
    entry_host = split->first;
    entry_port = split->second;
  }
  bool port_matches = entry_port.empty() || entry_port == port;
  // An address entry needs the host to be the same address, compared in the 16-byte form, plus a
  // matching port when one is given.
  if (auto entry_ip = parseIp(entry_host)) return ip && *entry_ip == *ip && port_matches;
  if (entry_host.empty()) return false;

  // "*.foo.test" is treated as ".foo.test", which covers only subdomains; a bare "foo.test"
  // becomes ".foo.test" too but also matches foo.test itself.
  if (entry_host.starts_with("*.")) entry_host.erase(0, 1);
  bool covers_itself = entry_host[0] != '.';
  if (covers_itself) entry_host.insert(0, ".");
  bool matches = host.ends_with(entry_host) || (covers_itself && host == entry_host.substr(1));
  return matches && port_matches;
}

bool useProxy(const Url& url, const std::string& no_proxy) {
  std::string host = url.Hostname();
  std::string port = url.PortOrDefault();
  // localhost and loopback addresses never go through the proxy, whatever NO_PROXY says.
  if (host == "localhost") return false;
  auto ip = parseIp(host);
  if (ip && isLoopback(*ip)) return false;

  size_t pos = 0;
  // The <= bound also processes the piece after the last comma; empty pieces are skipped, and a
  // lone "*" turns the proxy off for every host.
  while (pos <= no_proxy.size()) {
    size_t end = no_proxy.find(',', pos);
    if (end == std::string::npos) end = no_proxy.size();
    std::string entry = ToLower(TrimSpace(std::string_view(no_proxy).substr(pos, end - pos)));
    pos = end + 1;
    if (entry.empty()) continue;
    if (entry == "*") return false;
    if (entryCovers(entry, host, port, ip)) return false;
  }
  return true;
}

std::string firstSet(const EnvLookup& env, const std::string& upper, const std::string& lower) {
  // A variable set to the empty text counts as unset.
  std::string value = env(upper).value_or("");
  return value.empty() ? env(lower).value_or("") : value;
}

// The proxy value as a URL libcurl takes: a value without a scheme this
// client speaks to proxies is an http proxy; socks5 proxies resolve host
// names on the proxy side.
std::string normalizeProxy(const std::string& value) {
  size_t sep = value.find("://");
  if (sep != std::string::npos) {
    std::string scheme = ToLower(std::string_view(value).substr(0, sep));
    std::string rest = value.substr(sep);
    if (scheme == "http" || scheme == "https") return scheme + rest;
    if (scheme == "socks5") return "socks5h" + rest;
  }
  return "http://" + value;
}

}  // namespace

std::string ProxyFor(const Url& url, const EnvLookup& env) {
  std::string value;
  // Schemes other than https and http get no proxy.
  if (url.scheme == "https") {
    value = firstSet(env, "HTTPS_PROXY", "https_proxy");
  } else if (url.scheme == "http") {
    value = firstSet(env, "HTTP_PROXY", "http_proxy");
  }
  if (value.empty()) return "";
  // NO_PROXY is read only once a proxy value exists.
  if (!useProxy(url, firstSet(env, "NO_PROXY", "no_proxy"))) return "";
  return normalizeProxy(value);
}

std::string ProxyFor(std::string_view url, const EnvLookup& env) {
  auto parsed = ParseURL(url);
  // A URL that does not parse gets no proxy.
  if (!parsed.ok()) return "";
  return ProxyFor(*parsed, env);
}

}  // namespace cuecard::base
