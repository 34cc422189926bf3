/*
 * Splits URL text into a Url, writes it back, resolves relative references against a base, and
 * escapes text for queries and path segments. ParseURL trims the front of a view: fragment first,
 * then scheme, query and authority, and what is left becomes the path, with control characters,
 * ports, host characters and escapes checked along the way. ResolveReference takes the reference's
 * parts where it has them and the base's otherwise, then normalises the path with
 * removeDotSegments. QueryEscape and PathEscape share the %XX form of appendEscaped and differ
 * only in which characters stay literal; EncodeQuery builds on QueryEscape.
 */
#include "base/url.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"

namespace cuecard::base {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '_' || c == '.' || c == '~'; }

// Writes one byte as '%' and two upper-case hex digits, high nibble first, so 0xE9 becomes %E9.
void appendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

// Characters a host may hold besides letters, digits and -_.~: the
// sub-delimiters, the port colon and IPv6 brackets; < > and " are let
// through as lenient parsers do.
bool allowedInHost(char c) { return isUnreserved(c) || (c != '\0' && std::strchr("!$&'()*+,;=:[]<>\"", c) != nullptr); }

// Takes the port with the leading colon it was cut with. An empty view means no port. A lone ':'
// is accepted because all_of holds on an empty range, and it leaves Url::port empty.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  return std::all_of(port.begin() + 1, port.end(), isDigit);
}

// The first malformed % escape of the text, or an empty view.
std::string_view badEscape(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // A '%' without two hex digits after it returns up to three bytes from it, fewer at the end of
    // the text: "a%4" gives "%4". A good escape skips its two digits so they are not rechecked.
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
      return text.substr(i, 3);
    }
    i += 2;
  }
  return {};
}

// Removes "." and ".." segments the way a browser does when it follows a
// relative link; the result always starts with '/' when the input did.
std::string removeDotSegments(std::string_view path) {
  std::vector<std::string_view> out;
  bool trailing_slash = false;
  size_t pos = 0;
  if (!path.empty() && path[0] == '/') pos = 1;
  // Looping while pos <= size lets the final empty segment after a trailing '/' be pushed, which
  // keeps the slash of "/a/b/". trailing_slash covers only a "." or ".." in last place: "/a/b/.."
  // gives "/a/". A ".." with nothing to pop is dropped, so "/../x" gives "/x".
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(pos, end - pos);
    bool last = end == path.size();
    trailing_slash = false;
    if (segment == ".") {
      trailing_slash = last;
    } else if (segment == "..") {
      if (!out.empty()) out.pop_back();
      trailing_slash = last;
    } else {
      out.push_back(segment);
    }
    pos = end + 1;
  }
  std::string result;
  if (!path.empty() && path[0] == '/') result += '/';
  for (size_t i = 0; i < out.size(); ++i) {
    if (i > 0) result += '/';
    result.append(out[i]);
  }
  if (trailing_slash && (result.empty() || result.back() != '/')) result += '/';
  return result;
}

}  // namespace

// Rebuilds the text in the order parsing took it apart. A host containing ':' is wrapped in
// brackets so the port colon stays unambiguous. The fragment is not stored and so never printed.
std::string Url::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (!opaque.empty()) {
    out += opaque;
  } else {
    if (has_authority) {
      out += "//";
      if (!userinfo.empty()) out += userinfo + "@";
      out += host.find(':') != std::string::npos ? "[" + host + "]" : host;
      if (!port.empty()) out += ":" + port;
    }
    out += path;
  }
  if (has_query) out += "?" + query;
  return out;
}

std::string Url::Hostname() const { return ToLower(host); }

// Only http and https have a default; any other scheme without an explicit port gives an empty
// string.
std::string Url::PortOrDefault() const {
  if (!port.empty()) return port;
  if (scheme == "https") return "443";
  if (scheme == "http") return "80";
  return "";
}

