#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/env.h"
#include "base/url.h"

namespace cuecard::base {


/// The proxy a request to `url` goes through, as a URL with a scheme that
/// libcurl understands, or an empty text for a direct connection.
///
/// https URLs use HTTPS_PROXY (else https_proxy), http URLs HTTP_PROXY (else
/// http_proxy); a value without http://, https:// or socks5:// is taken as
/// http://VALUE. NO_PROXY (else no_proxy) lists, comma-separated, hosts that
/// are reached directly: "*" for all; an IP address or CIDR block; a domain,
/// which covers itself and its subdomains; ".domain" or "*.domain", which
/// covers only subdomains; each optionally with ":port". Requests to
/// localhost and to loopback addresses are never proxied.
std::string ProxyFor(const Url& url, const EnvLookup& env);

/// ProxyFor on a URL text; a URL that does not parse goes direct.
std::string ProxyFor(std::string_view url, const EnvLookup& env);

}  // namespace cuecard::base
