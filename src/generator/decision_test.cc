/*
 * Tests DecisionSpec's JSON reading and writing and DecisionQuestion's queries. Writing is checked
 * byte for byte: raw criteria are compacted, question ids have <, > and & escaped, and absent
 * members are left out. Reading is checked for document order, repeated ids, raw criteria text,
 * the exact error messages, and which questions survive a failure. A table then fixes what
 * IsOpenChoice, ChoiceOptions and ScoreLevels return for each question type and criteria shape.
 */
#include "generator/decision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cuecard::generator {
namespace {

TEST(DecisionSpecTest, MarshalJSONIsByteExact) {
  DecisionSpec spec;
  spec.Questions = {
      {"is<urgent>", "noul", "{ \"true\": \"It is <b>urgent</b> & {{why}}\",\n  \"false\": null }",
       std::nullopt},
      {"pick&choose", "choice", "{\"b\": {\"text\": \"B  B\"}, \"a\": [ 1, 2.50 ]}",
       " { \"k\" : \"{{name}}\" } "},
      {"rate", "score", "[\"low\", \"high\"]", "null"},
      {"plain", "noul", "", std::nullopt},
  };
  auto json = spec.MarshalJSON();
  ASSERT_TRUE(json.ok()) << json.error().Text();
  EXPECT_EQ(
      *json,
      R"({"questions":{)"
      R"("is\u003curgent\u003e":{"type":"noul","criteria":{"true":"It is <b>urgent</b> & {{why}}","false":null}},)"
      R"("pick\u0026choose":{"type":"choice","criteria":{"b":{"text":"B  B"},"a":[1,2.50]},)"
      R"("optionCriteria":{"k":"{{name}}"}},)"
      R"("rate":{"type":"score","criteria":["low","high"],"optionCriteria":null},)"
      R"("plain":{"type":"noul"}}})");

  // A spec with no questions still writes an empty "questions" object, not null.
  EXPECT_EQ(*DecisionSpec{}.MarshalJSON(), R"({"questions":{}})");
}

TEST(DecisionSpecTest, MarshalJSONFailsOnBrokenCriteria) {
  DecisionSpec spec;
  // Criteria that are cut-off JSON make writing fail with the parser's own message and no prefix.
  spec.Questions = {{"a", "noul", "{\"true\":", std::nullopt}};
  auto json = spec.MarshalJSON();
  ASSERT_FALSE(json.ok());
  EXPECT_EQ(json.error().Text(), "unexpected end of JSON input");
}

TEST(DecisionSpecTest, UnmarshalJSONKeepsDocumentOrderAndRawCriteria) {
  // The unknown top-level "other", the unknown question member "extra" and the repeated "zeta" id
  // are all accepted.
  const std::string text = R"({
    "other": 1,
    "questions": {
      "zeta": {"type": "choice", "criteria": { "y": "Y",  "x": "X" }, "optionCriteria": null, "extra": true},
      "alpha": {"criteria": null, "type": "noul"},
      "zeta": {"type": "score", "criteria": ["a", "b", "c"]}
    }
  })";
  DecisionSpec spec;
  ASSERT_TRUE(spec.UnmarshalJSON(text).ok());
  ASSERT_EQ(spec.Questions.size(), 3u);
  EXPECT_EQ(spec.EntrypointNames(), (std::vector<std::string>{"zeta", "alpha", "zeta"}));

  const DecisionQuestion& choice = spec.Questions[0];
  EXPECT_EQ(choice.Type, "choice");
  // Criteria are stored as their source text, inner spaces and member order included.
  EXPECT_EQ(choice.Criteria, R"({ "y": "Y",  "x": "X" })");
  // A literal null optionCriteria is stored as the text "null", which differs from the nullopt of
  // a missing member checked below.
  EXPECT_EQ(choice.OptionCriteria, "null");
  EXPECT_TRUE(choice.IsOpenChoice());

  // A null criteria reads back as an empty string, which is why "alpha" is written without
  // "criteria" below.
  EXPECT_EQ(spec.Questions[1].Criteria, "");
  EXPECT_EQ(spec.Questions[1].OptionCriteria, std::nullopt);

  // The first question with a repeated id answers for it.
  ASSERT_NE(spec.Question("zeta"), nullptr);
  EXPECT_EQ(spec.Question("zeta")->Type, "choice");
  EXPECT_EQ(spec.Question("missing"), nullptr);

  auto json = spec.MarshalJSON();
  ASSERT_TRUE(json.ok());
  // Writing again compacts the criteria, drops "extra" and keeps both "zeta" entries in their
  // order.
  EXPECT_EQ(*json,
            R"({"questions":{"zeta":{"type":"choice","criteria":{"y":"Y","x":"X"},"optionCriteria":null},)"
            R"("alpha":{"type":"noul"},"zeta":{"type":"score","criteria":["a","b","c"]}}})");
}

