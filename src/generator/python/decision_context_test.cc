/*
 * Exercises BuildDecisionData and AssertNoDecisionCollisions on small prompts built with the
 * shared decision test helpers. The first test checks the Python type names and flags derived for
 * each question. The second checks which generated names count as collisions and the exact error
 * text. Table-driven loops with SCOPED_TRACE report which question or case failed.
 */
#include "generator/python/decision_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "generator/decision_testutil.h"

namespace cuecard::generator::python {
namespace {

using testutil::decision;
using testutil::file;
using testutil::json;

// Covers three shapes of question. "pick-one" has input and option-input properties and an object
// answer, so it gets generated TypedDicts and an answer model. "open" has an empty input schema
// and an array answer. "closed" has no options argument and an answer schema of `true`.
TEST(BuildDecisionDataTest, TypesOfInputsOptionsAndAnswers) {
  PromptFile typed = file("pick-one", "x");
  typed.InputSchema = json(R"({"type":"object","properties":{"a":{"type":"string"},"b":{"type":"string"}}})");
  PromptFile open_untyped = file("open", "x");
  open_untyped.InputSchema = json(R"({"type":"object"})");
  PromptData p = decision("@acme/route",
                          {DecisionQuestion{"pick-one", "choice", R"({"a":1,"b":2})", "\"opt\""},
                           DecisionQuestion{"open", "choice", R"({"a":1,"b":2})", "\"opt\""},
                           DecisionQuestion{"closed", "noul", "", std::nullopt}},
                          {typed, open_untyped, file("closed", "x")});
  // The option-input schema is set on the first file only, so just "pick-one" gets a generated
  // option-input TypedDict.
  p.Files->at(0).OptionInputSchema = json(R"({"type":"object","properties":{"lead":{"type":"string"}}})");
  // The answer schemas are keyed by question id under properties. `true` for "closed" is expected
  // to give the Any answer type.
  p.OutputSchema =
      json(R"({"properties":{"pick-one":{"type":"object","properties":{"ok":{"type":"boolean"}}},)"
           R"("open":{"type":"array","items":{"type":"string"}},"closed":true}})");
  InputAnalysis analysis;
  auto data = BuildDecisionData(p, analysis);
  ASSERT_TRUE(data.ok()) << data.error().Text();
  ASSERT_EQ(3u, data->Questions.size());

  struct Want {
    std::string inputs, options, answer;
    bool open, is_class;
  };
  // Rows follow the question order. An input schema without properties leaves InputsType empty. An
  // open question without an option schema falls back to dict[str, Any]. Only an object answer
  // yields a generated class, so AnswerIsClass is true for the first row alone.
  const std::vector<Want> wants = {
      {"AcmeRoutePickOneInput", "AcmeRoutePickOneOptionInput", "AcmeRoutePickOneAnswer", true, true},
      {"", "dict[str, Any]", "list[str]", true, false},
      {"", "", "Any", false, false},
  };
  for (std::size_t i = 0; i < wants.size(); ++i) {
    const DecisionQuestionData& q = data->Questions[i];
    SCOPED_TRACE(q.ID);
    EXPECT_EQ(wants[i].inputs, q.InputsType);
    EXPECT_EQ(wants[i].options, q.OptionInputsType);
    EXPECT_EQ(wants[i].answer, q.AnswerClass);
    EXPECT_EQ(wants[i].open, q.Open);
    EXPECT_EQ(wants[i].is_class, q.AnswerIsClass);
  }
  // The id literal is single-quoted. The class stem of "@acme/route" drops the scope punctuation
  // and has no leading underscore.
  EXPECT_EQ("'pick-one'", data->Questions[0].IDLiteral);
  EXPECT_EQ("AcmeRoute", data->ClassStem);
  EXPECT_NE(std::string::npos, data->AnswerModels.find("class AcmeRoutePickOneAnswer(BaseModel):"));
}

// The main section owns one prompt TypedDict and one tool base name. Each decision case is built
// to clash with exactly one of them, or with nothing.
TEST(AssertNoDecisionCollisionsTest, OwnersOfTheMainSection) {
  TemplateContext main;
  PromptTemplateData prompt;
  prompt.Name = "plain";
  prompt.TypedDicts.push_back({"RouteQInput", {}});
  main.Prompts.push_back(prompt);
  ToolTemplateData tool;
  tool.Ref = "@acme/tool";
  tool.Version = "1.0.0";
  tool.BaseName = "_RouteBatch";
  main.Tools.push_back(tool);

  // ClassStem "Other" keeps the batch and decision class names clear of "_RouteBatch", so only the
  // TypedDict name can collide.
  DecisionTemplateData with_input;
  with_input.Name = "route";
  with_input.ClassStem = "Other";
  with_input.TypedDicts.push_back({"RouteQInput", {}});
  // ClassStem "Route" makes the decision's batch class "_RouteBatch", the same as the tool's
  // BaseName.
  DecisionTemplateData batch_name;
  batch_name.Name = "route";
  batch_name.ClassStem = "Route";
  DecisionTemplateData shared_types;  // str answers are no identifiers
  shared_types.Name = "x";
  shared_types.ClassStem = "X";
  // Both questions answer with plain str and AnswerIsClass false, so two decisions sharing them
  // must not be reported.
  shared_types.Questions = {DecisionQuestionData{"a", "'a'", "", false, "", "str", false},
                            DecisionQuestionData{"b", "'b'", "", false, "", "str", false}};

  struct Case {
    const char* name;
    std::vector<DecisionTemplateData> decisions;
    std::string want;  // empty: no collision
  };
  const std::vector<Case> cases = {
      {"prompt typed dict",
       {with_input},
       "prompt plain and decision prompt route both generate the identifier \"RouteQInput\"; rename one of "
       "them, "
       "or install under a different alias (cuecard add --alias)"},
      {"tool base name",
       {batch_name},
       "tool @acme/tool and decision prompt route both generate the identifier \"_RouteBatch\"; rename one "
       "of "
       "them, or install under a different alias (cuecard add --alias)"},
      {"types that are not classes",
       {shared_types,
        [&] {
          // A copy of shared_types with its own name and stem, so the two decisions differ only
          // where no class identifier is generated.
          DecisionTemplateData y = shared_types;
          y.Name = "y";
          y.ClassStem = "Y";
          return y;
        }()},
       ""},
  };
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
    // A collision is reported as a generic error, not a more specific kind.
    EXPECT_EQ(base::ErrorKind::kGeneric, status.error().Kind());
    EXPECT_EQ(c.want, status.error().Text());
  }
}

}  // namespace
}  // namespace cuecard::generator::python
