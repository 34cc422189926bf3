/*
 * Tests the structured-template pipeline end to end. ParseStructured turns YAML or JSON text into
 * a tree of maps, lists, strings and literals, and most cases here compare that tree's JSON form.
 * WholeValueVariable and LookupView decide which strings stand for one whole view value.
 * RenderStructured walks a parsed tree against a view, passing other strings to a caller-supplied
 * render callback, and JSONToYAML writes JSON back in a fixed YAML layout. The last test chains
 * parsing, a DecisionSpec and JSONToYAML over fixture files, and the YAML written back must equal
 * the input.
 */
#include "generator/structured.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/text.h"
#include "generator/decision.h"

namespace cuecard::generator {
namespace {

using base::JSONValue;

// Folds a parse failure into the returned text, prefixed "error: ". A table case that fails to
// parse then shows up as a mismatch that carries its message, and the loop keeps going.
std::string parsedJSON(std::string_view yaml) {
  auto tree = ParseStructured(yaml);
  if (!tree.ok()) return "error: " + tree.error().Text();
  return (*tree)->MarshalJSON();
}

TEST(ParseStructuredTest, JSONForm) {
  struct Case {
    std::string name;
    std::string yaml;
    std::string want;
  };
  // Each case pins one rule of the JSON form. Numbers pass through a double: 9007199254740993
  // comes back as 9007199254740992, 0x1F as 31, 1_000 as 1000 and -0.0 as -0. Only plain scalars
  // are resolved, so quoted and tagged scalars, yes, and date-shaped text stay strings. Keys keep
  // their written text, so the key 1 becomes "1" and ~ stays "~". An empty or comment-only
  // document gives null.
  const std::vector<Case> cases = {
      {"quoted tag", "ticket: \"{{ticket}}\"\n", R"({"ticket":"{{ticket}}"})"},
      {"date stays text", "day: 2024-01-01\nat: 2001-12-14T21:59:43Z\n",
       R"({"day":"2024-01-01","at":"2001-12-14T21:59:43Z"})"},
      {"numbers become literals",
       "a: 10\nb: 1.5\nc: 0x1F\nd: 1e-7\ne: 1e21\nf: -0.0\ng: 1_000\nh: 9007199254740993\n",
       R"({"a":10,"b":1.5,"c":31,"d":1e-7,"e":1e+21,"f":-0,"g":1000,"h":9007199254740992})"},
      {"booleans and nulls", "t: True\nf: false\nn: ~\ne:\n", R"({"t":true,"f":false,"n":null,"e":null})"},
      {"quoted and tagged scalars stay text",
       "q: '10'\nb: !!binary aGk=\nc: !custom 5\ny: yes\ns: !!str true\n",
       R"({"q":"10","b":"aGk=","c":"5","y":"yes","s":"true"})"},
      {"keys as written", "1: one\ntrue: t\n~: n\n\"a.b\": d\n",
       R"({"1":"one","true":"t","~":"n","a.b":"d"})"},
      {"same key in two mappings", "a: {k: 1}\nb:\n  k: 2\n", R"({"a":{"k":1},"b":{"k":2}})"},
      {"aliases expand", "base: &b {x: [1, two]}\ncopy: *b\n",
       R"({"base":{"x":[1,"two"]},"copy":{"x":[1,"two"]}})"},
      {"root list", "- a\n- [1, {k: v}]\n- []\n- {}\n", R"(["a",[1,{"k":"v"}],[],{}])"},
      {"html and escapes", "s: \"<a & b>\\t\\u2028\"\n", "{\"s\":\"<a & b>\\t\\u2028\"}"},
      {"literal block", "s: |\n  line 1\n  line 2\n", R"({"s":"line 1\nline 2\n"})"},
      {"JSON text", R"({"questions": {"b": {"type": "noul"}, "a": {"type": "score"}}})",
       R"({"questions":{"b":{"type":"noul"},"a":{"type":"score"}}})"},
      {"empty document", "", "null"},
      {"comment only", "# nothing here\n", "null"},
      {"root scalar", "hello {{name}}\n", R"("hello {{name}}")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsedJSON(c.yaml), c.want);
  }
}

TEST(ParseStructuredTest, NodeKinds) {
  auto tree = ParseStructured("s: \"{{x}}\"\nn: 10\nl: [a]\n");
  ASSERT_TRUE(tree.ok());
  // The quoted tag becomes a TreeString holding its unquoted text, while the number is a
  // TreeLiteral that keeps its source text "10". Keys lists the keys in document order, and Values
  // runs parallel to it.
  const TreeNode& root = **tree;
  ASSERT_EQ(root.Kind, TreeKind::TreeMap);
  ASSERT_EQ(root.Keys, (std::vector<std::string>{"s", "n", "l"}));
  ASSERT_EQ(root.Values.size(), 3u);
  EXPECT_EQ(root.Values[0]->Kind, TreeKind::TreeString);
  EXPECT_EQ(root.Values[0]->Str, "{{x}}");
  EXPECT_EQ(root.Values[1]->Kind, TreeKind::TreeLiteral);
  EXPECT_EQ(root.Values[1]->Literal, "10");
  EXPECT_EQ(root.Values[2]->Kind, TreeKind::TreeList);
}

TEST(ParseStructuredTest, Errors) {
  struct Case {
    std::string name;
    std::string yaml;
    std::string want;
  };
  // An unquoted {{ticket}} parses as a flow mapping whose key is itself a mapping, so any
  // collection used as a key gets the Mustache hint, as the list-as-key case shows. Duplicate
  // checks are made per mapping and compare key text after unquoting, so k and "k" clash.
  // Non-finite paths join keys with dots and put list indexes in brackets, with (root) for the
  // document itself. In the first-error case the number under a is reported, not the unquoted tag
  // under b.
  const std::vector<Case> cases = {
      {"unquoted tag", "ticket: {{ticket}}\n",
       R"(invalid YAML: Mustache tags must be quoted in YAML, e.g. ticket: "{{ticket}}")"},
      {"list as key", "? [a]\n: x\n",
       R"(invalid YAML: Mustache tags must be quoted in YAML, e.g. ticket: "{{ticket}}")"},
      {"duplicate key", "a: 1\nb: 2\na: 3\n", R"(invalid YAML: duplicate key "a")"},
      {"duplicate nested key", "x:\n  - k: 1\n    \"k\": 2\n", R"(invalid YAML: duplicate key "k")"},
      {"infinity under a key", "n: .inf\n", "unsupported non-finite number at n"},
      {"nan in a root list", "- .nan\n- 1\n", "unsupported non-finite number at [0]"},
      {"nested path", "a:\n  b: [1, -.Inf]\n", "unsupported non-finite number at a.b[1]"},
      {"root number", ".inf\n", "unsupported non-finite number at (root)"},
      {"first error wins", "a: .inf\nb: {{x}}\n", "unsupported non-finite number at a"},
      {"syntax error", "a: [1, 2\n", "invalid YAML: yaml: line 1: did not find expected ',' or ']'"},
      {"mistagged number", "n: !!int abc\n", "yaml: cannot decode !!str `abc` as a !!int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = ParseStructured(c.yaml);
    ASSERT_FALSE(tree.ok());
    EXPECT_EQ(tree.error().Text(), c.want);
    // Every failure carries the generic error kind, whether it comes from the YAML parser or from
    // the checks on the tree.
    EXPECT_EQ(tree.error().Kind(), base::ErrorKind::kGeneric);
  }
}

TEST(WholeValueVariableTest, Tags) {
  struct Case {
    std::string tmpl;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"{{name}}", "name"},
      {" \t{{ user.name }}\n", "user.name"},
      {"{{{ raw }}}", "raw"},
      {"{{{#raw}}}", "#raw"},
      {"{{& amp }}", "amp"},
      {"{{&amp}}", "amp"},
      {"{{&}}", "&"},
      {"{{& #x}}", "& #x"},
      {"{{ a b }}", "a b"},
      {"{{name\u00a0}}", "name"},
      {"{{\vname}}", "name"},
      {"{{#section}}", ""},
      {"{{^inverted}}", ""},
      {"{{/section}}", ""},
      {"{{!comment}}", ""},
      {"{{>partial}}", ""},
      {"{{=<% %>=}}", ""},
      {"{{@outputSchema}}", ""},
      {"{{ #section}}", ""},
      {"Hello {{name}}", ""},
      {"{{a}} {{b}}", ""},
      {"{{a}}}", ""},
      {"{{{a}}", ""},
      {"{{}}", ""},
      {"{{ }}", ""},
      {"{{{ }}}", ""},
      {"{{\vname}}\v", ""},
      {"name", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Quote(c.tmpl));
    EXPECT_EQ(WholeValueVariable(c.tmpl), c.want);
  }
}

// Calls `visit` with every text of at most `max_length` characters of the
// alphabet.
void forEachText(std::string_view alphabet, std::size_t max_length,
                 const std::function<void(const std::string&)>& visit) {
  // Builds texts breadth first. level holds every text of the current length, and each one is
  // extended by every alphabet character. Texts are therefore visited shortest first and, within
  // one length, in alphabet order. Level sizes grow as the alphabet size raised to the length.
  std::vector<std::string> level = {""};
  visit("");
  // A max_length of 0 visits only the empty text.
  for (std::size_t length = 1; length <= max_length; ++length) {
    std::vector<std::string> next;
    next.reserve(level.size() * alphabet.size());
    for (const std::string& prefix : level) {
      for (char c : alphabet) {
        next.push_back(prefix + c);
        visit(next.back());
      }
    }
    level = std::move(next);
  }
}

// The hand-written matcher must agree with the pattern generated clients
// embed: on every short text, and on tag-shaped texts with every short
// inside.
TEST(WholeValueVariableTest, AgreesWithPattern) {
  const std::regex pattern{std::string(kWholeValueTagPattern)};
  int mismatches = 0;
  auto check = [&](const std::string& text) {
    std::smatch m;
    std::string want;
    // The pattern has two capture groups. The first group that is non-empty after trimming gives
    // the expected name, and no match at all means "".
    if (std::regex_search(text, m, pattern)) {
      const std::string first(base::TrimSpace(m[1].str()));
      want = first.empty() ? std::string(base::TrimSpace(m[2].str())) : first;
    }
    const std::string got = WholeValueVariable(text);
    // Only the first ten mismatches are reported, but every mismatch is counted for the final
    // check.
    if (got != want && ++mismatches <= 10) {
      ADD_FAILURE() << base::Quote(text) << ": got " << base::Quote(got) << ", pattern gives "
                    << base::Quote(want);
    }
  };
  // Six characters up to length 5 give 9331 texts (1 + 6 + 36 + 216 + 1296 + 7776).
  forEachText("{} &#a", 5, check);
  // Eight characters up to length 4 give 4681 inner texts, and each is wrapped three ways, for
  // 14043 more checks. The added @ and newline reach the sigil and whitespace rules.
  forEachText("{} &#a@\n", 4, [&check](const std::string& inner) {
    check("{{" + inner + "}}");
    check("{{{" + inner + "}}}");
    check(" \t{{" + inner + "}}\n");
  });
  EXPECT_EQ(mismatches, 0);
}

TEST(LookupViewTest, DottedNames) {
  const JSONValue view = {{"user", {{"name", "Ada"}, {"tags", {"x"}}}}, {"n", nullptr}, {"", 1}};
  struct Case {
    std::string name;
    const JSONValue* want;
  };
  // A dotted name walks object members only. "." is the whole view, a member holding null yields a
  // pointer to that null rather than nullptr, and the empty name finds the member named "". A list
  // index, a step into a string, or the empty segment from a leading or trailing dot yields
  // nullptr.
  const std::vector<Case> cases = {
      {".", &view},
      {"user", &view["user"]},
      {"user.name", &view["user"]["name"]},
      {"n", &view["n"]},
      {"", &view[""]},
      {"missing", nullptr},
      {"user.missing", nullptr},
      {"user.name.first", nullptr},
      {"user.tags.0", nullptr},
      {"user.", nullptr},
      {".user", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Quote(c.name));
    EXPECT_EQ(LookupView(view, c.name), c.want);
  }
  // A null view has no members, so any name misses.
  EXPECT_EQ(LookupView(JSONValue(), "a"), nullptr);
}

TEST(RenderStructuredTest, WholeValueTagsAndRenderedStrings) {
  auto tree = ParseStructured(R"(who: "{{user.name}}"
missing: "{{nobody}}"
greeting: "Hello {{user.name}}!"
count: "{{n}}"
counted: "{{n}} items"
raw: "{{{html}}}"
list: ["{{ user }}", 1, true, "{{.}}"]
"{{key}}": fixed
)");
  ASSERT_TRUE(tree.ok()) << tree.error().Text();
  const JSONValue view = JSONValue::parse(R"({"user": {"name": "Ada", "age": 3}, "n": 3, "html": "<b>&"})");
  std::vector<std::string> rendered;
  // The callback records each template it is asked for and returns a marker, so the expectations
  // show which strings were rendered and which were resolved from the view.
  auto render = [&rendered](std::string_view tmpl) -> base::Result<std::string> {
    rendered.emplace_back(tmpl);
    if (tmpl == "{{n}} items") return std::string("3");
    return "R(" + std::string(tmpl) + ")";
  };
  auto out = RenderStructured(*tree, view, render);
  ASSERT_TRUE(out.ok()) << out.error().Text();
  // Whole-value tags take the looked-up value with its JSON type: {{n}} gives the number 3, {{
  // user }} the object, {{.}} the whole view, {{{html}}} the unescaped string, and a missing name
  // null. Other strings, the value fixed among them, go to the callback and stay strings even when
  // it returns "3". The key {{key}} is not rendered, and the literals 1 and true pass through.
  EXPECT_EQ((*out)->MarshalJSON(),
            R"j({"who":"Ada","missing":null,"greeting":"R(Hello {{user.name}}!)","count":3,"counted":"3",)j"
            R"j("raw":"<b>&","list":[{"age":3,"name":"Ada"},1,true,)j"
            R"j({"html":"<b>&","n":3,"user":{"age":3,"name":"Ada"}}],"{{key}}":"R(fixed)"})j");
  // The callback runs in document order, and only for strings that are not whole-value tags.
  EXPECT_EQ(rendered, (std::vector<std::string>{"Hello {{user.name}}!", "{{n}} items", "fixed"}));

  // The input is untouched and its literals are shared.
  EXPECT_EQ((*tree)->Values[0]->Kind, TreeKind::TreeString);
  EXPECT_EQ((*out)->Values[6]->Items[1], (*tree)->Values[6]->Items[1]);
}

TEST(RenderStructuredTest, StopsAtTheFirstRenderError) {
  auto tree = ParseStructured("- ok\n- \"{{#broken}}\"\n- later\n");
  ASSERT_TRUE(tree.ok());
  int calls = 0;
  auto render = [&calls](std::string_view tmpl) -> base::Result<std::string> {
    ++calls;
    if (tmpl == "{{#broken}}") return base::Error("unclosed section broken");
    return std::string(tmpl);
  };
  auto out = RenderStructured(*tree, JSONValue::object(), render);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().Text(), "unclosed section broken");
  // The failing item is the second call, and the third item is never rendered once the error comes
  // back.
  EXPECT_EQ(calls, 2);
}

TEST(JSONToYAMLTest, Layout) {
  struct Case {
    std::string name;
    std::string json;
    std::string want;
  };
  // Numbers are written as doubles, so 1000000 becomes 1e+06 and the 20-digit integer loses
  // digits. Repeated keys are kept as given. Keys such as 123, true, null, 1.5 and n, and strings
  // such as 123 and false, are double-quoted. A Mustache tag is single-quoted, a multi-line string
  // becomes a |- block, and blank input gives null.
  const std::vector<Case> cases = {
      {"document order", R"({"b": 1, "a": 2})", "b: 1\na: 2\n"},
      {"empty object", "{}", "{}\n"},
      {"empty list", " [ ] ", "[]\n"},
      {"empty text", "  ", "null\n"},
      {"repeated keys kept", R"({"a":1,"a":2})", "a: 1\na: 2\n"},
      {"numbers as doubles",
       R"({"m":1000000,"s":1.5e-07,"i":12,"f":0.5,"big":12345678901234567890,"neg":-0.0001})",
       "m: 1e+06\ns: 1.5e-07\ni: 12\nf: 0.5\nbig: 1.2345678901234567e+19\nneg: -0.0001\n"},
      {"keys that read as other types", R"({"123":1,"true":2,"null":3,"1.5":4,"n":5,"plain":6})",
       "\"123\": 1\n\"true\": 2\n\"null\": 3\n\"1.5\": 4\n\"n\": 5\nplain: 6\n"},
      {"strings", R"({"p":"plain text","d":"123","b":"false","m":"a\nb","e":"","t":"{{x}}"})",
       "p: plain text\nd: \"123\"\nb: \"false\"\nm: |-\n  a\n  b\ne: \"\"\nt: '{{x}}'\n"},
      {"nesting", R"({"q":{"a":{"type":"noul","criteria":["x",{"k":[1,[2,3]]}]}}})",
       "q:\n  a:\n    type: noul\n    criteria:\n      - x\n      - k:\n          - 1\n          - - 2\n     "
       "       - 3\n"},
      {"root list", R"([[1, 2], {"b": true, "a": null}, "s"])", "- - 1\n  - 2\n- b: true\n  a: null\n- s\n"},
      {"root scalar", "\"hi\"", "hi\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto yaml = JSONToYAML(c.json);
    ASSERT_TRUE(yaml.ok()) << yaml.error().Text();
    EXPECT_EQ(*yaml, c.want);
  }
}

TEST(JSONToYAMLTest, Errors) {
  struct Case {
    std::string name;
    std::string json;
    std::string want;
  };
  // The messages come from the JSON decoder unchanged, and 1e400 is refused because it lies
  // outside a double's range.
  const std::vector<Case> cases = {
      {"missing value", R"({"a":})", "invalid character '}' looking for beginning of value"},
      {"truncated list", "[1,", "unexpected end of JSON input"},
      {"number out of range", R"({"a":[1e400]})",
       "json: cannot unmarshal number 1e400 into Go value of type float64"},
      {"not JSON", "yes", "invalid character 'y' looking for beginning of value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto yaml = JSONToYAML(c.json);
    ASSERT_FALSE(yaml.ok());
    EXPECT_EQ(yaml.error().Text(), c.want);
  }
}

// Reads a file from the generator test data directory. A failed read records a non-fatal failure
// naming the file and returns an empty string, so the caller's comparisons fail as well.
std::string readFixture(const std::string& name) {
  auto text = base::ReadFile(std::string(CUECARD_TESTDATA) + "/generator/" + name);
  EXPECT_TRUE(text.ok()) << name;
  return text.ok() ? *text : std::string();
}

// decision.yaml is read through the tree's JSON form into a spec and written
// back from the spec's JSON form; an edited file in the written layout must
// come back byte for byte.
TEST(DecisionYAMLTest, RoundTrip) {
  const std::string yaml = readFixture("decision.yaml");
  // The JSON fixture is trimmed so that whitespace around it in the file takes no part in the
  // comparisons.
  const std::string json(base::TrimSpace(readFixture("decision.json")));

  auto tree = ParseStructured(yaml);
  ASSERT_TRUE(tree.ok()) << tree.error().Text();
  EXPECT_EQ((*tree)->MarshalJSON(), json);

  DecisionSpec spec;
  ASSERT_TRUE(spec.UnmarshalJSON((*tree)->MarshalJSON()).ok());
  EXPECT_EQ(spec.EntrypointNames(), (std::vector<std::string>{"urgent", "topic", "severity"}));
  ASSERT_NE(spec.Question("topic"), nullptr);
  EXPECT_TRUE(spec.Question("topic")->IsOpenChoice());
  EXPECT_EQ(spec.Question("topic")->ChoiceOptions(), (std::vector<std::string>{"billing", "bug"}));
  EXPECT_EQ(spec.Question("severity")->ScoreLevels(), 4);

  auto written = spec.MarshalJSON();
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, json);

  auto back = JSONToYAML(*written);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(*back, yaml);
}

}  // namespace
}  // namespace cuecard::generator
