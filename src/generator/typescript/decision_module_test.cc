/*
 * Checks that the generated TypeScript runtime renders decision questions exactly as the program's
 * own C++ rendering does. For each case the program renders the question in process, and the
 * expected JSON text or error text goes into cases.json. A Node check script, compiled together
 * with the module generated from the decision fixture, then renders the same question and compares
 * the two. The test is skipped when the TypeScript tools are missing.
 */
#include "generator/typescript/decision_module.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/json.h"
#include "generator/decision_render.h"
#include "generator/structured.h"
#include "generator/typescript/fixture_testutil.h"
#include "generator/typescript/tscheck_testutil.h"
#include "generator/typescript/typescript_generator.h"
#include "render/mustache.h"

namespace cuecard::generator::typescript {
namespace {

using base::JSONValue;

// What the program itself renders for a question of a fixture prompt
// (RenderDecisionQuestion with its Mustache renderer and the prompt's
// partials): the compact JSON text, or the error text.
struct Rendered {
  // Compact JSON of the rendered question. It is empty when error is set.
  std::string json;
  std::string error;
};

// Mirrors what the runtime receives: the question and its instruction file are found by id, every
// non-entrypoint file becomes a partial, and the program's Mustache renderer is passed in as the
// render callback.
Rendered renderInProgram(const PromptData& prompt, const std::string& id, const std::string& inputs,
                         const std::string& options) {
  const DecisionQuestion* question = nullptr;
  for (const DecisionQuestion& q : prompt.Decision->Questions) {
    if (q.ID == id) question = &q;
  }
  const PromptFile* file = nullptr;
  std::map<std::string, std::string, std::less<>> partials;
  for (const PromptFile& f : *prompt.Files) {
    if (f.Name == id) file = &f;
    if (!f.IsEntrypoint) partials[f.Name] = f.Content;
  }
  EXPECT_TRUE(question != nullptr && file != nullptr) << id;
  // After a failed expectation both texts stay empty, so the check script then fails on JSON.parse
  // of the empty want.
  if (question == nullptr || file == nullptr) return {};

  QuestionInstructions instructions;
  instructions.YAML = file->Format == "YAML";
  instructions.Template = file->Content;
  // A YAML file is also parsed into a tree. The dereference relies on the fixture's YAML parsing.
  if (instructions.YAML) instructions.Tree = *ParseStructured(file->Content);
  std::vector<DecisionOption> added;
  if (!options.empty()) {
    // OrderedOptions keeps the options in the order of their JSON text. The runtime's criteria
    // member order must match that order under JSON.stringify.
    EXPECT_TRUE(OrderedOptions(options, &added).ok()) << options;
  }
  // Numbers are read as doubles, the form JavaScript numbers take, so values such as 2.5 compare
  // alike on both sides.
  auto view = base::ParseJSON(inputs, base::JSONNumbers::kDoubles);
  EXPECT_TRUE(view.ok()) << inputs;
  render::RenderOptions render_options;
  render_options.partials = &partials;
  auto got = RenderDecisionQuestion(*question, instructions, *view, added,
                                    [&](std::string_view text, const JSONValue& values) {
                                      return render::RenderText(text, values, render_options);
                                    });
  if (!got.ok()) return {"", got.error().Text()};
  return {*got, ""};
}

// Example: manyOptions(2) gives {"o0":{"lead":"x"},"o1":{"lead":"x"}}. The 253 and 254 cases sit
// at and just past the runtime's 255-option bound once the question's fixed options are counted.
std::string manyOptions(int n) {
  JSONValue options = JSONValue::object();
  for (int i = 0; i < n; ++i) options["o" + std::to_string(i)] = JSONValue{{"lead", "x"}};
  return options.dump();
}

// The generated runtime is the program's question rendering written again in
// TypeScript: for the same question, inputs and options it gives the same
// JSON value, members in the same order, or fails with the same message
// behind the [cuecard] tag. (Inputs hold no characters the two Mustache
// engines escape differently.)
TEST(DecisionRuntimeTest, RendersWhatTheProgramRenders) {
  const std::string missing = testutil::MissingTypeScriptTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const std::vector<PromptData> prompts = testutil::LoadPrompts("decision.json");
  std::map<std::string, const PromptData*> by_name;
  for (const PromptData& p : prompts) by_name[p.DisplayRef()] = &p;

  struct Case {
    const char* name;
    std::string prompt, id, inputs, options;  // options: a JSON object, or empty for none
  };
  // Each case names a prompt by its DisplayRef, a question id, and inputs and options as JSON.
  // Error cases are matched on the message text after the [cuecard] tag.
  const std::vector<Case> cases = {
      {"text with partial and criteria", "@acme/triage", "urgent",
       R"({"ticket":{"title":"Disk <full> & \"x\""},"note":"a < b"})", ""},
      {"open choice", "@acme/triage", "team", "{}", R"({"db":{"lead":"Ann"},"web":{"lead":"Bo & co"}})"},
      {"option inputs are their own view", "@acme/triage", "team", R"({"lead":"outer"})",
       R"({"db":{"lead":"inner"}})"},
      {"fixed option repeated", "@acme/triage", "team", "{}", R"({"infra":{"lead":"x"}})"},
      {"blank option key", "@acme/triage", "team", "{}", R"({" \t":{"lead":"x"}})"},
      {"255 options", "@acme/triage", "team", "{}", manyOptions(253)},
      {"256 options", "@acme/triage", "team", "{}", manyOptions(254)},
      {"structured with whole values", "@acme/triage", "severity",
       R"({"ticket":"T <1>","levels":[1,2.5,{"a":null,"b":[true]}]})", ""},
      {"structured without inputs", "@acme/triage", "severity", "{}", ""},
      {"score with options", "@acme/triage", "severity", "{}", R"({"x":{}})"},
      {"noul with options", "@acme/solo", "only", "{}", R"({"x":{}})"},
      {"closed criteria only", "@acme/solo", "go-live", R"({"what":"it"})", ""},
  };

