/*
 * Tests the eval operations and records against a scripted transport. Each block builds a client
 * over its own ScriptedTransport, queues canned JSON answers, calls one operation, and then
 * inspects the recorded request and the returned status or value. The first test pins the exact
 * request bodies, the X-Workspace header and the result each operation gives when its data field
 * is null. The second reads specific answers. The third decodes records with UnmarshalJSON, prints
 * them with ToJSON and compares the printed text. The last checks IsBlocking and isRawJSONAbsent.
 * No state is shared between blocks.
 */
#include "userapi/evals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "base/json.h"
#include "userapi/eval_detail.h"
#include "userapi/eval_runs.h"
#include "userapi/fake_transport_test.h"

namespace cuecard::userapi {
namespace {

using testing::ScriptedTransport;

// Written out here rather than taken from the code, so that a change to the
// documents the registry receives shows up as a failure.
#define EVAL_SEL "{ id description promptVersionId datasetVersionId passingThreshold createdAt updatedAt }"
#define ISSUE_SEL "{ path line column message code blocking }"
#define RUN_FIELDS                                                                                      \
  "id evalId status verdict provider model totalScore passingThreshold processedCases errorMessage " \
  "detailAvailable createdAt startedAt finishedAt"

using Call = std::function<base::Status(const Client&)>;

// Reduces a Result of any value type to a Status, so operations with different return types fit
// the single Call signature; a successful value is dropped and only ok or the error survives.
template <typename T>
base::Status outcome(const base::Result<T>& result) {
  if (!result.ok()) return result.error();
  return {};
}

// Every request of the returned client reaches `transport`, which answers from its script, so the
// address is never served by anything; build a fresh client per call, as the tests do.
Client client(ScriptedTransport& transport) {
  return New("http://127.0.0.1:9", "k", false, std::cerr, transport);
}

// Each case pins the body as `{"query":<encoded document>,"variables":<variables>}`, so any change
// in whitespace, member order or selection of a document, or in the set of variables, fails the
// comparison.
TEST(EvalOperationsTest, DocumentsVariablesHeadersAndNullFields) {
  struct Case {
    std::string name;
    Call call;
    std::string document;
    std::string variables;  // compact, keys sorted
    std::string workspace;  // the X-Workspace header; empty: none sent
    std::string null_data;  // the error a null field gives; empty: success
  } cases[] = {
      {"GetEvalYaml", [](const Client& c) { return outcome(GetEvalYaml(c, "acme", "support", "1.2.0")); },
       "query EvalYaml($promptName: ID!, $version: ID!) { evalYaml(promptName: $promptName, version: $version) }",
       R"({"promptName":"support","version":"1.2.0"})", "acme", ""},
      {"ValidateEvalYaml",
       [](const Client& c) { return outcome(ValidateEvalYaml(c, "acme", "support", "draft", "a: <b>\n")); },
       "query ParseEvalYaml($promptName: ID!, $version: ID!, $yaml: String!) { parseEvalYaml(promptName: "
       "$promptName, version: $version, yaml: $yaml) { errors " ISSUE_SEL " warnings " ISSUE_SEL " } }",
       R"({"promptName":"support","version":"draft","yaml":"a: \u003cb\u003e\n"})", "acme",
       R"(graphql response missing "parseEvalYaml" field)"},
      {"ApplyEvalYaml",
       [](const Client& c) { return outcome(ApplyEvalYaml(c, "acme", "support", "^1", "x")); },
       "mutation ApplyEvalYaml($promptName: ID!, $version: ID!, $yaml: String!) { applyEvalYaml(promptName: "
       "$promptName, version: $version, yaml: $yaml) " EVAL_SEL " }",
       R"({"promptName":"support","version":"^1","yaml":"x"})", "acme",
       R"(graphql response missing "applyEvalYaml" field)"},
      {"DeleteEval", [](const Client& c) { return outcome(DeleteEval(c, "acme", "support", "1.0.0")); },
       "mutation DeleteEval($promptName: ID!, $version: ID!) { deleteEval(promptName: $promptName, version: "
       "$version) }",
       R"({"promptName":"support","version":"1.0.0"})", "acme", ""},
      {"GetEval", [](const Client& c) { return outcome(GetEval(c, "acme", "support", "1.0.0")); },
       "query GetEval($promptName: ID!, $version: ID!) { eval(promptName: $promptName, version: $version) " EVAL_SEL
       " }",
       R"({"promptName":"support","version":"1.0.0"})", "acme", ""},
      {"RunEval", [](const Client& c) { return outcome(RunEval(c, "acme", "ev1")); },
       "mutation RunEval($input: RunEvalInput!) { runEval(input: $input) { " RUN_FIELDS " } }",
       R"({"input":{"evalId":"ev1"}})", "acme", R"(graphql response missing "runEval" field)"},
      {"GetEvalRun", [](const Client& c) { return outcome(GetEvalRun(c, "run-1")); },
       "query EvalRun($id: ID!) { evalRun(id: $id) { " RUN_FIELDS " } }", R"({"id":"run-1"})", "",
       R"(graphql response missing "evalRun" field)"},
      {"ListEvalRuns", [](const Client& c) { return outcome(ListEvalRuns(c, "acme", "support", "1.0.0", 5, 10)); },
       "query ListEvalRuns($promptName: ID!, $version: ID!, $pagination: PaginationArgs!) { eval(promptName: "
       "$promptName, version: $version) { runs(pagination: $pagination) { data { " RUN_FIELDS " } total } } }",
       R"({"pagination":{"skip":10,"take":5},"promptName":"support","version":"1.0.0"})", "acme",
       "no eval configured for this version"},
      {"GetEvalRunDetail", [](const Client& c) { return outcome(GetEvalRunDetail(c, "run-1")); },
       "query EvalRunDetail($id: ID!) { evalRun(id: $id) { " RUN_FIELDS
       " assertions { id ordinal label kind definition status result errorMessage } judges { id alias "
       "promptVersionId provider model } caseDetails { caseIndex passed resolvedInputs outputRaw outputParsed "
       "state questions assertions judges renderedPrompts { fileName role renderedPrompt } providerError } } }",
       R"({"id":"run-1"})", "", R"(graphql response missing "evalRun" field)"},
  };
  // One answer with every data field null serves all cases. Each operation only looks at its own
  // field: GetEvalYaml, DeleteEval and GetEval succeed with an empty text, false and nullopt. The
  // other operations fail with the listed text, and ListEvalRuns reports the no-eval case because
  // its field is "eval".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    // The members an operation did not ask for must not disturb its decoding; for example,
    // GetEvalYaml still succeeds with six other null members present.
    transport.Answer(R"({"data":{"evalYaml":null,"parseEvalYaml":null,"applyEvalYaml":null,"deleteEval":null,)"
                     R"("eval":null,"runEval":null,"evalRun":null}})");
    auto status = c.call(client(transport));
    // Exactly one request: no operation retries or sends a follow-up query.
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].body,
              R"({"query":)" + base::EncodeJSONString(c.document) + R"(,"variables":)" + c.variables + "}");
    // The header is checked both ways. With an empty workspace it must be absent, not merely
    // empty-valued, which is what GetEvalRun and GetEvalRunDetail expect. Otherwise HeaderValue
    // must equal the workspace.
    const bool has_header =
        testing::HeaderLines(transport.requests[0]).find("X-Workspace:") != std::string::npos;
    EXPECT_EQ(has_header, !c.workspace.empty());
    EXPECT_EQ(base::HeaderValue(transport.requests[0].headers, "X-Workspace"), c.workspace);
    // An empty null_data marks an operation that treats a null field as a valid answer rather than
    // a missing one.
    if (c.null_data.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().Text();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().Text(), c.null_data);
    }
  }
}

