// Evals over GraphQL, with the documents the cuecard client sends.
#include "registry/server/evals.h"

#include <condition_variable>
#include <mutex>

#include "registry/server/test_server.h"

namespace cuecard::registry::server {
namespace {

using base::JSONValue;

// Two users with one API key each and two workspaces with one owner each. Only "acme" holds an
// openai credential and prompts. "support" has a model configuration and an output schema whose
// label is one of three strings; "judge" has a model configuration and a single file `main`;
// "bare" has neither a model configuration nor any file but `userPrompt`. The tests lean on "bare"
// for missing-file and missing-config errors, and on the second user belonging only to "other" for
// the FORBIDDEN and NOT_FOUND answers.
constexpr const char* kSeed = R"(users:
  - {email: ann@example.com, api_keys: [cck_ann]}
  - {email: bob@example.com, api_keys: [cck_bob]}
workspaces:
  - name: acme
    members: [{email: ann@example.com, role: owner}]
    provider_credentials:
      - {name: Prod, provider: openai, key: sk-demo-1234}
    prompts:
      - name: support
        versions:
          - version: 1.0.0
            model_config: {provider: openai, model: gpt-4o}
            output_schema:
              type: object
              properties: {label: {type: string, enum: ["no", "yes", bad]}}
              required: [label]
            files:
              - {name: systemPrompt, content: You help.}
              - {name: userPrompt, content: "Q: {{question}}"}
      - name: judge
        versions:
          - version: 1.0.0
            model_config: {provider: openai, model: gpt-4o-mini}
            files: [{name: main, content: "Rate {{answer}}"}]
      - name: bare
        versions:
          - version: 1.0.0
            files: [{name: userPrompt, content: "Q: {{question}}"}]
  - name: other
    members: [{email: bob@example.com, role: owner}]
)";

// Spliced into queries by string-literal concatenation, so kApply and kGetEval select the same
// fields and their answers can be compared whole.
#define EVAL_FIELDS "id description promptVersionId datasetVersionId passingThreshold createdAt updatedAt"
// Shared by kRunEval, kEvalRun, kListRuns and kDetail, so a queued run, a polled run and a listed
// run all have the same shape.
#define RUN_FIELDS                                                                                               \
  "id evalId status verdict provider model totalScore passingThreshold processedCases errorMessage detailAvailable " \
  "createdAt startedAt finishedAt"

// Errors and warnings select the same subfields, so each diagnostic can be compared as one object.
constexpr const char* kParse =
    "query ParseEvalYaml($promptName: ID!, $version: ID!, $yaml: String!) { parseEvalYaml(promptName: $promptName, "
    "version: $version, yaml: $yaml) { errors { path line column message code blocking } warnings { path line column "
    "message code blocking } } }";
constexpr const char* kApply =
    "mutation ApplyEvalYaml($promptName: ID!, $version: ID!, $yaml: String!) { applyEvalYaml(promptName: $promptName, "
    "version: $version, yaml: $yaml) { " EVAL_FIELDS " } }";
constexpr const char* kEvalYaml =
    "query EvalYaml($promptName: ID!, $version: ID!) { evalYaml(promptName: $promptName, version: $version) }";
constexpr const char* kDelete =
    "mutation DeleteEval($promptName: ID!, $version: ID!) { deleteEval(promptName: $promptName, version: $version) }";
constexpr const char* kGetEval =
    "query GetEval($promptName: ID!, $version: ID!) { eval(promptName: $promptName, version: $version) { " EVAL_FIELDS
    " } }";
constexpr const char* kRunEval = "mutation RunEval($input: RunEvalInput!) { runEval(input: $input) { " RUN_FIELDS " } }";
constexpr const char* kEvalRun = "query EvalRun($id: ID!) { evalRun(id: $id) { " RUN_FIELDS " } }";
constexpr const char* kListRuns =
    "query ListEvalRuns($promptName: ID!, $version: ID!, $pagination: PaginationArgs!) { eval(promptName: $promptName, "
    "version: $version) { runs(pagination: $pagination) { data { " RUN_FIELDS " } total } } }";
// Adds the run's assertions, judges and per-case detail to RUN_FIELDS; the case-level
// `assertions`, `judges` and `state` come back as JSON scalars, not as selected objects.
constexpr const char* kDetail =
    "query EvalRunDetail($id: ID!) { evalRun(id: $id) { " RUN_FIELDS
    " assertions { id ordinal label kind definition status result errorMessage } judges { id alias promptVersionId "
    "provider model } caseDetails { caseIndex passed resolvedInputs outputRaw outputParsed state questions assertions "
    "judges renderedPrompts { fileName role renderedPrompt } providerError } } }";

// An eval of the support prompt over a dataset, passing cases labelled yes.
std::string evalYaml(const std::string& dataset, const std::string& threshold) {
  // The threshold is spliced in raw, so "null" leaves it unset and "1.5" or "2" produce an
  // out-of-range error. Over the four "tickets" cases, three of which are labelled yes, the
  // expression assertion passes three, giving the 0.75 score the tests expect. The verdict line is
  // the 16th line of the text, which the diagnostics test relies on.
  return "description: Support answers\ndataset: {ref: \"@acme/" + dataset +
         "@1.0.0\"}\n"
         "prompt:\n  inputMapping:\n    files:\n"
         "      - {file: userPrompt, role: user, inputs: {question: case.question, label: case.label}}\n"
         "judges:\n  - alias: quality\n    prompt: \"@acme/judge@^1\"\n    inputMapping:\n      files:\n"
         "        - {file: main, role: user, inputs: {answer: output.label, score: case.score}}\n"
         "assertions:\n  - kind: schema\n  - {kind: expression, label: says yes, expression: 'output.label == \"yes\"'}\n"
         "verdict: {passingThreshold: " +
         threshold + "}\n";
}

class EvalsTest : public TestServer {
 protected:
  // Options are kept in options_ so that restart() can build a second server with the same stubs.
  void SetUp() override {
    ServerOptions options;
    // The stub ignores the version or constraint and knows only two datasets of "acme". Any other
    // name gives NotFound, which validation reports as `dataset "nope" not found`.
    options.dataset_cases = [](const std::string& workspace, const std::string& name,
                               const std::string&) -> base::Result<std::vector<nlohmann::json>> {
      if (workspace == "acme" && name == "tickets") {
        return std::vector<nlohmann::json>{{{"question", "a"}, {"label", "yes"}, {"score", 0.9}},
                                           {{"question", "b"}, {"label", "yes"}, {"score", 0.8}},
                                           {{"question", "c"}, {"label", "yes"}, {"score", 0.7}},
                                           {{"question", "d"}, {"label", "no"}, {"score", 0.2}}};
      }
      if (workspace == "acme" && name == "broken") {
        // Both cases carry the marker that the local provider refuses, so every case of a run over
        // "broken" ends in a provider error.
        return std::vector<nlohmann::json>{{{"question", "PROVIDER_ERROR"}}, {{"question", "PROVIDER_ERROR"}}};
      }
      return base::NotFoundError("dataset \"" + name + "\" not found");
    };
    // Gate run on the worker before each case. When hold_ is set and the worker reaches case
    // hold_at_, it sets waiting_, wakes the test, and blocks until release() clears hold_. Because
    // this runs outside the store lock, the test can query the run while the worker is paused.
    options.before_eval_case = [this](const std::string&, std::size_t index) {
      std::unique_lock lock(gate_mutex_);
      // Every other case, and every run while no hold is set, passes straight through.
      if (!hold_ || index != hold_at_) return;
      waiting_ = true;
      gate_.notify_all();
      // The predicate also covers a release() that happens before the wait starts, and spurious
      // wakeups.
      gate_.wait(lock, [this] { return !hold_; });
    };
    options_ = options;
    Start(kSeed, options);
  }

