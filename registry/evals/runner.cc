/*
 * Runs one dataset case through a Plan and turns the results into the JSON stored for a run.
 * RunCase renders and completes the candidate, renders and scores each judge, then evaluates every
 * assertion; Decide folds the case results into an outcome. CaseJSON and AssertionsJSON share the
 * ordinal ids from AssertionID, so AssertionsJSON finds an assertion's per-case results only when
 * CaseJSON used the same run id and assertion order. Plan::FromJSON reparses the stored YAML.
 */
#include "registry/evals/runner.h"

#include <algorithm>

#include "base/text.h"

namespace cuecard::registry::evals {

using base::Error;
using base::JSONValue;
using base::Result;

namespace {

JSONValue promptsJSON(const std::vector<RenderedPrompt>& prompts) {
  JSONValue out = JSONValue::array();
  for (const auto& prompt : prompts) {
    out.push_back({{"fileName", prompt.file}, {"role", prompt.role}, {"renderedPrompt", prompt.text}});
  }
  return out;
}

// A non-JSON raw output fails this check even when there is no schema; with no object schema, any
// JSON output passes. The problems from check are joined with "; ".
AssertionResult checkSchema(const Plan& plan, const CaseResult& result, const SchemaCheck& check) {
  auto parsed = base::ParseJSON(result.output_raw);
  if (!parsed.ok()) return {false, "", "the output is not JSON: " + parsed.error().Text()};
  if (!plan.candidate.output_schema.is_object()) return {true, "", ""};
  auto problems = check(plan.candidate.output_schema, *parsed);
  if (problems.empty()) return {true, "", ""};
  return {false, "", base::Join(problems, "; ")};
}

// A non-boolean value fails the assertion rather than being coerced; for example, output.n gives
// "the expression gave 2.5, not a boolean".
AssertionResult checkExpression(const Assertion& assertion, const JSONValue& names) {
  auto value = assertion.expression.Evaluate(names);
  if (!value.ok()) return {false, value.error().Text(), ""};
  if (!value->is_boolean()) {
    return {false, "the expression gave " + base::EncodeJSON(*value).value() + ", not a boolean", ""};
  }
  return {value->get<bool>(), "", ""};
}

// Makes one entry per key of decision_spec.questions. The question text is the rendered prompt
// whose file name equals the key, the last match winning, or else the key itself; options are
// always null.
JSONValue questions(const Plan& plan, const std::vector<RenderedPrompt>& prompts) {
  JSONValue out = JSONValue::array();
  const JSONValue& decision = plan.candidate.decision_spec;
  if (!decision.is_object() || !decision.contains("questions") || !decision.at("questions").is_object()) return out;
  for (const auto& [key, question] : decision.at("questions").items()) {
    std::string text = key;
    for (const auto& prompt : prompts) {
      if (prompt.file == key) text = prompt.text;
    }
    out.push_back({{"key", key}, {"question", text}, {"options", JSONValue()}});
  }
  return out;
}

}  // namespace

JSONValue Plan::ToJSON() const {
  JSONValue judge_list = JSONValue::object();
  for (const auto& [alias, judge] : judges) judge_list[alias] = judge.ToJSON();
  return {{"yaml", yaml}, {"candidate", candidate.ToJSON()}, {"judges", std::move(judge_list)}};
}

Result<Plan> Plan::FromJSON(const JSONValue& json) {
  if (!json.is_object() || !json.contains("yaml") || !json.at("yaml").is_string()) return Error("invalid run snapshot");
  Plan plan;
  plan.yaml = json.at("yaml").get<std::string>();
  // The definition is not stored but reparsed from yaml, so a blocking diagnostic from the current
  // parser makes an older run unreadable.
  Checked checked = Parse(plan.yaml);
  if (checked.diagnostics.Blocking()) return Error("the eval definition of the run no longer parses");
  plan.definition = std::move(checked.definition);
  auto candidate = PromptSnapshot::FromJSON(json.value("candidate", JSONValue()));
  if (!candidate.ok()) return candidate.error();
  plan.candidate = std::move(*candidate);
  // A missing judges member reads as no judges, but any judge snapshot that fails FromJSON fails
  // the whole plan.
  const JSONValue judges = json.value("judges", JSONValue::object());
  for (const auto& [alias, judge] : judges.items()) {
    auto snapshot = PromptSnapshot::FromJSON(judge);
    if (!snapshot.ok()) return snapshot.error();
    plan.judges[alias] = std::move(*snapshot);
  }
  return plan;
}

CaseResult RunCase(const Plan& plan, std::size_t index, const JSONValue& case_value, const SchemaCheck& check) {
  CaseResult result;
  result.index = index;
  const Definition& def = plan.definition;
  // The candidate's inputs see only case; judge inputs also see inputs and output, and assertions
  // also see judges.
  JSONValue names = {{"case", case_value}};
  JSONValue inputs = JSONValue::object();
  auto prompts = RenderPrompts(plan.candidate, def.files, names, inputs);
  // Inputs resolved before a render failure are still recorded, because RenderPrompts writes them
  // as it goes.
  result.resolved_inputs = inputs;
  result.questions = JSONValue::array();
  // A render failure is stored as a provider error, so Decide counts the case as unanswered;
  // questions stays an empty list.
  if (!prompts.ok()) {
    result.provider_error = prompts.error().Text();
    return result;
  }
  result.prompts = std::move(*prompts);
  result.questions = questions(plan, result.prompts);
  Completion completion = Complete(plan.candidate, result.prompts, inputs);
  result.output_raw = completion.raw;
  result.output_parsed = completion.parsed;
  result.provider_error = completion.error;
  // A provider failure ends the case here, and no judge or assertion runs.
  if (!result.provider_error.empty()) return result;

  // Expressions see the parsed output when there is one, else the raw text. A raw "yes" is not
  // JSON, so output == "yes" is true.
  JSONValue output = completion.parsed.is_null() ? JSONValue(completion.raw) : completion.parsed;
  JSONValue judge_scores = JSONValue::object();
  bool judges_ok = true;
  for (const auto& judge : def.judges) {
    JudgeResult outcome;
    auto snapshot = plan.judges.find(judge.alias);
    // A judge alias without a snapshot is recorded as an error that fails the case, but the
    // remaining judges still run.
    if (snapshot == plan.judges.end()) {
      outcome.error = "judge " + base::Quote(judge.alias) + " has no prompt version";
    } else {
      JSONValue judge_names = {{"case", case_value}, {"inputs", inputs}, {"output", output}};
      JSONValue judge_inputs = JSONValue::object();
      auto rendered = RenderPrompts(snapshot->second, judge.files, judge_names, judge_inputs);
      outcome.input = judge_inputs;
      if (!rendered.ok()) {
        outcome.error = rendered.error().Text();
      } else {
        outcome.prompts = std::move(*rendered);
        JudgeScore score = Score(judge.alias, outcome.prompts, judge_inputs, completion.raw);
        outcome.output = score.output;
        outcome.score = score.score;
        outcome.error = score.error;
      }
    }
    judges_ok = judges_ok && outcome.error.empty();
    // Only aliased judges appear to assertions as judges.<alias>; unaliased ones still count
    // toward judges_ok and are kept in result.judges.
    if (!judge.alias.empty()) {
      judge_scores[judge.alias] = {{"score", outcome.score ? JSONValue(*outcome.score) : JSONValue()},
                                   {"output", outcome.output},
                                   {"error", outcome.error}};
    }
    result.judges.push_back(std::move(outcome));
  }

  JSONValue assertion_names = {{"output", output}, {"judges", judge_scores}, {"inputs", inputs}, {"case", case_value}};
  bool assertions_ok = true;
  for (const auto& assertion : def.assertions) {
    AssertionResult outcome = assertion.kind == "schema" ? checkSchema(plan, result, check)
                                                          : checkExpression(assertion, assertion_names);
    assertions_ok = assertions_ok && outcome.passed;
    result.assertions.push_back(std::move(outcome));
  }
  result.passed = judges_ok && assertions_ok;
  return result;
}

// An empty dataset, or a provider error on every case, makes the run FAILED. Otherwise the run
// SUCCEEDED, and cases with provider errors stay in the denominator: 3 passing of 4 gives 0.75,
// which a threshold of 0.8 turns into a FAILED verdict. With no threshold the verdict stays empty.
Outcome Decide(const std::vector<CaseResult>& cases, const std::optional<double>& threshold) {
  if (cases.empty()) return {"FAILED", "", 0, "the dataset version has no cases"};
  auto answered = std::find_if(cases.begin(), cases.end(), [](const CaseResult& c) { return c.provider_error.empty(); });
  if (answered == cases.end()) return {"FAILED", "", 0, "provider error on every case: " + cases.front().provider_error};
  auto passed = std::count_if(cases.begin(), cases.end(), [](const CaseResult& c) { return c.passed; });
  double score = static_cast<double>(passed) / static_cast<double>(cases.size());
  std::string verdict;
  if (threshold) verdict = score >= *threshold ? "PASSED" : "FAILED";
  return {"SUCCEEDED", verdict, score, ""};
}

// Ordinals are 1-based, so run r1's second assertion is "r1:a2".
std::string AssertionID(const std::string& run_id, std::size_t ordinal) {
  return run_id + ":a" + std::to_string(ordinal);
}

std::string JudgeID(const std::string& run_id, std::size_t ordinal) { return run_id + ":j" + std::to_string(ordinal); }

JSONValue CaseJSON(const std::string& run_id, const CaseResult& result) {
  JSONValue assertions = JSONValue::array();
  for (std::size_t i = 0; i < result.assertions.size(); ++i) {
    const auto& a = result.assertions[i];
    assertions.push_back({{"evalRunAssertionId", AssertionID(run_id, i + 1)},
                          {"passed", a.passed},
                          {"error", a.error},
                          {"message", a.message}});
  }
  JSONValue judges = JSONValue::array();
  for (std::size_t i = 0; i < result.judges.size(); ++i) {
    const auto& j = result.judges[i];
    judges.push_back({{"evalRunJudgeId", JudgeID(run_id, i + 1)},
                      {"input", j.input},
                      {"output", j.output},
                      {"score", j.score ? JSONValue(*j.score) : JSONValue()},
                      {"error", j.error},
                      {"renderedPrompts", promptsJSON(j.prompts)}});
  }
  return {{"caseIndex", result.index},
          {"passed", result.passed},
          {"resolvedInputs", result.resolved_inputs},
          {"outputRaw", result.output_raw},
          {"outputParsed", result.output_parsed},
          {"state", JSONValue()},
          {"questions", result.questions.is_null() ? JSONValue::array() : result.questions},
          {"assertions", std::move(assertions)},
          {"judges", std::move(judges)},
          {"renderedPrompts", promptsJSON(result.prompts)},
          {"providerError", result.provider_error}};
}

// An assertion is PASSED only if it matched in at least one case and passed in every one. Zero
// matches gives "0/0 cases passed" and FAILED. The error shown is the first non-empty one in case
// order.
JSONValue AssertionsJSON(const std::string& run_id, const Plan& plan, const JSONValue& cases) {
  JSONValue out = JSONValue::array();
  const auto& assertions = plan.definition.assertions;
  for (std::size_t i = 0; i < assertions.size(); ++i) {
    std::size_t passed = 0;
    std::size_t total = 0;
    std::string error;
    std::string id = AssertionID(run_id, i + 1);
    for (const auto& c : cases) {
      for (const auto& a : c.value("assertions", JSONValue::array())) {
        if (a.value("evalRunAssertionId", "") != id) continue;
        ++total;
        if (a.value("passed", false)) ++passed;
        if (error.empty()) error = a.value("error", "");
      }
    }
    const Assertion& assertion = assertions[i];
    std::string kind = assertion.kind == "schema" ? "SCHEMA" : "EXPRESSION";
    std::string definition =
        assertion.kind == "schema" ? "the output is JSON valid against the output schema" : assertion.expression_text;
    out.push_back({{"id", id},
                   {"ordinal", i + 1},
                   {"label", assertion.label},
                   {"kind", kind},
                   {"definition", definition},
                   {"status", total > 0 && passed == total ? "PASSED" : "FAILED"},
                   {"result", std::to_string(passed) + "/" + std::to_string(total) + " cases passed"},
                   {"errorMessage", error}});
  }
  return out;
}

JSONValue JudgesJSON(const std::string& run_id, const Plan& plan) {
  JSONValue out = JSONValue::array();
  const auto& judges = plan.definition.judges;
  for (std::size_t i = 0; i < judges.size(); ++i) {
    auto snapshot = plan.judges.find(judges[i].alias);
    // A judge without a snapshot is listed with an empty id, provider and model rather than
    // skipped, so the ordinals line up with CaseJSON's judge ids.
    PromptSnapshot empty;
    const PromptSnapshot& judge = snapshot == plan.judges.end() ? empty : snapshot->second;
    out.push_back({{"id", JudgeID(run_id, i + 1)},
                   {"alias", judges[i].alias},
                   {"promptVersionId", judge.id},
                   {"provider", judge.provider},
                   {"model", judge.model}});
  }
  return out;
}

}  // namespace cuecard::registry::evals