// Queues a 200 answer wrapping `data` in the data envelope and returns the transport, so a client
// can be built inline; two calls queue two answers, which are consumed first in, first out.
ScriptedTransport& answering(ScriptedTransport& transport, const std::string& data) {
  transport.Answer(R"({"data":)" + data + "}");
  return transport;
}

// Each block feeds one operation a specific answer and checks how the decoded value or error comes
// out.
TEST(EvalOperationsTest, AnswersAreRead) {
  {
    ScriptedTransport transport;
    // A null eval is a success holding an empty optional, not an error.
    auto eval = GetEval(client(answering(transport, R"({"eval":null})")), "w", "p", "1");
    ASSERT_TRUE(eval.ok());
    EXPECT_FALSE(eval->has_value());
  }
  {
    ScriptedTransport transport;
    // An empty datasetVersionId still decodes into a present record; the header treats it as no
    // dataset pinned.
    auto eval = GetEval(client(answering(transport, R"({"eval":{"id":"e1","datasetVersionId":""}})")), "w",
                        "p", "1");
    ASSERT_TRUE(eval.ok());
    ASSERT_TRUE(eval->has_value());
    EXPECT_EQ((*eval)->ID, "e1");
  }
  {
    ScriptedTransport transport;
    // A null eval makes ListEvalRuns fail with an error that IsNoEval recognises, so callers can
    // tell "no eval" apart from other failures.
    auto runs = ListEvalRuns(client(answering(transport, R"({"eval":null})")), "w", "p", "1", 20, 0);
    ASSERT_FALSE(runs.ok());
    EXPECT_TRUE(IsNoEval(runs.error()));
  }
  {
    ScriptedTransport transport;
    // A present eval with null runs is a plain missing-field error, and IsNoEval must not match
    // it.
    auto runs = ListEvalRuns(client(answering(transport, R"({"eval":{"runs":null}})")), "w", "p", "1", 20, 0);
    ASSERT_FALSE(runs.ok());
    EXPECT_FALSE(IsNoEval(runs.error()));
    EXPECT_EQ(runs.error().Text(), R"(graphql response missing "runs" field)");
  }
  {
    ScriptedTransport transport;
    // Runs keep the order received (r2 before r1). Total is the registry's count, 7, which is
    // independent of the page size of 2 passed as take.
    auto runs = ListEvalRuns(client(answering(transport, R"({"eval":{"runs":{"data":[{"id":"r2"},{"id":"r1"}],)"
                                                         R"("total":7}}})")),
                             "w", "p", "1", 2, 0);
    ASSERT_TRUE(runs.ok());
    ASSERT_EQ(runs->Data.size(), 2u);
    EXPECT_EQ(runs->Data[0].ID, "r2");
    EXPECT_EQ(runs->Total, 7);
  }
  // DeleteEval maps true to true, and both false and null to false.
  for (const auto& [data, want] : std::vector<std::pair<std::string, bool>>{
           {R"({"deleteEval":true})", true}, {R"({"deleteEval":false})", false}, {R"({"deleteEval":null})", false}}) {
    SCOPED_TRACE(data);
    ScriptedTransport transport;
    auto deleted = DeleteEval(client(answering(transport, data)), "w", "p", "1");
    ASSERT_TRUE(deleted.ok());
    EXPECT_EQ(*deleted, want);
  }
  {
    ScriptedTransport transport;
    auto yaml = GetEvalYaml(client(answering(transport, R"({"evalYaml":"description: x"})")), "w", "p", "1");
    ASSERT_TRUE(yaml.ok());
    EXPECT_EQ(*yaml, "description: x");
  }
  {
    ScriptedTransport transport;
    // A string where totalScore needs a number fails the whole call; the decode error text is
    // prefixed with "decoding graphql data: ".
    auto run = GetEvalRun(client(answering(transport, R"({"evalRun":{"totalScore":"high"}})")), "r");
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error().Text(), "decoding graphql data: json: cannot unmarshal string into Go value of type float64");
  }
  {
    // A watch's poll carries its time limit down to the transport; other
    // requests carry none.
    ScriptedTransport transport;
    // Two answers for two calls, consumed in order.
    answering(transport, R"({"evalRun":{"id":"r"}})");
    answering(transport, R"({"evalRun":{"id":"r"}})");
    // The 1500 ms limit given to the poll must reach the first recorded request's timeout, while
    // the call without a limit records zero.
    ASSERT_TRUE(GetEvalRun(client(transport), "r", std::chrono::milliseconds(1500)).ok());
    ASSERT_TRUE(GetEvalRun(client(transport), "r").ok());
    ASSERT_EQ(transport.requests.size(), 2u);
    EXPECT_EQ(transport.requests[0].timeout, std::chrono::milliseconds(1500));
    EXPECT_EQ(transport.requests[1].timeout, std::chrono::milliseconds(0));
  }
}