  // Stops the server and starts another one over the same store.
  void restart() {
    // The Run thread is joined and the server destroyed before between_ runs, so no server touches
    // the store while between_ edits it.
    server_->Stop();
    thread_.join();
    server_.reset();
    if (between_) between_();
    ServerOptions options = options_;
    // The new server reads time from the fixture's clock_.
    options.clock = [this] { return clock_.load(); };
    server_ = std::make_unique<Server>(*store_, options);
    // Port 0 lets the system pick a free port. port_ is updated so later Graphql calls reach the
    // new server.
    auto port = server_->Bind("127.0.0.1", 0);
    ASSERT_TRUE(port.ok());
    port_ = *port;
    // Queries sent right after restart() would race the startup without the wait for IsRunning
    // below.
    thread_ = std::thread([this] { server_->Run(); });
    while (!server_->IsRunning()) std::this_thread::yield();
  }

  void TearDown() override {
    // The gate is opened first, so a worker blocked in before_eval_case can finish its case and
    // the server can stop.
    release();
    TestServer::TearDown();
  }

  void release() {
    {
      std::lock_guard lock(gate_mutex_);
      // Cleared under the lock and notified after it, so the worker's wait predicate sees the new
      // value.
      hold_ = false;
    }
    gate_.notify_all();
  }

