/*
 * Tests of URL parsing, resolution and escaping, each comparing whole strings so that any change
 * to part boundaries, error wording or escaping shows up. The first case packs every part into one
 * URL: an upper-case scheme, userinfo, a bracketed IPv6 host with port, an escaped path, a query
 * and a fragment. It checks that String lower-cases the scheme, restores the brackets and drops
 * only the fragment.
 */
#include "base/url.h"

#include <gtest/gtest.h>

namespace cuecard::base {
namespace {

TEST(ParseURLTest, SplitsTheParts) {
  auto url = ParseURL("HTTPS://user:pw@[::1]:8443/a%20b/c?x=1&y#frag");
  ASSERT_TRUE(url.ok()) << url.error().Text();
  EXPECT_EQ("https", url->scheme);
  EXPECT_EQ("user:pw", url->userinfo);
  EXPECT_EQ("::1", url->host);
  EXPECT_EQ("8443", url->port);
  EXPECT_EQ("/a%20b/c", url->path);
  EXPECT_EQ("x=1&y", url->query);
  EXPECT_EQ("https://user:pw@[::1]:8443/a%20b/c?x=1&y", url->String());
}

TEST(ParseURLTest, RejectsMalformedText) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  // Each error quotes the full input with control characters escaped, and each reason comes from a
  // different check in ParseURL.
  const Case cases[] = {
      {"control character", "http://h/a\nb", "parse \"http://h/a\\nb\": invalid control character in URL"},
      {"empty scheme", "://h/", "parse \"://h/\": missing protocol scheme"},
      {"colon in first segment", "1.2.3.4:80/x",
       "parse \"1.2.3.4:80/x\": first path segment in URL cannot contain colon"},
      {"port with letters", "http://127.0.0.1:8a/", "parse \"http://127.0.0.1:8a/\": invalid port \":8a\" after host"},
      {"unclosed IPv6 literal", "http://[::1/x", "parse \"http://[::1/x\": missing ']' in host"},
      {"space in host", "http://exa mple.com/", "parse \"http://exa mple.com/\": invalid character \" \" in host name"},
      {"bad escape in path", "http://h/a%zzb", "parse \"http://h/a%zzb\": invalid URL escape \"%zz\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto url = ParseURL(c.text);
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(ErrorKind::kGeneric, url.error().Kind());
    EXPECT_EQ(c.error, url.error().Text());
  }
}

TEST(ResolveReferenceTest, FollowsLinksLikeABrowser) {
  struct Case {
    const char* base;
    const char* ref;
    const char* want;
  };
  // The cases cover the query rule: "?r" replaces the base query, "" keeps it, and "c" drops it. A
  // base with an empty path still gets a leading '/', and a network-path reference keeps only the
  // base's scheme.
  const Case cases[] = {
      {"http://h/a/b?q", "c", "http://h/a/c"},
      {"http://h/a/b", "../c", "http://h/c"},
      {"http://h/a/b", "./", "http://h/a/"},
      {"http://h/a/b", "/x/./y/../z", "http://h/x/z"},
      {"http://h/a/b?q", "?r", "http://h/a/b?r"},
      {"http://h/a/b?q", "", "http://h/a/b?q"},
      {"http://h", "c", "http://h/c"},
      {"https://h/a", "//other:81/p", "https://other:81/p"},
      {"http://h/a", "https://o/p/../q", "https://o/q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.ref);
    auto base = ParseURL(c.base);
    auto ref = ParseURL(c.ref);
    ASSERT_TRUE(base.ok() && ref.ok());
    EXPECT_EQ(c.want, ResolveReference(*base, *ref).String());
  }
}

TEST(EscapeTest, QueryAndPathDifferInWhatStays) {
  struct Case {
    const char* text;
    const char* query;
    const char* path;
  };
  // Only the space and $&+:=@ differ between the two escapers. Both escape ';' and ',', and both
  // escape a non-ASCII character byte by byte.
  const Case cases[] = {
      {"a b", "a+b", "a%20b"},
      {"x/y?z#w", "x%2Fy%3Fz%23w", "x%2Fy%3Fz%23w"},
      {"$&+:=@", "%24%26%2B%3A%3D%40", "$&+:=@"},
      {";,", "%3B%2C", "%3B%2C"},
      {"-_.~Az09", "-_.~Az09", "-_.~Az09"},
      {"1.2.0-beta", "1.2.0-beta", "1.2.0-beta"},
      {"é", "%C3%A9", "%C3%A9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.query, QueryEscape(c.text));
    EXPECT_EQ(c.path, PathEscape(c.text));
  }
}

TEST(EscapeTest, EncodeQuerySortsByKeyAndKeepsValueOrder) {
  // Keys are sorted and both values of b keep their input order. The space becomes '+', and '&' in
  // a value is escaped so it cannot split pairs. No pairs give an empty string.
  EXPECT_EQ("a=1&b=x+y&b=2&c=%26", EncodeQuery({{"c", "&"}, {"b", "x y"}, {"a", "1"}, {"b", "2"}}));
  EXPECT_EQ("", EncodeQuery({}));
}

}  // namespace
}  // namespace cuecard::base
