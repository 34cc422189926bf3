#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace cuecard::base {

/// A URL split into the parts requests need. Path and query keep their
/// escapes as written; the fragment is dropped because it never travels.
struct Url {
  std::string scheme;  ///< lower case; empty for a relative reference
  std::string opaque;  ///< what follows "scheme:" when no "//" or "/" does
  bool has_authority = false;
  std::string userinfo;  ///< without the '@'
  std::string host;      ///< without the brackets of an IPv6 literal
  std::string port;      ///< digits; empty when the URL names none
  std::string path;
  bool has_query = false;
  std::string query;  ///< without the '?'

  /// The URL written back, brackets around an IPv6 host included.
  std::string String() const;

  /// The host in lower case, the form host names are compared in.
  std::string Hostname() const;

  /// The explicit port, or 80 for http and 443 for https.
  std::string PortOrDefault() const;
};

/// Parses an absolute URL or a relative reference. Fails with
/// `parse "URL": reason` on a control character, an empty scheme before ':',
/// a colon in the first segment of a relative path, a malformed port or
/// IPv6 literal, a character not allowed in a host name, or a bad % escape.
Result<Url> ParseURL(std::string_view text);

/// The reference resolved against the base, dot segments removed.
Url ResolveReference(const Url& base, const Url& ref);

/// The text escaped for use as a query key or value: space becomes '+',
/// every byte other than letters, digits and -_.~ becomes %XX.
std::string QueryEscape(std::string_view text);

/// The text escaped for use as one path segment: letters, digits, -_.~ and
/// $&+:=@ stay, every other byte (the slash included) becomes %XX.
std::string PathEscape(std::string_view text);

/// "k1=v1&k2=v2" with keys and values query-escaped, sorted by key; values
/// of one key keep their order.
std::string EncodeQuery(std::vector<std::pair<std::string, std::string>> params);

}  // namespace cuecard::base