  JSONValue list = JSONValue::array();
  for (const Case& c : cases) {
    const Rendered want = renderInProgram(*by_name.at(c.prompt), c.id, c.inputs, c.options);
    // An empty options string becomes JSON null, which the check script passes on as no options at
    // all.
    list.push_back({{"name", c.name},
                    {"prompt", c.prompt},
                    {"id", c.id},
                    {"inputs", *base::ParseJSON(c.inputs)},
                    {"options", c.options.empty() ? JSONValue() : *base::ParseJSON(c.options)},
                    {"want", want.json},
                    {"error", want.error}});
  }
  // console.warn is silenced so that any draft warning stays out of the output, which is compared
  // with "ok\n".
  const std::string check = R"TS(
import * as assert from 'node:assert/strict';
import * as fs from 'node:fs';
import { Decision, DecisionName, getDecision } from './prompts';

interface Case { name: string; prompt: DecisionName; id: string; inputs: Record<string, unknown>;
                 options: Record<string, Record<string, unknown>> | null; want: string; error: string }
console.warn = () => {};
for (const c of JSON.parse(fs.readFileSync('cases.json', 'utf8')) as Case[]) {
  const decision: Decision<any> = getDecision(c.prompt);
  const render = () => decision.question(c.id, c.inputs, c.options === null ? undefined : { options: c.options });
  if (c.error !== '') {
    assert.throws(render, { message: '[cuecard] ' + c.error }, c.name);
    continue;
  }
  // Through JSON.parse the program's text reads with the same escapes and
  // number forms as the runtime's value; stringify keeps the member order.
  assert.equal(JSON.stringify(render()), JSON.stringify(JSON.parse(c.want)), c.name);
}
console.log('ok');
)TS";
  TypeScriptGenerator generator([] { return testutil::FixedTime(); });
  const std::string path = ::testing::TempDir() + "ts_decision_runtime_test.ts";
  ASSERT_TRUE(generator.Generate(path, prompts).ok());
  const std::string module = *base::ReadFile(path);
  // The first argument is the zod major version, as in the module tests. The check program runs
  // after compiling.
  const auto run = testutil::CompileAndRun(
      4, {{"prompts.ts", module}, {"check.ts", check}, {"cases.json", list.dump(2)}}, "check");
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_EQ("ok\n", run.output);
}

}  // namespace
}  // namespace cuecard::generator::typescript
