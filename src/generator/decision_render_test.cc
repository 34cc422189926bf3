/*
 * Tests question rendering, criteria rendering and option reading against exact JSON text and
 * error messages. Questions are built by parsing a one-question spec. Instructions come from the
 * text and yaml helpers. Added options are either read through OrderedOptions or built directly
 * with keyed. fakeRender makes it visible which strings are rendered, and its coded errors show
 * whether render failures come back with their kind unchanged.
 */
#include "generator/decision_render.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "generator/decision.h"
#include "generator/structured.h"

namespace cuecard::generator {
namespace {

using base::ErrorKind;
using base::JSONValue;
using base::Result;

// A small stand-in for Mustache: every {{name}} becomes the view's value for
// that dotted name (strings as they are, other values as JSON, missing as
// nothing). A template containing FAIL fails with a coded error, so tests can
// see render errors come back unwrapped.
Result<std::string> fakeRender(std::string_view tmpl, const JSONValue& view) {
  // FAIL is checked before any substitution, so FAIL anywhere in the template, even inside a tag,
  // fails the whole render.
  if (tmpl.find("FAIL") != std::string_view::npos) return base::CodedError("render failed", "RENDER");
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = tmpl.find("{{", pos);
    // When there is no {{, close is set to npos as well, so a single check ends the loop for both
    // a missing opener and a missing closer.
    const std::size_t close = open == std::string_view::npos ? open : tmpl.find("}}", open);
    if (close == std::string_view::npos) break;
    // Copies the literal text between the previous tag and this one.
    out += tmpl.substr(pos, open - pos);
    const JSONValue* value = LookupView(view, tmpl.substr(open + 2, close - open - 2));
    // Strings are inserted raw, and null or missing values insert nothing; for example, a count of
    // 3 inserts 3 as JSON text.
    if (value != nullptr && value->is_string()) {
      out += value->get<std::string>();
    } else if (value != nullptr && !value->is_null()) {
      out += *base::MarshalValueUnescaped(*value);
    }
    pos = close + 2;
  }
  // Whatever follows the last complete tag is copied as is.
  out += tmpl.substr(pos);
  return out;
}

JSONValue parse(std::string_view text) {
  // Empty text means absent inputs and gives JSON null, which the renderer treats as an empty
  // object.
  if (text.empty()) return nullptr;
  auto value = base::ParseJSON(text, base::JSONNumbers::kDoubles);
  EXPECT_TRUE(value.ok()) << text;
  // A failed parse still returns a value, so the remaining expectations can report.
  return value.ok() ? *value : JSONValue();
}

// Reads one question the way it arrives in a decision spec.
DecisionQuestion question(std::string_view id, std::string_view body) {
  DecisionSpec spec;
  // Wraps the body in a spec so the question is read by the spec parser, which is what tells a
  // null optionCriteria from an absent one.
  const std::string text = R"({"questions":{")" + std::string(id) + R"(":)" + std::string(body) + "}}";
  EXPECT_TRUE(spec.UnmarshalJSON(text).ok()) << text;
  EXPECT_EQ(spec.Questions.size(), 1u);
  // Returns a default question when parsing failed, after the expectations above have already
  // reported it.
  return spec.Questions.empty() ? DecisionQuestion{} : spec.Questions.front();
}

QuestionInstructions text(std::string tmpl) { return QuestionInstructions{false, std::move(tmpl), nullptr}; }

QuestionInstructions yaml(std::string_view source) {
  auto tree = ParseStructured(source);
  EXPECT_TRUE(tree.ok()) << (tree.ok() ? "" : tree.error().Text());
  // A failed parse leaves a null tree, which renders as null instructions.
  return QuestionInstructions{true, "", tree.ok() ? *tree : nullptr};
}

std::vector<DecisionOption> options(std::string_view json) {
  std::vector<DecisionOption> out;
  // Empty text means no added options.
  if (json.empty()) return out;
  EXPECT_TRUE(OrderedOptions(json, &out).ok()) << json;
  return out;
}

std::vector<DecisionOption> keyed(const std::vector<std::string>& keys) {
  std::vector<DecisionOption> out;
  // Options built this way have no inputs, so their criteria render with an empty view.
  for (const std::string& key : keys) out.push_back(DecisionOption{key, std::nullopt});
  return out;
}

TEST(RenderDecisionQuestionTest, Output) {
  struct Case {
    std::string name;
    // Read through the spec parser, so optionCriteria null and absent differ as they would in a
    // real spec.
    DecisionQuestion q;
    QuestionInstructions instructions;
    std::string inputs;
    // The options a caller adds, already read; empty for every question that takes none.
    std::vector<DecisionOption> added;
    std::string want;
  };
  // Each case pins one rule by exact output. Trailing CR, tab and LF are trimmed from text
  // instructions, while the U+2028 inside stays, and <b>&co goes in unescaped. Literals keep their
  // spelling (1.50, -0). Choice keys such as {{x}} are copied, never rendered, and keep document
  // order. Added option k00 has null inputs, so {{name}} renders as nothing, giving "about ". A
  // null optionCriteria gives each added option null criteria. A 255-byte key is accepted.
  const std::vector<Case> cases = {
      {"noul: trailing line break trimmed, html and escapes kept",
       question("ok", R"({"type":"noul","criteria":{"true":"yes, {{who}}","false":null}})"),
       text("Is {{who}} \"fine\"?\n\tsure \u2028 \r\n \t\n"), R"({"who":"<b>&co"})", {},
       R"({"type":"noul","instructions":"Is <b>&co \"fine\"?\n\tsure \u2028","criteria":{"true":"yes, <b>&co","false":null}})"},
      {"noul without criteria", question("ok", R"({"type":"noul"})"), text("Plain."), "", {},
       R"({"type":"noul","instructions":"Plain."})"},
      {"score: list rendered, literals kept as written",
       question("rate", R"({"type":"score","criteria":[ "low {{x}}" , {"k":[1.50, true, "{{x}}", -0]}, null ]})"),
       text("Rate {{x}}"), R"({"x":"it"})", {},
       R"({"type":"score","instructions":"Rate it","criteria":["low it",{"k":[1.50,true,"it",-0]},null]})"},
      {"choice: two fixed options in document order, keys not rendered",
       question("pick", R"({"type":"choice","criteria":{"zeta":"{{x}} last","{{x}}":"first"}})"), text("Pick"),
       R"({"x":"X"})", {}, R"({"type":"choice","instructions":"Pick","criteria":{"zeta":"X last","{{x}}":"first"}})"},
      {"open choice: added options use their own inputs",
       question("pick", R"({"type":"choice","criteria":{"fixed":"about {{name}}"},)"
                        R"("optionCriteria":{"desc":"about {{name}}","weight":2}})"),
       text("Pick for {{name}}"), R"({"name":"question"})",
       options(R"({"k01":{"name":"functor"},"k00":null})"),
       R"({"type":"choice","instructions":"Pick for question","criteria":{"fixed":"about question",)"
       R"("k01":{"desc":"about functor","weight":2},"k00":{"desc":"about ","weight":2}}})"},
      {"null optionCriteria opens the choice",
       question("pick", R"({"type":"choice","optionCriteria":null})"), text("Pick"), "", keyed({"b", "a"}),
       R"({"type":"choice","instructions":"Pick","criteria":{"b":null,"a":null}})"},
      {"255-byte option key", question("pick", R"({"type":"choice","criteria":{"a":"A"},"optionCriteria":"x"})"),
       text("Pick"), "", keyed({std::string(255, 'k')}),
       R"({"type":"choice","instructions":"Pick","criteria":{"a":"A",")" + std::string(255, 'k') + R"(":"x"}})"},
      {"absent inputs count as empty", question("ok", R"({"type":"noul"})"), yaml("all: \"{{.}}\"\nx: \"[{{x}}]\"\n"),
       "", {}, R"({"type":"noul","instructions":{"all":{},"x":"[]"}})"},
      {"yaml instructions: whole values pass through unchanged",
       question("ok", R"({"type":"noul"})"),
       yaml("task: \"Rate {{name}}\"\nn: \"{{count}}\"\nobj: \"{{{meta}}}\"\nmissing: \"{{nope}}\"\n"
            "items: [\"{{ count }}\", 10, \"n={{count}}\"]\n"),
       R"({"name":"<Ada>","count":3,"meta":{"b":1,"a":[true,"&"]}})", {},
       R"({"type":"noul","instructions":{"task":"Rate <Ada>","n":3,"obj":{"a":[true,"&"],"b":1},"missing":null,)"
       R"("items":[3,10,"n=3"]}})"},
      {"empty yaml document", question("ok", R"({"type":"noul"})"), yaml(""), "", {},
       R"({"type":"noul","instructions":null})"},
  };
  // In the yaml cases, a value that is one whole tag keeps the input's type: n is 3, obj is an
  // object with a before b, missing is null. A tag inside other text renders as a string such as
  // n=3. With no inputs, {{.}} gives {} and [{{x}}] gives [], and an empty document gives null
  // instructions.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // parse turns an empty inputs string into null, so those cases render with an empty view.
    auto got = RenderDecisionQuestion(c.q, c.instructions, parse(c.inputs), c.added, fakeRender);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(RenderDecisionQuestionTest, ChoiceSizeBounds) {
  const DecisionQuestion open = question("pick", R"({"type":"choice","optionCriteria":"c"})");
  // Both ends of the allowed range pass: 2 and 255 added options, with no fixed ones.
  for (int count : {2, 255}) {
    SCOPED_TRACE(count);
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) keys.push_back("k" + std::to_string(i));
    auto got = RenderDecisionQuestion(open, text("Pick"), nullptr, keyed(keys), fakeRender);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    // Finding the last key followed by the closing braces shows that no option was dropped and the
    // criteria object closed.
    EXPECT_NE(got->find(R"("k)" + std::to_string(count - 1) + R"(":"c"}})"), std::string::npos);
  }
}

