/*
 * Checks ProxyFor against a table of cases. Each case pairs a URL and a set of environment
 * variables with the exact proxy text expected back, where empty means a direct connection. The
 * cases cover which variable each scheme reads, and how upper-case names take precedence unless
 * they are empty. They also cover how a proxy value is given or rewritten to its scheme, the
 * loopback hosts that always go direct, and the forms of NO_PROXY entry: star, domains,
 * leading-dot and star-dot suffixes, ports, IP addresses and CIDR blocks. Each case runs through
 * its own lookup over its own map.
 */
#include "base/proxy.h"

#include <gtest/gtest.h>

#include <map>

namespace cuecard::base {
namespace {

TEST(ProxyForTest, FollowsTheEnvironment) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    const char* url;
    Env env;
    const char* want;  // "" = direct
  };
  const Env https_proxy = {{"HTTPS_PROXY", "http://proxy:3128"}};
  // The lambda takes env by value, so each case gets its own copy with NO_PROXY set and
  // https_proxy stays unchanged for the cases after it.
  auto with_no_proxy = [](Env env, const char* list) {
    env["NO_PROXY"] = list;
    return env;
  };
  // A failing case is identified only by its name through SCOPED_TRACE, so each name states the
  // one rule that its case tests.
  const Case cases[] = {
      {"no variables", "https://api.example.com/graphql", {}, ""},
      {"https uses HTTPS_PROXY", "https://api.example.com/", https_proxy, "http://proxy:3128"},
      {"http ignores HTTPS_PROXY", "http://api.example.com/", https_proxy, ""},
      {"http uses HTTP_PROXY", "http://api.example.com/", {{"HTTP_PROXY", "http://p:1"}}, "http://p:1"},
      {"lower-case name", "https://api.example.com/", {{"https_proxy", "http://low:1"}}, "http://low:1"},
      {"upper case wins",
       "https://api.example.com/",
       {{"HTTPS_PROXY", "http://up:1"}, {"https_proxy", "http://low:1"}},
       "http://up:1"},
      {"empty upper case falls back",
       "https://api.example.com/",
       {{"HTTPS_PROXY", ""}, {"https_proxy", "http://low:1"}},
       "http://low:1"},
      {"no scheme means http",
       "https://api.example.com/",
       {{"HTTPS_PROXY", "proxy.corp:8080"}},
       "http://proxy.corp:8080"},
      {"bare IP and port", "https://api.example.com/", {{"HTTPS_PROXY", "10.1.2.3:3128"}}, "http://10.1.2.3:3128"},
      {"https proxy kept", "https://api.example.com/", {{"HTTPS_PROXY", "HTTPS://p:443"}}, "https://p:443"},
      {"socks5 resolves on the proxy",
       "https://api.example.com/",
       {{"HTTPS_PROXY", "socks5://p:1080"}},
       "socks5h://p:1080"},
      {"localhost is direct", "https://localhost:8443/", https_proxy, ""},
      {"127.0.0.1 is direct", "https://127.0.0.1/", https_proxy, ""},
      {"all of 127/8 is direct", "https://127.9.8.7/", https_proxy, ""},
      {"::1 is direct", "https://[::1]:8443/", https_proxy, ""},
      {"sub.localhost is proxied", "https://sub.localhost/", https_proxy, "http://proxy:3128"},
      {"star", "https://api.example.com/", with_no_proxy(https_proxy, "*"), ""},
      {"star inside a list", "https://api.example.com/", with_no_proxy(https_proxy, "a.com, *"), ""},
      {"domain covers itself", "https://example.com/", with_no_proxy(https_proxy, "example.com"), ""},
      {"domain covers subdomains", "https://api.example.com/", with_no_proxy(https_proxy, "example.com"), ""},
      {"domain is not a bare suffix", "https://badexample.com/", with_no_proxy(https_proxy, "example.com"),
       "http://proxy:3128"},
      {"leading dot covers subdomains", "https://api.example.com/", with_no_proxy(https_proxy, ".example.com"), ""},
      {"leading dot does not cover itself", "https://example.com/", with_no_proxy(https_proxy, ".example.com"),
       "http://proxy:3128"},
      {"star dot covers subdomains", "https://api.example.com/", with_no_proxy(https_proxy, "*.example.com"), ""},
      {"star dot does not cover itself", "https://example.com/", with_no_proxy(https_proxy, "*.example.com"),
       "http://proxy:3128"},
      {"spaces and case", "https://API.Example.COM/", with_no_proxy(https_proxy, " other.org , EXAMPLE.com "), ""},
      {"domain with matching port", "https://example.com/", with_no_proxy(https_proxy, "example.com:443"), ""},
      {"domain with other port", "https://example.com/", with_no_proxy(https_proxy, "example.com:8443"),
       "http://proxy:3128"},
      {"explicit port compared", "https://example.com:8443/", with_no_proxy(https_proxy, "example.com:8443"), ""},
      {"IP entry", "https://10.0.0.5/", with_no_proxy(https_proxy, "10.0.0.5"), ""},
      {"IP entry other address", "https://10.0.0.6/", with_no_proxy(https_proxy, "10.0.0.5"), "http://proxy:3128"},
      {"IP entry with port", "https://10.0.0.5/", with_no_proxy(https_proxy, "10.0.0.5:443"), ""},
      {"IP entry with other port", "https://10.0.0.5/", with_no_proxy(https_proxy, "10.0.0.5:80"), "http://proxy:3128"},
      {"IPv6 entry with port", "https://[2001:db8::1]/", with_no_proxy(https_proxy, "[2001:db8::1]:443"), ""},
      {"IPv6 entry", "https://[2001:db8::1]/", with_no_proxy(https_proxy, "2001:db8::1"), ""},
      {"CIDR covers", "https://10.20.30.40/", with_no_proxy(https_proxy, "10.0.0.0/8"), ""},
      {"CIDR excludes", "https://11.0.0.1/", with_no_proxy(https_proxy, "10.0.0.0/8"), "http://proxy:3128"},
      {"CIDR odd prefix", "https://192.168.1.200/", with_no_proxy(https_proxy, "192.168.1.128/25"), ""},
      {"CIDR odd prefix excludes", "https://192.168.1.100/", with_no_proxy(https_proxy, "192.168.1.128/25"),
       "http://proxy:3128"},
      {"IPv6 CIDR", "https://[2001:db8::7]/", with_no_proxy(https_proxy, "2001:db8::/32"), ""},
      {"CIDR does not cover names", "https://example.com/", with_no_proxy(https_proxy, "0.0.0.0/0"),
       "http://proxy:3128"},
      {"lower-case no_proxy", "https://example.com/", {{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", "example.com"}}, ""},
      {"empty entries skipped", "https://example.com/", with_no_proxy(https_proxy, ",,"), "http://proxy:3128"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE attaches the case name to any failure inside this iteration; EXPECT_EQ does not
    // stop the loop, so every failing case is reported by name.
    SCOPED_TRACE(c.name);
    // The lookup answers nullopt for an absent variable but an empty string for one that is set to
    // empty. The "empty upper case falls back" case relies on this difference.
    EnvLookup env = [&c](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    // Passing a string_view selects the overload that parses the URL text first, so URL parsing is
    // exercised by every case as well.
    EXPECT_EQ(c.want, ProxyFor(std::string_view(c.url), env));
  }
}

}  // namespace
}  // namespace cuecard::base