  // Expects HTTP 200 with no errors and returns the value of the first field under data. Each
  // query here selects one top-level field, so that value is its result. It is null when data is
  // missing or empty, or when the field itself is null; tests compare "not found" answers to
  // nullptr through this.
  JSONValue ok(const std::string& query, const JSONValue& variables, const std::string& key = "cck_ann",
               const std::string& workspace = "acme") {
    auto answer = Graphql(query, variables, key, workspace);
    EXPECT_EQ(answer.status, 200) << answer.text;
    EXPECT_FALSE(answer.body.contains("errors")) << answer.text;
    if (!answer.body["data"].is_object() || answer.body["data"].empty()) return nullptr;
    return answer.body["data"].begin().value();
  }

  // Returns the extension code and message of the first error. When there is no error object, the
  // failed expectation is recorded and an empty pair is returned.
  std::pair<std::string, std::string> failure(const std::string& query, const JSONValue& variables,
                                              const std::string& key = "cck_ann", const std::string& workspace = "acme") {
    auto answer = Graphql(query, variables, key, workspace);
    const JSONValue& error = answer.body["errors"][0];
    EXPECT_TRUE(error.is_object()) << answer.text;
    if (!error.is_object()) return {};
    return {error["extensions"].value("code", ""), error.value("message", "")};
  }

  // Builds the variables for a prompt version, keeping any extra variables passed in `more`.
  static JSONValue at(const std::string& prompt, const std::string& version, JSONValue more = JSONValue::object()) {
    more["promptName"] = prompt;
    more["version"] = version;
    return more;
  }

  // Pushes to version 1.0.0 and returns the eval's id, or "" when the push failed (the failure is
  // recorded by ok()).
  std::string apply(const std::string& yaml, const std::string& prompt = "support") {
    return ok(kApply, at(prompt, "1.0.0", {{"yaml", yaml}})).value("id", "");
  }

  // Runs are created QUEUED; the worker picks them up asynchronously.
  JSONValue run(const std::string& eval_id) { return ok(kRunEval, {{"input", {{"evalId", eval_id}}}}); }

  // Polls until the run has ended; the worker runs on its own thread.
  JSONValue finished(const std::string& run_id) {
    // Polls with no workspace header, since evalRun needs none. A null answer, a run the caller
    // cannot see, ends the loop rather than spinning forever.
    while (true) {
      JSONValue state = ok(kEvalRun, {{"id", run_id}}, "cck_ann", "");
      if (state.is_null()) return state;
      std::string status = state.value("status", "");
      if (status == "SUCCEEDED" || status == "FAILED") return state;
      std::this_thread::yield();
    }
  }

