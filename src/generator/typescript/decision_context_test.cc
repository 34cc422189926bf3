/*
 * Tests BuildDecisionData, BuildDecisionContext and AssertNoDecisionCollisions on decision prompts
 * made with the testutil helpers, plus a local decision overload that gives each ID one plain
 * question and a file of the same name. The first test checks the input, option-input and answer
 * types of each question, the second the two error texts for question files, the third the sort
 * order, the stored tag pattern and a clash inside one prompt. The last builds a main section by
 * hand and checks each kind of owner a decision name can meet.
 */
#include "generator/typescript/decision_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "generator/decision_testutil.h"

namespace cuecard::generator::typescript {
namespace {

using testutil::decision;
using testutil::file;
using testutil::json;

// The type defaults to "noul"; the last two members stay empty and unset.
DecisionQuestion question(std::string id, std::string type = "noul") {
  return DecisionQuestion{std::move(id), std::move(type), "", std::nullopt};
}

// A decision prompt with one file per question.
PromptData decision(std::string name, const std::vector<std::string>& ids) {
  std::vector<DecisionQuestion> questions;
  std::vector<PromptFile> files;
  for (const std::string& id : ids) {
    questions.push_back(question(id));
    files.push_back(file(id));
  }
  return decision(std::move(name), std::move(questions), std::move(files));
}

// Unlike the main section's message, this one says "install under a different alias" without "the
// prompt".
std::string collision(const std::string& first, const std::string& decision, const std::string& identifier) {
  return first + " and decision prompt " + decision + " both generate the identifier \"" + identifier +
         "\"; rename one of them, or install under a different alias (cuecard add --alias)";
}

// Only pick-one and open, whose last question member is set, are expected to get option types;
// closed, where it is nullopt, gets none.
TEST(BuildDecisionDataTest, TypesOfInputsOptionsAndAnswers) {
  PromptFile typed = file("pick-one");
  typed.InputSchema = json(R"({"type":"object","properties":{"a":{"type":"string"}},"required":["a"]})");
  typed.OptionInputSchema = json(R"({"type":"object","properties":{"lead":{"type":"string"}}})");
  PromptFile open_untyped = file("open");
  open_untyped.InputSchema = json(R"({"type":"object","properties":{}})");
  PromptData p =
      decision("@acme/route",
               {DecisionQuestion{"pick-one", "choice", R"({"a":1,"b":2})", "\"opt\""},
                DecisionQuestion{"open", "choice", R"({"a":1,"b":2})", "null"},
                DecisionQuestion{"closed", "choice", R"({"a":1,"b":2})", std::nullopt}, question("1st")},
               {typed, open_untyped, file("closed"), file("1st")});
  p.OutputSchema =
      json(R"({"properties":{"pick-one":{"type":"object","properties":{"ok":{"type":"boolean"}}},)"
           R"("open":{"type":"array","items":{"type":"string"}},"closed":true}})");
  auto data = BuildDecisionData(p);
  ASSERT_TRUE(data.ok()) << data.error().Text();
  EXPECT_EQ("AcmeRoute", data->PascalName);

  struct Want {
    std::string inputs, options, schema_name, zod;
  };
  // Traced: pick-one requires a, so "a: string", while lead is optional and nullable; open's empty
  // properties give Record<string, never> twice; closed's answer schema true is no object and 1st
  // has no answer entry, so both get z.unknown().
  const std::vector<Want> wants = {
      {"{\n      a: string;\n    }", "{\n      lead?: string | null;\n    }", "AcmeRoutePickOneAnswerSchema",
       "z.object({\n  ok: z.boolean().optional(),\n})"},
      {"Record<string, never>", "Record<string, never>", "AcmeRouteOpenAnswerSchema", "z.array(z.string())"},
      // An answer schema that is not an object accepts anything.
      {"Record<string, never>", "", "AcmeRouteClosedAnswerSchema", "z.unknown()"},
      {"Record<string, never>", "", "AcmeRoute1stAnswerSchema", "z.unknown()"},
  };
  ASSERT_EQ(wants.size(), data->Questions.size());
  for (std::size_t i = 0; i < wants.size(); ++i) {
    const DecisionQuestionData& q = data->Questions[i];
    SCOPED_TRACE(q.ID);
    EXPECT_EQ(wants[i].inputs, q.InputsType);
    EXPECT_EQ(wants[i].options, q.OptionInputsType);
    EXPECT_EQ(wants[i].schema_name, q.AnswerSchemaName);
    EXPECT_EQ(wants[i].zod, q.AnswerZod);
  }
}

TEST(BuildDecisionDataTest, QuestionFilesThatDoNotServe) {
  PromptData unreadable =
      decision("@acme/d", {question("a"), question("b")}, {file("a"), file("b", "ticket: {{ticket}}\n")});
  unreadable.Files->at(1).Format = "YAML";
  struct Case {
    const char* name;
    PromptData prompt;
    std::string want;
  };
  // A file named "A" does not serve question "a", so the lookup is case-sensitive; the YAML file
  // fails because its Mustache tag is unquoted, and the error gets the "@acme/d: b: " prefix.
  const std::vector<Case> cases = {
      {"missing file", decision("@acme/d", {question("a")}, {file("A")}),
       "@acme/d: question file \"a\" is missing from the version"},
      {"structured template that does not read", unreadable,
       "@acme/d: b: invalid YAML: Mustache tags must be quoted in YAML, e.g. ticket: \"{{ticket}}\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = BuildDecisionData(c.prompt);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(base::ErrorKind::kGeneric, got.error().Kind());
    EXPECT_EQ(c.want, got.error().Text());
  }
}

TEST(BuildDecisionContextTest, SortsByNameAndChecksIdentifiers) {
  const PromptData b = decision("b", {"q"});
  const PromptData a = decision("a", {"q"});
  // b is passed before a and comes out second; an empty TemplateContext leaves the decisions as
  // the only owners.
  auto context = BuildDecisionContext({&b, &a}, TemplateContext{});
  ASSERT_TRUE(context.ok()) << context.error().Text();
  ASSERT_EQ(2u, context->Decisions.size());
  EXPECT_EQ("a", context->Decisions[0].Name);
  EXPECT_EQ(
      R"("^\\s*(?:\\{\\{\\{\\s*([^{}\\s][^{}]*?)\\s*\\}\\}\\}|\\{\\{\\s*&?\\s*([^{}#^/!>=@\\s][^{}]*?)\\s*\\}\\})\\s*$")",
      context->WholeValuePatternJSON);

  // a-b and a_b both give DABAnswerSchema, so the prompt is reported against itself.
  const PromptData same_answer = decision("d", {"a-b", "a_b"});
  auto repeated = BuildDecisionContext({&same_answer}, TemplateContext{});
  ASSERT_FALSE(repeated.ok());
  EXPECT_EQ(collision("decision prompt d", "d", "DABAnswerSchema"), repeated.error().Text());
}

TEST(AssertNoDecisionCollisionsTest, OwnersOfTheMainSection) {
  TemplateContext main;
  PromptTemplateData plain;  // no output schema: its names are taken all the same
  plain.Name = "plain";
  plain.PascalName = "Plain";
  main.Prompts.push_back(plain);
  ToolTemplateData tool;
  tool.Ref = "@acme/tool";
  tool.Version = "1.0.0";
  // The base name is chosen so that a decision with stem Route meets it with RouteQuestions.
  tool.BaseName = "RouteQuestions";
  main.Tools.push_back(tool);

  // Each answer string becomes a question's AnswerSchemaName; every other member stays empty.
  const auto decision = [](std::string name, std::string pascal, std::vector<std::string> answers) {
    DecisionTemplateData d;
    d.Name = std::move(name);
    d.PascalName = std::move(pascal);
    for (std::string& answer : answers)
      d.Questions.push_back(DecisionQuestionData{"", "", "", "", answer, ""});
    return d;
  };
  struct Case {
    const char* name;
    std::vector<DecisionTemplateData> decisions;
    std::string want;  // empty: no collision
  };
  const std::vector<Case> cases = {
      {"distinct", {decision("a", "A", {"AQAnswerSchema"}), decision("b", "B", {"BQAnswerSchema"})}, ""},
      {"output name of a prompt",
       {decision("x", "X", {"PlainOutput"})},
       collision("prompt plain", "x", "PlainOutput")},
      {"output schema name of a prompt",
       {decision("x", "X", {"PlainOutputSchema"})},
       collision("prompt plain", "x", "PlainOutputSchema")},
      {"tool base name",
       {decision("route", "Route", {})},
       collision("tool @acme/tool", "route", "RouteQuestions")},
      {"tool input schema name",
       {decision("x", "X", {"RouteQuestionsInputSchema"})},
       collision("tool @acme/tool", "x", "RouteQuestionsInputSchema")},
      {"two decision prompts",
       {decision("a-b", "AB", {}), decision("a_b", "AB", {})},
       collision("decision prompt a-b", "a_b", "ABQuestions")},
      {"questions type and answer schema of one prompt",
       {decision("x", "X", {"XQuestions"})},
       collision("decision prompt x", "x", "XQuestions")},
  };
  // Each case gets a fresh DecisionContext, while the main section is shared by all cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecisionContext context;
    context.Decisions = c.decisions;
    const auto status = AssertNoDecisionCollisions(main, context);
    if (c.want.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().Text();
      continue;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(base::ErrorKind::kGeneric, status.error().Kind());
    EXPECT_EQ(c.want, status.error().Text());
  }
}

}  // namespace
}  // namespace cuecard::generator::typescript
