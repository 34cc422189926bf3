/*
 * Exercises the eval provider and runner with a local, deterministic provider: rendering mapped
 * prompt files, completions shaped by an output schema, judge scores, single-case runs, the run
 * decision and the plan snapshot. The fixtures build on one another: candidate makes a prompt
 * version, plan parses kEval and attaches that candidate plus one judge version, and the
 * RunnerTest cases feed dataset rows through RunCase with fakeSchemaCheck as the SchemaCheck. Case
 * results then go through CaseJSON and AssertionsJSON, whose ids are checked in the "<run>:a<n>"
 * and "<run>:j<n>" forms.
 */
#include "registry/evals/runner.h"

#include <gtest/gtest.h>

namespace cuecard::registry::evals {
namespace {

using base::JSONValue;

// A prompt version whose userPrompt pulls the footer file in as a partial, so every rendered user
// prompt ends with " <thanks>"; the output schema varies per test and decides how Complete shapes
// its answer.
PromptSnapshot candidate(JSONValue output_schema) {
  return {"7", "@acme/support@1.0.0", "OPENAI", "gpt-4o",
          {{"systemPrompt", "You answer {{topic}} questions."}, {"userPrompt", "Q: {{question}}{{> footer}}"},
           {"footer", " <thanks>"}},
          std::move(output_schema), JSONValue()};
}

// Parses an eval YAML and returns its candidate input mapping; a blocking diagnostic marks the
// calling test failed, but the files are still returned.
std::vector<MappedFile> mapping(const std::string& yaml) {
  Checked checked = Parse(yaml);
  EXPECT_FALSE(checked.diagnostics.Blocking());
  return checked.definition.files;
}

TEST(ProviderTest, RendersTheMappedFilesWithTheirInputs) {
  // Both files map topic: the system file from case.topic, the user file from the quoted YAML
  // literal '"override"', which reads as the JSON string "override" rather than a case path.
  auto files = mapping(
      "prompt:\n  inputMapping:\n    files:\n      - {file: systemPrompt, role: system, inputs: {topic: case.topic}}\n"
      "      - {file: userPrompt, role: user, inputs: {question: case.q, topic: '\"override\"'}}\n");
  JSONValue inputs;
  // Each file renders with its own inputs, so the system prompt still says billing, while the
  // merged resolved inputs keep the later file's topic, "override".
  auto rendered = RenderPrompts(candidate(nullptr), files, {{"case", {{"topic", "billing"}, {"q", "a < b?"}}}}, inputs);
  ASSERT_TRUE(rendered.ok()) << rendered.error().Text();
  ASSERT_EQ(rendered->size(), 2u);
  EXPECT_EQ((*rendered)[0].text, "You answer billing questions.");
  EXPECT_EQ((*rendered)[0].role, "system");
  // No HTML escaping: prompts are not web pages. Partials come from the version.
  EXPECT_EQ((*rendered)[1].text, "Q: a < b? <thanks>");
  EXPECT_EQ(inputs, (JSONValue{{"topic", "override"}, {"question", "a < b?"}}));

  // A mapped file the prompt version does not have is an error naming the file, not an empty
  // render.
  auto missing = RenderPrompts(candidate(nullptr), mapping("prompt: {inputMapping: {files: [{file: nope, role: user}]}}"),
                               {{"case", JSONValue::object()}}, inputs);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "file \"nope\" not found");
}

TEST(ProviderTest, CompletesDeterministically) {
  struct Case {
    const char* name;
    JSONValue schema;
    JSONValue inputs;
    std::string want_raw;
    JSONValue want_parsed;
  };
  // Only user-role prompts reach an answer without a schema: "S" from the system prompt is dropped
  // and raw is "hello".
  const std::vector<RenderedPrompt> prompts = {{"systemPrompt", "system", "S"}, {"userPrompt", "user", "hello"}};
  // With an object schema each property takes the same-named input when its type fits and a
  // default otherwise: answer is given 3 but is a string, so it becomes ""; count is absent and
  // takes its minimum 1; fixed takes its const 42; an enum keeps a listed input ("yes") and falls
  // back to its first value ("no") for "maybe".
  const Case cases[] = {
      {"no schema: the user prompts", nullptr, JSONValue::object(), "hello", nullptr},
      {"top-level string schema", {{"type", "string"}}, JSONValue::object(), "\"hello\"", "hello"},
      {"object from inputs and defaults",
       {{"type", "object"},
        {"properties",
         {{"label", {{"type", "string"}, {"enum", {"no", "yes"}}}},
          {"answer", {{"type", "string"}}},
          {"count", {{"type", "integer"}, {"minimum", 1}}},
          {"ratio", {{"type", "number"}}},
          {"ok", {{"type", "boolean"}}},
          {"tags", {{"type", "array"}}},
          {"fixed", {{"const", 42}}},
          {"nested", {{"type", "object"}, {"properties", {{"x", {{"type", {"null", "string"}}}}}}}}}}},
       {{"label", "yes"}, {"answer", 3}, {"ratio", 0.5}, {"ok", true}, {"tags", {"a"}}, {"nested", {{"x", "deep"}}}},
       R"({"label":"yes","answer":"","count":1,"ratio":0.5,"ok":true,"tags":["a"],"fixed":42,"nested":{"x":"deep"}})",
       {{"label", "yes"}, {"answer", ""}, {"count", 1}, {"ratio", 0.5}, {"ok", true}, {"tags", {"a"}}, {"fixed", 42},
        {"nested", {{"x", "deep"}}}}},
      {"enum value not among the inputs takes the first",
       {{"type", "object"}, {"properties", {{"label", {{"enum", {"no", "yes"}}}}}}}, {{"label", "maybe"}},
       R"({"label":"no"})", {{"label", "no"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Completion completion = Complete(candidate(c.schema), prompts, c.inputs);
    EXPECT_EQ(completion.error, "");
    EXPECT_EQ(completion.raw, c.want_raw);
    EXPECT_EQ(completion.parsed, c.want_parsed);
  }
  // Without a schema, a user prompt that is JSON text is parsed as well, so parsed holds {"a": 1}.
  Completion json_text = Complete(candidate(nullptr), {{"userPrompt", "user", "{\"a\": 1}"}}, JSONValue::object());
  EXPECT_EQ(json_text.parsed, (JSONValue{{"a", 1}}));

  // The PROVIDER_ERROR marker in a prompt makes the local provider refuse, naming the file that
  // carried it.
  Completion refused = Complete(candidate(nullptr), {{"userPrompt", "user", "x PROVIDER_ERROR y"}}, JSONValue::object());
  EXPECT_EQ(refused.error, "the local provider refused the prompt: userPrompt contains PROVIDER_ERROR");
}

TEST(ProviderTest, JudgeScores) {
  // A score input inside [0, 1] is taken as it is.
  JudgeScore given = Score("quality", {}, {{"score", 0.25}}, "out");
  EXPECT_EQ(given.score, 0.25);
  // 7 is out of range, so a score is derived instead; it lands in [0, 1], equals the score derived
  // with no score input at all, and the judge output carries it under "score".
  JudgeScore derived = Score("quality", {}, {{"score", 7}}, "out");
  ASSERT_TRUE(derived.score);
  EXPECT_GE(*derived.score, 0);
  EXPECT_LE(*derived.score, 1);
  EXPECT_EQ(Score("quality", {}, JSONValue::object(), "out").score, derived.score);
  EXPECT_EQ(derived.output.at("score"), *derived.score);
  // A refused judge prompt leaves the score empty and sets the error.
  JudgeScore refused = Score("quality", {{"main", "user", "PROVIDER_ERROR"}}, JSONValue::object(), "out");
  EXPECT_FALSE(refused.score);
  EXPECT_EQ(refused.error, "the local provider refused the prompt: main contains PROVIDER_ERROR");
}

// The eval used by RunnerTest: the candidate sees case.q and case.label, the quality judge sees
// the candidate's output label and the case's score, and the three assertions check the output
// schema, the label, and the judge's score against 0.5.
constexpr const char* kEval = R"(dataset: {ref: "@acme/tickets@1"}
prompt:
  inputMapping:
    files:
      - {file: userPrompt, role: user, inputs: {question: case.q, label: case.label}}
judges:
  - alias: quality
    prompt: "@acme/judge@1"
    inputMapping:
      files:
        - {file: main, role: user, inputs: {answer: output.label, score: case.score}}
assertions:
  - kind: schema
  - kind: expression
    label: says yes
    expression: output.label == "yes"
  - kind: expression
    expression: judges.quality.score >= 0.5
verdict: {passingThreshold: 0.5}
)";

// kEval's plan with a candidate whose schema requires a string label, so Complete echoes
// case.label into the output, and a quality judge version whose single file renders the mapped
// answer.
Plan plan() {
  Plan out;
  out.yaml = kEval;
  out.definition = Parse(kEval).definition;
  out.candidate = candidate(
      {{"type", "object"}, {"properties", {{"label", {{"type", "string"}}}}}, {"required", {"label"}}});
  out.judges["quality"] = {"9", "@acme/judge@1.0.0", "ANTHROPIC", "claude", {{"main", "Rate {{answer}}"}}, nullptr,
                           nullptr};
  return out;
}

// Reports a violation for every output whose label is "bad".
std::vector<std::string> fakeSchemaCheck(const JSONValue&, const JSONValue& value) {
  if (value.value("label", "") == "bad") return {"/label: not allowed"};
  return {};
}

TEST(RunnerTest, RunsCases) {
  struct Case {
    const char* name;
    JSONValue input;
    bool passed;
    std::vector<bool> assertions;
    std::string provider_error;
  };
  // The third row fails all three assertions: "bad" breaks the fake schema check and the label
  // check, and score 0.1 falls under 0.5. A provider error yields no assertion results at all and
  // fails the case.
  const Case cases[] = {
      {"everything passes", {{"q", "hi"}, {"label", "yes"}, {"score", 0.9}}, true, {true, true, true}, ""},
      {"expression fails", {{"q", "hi"}, {"label", "no"}, {"score", 0.9}}, false, {true, false, true}, ""},
      {"schema and judge fail", {{"q", "hi"}, {"label", "bad"}, {"score", 0.1}}, false, {false, false, false}, ""},
      {"provider error", {{"q", "PROVIDER_ERROR"}, {"label", "yes"}}, false, {},
       "the local provider refused the prompt: userPrompt contains PROVIDER_ERROR"},
  };
  Plan p = plan();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // RunCase keeps the index it is given (3) instead of counting cases itself.
    CaseResult result = RunCase(p, 3, c.input, fakeSchemaCheck);
    EXPECT_EQ(result.index, 3u);
    EXPECT_EQ(result.passed, c.passed);
    EXPECT_EQ(result.provider_error, c.provider_error);
    std::vector<bool> passed;
    for (const auto& a : result.assertions) passed.push_back(a.passed);
    EXPECT_EQ(passed, c.assertions);
  }

  // Label "no": the schema assertion passes, "says yes" fails, and the judge gets score 0.9.
  CaseResult result = RunCase(p, 0, {{"q", "hi"}, {"label", "no"}, {"score", 0.9}}, fakeSchemaCheck);
  JSONValue json = CaseJSON("12", result);
  // Resolved inputs hold only the mapped names, question and label; the case's score reaches only
  // the judge.
  EXPECT_EQ(json.at("resolvedInputs"), (JSONValue{{"question", "hi"}, {"label", "no"}}));
  EXPECT_EQ(json.at("outputRaw"), R"({"label":"no"})");
  EXPECT_EQ(json.at("renderedPrompts"),
            (JSONValue::array({{{"fileName", "userPrompt"}, {"role", "user"}, {"renderedPrompt", "Q: hi <thanks>"}}})));
  // Assertion ids are 1-based in definition order, so the second assertion of run "12" is "12:a2".
  EXPECT_EQ(json.at("assertions")[1],
            (JSONValue{{"evalRunAssertionId", "12:a2"}, {"passed", false}, {"error", ""}, {"message", ""}}));
  const JSONValue& judge = json.at("judges")[0];
  EXPECT_EQ(judge.at("evalRunJudgeId"), "12:j1");
  EXPECT_EQ(judge.at("input"), (JSONValue{{"answer", "no"}, {"score", 0.9}}));
  // The judge's score input 0.9 lies in [0, 1], so it is the judge's score unchanged.
  EXPECT_EQ(judge.at("score"), 0.9);
  EXPECT_EQ(judge.at("renderedPrompts")[0].at("renderedPrompt"), "Rate no");

  // A second case with label "yes" passes "says yes" where the first failed, so that assertion
  // sums to "1/2 cases passed" and FAILED, while the schema assertion passed in both cases and is
  // PASSED.
  JSONValue all = JSONValue::array({json, CaseJSON("12", RunCase(p, 1, {{"label", "yes"}, {"score", 1}}, fakeSchemaCheck))});
  JSONValue assertions = AssertionsJSON("12", p, all);
  ASSERT_EQ(assertions.size(), 3u);
  EXPECT_EQ(assertions[1], (JSONValue{{"id", "12:a2"},
                                      {"ordinal", 2},
                                      {"label", "says yes"},
                                      {"kind", "EXPRESSION"},
                                      {"definition", "output.label == \"yes\""},
                                      {"status", "FAILED"},
                                      {"result", "1/2 cases passed"},
                                      {"errorMessage", ""}}));
  EXPECT_EQ(assertions[0].at("status"), "PASSED");
  EXPECT_EQ(JudgesJSON("12", p), (JSONValue::array({{{"id", "12:j1"},
                                                      {"alias", "quality"},
                                                      {"promptVersionId", "9"},
                                                      {"provider", "ANTHROPIC"},
                                                      {"model", "claude"}}})));
}

TEST(RunnerTest, ExpressionErrorsFailTheAssertion) {
  Plan p = plan();
  // Replaces the assertions with one comparing a string label to 1; the evaluation error is kept
  // in error, and both the assertion and the case fail.
  p.definition.assertions = Parse("assertions: [{kind: expression, expression: \"output.label > 1\"}]").definition.assertions;
  CaseResult result = RunCase(p, 0, {{"label", "yes"}, {"score", 1}}, fakeSchemaCheck);
  ASSERT_EQ(result.assertions.size(), 1u);
  EXPECT_FALSE(result.assertions[0].passed);
  EXPECT_EQ(result.assertions[0].error, "cannot compare string with number");
  EXPECT_FALSE(result.passed);
}

TEST(RunnerTest, Decides) {
  // Builds case results carrying only passed and provider_error; every other field keeps its
  // default.
  auto results = [](std::vector<std::pair<bool, std::string>> cases) {
    std::vector<CaseResult> out;
    for (auto& [passed, error] : cases) {
      CaseResult c;
      c.passed = passed;
      c.provider_error = error;
      out.push_back(c);
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<CaseResult> cases;
    std::optional<double> threshold;
    std::string status, verdict;
    double score;
    std::string error;
  };
  // Provider-error cases still count in the denominator: one pass out of two is 0.5, which reaches
  // the 0.5 threshold; one of three is about 0.333, below it, so that run SUCCEEDED with verdict
  // FAILED. When every case met a provider error, the message quotes the first case's error,
  // "quota".
  const Case cases[] = {
      {"no cases", {}, 0.5, "FAILED", "", 0, "the dataset version has no cases"},
      {"provider error on every case", results({{false, "quota"}, {false, "later"}}), 0.5, "FAILED", "", 0,
       "provider error on every case: quota"},
      {"threshold reached", results({{true, ""}, {false, "quota"}}), 0.5, "SUCCEEDED", "PASSED", 0.5, ""},
      {"threshold missed", results({{true, ""}, {false, ""}, {false, ""}}), 0.5, "SUCCEEDED", "FAILED", 1.0 / 3, ""},
      {"no threshold, no verdict", results({{false, ""}}), std::nullopt, "SUCCEEDED", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = Decide(c.cases, c.threshold);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.verdict, c.verdict);
    EXPECT_DOUBLE_EQ(outcome.total_score, c.score);
    EXPECT_EQ(outcome.error_message, c.error);
  }
}

TEST(RunnerTest, PlanSurvivesItsSnapshot) {
  Plan p = plan();
  // The snapshot round-trips: re-parsing the YAML restores all three assertions and the judge's
  // file content, and re-encoding gives the same JSON.
  auto back = Plan::FromJSON(p.ToJSON());
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(back->ToJSON(), p.ToJSON());
  EXPECT_EQ(back->definition.assertions.size(), 3u);
  EXPECT_EQ(back->judges.at("quality").files[0].content, "Rate {{answer}}");

  // A YAML that no longer parses makes the snapshot unreadable, with a fixed message instead of
  // the parser's.
  auto broken = Plan::FromJSON({{"yaml", "a: [\n"}, {"candidate", p.candidate.ToJSON()}});
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().Text(), "the eval definition of the run no longer parses");
}

}  // namespace
}  // namespace cuecard::registry::evals
