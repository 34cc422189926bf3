/*
 * Tests Check against a fixture. The candidate prompt version has the files systemPrompt and
 * userPrompt, a model configuration and an output schema, and the lookups know one dataset, two
 * judge prompts and one provider. Each diagnostic is flattened to a string of severity, code, path
 * and line:column, so a case states both what was found and where. Findings against the registry
 * carry 0:0 and follow those found in the text. A failing lookup is expected to fail Check itself
 * rather than become a diagnostic.
 */
#include "registry/evals/definition.h"

#include <gtest/gtest.h>

namespace cuecard::registry::evals {
namespace {

// One line per diagnostic: severity, code, path and place.
std::vector<std::string> describe(const Diagnostics& d) {
  std::vector<std::string> out;
  auto line = [](const char* severity, const Issue& issue) {
    return std::string(severity) + " " + issue.code + " " + issue.path + " " + std::to_string(issue.line) + ":" +
           std::to_string(issue.column);
  };
  // Errors, blocking or not, are rendered before warnings, so an expected list groups them that
  // way even when a warning comes first in the document. An empty path shows as two spaces, as in
  // "error YAML_SYNTAX  2:0".
  for (const auto& issue : d.errors) out.push_back(line(issue.blocking ? "error" : "note", issue));
  for (const auto& issue : d.warnings) out.push_back(line("warning", issue));
  return out;
}

class DefinitionTest : public ::testing::Test {
 protected:
  base::Result<Checked> check(const std::string& yaml) { return Check(yaml, candidate_, lookups_); }