TEST(RenderDecisionQuestionTest, Errors) {
  const DecisionQuestion closed = question("pick", R"({"type":"choice","criteria":{"a":"A","b":"B"}})");
  const DecisionQuestion open = question("pick", R"({"type":"choice","criteria":{"a":"A"},"optionCriteria":"{{n}}"})");
  std::vector<std::string> many;
  // 256 keys, one more than the maximum.
  for (int i = 0; i < 256; ++i) many.push_back("k" + std::to_string(i));

  struct Case {
    std::string name;
    DecisionQuestion q;
    QuestionInstructions instructions;
    std::vector<DecisionOption> added;
    std::string want;
    // Render failures from fakeRender are coded; every other failure here is generic.
    ErrorKind kind = ErrorKind::kGeneric;
  };
  // Cases follow the checks in order. They cover options on a closed choice, and the 2 to 255
  // count including fixed options (1, 0 and 256). They cover keys that are empty, over 255 bytes,
  // or blank under the Unicode rule, such as no-break and ideographic spaces. They cover keys that
  // repeat a fixed or an earlier added key, options on non-choice types, and render failures at
  // each stage. FAIL in the instructions is returned before the closed-choice error because
  // instructions render first.
  const std::vector<Case> cases = {
      {"options for a closed choice", closed, text("Pick"), keyed({"c"}),
       R"("pick" has a fixed set of options: add optionCriteria to let callers add options)"},
      {"one fixed option", question("pick", R"({"type":"choice","criteria":{"a":"A"}})"), text("Pick"), {},
       R"("pick": a choice needs between 2 and 255 options (this one has 1))"},
      {"open choice without options", question("pick", R"({"type":"choice","optionCriteria":{}})"), text("Pick"),
       {}, R"("pick": a choice needs between 2 and 255 options (this one has 0))"},
      {"256 options", question("pick", R"({"type":"choice","optionCriteria":null})"), text("Pick"), keyed(many),
       R"("pick": a choice needs between 2 and 255 options (this one has 256))"},
      {"256-byte key", open, text("Pick"), keyed({std::string(256, 'k')}),
       R"("pick": option keys must be non-blank and at most 255 characters)"},
      {"spaces-only key", open, text("Pick"), keyed({" \t "}),
       R"("pick": option keys must be non-blank and at most 255 characters)"},
      {"empty key", open, text("Pick"), keyed({""}),
       R"("pick": option keys must be non-blank and at most 255 characters)"},
      {"no-break spaces only", open, text("Pick"), keyed({"\u00a0\u3000"}),
       R"("pick": option keys must be non-blank and at most 255 characters)"},
      {"key of a fixed option", open, text("Pick"), keyed({"b", "a"}),
       R"("pick": option "a" is already one of the fixed options)"},
      {"key added twice", open, text("Pick"), keyed({"b\n", "b\n"}),
       R"("pick": option "b\n" is already one of the fixed options)"},
      {"score with options", question("rate", R"({"type":"score","criteria":["a","b"]})"), text("Rate"),
       keyed({"x"}), R"("rate" is a score question: it takes no options)"},
      {"noul with options", question("ok", R"({"type":"noul"})"), text("Ok"), keyed({"x"}),
       R"("ok" is a noul question: it takes no options)"},
      {"choice criteria not an object", question("pick", R"({"type":"choice","criteria":["a","b"]})"),
       text("Pick"), {}, "expected a JSON object"},
      {"instructions fail before options are checked", closed, text("FAIL"), keyed({"c"}), "render failed",
       ErrorKind::kCoded},
      {"yaml instructions fail", closed, yaml("a: [\"x {{FAIL}}\"]\n"), {}, "render failed", ErrorKind::kCoded},
      {"fixed criteria fail", question("pick", R"({"type":"choice","criteria":{"a":"A","b":{"c":["FAIL"]}}})"),
       text("Pick"), {}, "render failed", ErrorKind::kCoded},
      {"option criteria fail", question("pick", R"({"type":"choice","optionCriteria":"FAIL"})"), text("Pick"),
       keyed({"a", "b"}), "render failed", ErrorKind::kCoded},
      {"score criteria fail", question("rate", R"({"type":"score","criteria":["FAIL"]})"), text("Rate"), {},
       "render failed", ErrorKind::kCoded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Inputs are null in every case, so only the question, instructions and options decide the
    // outcome.
    auto got = RenderDecisionQuestion(c.q, c.instructions, nullptr, c.added, fakeRender);
    ASSERT_FALSE(got.ok()) << *got;
    EXPECT_EQ(got.error().Text(), c.want);
    // The kind must match too, showing that render errors are passed through, not rewrapped.
    EXPECT_EQ(got.error().Kind(), c.kind);
  }
}

TEST(RenderJSONStringsTest, Forms) {
  struct Case {
    std::string name;
    std::string raw;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"empty", "", "null"},
      {"blank", " \n\t", "null"},
      {"null", " null ", "null"},
      {"string with escapes", R"( "\u003c{{x}}\u003e\t\"q\"" )", R"("<a&b>\t\"q\"")"},
      {"numbers as written", "[1.50, -0, 1e400, 2E+3]", "[1.50,-0,1e400,2E+3]"},
      {"nested with separators inside strings",
       R"([ "a,]b" , ["{{x}}", "}"], {"k,}": "{{x}}", "[": [] }, "q\"],", "e\\", "{{x}}" ])",
       R"(["a,]b",["a&b","}"],{"k,}":"a&b","[":[]},"q\"],","e\\","a&b"])"},
      {"repeated keys kept in order", R"({"b": "1", "a": "2", "b": "{{x}}"})", R"({"b":"1","a":"2","b":"a&b"})"},
      {"escaped key written unescaped, not rendered", R"({"\u003c{{x}}\u003e": true})", R"({"<{{x}}>":true})"},
      {"empty containers", "{ \"l\": [ ], \"o\": { } }", R"({"l":[],"o":{}})"},
  };
  // x holds an ampersand, so every rendered string also shows that no HTML escaping is applied.
  const JSONValue view = {{"x", "a&b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = renderJSONStrings(c.raw, view, fakeRender);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(RenderJSONStringsTest, Errors) {
  struct Case {
    std::string name;
    std::string raw;
    std::string want;
  };
  // Syntax errors come back with the JSON reader's own message, unwrapped.
  const std::vector<Case> cases = {
      {"unterminated list", "[1,", "unexpected end of JSON input"},
      {"bad string escape", R"("\x")", "invalid character 'x' in string escape code"},
      {"bad literal", "nul", "invalid character ' ' in literal null (expecting 'l')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = renderJSONStrings(c.raw, JSONValue::object(), fakeRender);
    ASSERT_FALSE(got.ok()) << *got;
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

TEST(OrderedOptionsTest, DocumentOrderAndInputs) {
  std::vector<DecisionOption> got;
  // The number in k2's inputs is an integer in the text, yet the check below shows it is read as a
  // float.
  ASSERT_TRUE(OrderedOptions(R"( {"k2": {"name": "functor", "n": 9007199254740993}, "k1": null, "k0": {}} )", &got)
                  .ok());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Key, "k2");
  ASSERT_TRUE(got[0].Inputs.has_value());
  EXPECT_EQ((*got[0].Inputs)["name"], "functor");
  // Inputs are untyped values: every number is a double.
  EXPECT_TRUE((*got[0].Inputs)["n"].is_number_float());
  EXPECT_EQ(got[1].Key, "k1");
  // Null inputs leave Inputs empty, while the {} of k0 below keeps an empty object.
  EXPECT_FALSE(got[1].Inputs.has_value());
  EXPECT_EQ(got[2].Key, "k0");
  ASSERT_TRUE(got[2].Inputs.has_value());
  EXPECT_TRUE(got[2].Inputs->is_object());
}

TEST(OrderedOptionsTest, Errors) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
    std::vector<std::string> read;  // keys read before the failure
  };
  // The shared tail of the type-mismatch message in every inputs case.
  const std::string kMapType = " into Go value of type map[string]interface {}";
  // read lists the keys appended before the failure: a bad value for b after a leaves only a, and
  // a top-level array fails with nothing read. The key in the message is quoted, so a tab shows as
  // \t.
  const std::vector<Case> cases = {
      {"string inputs", R"({"a": {}, "b\t": "x", "c": {}})",
       R"(option "b\t": inputs must be an object: json: cannot unmarshal string)" + kMapType, {"a"}},
      {"list inputs", R"({"a": [1]})", R"(option "a": inputs must be an object: json: cannot unmarshal array)" + kMapType,
       {}},
      {"number inputs", R"({"a": {}, "b": {}, "c": -1})",
       R"(option "c": inputs must be an object: json: cannot unmarshal number)" + kMapType, {"a", "b"}},
      {"bool inputs", R"({"a": false})",
       R"(option "a": inputs must be an object: json: cannot unmarshal bool)" + kMapType, {}},
      {"not an object", R"([{"a": {}}])", "expected a JSON object", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DecisionOption> got;
    auto status = OrderedOptions(c.text, &got);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Text(), c.want);
    EXPECT_EQ(status.error().Kind(), ErrorKind::kGeneric);
    std::vector<std::string> keys;
    for (const DecisionOption& o : got) keys.push_back(o.Key);
    // Comparing the key lists confirms that options read before a failure stay in the vector.
    EXPECT_EQ(keys, c.read);
  }
}

}  // namespace
}  // namespace cuecard::generator