TEST(DecisionSpecTest, UnmarshalJSONNullAndMissingQuestions) {
  DecisionSpec spec;
  spec.Questions = {{"kept", "noul", "", std::nullopt}};
  // A top-level null leaves the questions read earlier untouched.
  ASSERT_TRUE(spec.UnmarshalJSON("  null \n").ok());
  EXPECT_EQ(spec.EntrypointNames(), std::vector<std::string>{"kept"});

  // An object without "questions" empties the list.
  ASSERT_TRUE(spec.UnmarshalJSON(R"({"other": []})").ok());
  EXPECT_TRUE(spec.Questions.empty());
}

TEST(DecisionSpecTest, UnmarshalJSONErrors) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  // Top-level failures carry the "decision spec" prefix. Per-question failures name the id in
  // Go-quoted form, so "a\tb" stays escaped. A "questions" value that is not an object gets a bare
  // message. A missing type and a null question fail alike, so "type" is required.
  const std::vector<Case> cases = {
      {"not an object", "[]",
       "decision spec: json: cannot unmarshal array into Go value of type map[string]json.RawMessage"},
      {"truncated", R"({"questions":)", "decision spec: unexpected end of JSON input"},
      {"trailing text", "{} x", "decision spec: invalid character 'x' after top-level value"},
      {"questions not an object", R"({"questions":[]})", "expected a JSON object"},
      {"questions null", R"({"questions":null})", "expected a JSON object"},
      {"question not an object", R"({"questions":{"a\tb":"x"}})",
       R"(decision spec question "a\tb": json: cannot unmarshal string into Go value of type map[string]json.RawMessage)"},
      {"missing type", R"({"questions":{"a":{"criteria":{}}}})",
       R"(decision spec question "a" type: unexpected end of JSON input)"},
      {"null question", R"({"questions":{"a":null}})",
       R"(decision spec question "a" type: unexpected end of JSON input)"},
      {"numeric type", R"({"questions":{"a":{"type":1}}})",
       R"(decision spec question "a" type: json: cannot unmarshal number into Go value of type string)"},
      {"list type", R"({"questions":{"a":{"type":["noul"]}}})",
       R"(decision spec question "a" type: json: cannot unmarshal array into Go value of type string)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecisionSpec spec;
    auto status = spec.UnmarshalJSON(c.text);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Text(), c.want);
    EXPECT_EQ(status.error().Kind(), base::ErrorKind::kGeneric);
  }
}

TEST(DecisionSpecTest, UnmarshalJSONKeepsQuestionsReadBeforeAnError) {
  DecisionSpec spec;
  // "b" has a bool type. The question "a", read before it, stays in place, so a failure does not
  // roll back earlier questions.
  auto status = spec.UnmarshalJSON(R"({"questions":{"a":{"type":"noul"},"b":{"type":false}}})");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(spec.EntrypointNames(), std::vector<std::string>{"a"});
}

TEST(DecisionQuestionTest, Queries) {
  struct Case {
    std::string name;
    DecisionQuestion q;
    bool open;
    std::vector<std::string> options;
    int levels;
  };
  // Only "choice" questions have options, and options are object keys in document order,
  // duplicates included. A "noul" question is not open even with "{}" option criteria. Score
  // levels count array elements of any kind, null included, and are 0 for object or empty
  // criteria.
  const std::vector<Case> cases = {
      {"closed choice",
       {"c", "choice", R"({"b":"B","a":{"x":1},"b":"again"})", std::nullopt},
       false,
       {"b", "a", "b"},
       0},
      {"open choice with null option criteria", {"c", "choice", R"({"k":"K"})", "null"}, true, {"k"}, 0},
      {"open choice without fixed options", {"c", "choice", "", "{}"}, true, {}, 0},
      {"choice with list criteria", {"c", "choice", "[1,2]", std::nullopt}, false, {}, 0},
      {"score", {"s", "score", R"(["a", {"b":1}, null])", std::nullopt}, false, {}, 3},
      {"score with object criteria", {"s", "score", R"({"a":1})", std::nullopt}, false, {}, 0},
      {"score without criteria", {"s", "score", "", std::nullopt}, false, {}, 0},
      {"noul with list criteria", {"n", "noul", "[1,2]", "{}"}, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.q.IsOpenChoice(), c.open);
    EXPECT_EQ(c.q.ChoiceOptions(), c.options);
    EXPECT_EQ(c.q.ScoreLevels(), c.levels);
  }
}

}  // namespace
}  // namespace cuecard::generator