  ServerOptions options_;
  // Set by a test before restart(); restart() runs it only if it is non-empty.
  std::function<void()> between_;  ///< what restart() does while no server runs
  std::mutex gate_mutex_;
  std::condition_variable gate_;
  // hold_ and hold_at_ are written by the test and waiting_ by the worker, all under gate_mutex_.
  bool hold_ = false;
  bool waiting_ = false;
  std::size_t hold_at_ = 0;
};

// A schema assertion's problems say where in the output each one is, as a
// dataset's validation report does.
TEST(RegistrySchemaCheckTest, ProblemsNameTheirPlace) {
  // Label must be a string and score is required. For {"label":3} the check reports the missing
  // property first, then the type mismatch with the JSON Pointer of its place.
  const auto check = RegistrySchemaCheck();
  const JSONValue schema = base::ParseJSON(R"({"properties":{"label":{"type":"string"}},"required":["score"]})").value();
  EXPECT_EQ(check(schema, base::ParseJSON(R"({"label":3})").value()),
            (std::vector<std::string>{R"(missing required property "score")",
                                      "expected string, got integer (at /label)"}));
}

TEST_F(EvalsTest, ValidationReportsEachSeverity) {
  // The appended second `assertions` key makes the text invalid YAML. The test expects that as the
  // only diagnostic: no threshold error and no unknown-key warning are reported alongside it.
  std::string yaml = evalYaml("tickets", "1.5") + "extra: true\n";
  yaml += "assertions:\n  - kind: regex\n";  // a repeated key is a syntax error of its own
  JSONValue result = ok(kParse, at("support", "1.0.0", {{"yaml", yaml}}));
  ASSERT_EQ(result["errors"].size(), 1u);
  EXPECT_EQ(result["errors"][0]["code"], "YAML_SYNTAX");
  EXPECT_EQ(result["errors"][0]["blocking"], true);
  EXPECT_EQ(result["warnings"], JSONValue::array());

  yaml = evalYaml("tickets", "1.5") + "extra: true\n";
  // 14 is the length of "@acme/judge@^1". Swapping the judge for "bare" gives a judge prompt
  // without a `main` file and without a model configuration.
  yaml.replace(yaml.find("@acme/judge@^1"), 14, "@acme/bare@1.0.0");
  result = ok(kParse, at("support", "1.0.0", {{"yaml", yaml}}));
  EXPECT_EQ(result["errors"],
            (JSONValue::array({{{"path", "verdict.passingThreshold"},
                                {"line", 16},
                                {"column", 29},
                                {"message", "passingThreshold 1.5 is outside 0 to 1"},
                                {"code", "THRESHOLD_OUT_OF_RANGE"},
                                {"blocking", true}},
                               {{"path", "judges[0].inputMapping.files[0].file"},
                                {"line", 0},
                                {"column", 0},
                                {"message", "file \"main\" is not a file of judge prompt @acme/bare@1.0.0 (files: userPrompt)"},
                                {"code", "UNKNOWN_PROMPT_FILE"},
                                {"blocking", true}},
                               {{"path", "judges[0].prompt"},
                                {"line", 0},
                                {"column", 0},
                                {"message", "judge prompt @acme/bare@1.0.0 has no model configuration; set one with "
                                            "`cuecard version set-model-config`"},
                                {"code", "JUDGE_MODEL_CONFIG_MISSING"},
                                {"blocking", false}}})));
  // The top-level `extra` key is a warning, so it alone would not stop a push.
  ASSERT_EQ(result["warnings"].size(), 1u);
  EXPECT_EQ(result["warnings"][0]["code"], "UNKNOWN_KEY");
  EXPECT_EQ(result["warnings"][0]["path"], "extra");

  // The skeleton of a version without eval validates with one warning: no dataset yet.
  std::string skeleton = ok(kEvalYaml, at("support", "1.0.0")).get<std::string>();
  result = ok(kParse, at("support", "1.0.0", {{"yaml", skeleton}}));
  EXPECT_EQ(result["errors"], JSONValue::array());
  ASSERT_EQ(result["warnings"].size(), 1u);
  EXPECT_EQ(result["warnings"][0]["code"], "NO_DATASET");

  result = ok(kParse, at("support", "1.0.0", {{"yaml", "dataset: {ref: \"@acme/nope@1\"}\n"}}));
  EXPECT_EQ(result["errors"][0]["message"], "dataset \"nope\" not found");
  // A ref into another workspace is refused with its own message, not reported as not found.
  result = ok(kParse, at("support", "1.0.0", {{"yaml", "dataset: {ref: \"@other/tickets@1\"}\n"}}));
  EXPECT_EQ(result["errors"][0]["message"], "dataset @other/tickets@1 belongs to another workspace");
}

TEST_F(EvalsTest, PushIsRefusedOnBlockingErrorsAndStoredOtherwise) {
  // Threshold 2 is blocking. The message counts the blocking errors and gives each as "path:
  // message", and the kGetEval that follows shows nothing was stored.
  auto [code, message] = failure(kApply, at("support", "1.0.0", {{"yaml", evalYaml("tickets", "2")}}));
  EXPECT_EQ(code, "BAD_USER_INPUT");
  EXPECT_EQ(message, "eval YAML has 1 blocking error(s): verdict.passingThreshold: passingThreshold 2 is outside 0 to 1");
  EXPECT_EQ(ok(kGetEval, at("support", "1.0.0")), nullptr);

  std::string yaml = evalYaml("tickets", "0.5");
  JSONValue eval = ok(kApply, at("support", "1.0.0", {{"yaml", yaml}}));
  EXPECT_EQ(eval["description"], "Support answers");
  EXPECT_EQ(eval["datasetVersionId"], "@acme/tickets@1.0.0");
  EXPECT_EQ(eval["passingThreshold"], 0.5);
  EXPECT_FALSE(eval["promptVersionId"].get<std::string>().empty());
  EXPECT_EQ(ok(kEvalYaml, at("support", "1.0.0")), yaml);
  // The constraint ^1 resolves to version 1.0.0 and returns the same eval.
  EXPECT_EQ(ok(kGetEval, at("support", "^1")), eval);

  // A push with notes is stored; a second push keeps the eval's id.
  JSONValue noted = ok(kApply, at("support", "1.0.0", {{"yaml", "description: later\n"}}));
  EXPECT_EQ(noted["id"], eval["id"]);
  EXPECT_EQ(noted["datasetVersionId"], "");
  EXPECT_EQ(noted["passingThreshold"], nullptr);

  // Deleting returns whether an eval was there, so the second delete answers false.
  EXPECT_EQ(ok(kDelete, at("support", "1.0.0")), true);
  EXPECT_EQ(ok(kDelete, at("support", "1.0.0")), false);
  EXPECT_EQ(ok(kGetEval, at("support", "1.0.0")), nullptr);

  std::tie(code, message) = failure(kApply, at("support", "9.0.0", {{"yaml", yaml}}));
  EXPECT_EQ(code, "NOT_FOUND");
  EXPECT_EQ(message, "version \"9.0.0\" of prompt \"support\" not found");
  // The second user is not a member of "acme", so the membership check answers FORBIDDEN.
  std::tie(code, message) = failure(kApply, at("support", "1.0.0", {{"yaml", yaml}}), "cck_bob");
  EXPECT_EQ(code, "FORBIDDEN");
}

TEST_F(EvalsTest, RunsEndWithAVerdictAgainstTheThreshold) {
  struct Case {
    const char* threshold;
    std::string verdict;
  };
  // Three of the four cases are labelled yes: score 0.75.
  const Case cases[] = {{"0.75", "PASSED"}, {"0.8", "FAILED"}, {"null", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    std::string id = apply(evalYaml("tickets", c.threshold));
    JSONValue queued = run(id);
    EXPECT_EQ(queued["evalId"], id);
    // The provider and model come from the support prompt's model configuration; the provider is
    // reported as an upper-case enum value.
    EXPECT_EQ(queued["provider"], "OPENAI");
    EXPECT_EQ(queued["model"], "gpt-4o");
    EXPECT_EQ(queued["detailAvailable"], false);
    EXPECT_EQ(queued["finishedAt"], nullptr);
    JSONValue done = finished(queued["id"]);
    EXPECT_EQ(done["status"], "SUCCEEDED");
    EXPECT_EQ(done["verdict"], c.verdict);
    EXPECT_EQ(done["totalScore"], 0.75);
    EXPECT_EQ(done["processedCases"], 4);
    EXPECT_EQ(done["detailAvailable"], true);
    EXPECT_TRUE(done["startedAt"].is_string());
    EXPECT_TRUE(done["finishedAt"].is_string());
  }
  // Lists two of the three runs newest first: the run without threshold, then the one at 0.8.
  // total counts all three.
  JSONValue runs = ok(kListRuns, at("support", "1.0.0", {{"pagination", {{"take", 2}, {"skip", 0}}}}))["runs"];
  EXPECT_EQ(runs["total"], 3);
  ASSERT_EQ(runs["data"].size(), 2u);
  EXPECT_EQ(runs["data"][0]["passingThreshold"], nullptr);  // newest first
  EXPECT_EQ(runs["data"][1]["passingThreshold"], 0.8);
  // Both bounds of take are refused with the same message.
  for (int take : {0, 101}) {
    SCOPED_TRACE(take);
    auto [code, message] = failure(kListRuns, at("support", "1.0.0", {{"pagination", {{"take", take}, {"skip", 0}}}}));
    EXPECT_EQ(code, "BAD_USER_INPUT");
    EXPECT_EQ(message, "pagination take must be from 1 to 100");
  }
}

TEST_F(EvalsTest, DetailOfASucceededRun) {
  std::string id = apply(evalYaml("tickets", "0.5"));
  std::string run_id = run(id)["id"];
  finished(run_id);
  JSONValue detail = ok(kDetail, {{"id", run_id}}, "cck_ann", "");
  // Assertion ids are the run id plus ":a" and the ordinal. The schema assertion passes all four
  // cases; the expression fails case "d".
  EXPECT_EQ(detail["assertions"],
            (JSONValue::array({{{"id", run_id + ":a1"},
                                {"ordinal", 1},
                                {"label", ""},
                                {"kind", "SCHEMA"},
                                {"definition", "the output is JSON valid against the output schema"},
                                {"status", "PASSED"},
                                {"result", "4/4 cases passed"},
                                {"errorMessage", ""}},
                               {{"id", run_id + ":a2"},
                                {"ordinal", 2},
                                {"label", "says yes"},
                                {"kind", "EXPRESSION"},
                                {"definition", "output.label == \"yes\""},
                                {"status", "FAILED"},
                                {"result", "3/4 cases passed"},
                                {"errorMessage", ""}}})));
  // The judge's ^1 constraint is recorded as the version it resolved to, 1.0.0, with that prompt's
  // own model.
  EXPECT_EQ(detail["judges"], (JSONValue::array({{{"id", run_id + ":j1"},
                                                  {"alias", "quality"},
                                                  {"promptVersionId", "@acme/judge@1.0.0"},
                                                  {"provider", "OPENAI"},
                                                  {"model", "gpt-4o-mini"}}})));
  const JSONValue& cases = detail["caseDetails"];
  ASSERT_EQ(cases.size(), 4u);
  // Case "d": resolvedInputs hold only question and label, the inputs of the prompt's file
  // mapping. The local provider's output carries the label "no". The judge score equals that
  // case's score, 0.2. The prompts render "Q: {{question}}" as "Q: d" and "Rate {{answer}}" as
  // "Rate no".
  const JSONValue& last = cases[3];
  EXPECT_EQ(last["caseIndex"], 3);
  EXPECT_EQ(last["passed"], false);
  EXPECT_EQ(last["resolvedInputs"], (JSONValue{{"question", "d"}, {"label", "no"}}));
  EXPECT_EQ(last["outputRaw"], R"({"label":"no"})");
  EXPECT_EQ(last["outputParsed"], (JSONValue{{"label", "no"}}));
  EXPECT_EQ(last["state"], nullptr);
  EXPECT_EQ(last["questions"], JSONValue::array());
  EXPECT_EQ(last["assertions"][1], (JSONValue{{"evalRunAssertionId", run_id + ":a2"},
                                              {"passed", false},
                                              {"error", ""},
                                              {"message", ""}}));
  EXPECT_EQ(last["judges"][0]["score"], 0.2);
  EXPECT_EQ(last["judges"][0]["renderedPrompts"][0]["renderedPrompt"], "Rate no");
  EXPECT_EQ(last["renderedPrompts"],
            (JSONValue::array({{{"fileName", "userPrompt"}, {"role", "user"}, {"renderedPrompt", "Q: d"}}})));
  EXPECT_EQ(last["providerError"], "");
  EXPECT_EQ(cases[0]["passed"], true);
}

TEST_F(EvalsTest, ProviderErrorsOnEveryCaseFailTheRun) {
  std::string id = apply(evalYaml("broken", "0.5"));
  // Every case fails at the provider, so the run ends FAILED with no verdict. processedCases still
  // counts both cases, and no per-case detail is kept.
  JSONValue done = finished(run(id)["id"]);
  EXPECT_EQ(done["status"], "FAILED");
  EXPECT_EQ(done["verdict"], "");
  EXPECT_EQ(done["errorMessage"],
            "provider error on every case: the local provider refused the prompt: userPrompt contains PROVIDER_ERROR");
  EXPECT_EQ(done["processedCases"], 2);
  EXPECT_EQ(done["detailAvailable"], false);
  EXPECT_EQ(ok(kDetail, {{"id", done["id"]}}, "cck_ann", "")["caseDetails"], JSONValue::array());
}

TEST_F(EvalsTest, RunsAreRefusedWhenTheyCannotRun) {
  // A missing dataset is bad input and a missing model configuration is a failed precondition,
  // each with its own message.
  std::string unpinned = apply("description: no dataset yet\n");
  auto [code, message] = failure(kRunEval, {{"input", {{"evalId", unpinned}}}});
  EXPECT_EQ(code, "BAD_USER_INPUT");
  EXPECT_EQ(message, "eval " + unpinned + " has no dataset pinned; set dataset.ref and push the eval again");

  std::string bare = apply("dataset: {ref: \"@acme/tickets@1\"}\n", "bare");
  std::tie(code, message) = failure(kRunEval, {{"input", {{"evalId", bare}}}});
  EXPECT_EQ(code, "FAILED_PRECONDITION");
  EXPECT_EQ(message, "eval " + bare +
                         " cannot run: the prompt version has no model configuration; set one with `cuecard version "
                         "set-model-config`");

  std::tie(code, message) = failure(kRunEval, {{"input", {{"evalId", "999"}}}});
  EXPECT_EQ(code, "NOT_FOUND");
  EXPECT_EQ(message, "eval \"999\" not found");
  // An eval of another workspace answers like an unknown one, NOT_FOUND, not FORBIDDEN.
  std::tie(code, message) = failure(kRunEval, {{"input", {{"evalId", bare}}}}, "cck_bob", "other");
  EXPECT_EQ(code, "NOT_FOUND");
}

TEST_F(EvalsTest, RunsAreSeenOnlyByMembersOfTheirWorkspace) {
  std::string run_id = run(apply(evalYaml("tickets", "0.5")))["id"];
  finished(run_id);
  // evalRun needs no workspace header; a non-member of the owning workspace gets the same answer
  // as for an unknown id.
  auto [code, message] = failure(kEvalRun, {{"id", run_id}}, "cck_bob", "");
  EXPECT_EQ(code, "NOT_FOUND");
  EXPECT_EQ(message, "eval run \"" + run_id + "\" not found");
  std::tie(code, message) = failure(kEvalRun, {{"id", "x"}}, "cck_ann", "");
  EXPECT_EQ(message, "eval run \"x\" not found");
  // Without an API key the answer is FORBIDDEN, not NOT_FOUND.
  std::tie(code, message) = failure(kEvalRun, {{"id", run_id}}, "", "");
  EXPECT_EQ(code, "FORBIDDEN");
}

TEST_F(EvalsTest, ProgressIsVisibleCaseByCase) {
  {
    std::lock_guard lock(gate_mutex_);
    // The worker pauses before case 2, after cases 0 and 1, so processedCases reads 2 while the
    // run is RUNNING.
    hold_ = true;
    hold_at_ = 2;
  }
  std::string run_id = run(apply(evalYaml("tickets", "0.5")))["id"];
  {
    std::unique_lock lock(gate_mutex_);
    // Waiting for waiting_ guarantees the worker has reached the gate before the run is queried.
    gate_.wait(lock, [this] { return waiting_; });
  }
  JSONValue running = ok(kEvalRun, {{"id", run_id}}, "cck_ann", "");
  EXPECT_EQ(running["status"], "RUNNING");
  EXPECT_EQ(running["processedCases"], 2);
  EXPECT_EQ(running["detailAvailable"], false);
  EXPECT_TRUE(running["startedAt"].is_string());
  // No per-case detail is served while the run is unfinished, even though two cases are done.
  EXPECT_EQ(ok(kDetail, {{"id", run_id}}, "cck_ann", "")["caseDetails"], JSONValue::array());
  release();
  EXPECT_EQ(finished(run_id)["processedCases"], 4);
}

}  // namespace
}  // namespace cuecard::registry::server

