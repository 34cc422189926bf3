/*
 * Tests the Mustache parser and renderer. A conformance suite is read from JSON files under the
 * shared test data directory and run as one parameterized test per case; when no files are there,
 * the tests skip instead of failing. Table-driven tests then pin number printing, truthiness,
 * context lookup, HTML escaping, strict mode, partial indentation and recursion limits, and each
 * parse error message. The last test renders one parsed Template against several views.
 */
#include "render/mustache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/fs.h"

namespace cuecard::render {
namespace {

using base::ErrorKind;
using base::JSONValue;
using Partials = std::map<std::string, std::string, std::less<>>;

// When this directory is missing or empty, loadSuite returns no cases and every suite-based test
// below skips.
const std::string kSuiteDir = CUECARD_SHARED_TESTDATA "/mustache-spec";

// The rendered text, or "error: " and the error's text.
std::string rendered(std::string_view tmpl, const JSONValue& view, const RenderOptions& options = {}) {
  // Errors are folded into the returned string so each table row can compare a single expected
  // text, whether it expects success or failure.
  auto out = RenderText(tmpl, view, options);
  if (!out.ok()) return "error: " + out.error().Text();
  return *out;
}

// One case of the conformance suite.
struct SuiteCase {
  // Also used as the gtest parameter name, so testName keeps it to letters, digits and
  // underscores.
  std::string name;  // file and case name, as a test name
  JSONValue test;
};

// gtest calls this to print a failing parameter, so failures show the case name rather than the
// struct's bytes.
void PrintTo(const SuiteCase& c, std::ostream* os) {
  *os << c.name;
}

// The file name up to its first dot, then the case name with every non-alphanumeric byte turned
// into '_'; for example "sections.json" and "Implicit Iterator - String" give
// "sections_Implicit_Iterator___String".
std::string testName(std::string_view file, std::string_view name) {
  std::string out(file.substr(0, file.find('.')));
  out.push_back('_');
  for (char c : name) out.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out;
}

// Unreadable directories, files and documents are skipped without a message; HasEveryCase's count
// is what exposes a file that went missing this way.
std::vector<SuiteCase> loadSuite() {
  std::vector<SuiteCase> cases;
  auto files = base::ReadDir(kSuiteDir);
  if (!files.ok()) return cases;
  // Sorting keeps the case order and test names stable whatever order ReadDir returns.
  std::sort(files->begin(), files->end());
  for (const std::string& file : *files) {
    if (!file.ends_with(".json")) continue;
    auto text = base::ReadFile(kSuiteDir + "/" + file);
    if (!text.ok()) continue;
    auto doc = base::ParseJSON(*text);
    if (!doc.ok()) continue;
    for (const JSONValue& t : (*doc)["tests"])
      cases.push_back({testName(file, t["name"].get<std::string>()), t});
  }
  return cases;
}

const std::vector<SuiteCase>& suite() {
  // A function-local static loads the suite once, shared by the instantiation and HasEveryCase.
  static const std::vector<SuiteCase> cases = loadSuite();
  return cases;
}

class ConformanceTest : public testing::TestWithParam<SuiteCase> {};

TEST_P(ConformanceTest, RendersExpected) {
  const JSONValue& t = GetParam().test;
  // Only the placeholder from suiteOrPlaceholder has a null test.
  if (t.is_null()) GTEST_SKIP() << "no Mustache conformance cases in " << kSuiteDir;
  SCOPED_TRACE(t["desc"].get<std::string>());
  Partials partials;
  if (t.contains("partials")) {
    for (const auto& [name, text] : t["partials"].items()) partials[name] = text.get<std::string>();
  }
  RenderOptions options;
  options.partials = &partials;
  EXPECT_EQ(rendered(t["template"].get<std::string>(), t["data"], options), t["expected"].get<std::string>());
}

std::vector<SuiteCase> suiteOrPlaceholder() {
  // A single null case keeps the parameterized test instantiated, so an absent suite shows up as
  // one skipped test.
  if (suite().empty()) return {{"absent", JSONValue()}};
  return suite();
}

INSTANTIATE_TEST_SUITE_P(Suite, ConformanceTest, testing::ValuesIn(suiteOrPlaceholder()),
                         [](const testing::TestParamInfo<SuiteCase>& p) { return p.param.name; });

TEST(ConformanceSuiteTest, HasEveryCase) {
  if (suite().empty()) GTEST_SKIP() << "no Mustache conformance cases in " << kSuiteDir;
  // Comments, delimiters, interpolation, inverted, partials and sections.
  EXPECT_EQ(suite().size(), 136u);
}

// Shortest number form: 100.0 prints "100", 1e20 still prints in full while 1e21 switches to an
// exponent, and the largest unsigned 64-bit integer keeps every digit. In the last row the
// set-delimiter tag inside section a stays in force after it, so "{{/a}}" is literal text and
// "<%/a%>" closes the section.
TEST(RenderTest, Values) {
  struct Case {
    std::string name;
    std::string tmpl;
    std::string view;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"integers and decimals", "{{a}} {{b}} {{c}} {{d}}",
       R"({"a":-3,"b":1.5,"c":100.0,"d":18446744073709551615})", "-3 1.5 100 18446744073709551615"},
      {"large and small doubles", "{{a}} {{b}} {{c}} {{d}} {{e}}",
       R"({"a":1e20,"b":1e21,"c":0.0001,"d":0.00001,"e":-1.5e-7})",
       "100000000000000000000 1e+21 0.0001 1e-05 -1.5e-07"},
      {"booleans", "{{t}} {{f}}", R"({"t":true,"f":false})", "true false"},
      {"containers as JSON", "{{o}} {{{l}}}", R"({"o":{"k":"<v>"},"l":[1,"a"]})",
       "{&quot;k&quot;:&quot;&lt;v&gt;&quot;} [1,\"a\"]"},
      {"apostrophes stay", "{{s}}", R"({"s":"it's"})", "it's"},
      {"false values skip sections", "{{#e}}e{{/e}}{{#z}}z{{/z}}{{#f}}f{{/f}}{{#n}}n{{/n}}{{#l}}l{{/l}}|",
       R"({"e":"","z":0,"f":0.0,"n":null,"l":[]})", "|"},
      {"false values open inverted sections", "{{^e}}e{{/e}}{{^z}}z{{/z}}{{^f}}f{{/f}}",
       R"({"e":"","z":0,"f":0.0})", "ezf"},
      {"true values", "{{#s}}[{{.}}]{{/s}}{{#o}}[{{k}}]{{/o}}{{#eo}}[eo]{{/eo}}",
       R"({"s":"0","o":{"k":1},"eo":{}})", "[0][1][eo]"},
      {"list items reach outer names", "{{#l}}{{x}}{{y}},{{/l}}",
       R"({"y":"!","l":[{"x":1},{"x":2,"y":"?"}]})", "1!,2?,"},
      {"dotted name does not fall back outwards", "{{#a}}[{{b.c}}]{{/a}}", R"({"a":{"b":{}},"b":{"c":"no"}})",
       "[]"},
      {"delimiters change for the rest of the text, section or not",
       "{{#a}}{{=<% %>=}}<%x%>{{/a}}<%/a%>-<%x%>", R"({"a":true,"x":1})", "1{{/a}}-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = base::ParseJSON(c.view);
    ASSERT_TRUE(view.ok()) << view.error().Text();
    EXPECT_EQ(rendered(c.tmpl, *view), c.want);
  }
}

// Double braces escape &, <, > and the double quote but not the apostrophe; escape_html=false
// turns double braces raw too.
TEST(RenderTest, HTMLEscaping) {
  const JSONValue view = {{"s", "a&b<c>d\"e"}};
  EXPECT_EQ(rendered("{{s}}|{{{s}}}|{{&s}}", view), "a&amp;b&lt;c&gt;d&quot;e|a&b<c>d\"e|a&b<c>d\"e");
  RenderOptions raw;
  raw.escape_html = false;
  EXPECT_EQ(rendered("{{s}}|{{{s}}}", view, raw), "a&b<c>d\"e|a&b<c>d\"e");
}

// In "missing in one list item" the second item has no x and neither does the outer view, so
// strict mode fails there while lenient mode prints only the first item's "1".
TEST(RenderTest, StrictMode) {
  struct Case {
    std::string name;
    std::string tmpl;
    std::string want_strict;
    std::string want_lenient;
  };
  const JSONValue view = JSONValue::parse(R"({"n":null,"a":{"b":{}},"l":[{"x":1},{"y":2}],"s":"v"})");
  const std::vector<Case> cases = {
      {"missing variable", "[{{ missing }}]", "error: missing variable \"missing\"", "[]"},
      {"missing raw variable", "[{{{missing}}}{{&other}}]", "error: missing variable \"missing\"", "[]"},
      {"missing dotted part", "[{{a.b.c}}]", "error: missing variable \"a.b.c\"", "[]"},
      {"dotted part through a string", "[{{s.x}}]", "error: missing variable \"s.x\"", "[]"},
      {"missing in one list item", "{{#l}}{{x}}{{/l}}", "error: missing variable \"x\"", "1"},
      {"null is present", "[{{n}}{{{n}}}]", "[]", "[]"},
      {"sections over missing names are false", "[{{#missing}}x{{/missing}}{{^missing}}y{{/missing}}]", "[y]",
       "[y]"},
      {"missing inside a false section is never looked up", "[{{#n}}{{missing}}{{/n}}]", "[]", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderOptions strict;
    strict.strict = true;
    EXPECT_EQ(rendered(c.tmpl, view, strict), c.want_strict);
    EXPECT_EQ(rendered(c.tmpl, view), c.want_lenient);
  }
  RenderOptions strict;
  strict.strict = true;
  // The strict error must have the generic kind, not a more specific one.
  auto out = RenderText("{{x}}", view, strict);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().Kind(), ErrorKind::kGeneric);
}

TEST(RenderTest, StrictModeInsidePartial) {
  const Partials partials = {{"p", "{{s}}{{gone}}"}};
  RenderOptions strict;
  strict.strict = true;
  strict.partials = &partials;
  EXPECT_EQ(rendered("{{>p}}", {{"s", "v"}}, strict), "error: missing variable \"gone\"");
}

// `depth` objects nested as {"c": {"c": ... {"c": false}}}; the innermost
// false keeps the lookup of "c" from reaching the outer objects.
JSONValue chain(int depth) {
  // chain(n) has n+1 objects: each wrap adds one level around the starting {"c": false}.
  JSONValue v = {{"c", false}};
  for (int i = 0; i < depth; ++i) v = JSONValue{{"c", v}};
  return v;
}

// chain(99) gives 100 objects, so "node" is included 100 times before the innermost false "c"
// stops it; chain(100) needs 101 inclusions and hits the limit. The self-including cases have no
// data to stop them and must hit the same limit instead of recursing without end.
TEST(RenderTest, PartialRecursion) {
  struct Case {
    std::string name;
    Partials partials;
    std::string tmpl;
    JSONValue view;
    std::string want;
  };
  const std::string body = "<{{#c}}{{>node}}{{/c}}>";
  const std::vector<Case> cases = {
      {"includes itself",
       {{"self", "x{{>self}}"}},
       "{{>self}}",
       {},
       "error: partial \"self\" nested too deeply"},
      {"includes itself through another",
       {{"a", "{{>b}}"}, {"b", "{{>a}}"}},
       "{{>a}}",
       {},
       "error: partial \"a\" nested too deeply"},
      {"100 levels over finite data",
       {{"node", body}},
       "{{>node}}",
       chain(99),
       std::string(100, '<') + std::string(100, '>')},
      {"101 levels over finite data",
       {{"node", body}},
       "{{>node}}",
       chain(100),
       "error: partial \"node\" nested too deeply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderOptions options;
    options.partials = &c.partials;
    EXPECT_EQ(rendered(c.tmpl, c.view, options), c.want);
  }
}

// In the nested case "i" gets its own two spaces plus the two of "o", giving four. The partial
// error wraps the parse error with the partial's name.
TEST(RenderTest, Partials) {
  struct Case {
    std::string name;
    Partials partials;
    std::string tmpl;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"same partial at two indentations",
       {{"p", "a\nb\n"}},
       "  {{>p}}\n{{>p}}\n\t{{>p}}\n",
       "  a\n  b\na\nb\n\ta\n\tb\n"},
      {"nested standalone partials add up their indentation",
       {{"o", "o\n  {{>i}}\n"}, {"i", "i\n"}},
       "  {{>o}}\n",
       "  o\n    i\n"},
      {"partial keeps the caller's context", {{"p", "{{x}}"}}, "{{#l}}{{>p}}{{/l}}", "12"},
      {"partial that does not parse",
       {{"p", "ok\n{{#a}}"}},
       "{{>p}}",
       "error: partial \"p\": line 2: unclosed section \"a\""},
  };
  const JSONValue view = JSONValue::parse(R"({"l":[{"x":1},{"x":2}]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderOptions options;
    options.partials = &c.partials;
    EXPECT_EQ(rendered(c.tmpl, view, options), c.want);
  }
  // With no partials map at all, a partial renders as empty text.
  EXPECT_EQ(rendered("[{{>p}}]", view), "[]") << "no partials at all";
}

TEST(ParseTemplateTest, Errors) {
  struct Case {
    std::string name;
    std::string tmpl;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"unclosed section", "a\n{{#items}}\nb", "line 2: unclosed section \"items\""},
      {"innermost unclosed section", "{{#a}}\n{{^b}}{{/b}}\n{{#c}}", "line 3: unclosed section \"c\""},
      {"mismatched close", "{{#a}}\n{{#b}}\n{{/a}}",
       "line 3: closing tag \"a\" does not match section \"b\""},
      {"close without open", "x {{/a}}", "line 1: unexpected closing tag \"a\""},
      {"unclosed tag", "a\nb {{name", "line 2: unclosed tag"},
      {"unclosed triple mustache", "{{{name}}", "line 1: unclosed tag"},
      {"unclosed comment", "{{! note", "line 1: unclosed tag"},
      {"unclosed tag after new delimiters", "{{=<% %>=}}\n<%x}}", "line 2: unclosed tag"},
      {"empty variable", "{{ }}", "line 1: empty tag"},
      {"empty section", "{{#}}{{/}}", "line 1: empty tag"},
      {"one delimiter", "{{=<%=}}", "line 1: invalid set-delimiter tag \"<%\""},
      {"three delimiters", "{{=< % >=}}", "line 1: invalid set-delimiter tag \"< % >\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tmpl = ParseTemplate(c.tmpl);
    ASSERT_FALSE(tmpl.ok());
    EXPECT_EQ(tmpl.error().Kind(), ErrorKind::kGeneric);
    EXPECT_EQ(tmpl.error().Text(), c.want);
  }
}

// One parsed Template rendered against a full list, an empty list and a one-item list, covering
// both the section and the inverted section each time.
TEST(ParseTemplateTest, ParsedOnceRenderedManyTimes) {
  auto tmpl = ParseTemplate("{{#l}}{{.}},{{/l}}{{^l}}none{{/l}}");
  ASSERT_TRUE(tmpl.ok()) << tmpl.error().Text();
  const std::vector<std::pair<JSONValue, std::string>> runs = {
      {JSONValue::array({1, 2, 3}), "1,2,3,"}, {JSONValue::array(), "none"}, {JSONValue::array({"a"}), "a,"}};
  for (const auto& [list, want] : runs) {
    auto out = Render(*tmpl, {{"l", list}});
    ASSERT_TRUE(out.ok()) << out.error().Text();
    EXPECT_EQ(*out, want);
  }
}

}  // namespace
}  // namespace cuecard::render