  // The provider is stored lower-case here while the workspace lists "OPENAI", yet kValid yields
  // no diagnostics, so providers are matched without regard to case.
  PromptInfo candidate_{{"systemPrompt", "userPrompt"}, true, "openai", true};
  Lookups lookups_{
      [](const VersionRef& ref) -> base::Result<std::optional<std::string>> {
        // Only the name is looked at: any workspace or version of "tickets" exists, and every
        // other dataset is reported with its reference text.
        if (ref.name == "tickets") return std::optional<std::string>();
        return std::optional<std::string>("dataset " + ref.Text() + " not found");
      },
      [](const VersionRef& ref) -> base::Result<std::optional<PromptInfo>> {
        // A judge prompt whose provider ANTHROPIC has no credentials in the workspace, so every
        // judge using it gets PROVIDER_NOT_CONFIGURED.
        if (ref.name == "judge") return std::optional<PromptInfo>(PromptInfo{{"main"}, true, "ANTHROPIC", false});
        // A prompt without model configuration, which gives JUDGE_MODEL_CONFIG_MISSING; any other
        // name does not exist.
        if (ref.name == "bare") return std::optional<PromptInfo>(PromptInfo{{"main"}, false, "", false});
        return std::optional<PromptInfo>();
      },
      []() -> base::Result<std::vector<std::string>> { return std::vector<std::string>{"OPENAI"}; },
  };
};

// A known dataset, a mapped file the candidate holds, no judges and a threshold inside 0..1, so
// this must check with no diagnostics at all.
constexpr const char* kValid = R"(description: Support answers
dataset:
  ref: "@acme/tickets@1.0.0"
prompt:
  inputMapping:
    files:
      - file: userPrompt
        role: user
        inputs:
          question: case.question
judges: []
assertions:
  - kind: schema
  - kind: expression
    label: says yes
    expression: output.label == "yes"
verdict:
  passingThreshold: 0.8
)";

TEST_F(DefinitionTest, ReadsAValidDefinition) {
  auto checked = check(kValid);
  ASSERT_TRUE(checked.ok()) << checked.error().Text();
  EXPECT_EQ(describe(checked->diagnostics), std::vector<std::string>{});
  const Definition& def = checked->definition;
  EXPECT_EQ(def.description, "Support answers");
  ASSERT_TRUE(def.dataset);
  EXPECT_EQ(def.dataset->Text(), "@acme/tickets@1.0.0");
  ASSERT_EQ(def.files.size(), 1u);
  EXPECT_EQ(def.files[0].file, "userPrompt");
  EXPECT_EQ(def.files[0].role, "user");
  ASSERT_EQ(def.files[0].inputs.size(), 1u);
  EXPECT_EQ(def.files[0].inputs[0].first, "question");
  ASSERT_EQ(def.assertions.size(), 2u);
  EXPECT_EQ(def.assertions[1].label, "says yes");
  EXPECT_EQ(def.assertions[1].expression_text, "output.label == \"yes\"");
  EXPECT_EQ(def.passing_threshold, 0.8);
}

TEST_F(DefinitionTest, Diagnostics) {
  struct Case {
    const char* name;
    std::string yaml;
    std::vector<std::string> want;
  };
  const std::string dataset = "dataset: {ref: \"@acme/tickets@1.0.0\"}\n";
  // Columns count from 1 within the YAML line: in "verdict: {gate: 1}" the key follows ten
  // characters, giving verdict.gate 3:11. In the judges case, judges[4] holds "judge", which is
  // not a reference, so it is reported in place and never looked up. judges[2] parses, so it is
  // only found missing, at 0:0. Problems with a judge's alias or prompt are notes.
  const Case cases[] = {
      {"syntax error", "a: 1\nb: c: d\n", {"error YAML_SYNTAX  2:0"}},
      {"empty document warns of the missing dataset", "", {"warning NO_DATASET dataset.ref 0:0"}},
      {"not a mapping", "- a\n", {"error INVALID_TYPE  1:1"}},
      {"unknown keys", dataset + "extra: 1\nverdict: {gate: 1}\n",
       {"warning UNKNOWN_KEY extra 2:1", "warning UNKNOWN_KEY verdict.gate 3:11"}},
      {"null dataset ref", "dataset:\n  ref: null\n", {"warning NO_DATASET dataset.ref 2:8"}},
      {"dataset ref without version", "dataset: {ref: \"@acme/tickets\"}\n",
       {"error INVALID_DATASET_REF dataset.ref 1:16"}},
      {"dataset ref of a collection", "dataset: {ref: \"@acme/+tickets@1\"}\n",
       {"error INVALID_DATASET_REF dataset.ref 1:16"}},
      {"unknown dataset", "dataset: {ref: \"@acme/other@1.0.0\"}\n", {"error UNKNOWN_DATASET dataset.ref 0:0"}},
      {"mapped file and role", dataset + "prompt:\n  inputMapping:\n    files:\n      - {file: nope, role: user}\n"
                                         "      - {file: systemPrompt, role: assistant}\n      - {file: userPrompt}\n",
       {"error INVALID_ROLE prompt.inputMapping.files[1].role 6:36", "error INVALID_ROLE prompt.inputMapping.files[2].role 7:9",
        "error UNKNOWN_PROMPT_FILE prompt.inputMapping.files[0].file 0:0"}},
      {"input expression over an unknown name", dataset + "prompt:\n  inputMapping:\n    files:\n"
                                                          "      - {file: userPrompt, role: user, inputs: {q: output.x}}\n",
       {"error INVALID_EXPRESSION prompt.inputMapping.files[0].inputs.q 5:52"}},
      {"judges", dataset + "judges:\n  - prompt: \"@acme/judge@1\"\n  - {alias: q, prompt: \"@acme/judge@1\"}\n"
                           "  - {alias: q, prompt: \"@acme/missing@1\"}\n  - {alias: r, prompt: \"@acme/bare@1\"}\n"
                           "  - {alias: s, prompt: judge}\n",
       {"note MISSING_JUDGE_ALIAS judges[0].alias 3:5", "note DUPLICATE_JUDGE_ALIAS judges[2].alias 5:13",
        "note UNKNOWN_JUDGE_PROMPT judges[4].prompt 7:24",
        "note PROVIDER_NOT_CONFIGURED judges[0].prompt 0:0", "note PROVIDER_NOT_CONFIGURED judges[1].prompt 0:0",
        "note UNKNOWN_JUDGE_PROMPT judges[2].prompt 0:0", "note JUDGE_MODEL_CONFIG_MISSING judges[3].prompt 0:0"}},
      {"judge input mapping names a file the judge lacks",
       dataset + "judges:\n  - alias: q\n    prompt: \"@acme/judge@1\"\n    inputMapping:\n      files:\n"
                 "        - {file: other, role: user, inputs: {a: output.label, b: inputs.q}}\n",
       {"error UNKNOWN_PROMPT_FILE judges[0].inputMapping.files[0].file 0:0",
        "note PROVIDER_NOT_CONFIGURED judges[0].prompt 0:0"}},
      {"assertions", dataset + "assertions:\n  - kind: regex\n  - kind: expression\n    expression: output ==\n"
                               "  - {kind: expression}\n  - {kind: expression, expression: \"judges.q.score > 0.5\"}\n",
       {"error UNKNOWN_ASSERTION_KIND assertions[0].kind 3:11", "error INVALID_EXPRESSION assertions[1].expression 5:17",
        "error INVALID_EXPRESSION assertions[2].expression 6:5"}},
      {"threshold outside 0..1", dataset + "verdict: {passingThreshold: 1.5}\n",
       {"error THRESHOLD_OUT_OF_RANGE verdict.passingThreshold 2:29"}},
      {"threshold not a number", dataset + "verdict: {passingThreshold: high}\n",
       {"error INVALID_THRESHOLD verdict.passingThreshold 2:29"}},
      {"threshold bounds are allowed", dataset + "verdict: {passingThreshold: 0}\n", {}},
      {"mapped file without a name", dataset + "prompt: {inputMapping: {files: [{role: user}, {file: '', role: user}]}}\n",
       {"error MISSING_FIELD prompt.inputMapping.files[0].file 2:33",
        "error MISSING_FIELD prompt.inputMapping.files[1].file 2:54"}},
      {"dataset not a mapping", "dataset: \"@acme/tickets@1\"\n", {"error INVALID_TYPE dataset 1:10"}},
      {"wrong shapes", dataset + "judges: {}\nassertions: 3\nprompt: []\n",
       {"error INVALID_TYPE judges 2:9", "error INVALID_TYPE assertions 3:13", "error INVALID_TYPE prompt 4:9"}},
  };
  for (const auto& c : cases) {
    // The cases share one test body, so the case name is attached to any failure.
    SCOPED_TRACE(c.name);
    auto checked = check(c.yaml);
    // Diagnostics are compared only when Check itself succeeded; a lookup error stops the test
    // here.
    ASSERT_TRUE(checked.ok()) << checked.error().Text();
    EXPECT_EQ(describe(checked->diagnostics), c.want);
  }
}

TEST_F(DefinitionTest, MessagesOfTheCandidate) {
  // A candidate without model configuration or output schema. The schema assertion then draws the
  // NO_OUTPUT_SCHEMA warning, and MODEL_CONFIG_MISSING is an error that does not block.
  candidate_ = {{"userPrompt"}, false, "", false};
  auto checked = check(std::string("dataset: {ref: \"@acme/tickets@1.0.0\"}\nassertions: [{kind: schema}]\n"));
  ASSERT_TRUE(checked.ok());
  ASSERT_EQ(checked->diagnostics.errors.size(), 1u);
  EXPECT_EQ(checked->diagnostics.errors[0].message,
            "the prompt version has no model configuration; set one with `cuecard version set-model-config`");
  EXPECT_EQ(checked->diagnostics.errors[0].code, "MODEL_CONFIG_MISSING");
  EXPECT_FALSE(checked->diagnostics.Blocking());
  ASSERT_EQ(checked->diagnostics.warnings.size(), 1u);
  EXPECT_EQ(checked->diagnostics.warnings[0].code, "NO_OUTPUT_SCHEMA");

  // "groq" is not among the workspace's providers, and the message names it upper-cased.
  candidate_ = {{"userPrompt"}, true, "groq", true};
  checked = check("dataset: {ref: \"@acme/tickets@1.0.0\"}\n");
  ASSERT_TRUE(checked.ok());
  ASSERT_EQ(checked->diagnostics.errors.size(), 1u);
  EXPECT_EQ(checked->diagnostics.errors[0].message,
            "provider GROQ of the prompt version is not configured in the workspace");
}

TEST_F(DefinitionTest, SyntaxErrorMessageAndLookupFailures) {
  // An unclosed flow sequence gives exactly one blocking syntax error.
  auto checked = check("a: [\n");
  ASSERT_TRUE(checked.ok());
  ASSERT_EQ(checked->diagnostics.errors.size(), 1u);
  EXPECT_TRUE(checked->diagnostics.errors[0].message.starts_with("yaml: line "));
  EXPECT_TRUE(checked->diagnostics.Blocking());

  // kValid needs the providers lookup; when that lookup fails, Check returns its error text
  // unchanged instead of diagnostics.
  lookups_.providers = []() -> base::Result<std::vector<std::string>> { return base::Error("store is closed"); };
  auto failed = check(kValid);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().Text(), "store is closed");
}

}  // namespace
}  // namespace cuecard::registry::evals