namespace cuecard::registry::server {
namespace {

TEST_F(EvalsTest, UnfinishedRunsStartOverWhenTheServerStartsAgain) {
  std::string id = apply(evalYaml("tickets", "0.5"));
  std::string first = run(id)["id"];
  finished(first);  // the worker is idle from here on, so the test may use the store
  // The finished run's snapshot gives the hand-made records a definition the worker can run.
  JSONValue snapshot = (*store_->FindEvalRun(first))->snapshot;
  std::string queued;
  std::string interrupted;
  // Between servers, one run is left QUEUED and one RUNNING with a stale row for case 0, as a
  // stopped server would leave them.
  between_ = [&] {
    store::EvalRunRecord record;
    record.eval_id = id;
    record.snapshot = snapshot;
    queued = store_->CreateEvalRun(record)->id;
    interrupted = store_->CreateEvalRun(record)->id;
    ASSERT_TRUE(store_->StartEvalRun(interrupted).ok());
    ASSERT_TRUE(store_->PutEvalRunCase(interrupted, 0, {{"caseIndex", 0}, {"stale", true}}).ok());
  };
  restart();
  // After restart both runs go through all four cases, and case 0's stale row is replaced.
  for (const auto& run_id : {queued, interrupted}) {
    SCOPED_TRACE(run_id);
    JSONValue done = finished(run_id);
    EXPECT_EQ(done["status"], "SUCCEEDED");
    EXPECT_EQ(done["processedCases"], 4);
    EXPECT_EQ(ok(kDetail, {{"id", run_id}}, "cck_ann", "")["caseDetails"][0].contains("stale"), false);
  }
}

}  // namespace
}  // namespace cuecard::registry::server