// Encoding failures come back as "error: ..." text, so a failing comparison shows the reason
// instead of aborting the test.
std::string printed(const base::JSONValue& value) {
  auto text = base::EncodeJSON(value);
  return text.ok() ? *text : "error: " + text.error().Text();
}

// Each case decodes `raw` into a default record and prints it back. The expected text shows
// members printed in declaration order whatever the input order, absent plain members as zero
// values and absent optionals as null. For example, an Eval without createdAt prints the zero
// time, and updatedAt keeps its ".5" fraction and its offset.
TEST(EvalRecordsTest, JSONFormsKeepOrderNullsAndRawValues) {
  struct Case {
    std::string name;
    std::function<base::Result<base::JSONValue>(std::string_view)> read;
    std::string raw;
    std::string json;
  };
  // Captures the record by value and copies it on every call, so each decode starts from a default
  // record; CUECARD_TRY returns a decode error before ToJSON runs.
  auto reader = [](auto record) {
    return [record](std::string_view raw) mutable -> base::Result<base::JSONValue> {
      auto copy = record;
      CUECARD_TRY(copy.UnmarshalJSON(raw));
      return copy.ToJSON();
    };
  };
  // In the detail case, raw members keep their key order (z before a) and numbers as written
  // ("input":[1.0]), but their spacing is compacted and "<" and ">" come out escaped. A case
  // without renderedPrompts prints an empty list, not null.
  const std::vector<Case> cases = {
      {"issue: blocking absent is null", reader(EvalYamlIssue{}), R"({"message":"m","line":3})",
       R"({"path":"","line":3,"column":0,"message":"m","code":"","blocking":null})"},
      {"parse result: empty lists print null", reader(EvalYamlParseResult{}), R"({"errors":[],"warnings":null})",
       R"({"errors":null,"warnings":null})"},
      {"parse result keeps order", reader(EvalYamlParseResult{}),
       R"({"warnings":[{"path":"w"}],"errors":[{"path":"a","blocking":false},{"path":"b","blocking":true}]})",
       R"({"errors":[{"path":"a","line":0,"column":0,"message":"","code":"","blocking":false},)"
       R"({"path":"b","line":0,"column":0,"message":"","code":"","blocking":true}],)"
       R"("warnings":[{"path":"w","line":0,"column":0,"message":"","code":"","blocking":null}]})"},
      {"eval", reader(Eval{}),
       R"({"updatedAt":"2025-02-01T00:00:00.5+01:00","passingThreshold":0.8,"id":"e1","datasetVersionId":"d"})",
       R"({"id":"e1","description":"","promptVersionId":"","datasetVersionId":"d","passingThreshold":0.8,)"
       R"("createdAt":"0001-01-01T00:00:00Z","updatedAt":"2025-02-01T00:00:00.5+01:00"})"},
      {"bare run: optional members null", reader(EvalRun{}), R"({"id":"r"})",
       R"({"id":"r","evalId":"","status":"","verdict":"","provider":"","model":"","totalScore":0,)"
       R"("passingThreshold":null,"processedCases":0,"errorMessage":"","detailAvailable":false,)"
       R"("createdAt":"0001-01-01T00:00:00Z","startedAt":null,"finishedAt":null})"},
      {"full run", reader(EvalRun{}),
       R"({"finishedAt":"2025-01-01T10:05:00Z","startedAt":"2025-01-01T10:00:01Z","createdAt":"2025-01-01T10:00:00Z",)"
       R"("detailAvailable":true,"errorMessage":"","processedCases":12,"passingThreshold":1,"totalScore":0.75,)"
       R"("model":"gpt-4o","provider":"OPENAI","verdict":"PASSED","status":"SUCCEEDED","evalId":"e","id":"r"})",
       R"({"id":"r","evalId":"e","status":"SUCCEEDED","verdict":"PASSED","provider":"OPENAI","model":"gpt-4o",)"
       R"("totalScore":0.75,"passingThreshold":1,"processedCases":12,"errorMessage":"","detailAvailable":true,)"
       R"("createdAt":"2025-01-01T10:00:00Z","startedAt":"2025-01-01T10:00:01Z","finishedAt":"2025-01-01T10:05:00Z"})"},
      {"detail with raw values as received", reader(EvalRunDetail{}),
       R"({"id":"r","caseDetails":[{"caseIndex":2,"passed":true,"resolvedInputs":{"z": 1, "a": "<x>"},)"
       R"("outputParsed":null,"state":{},"questions":[{"key":"k","options":["b","a"]}],)"
       R"("assertions":[{"evalRunAssertionId":"a1","passed":true}],)"
       R"("judges":[{"evalRunJudgeId":"j1","score":0.7,"input":[1.0],"renderedPrompts":[{"fileName":"f","role":"user","renderedPrompt":"t"}]}]}],)"
       R"("judges":[{"id":"j1","alias":"tone"}],"assertions":[{"id":"a1","ordinal":1,"kind":"SCHEMA"}]})",
       R"({"id":"r","evalId":"","status":"","verdict":"","provider":"","model":"","totalScore":0,)"
       R"("passingThreshold":null,"processedCases":0,"errorMessage":"","detailAvailable":false,)"
       R"("createdAt":"0001-01-01T00:00:00Z","startedAt":null,"finishedAt":null,)"
       R"("assertions":[{"id":"a1","ordinal":1,"label":"","kind":"SCHEMA","definition":"","status":"","result":"",)"
       R"("errorMessage":""}],"judges":[{"id":"j1","alias":"tone","promptVersionId":"","provider":"","model":""}],)"
       R"("caseDetails":[{"caseIndex":2,"passed":true,"resolvedInputs":{"z":1,"a":"\u003cx\u003e"},"outputRaw":"",)"
       R"("outputParsed":null,"state":{},"questions":[{"key":"k","question":"","options":["b","a"]}],)"
       R"("assertions":[{"evalRunAssertionId":"a1","passed":true,"error":"","message":""}],)"
       R"("judges":[{"evalRunJudgeId":"j1","input":[1.0],"output":null,"score":0.7,"error":"",)"
       R"("renderedPrompts":[{"fileName":"f","role":"user","renderedPrompt":"t"}]}],"renderedPrompts":[],)"
       R"("providerError":""}]})"},
  };
  // The decode must succeed before the printed text is compared; the error text is shown if it
  // does not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto json = c.read(c.raw);
    ASSERT_TRUE(json.ok()) << json.error().Text();
    EXPECT_EQ(printed(*json), c.json);
  }
}

// Only an explicit true blocks; both an absent value and false do not.
TEST(EvalRecordsTest, BlockingAndAbsence) {
  EvalYamlIssue issue;
  EXPECT_FALSE(issue.IsBlocking());
  issue.Blocking = false;
  EXPECT_FALSE(issue.IsBlocking());
  issue.Blocking = true;
  EXPECT_TRUE(issue.IsBlocking());

  // isRawJSONAbsent treats empty text, null and whitespace around either as absent.
  for (std::string_view raw : {"", "null", "  null\n", "\t"}) {
    SCOPED_TRACE(raw);
    EXPECT_TRUE(isRawJSONAbsent(raw));
  }
  // Falsy or empty JSON values are still present; a quoted "null" is a string, not null.
  for (std::string_view raw : {"0", "{}", "[]", "\"null\"", "false"}) {
    SCOPED_TRACE(raw);
    EXPECT_FALSE(isRawJSONAbsent(raw));
  }
}

}  // namespace
}  // namespace cuecard::userapi