Result<Url> ParseURL(std::string_view text) {
  // Every error quotes the whole input, not the part still being parsed.
  auto fail = [&](std::string_view reason) { return Error("parse " + Quote(text) + ": " + std::string(reason)); };
  // Runs before any splitting, so the fragment is checked too.
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return fail("invalid control character in URL");
    }
  }
  Url url;
  // The fragment is cut off first, so a '?' or '/' after '#' never counts.
  std::string_view rest = text.substr(0, text.find('#'));

  // A scheme is letters first, then letters, digits, + - or .; anything else
  // before the first ':' means the text is a path.
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (isAlpha(c)) continue;
    if ((isDigit(c) || c == '+' || c == '-' || c == '.') && i > 0) continue;
    // A ':' reached after only valid scheme characters ends the scheme. A ':' at the very start is
    // an error rather than a path, and "HTTPS:" gives "https".
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      url.scheme = ToLower(rest.substr(0, i));
      rest.remove_prefix(i + 1);
    }
    break;
  }

  // The query is split off before the authority, so a '?' right after the host never becomes part
  // of the host or port.
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    url.has_query = true;
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  if (!rest.starts_with('/')) {
    if (!url.scheme.empty()) {
      url.opaque = std::string(rest);
      return url;
    }
    std::string_view first_segment = rest.substr(0, rest.find('/'));
    if (first_segment.find(':') != std::string_view::npos) {
      return fail("first path segment in URL cannot contain colon");
    }
  }

  if ((!url.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    url.has_authority = true;

    // The last '@' ends the userinfo, so an '@' inside the user part stays there.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      url.userinfo = std::string(authority.substr(0, at));
      authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view colon_port;
    // A bracketed host keeps everything up to ']' as the host, colons included, and only text
    // after ']' can be the port. Otherwise the last ':' starts the port.
    if (host.starts_with('[')) {
      size_t close = host.find(']');
      if (close == std::string_view::npos) return fail("missing ']' in host");
      colon_port = host.substr(close + 1);
      host = host.substr(1, close - 1);
    } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
      colon_port = host.substr(colon);
      host = host.substr(0, colon);
    }
    if (!validOptionalPort(colon_port)) {
      return fail("invalid port " + Quote(colon_port) + " after host");
    }
    if (auto bad = badEscape(host); !bad.empty()) return fail("invalid URL escape " + Quote(bad));
    for (size_t i = 0; i < host.size(); ++i) {
      char c = host[i];
      // '%' and bytes from 0x80 up pass this check, so escaped and non-ASCII host names are
      // accepted once their escapes are well formed.
      if (c == '%' || static_cast<unsigned char>(c) >= 0x80 || allowedInHost(c)) continue;
      return fail("invalid character " + Quote(host.substr(i, 1)) + " in host name");
    }
    url.host = std::string(host);
    if (!colon_port.empty()) url.port = std::string(colon_port.substr(1));
  }

  // Escapes are checked in the path only; the query is stored without this check.
  if (auto bad = badEscape(rest); !bad.empty()) return fail("invalid URL escape " + Quote(bad));
  url.path = std::string(rest);
  return url;
}

// A reference with its own scheme or authority replaces the base except for a missing scheme, and
// an opaque one is returned as is. Otherwise the authority comes from the base. The base query is
// kept only when the reference has neither path nor query, so "" keeps "?q" but "?r" replaces it.
Url ResolveReference(const Url& base, const Url& ref) {
  Url url = ref;
  if (ref.scheme.empty()) url.scheme = base.scheme;
  if (!ref.scheme.empty() || ref.has_authority) {
    url.path = removeDotSegments(ref.path);
    return url;
  }
  if (!ref.opaque.empty()) return url;
  if (ref.path.empty() && !ref.has_query) {
    url.has_query = base.has_query;
    url.query = base.query;
  }
  url.has_authority = base.has_authority;
  url.userinfo = base.userinfo;
  url.host = base.host;
  url.port = base.port;
  std::string full;
  if (ref.path.empty()) {
    full = base.path;
  } else if (ref.path[0] != '/') {
    size_t slash = base.path.rfind('/');
    full = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + ref.path;
    if (full[0] != '/' && base.has_authority) full = "/" + full;
  } else {
    full = ref.path;
  }
  url.path = removeDotSegments(full);
  return url;
}

// Space becomes '+' only here; PathEscape writes it as %20. Bytes are escaped one at a time, so a
// multi-byte character becomes one %XX per byte.
std::string QueryEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (isUnreserved(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      appendEscaped(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::string PathEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    bool keep = isUnreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
    if (keep) {
      out += c;
    } else {
      appendEscaped(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::string EncodeQuery(std::vector<std::pair<std::string, std::string>> params) {
  // stable_sort keeps the caller's order among equal keys. Keys are compared bytewise before
  // escaping.
  std::stable_sort(params.begin(), params.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out += '&';
    out += QueryEscape(key);
    out += '=';
    out += QueryEscape(value);
  }
  return out;
}

}  // namespace cuecard::base
