/*
 * Tests for the registry client. Each test queues answers on a ScriptedTransport, builds a client
 * with NewClient (endpoint, key, workspace, verbose flag, transport and, optionally, a trace
 * stream), makes one call, then checks the returned result or error text and the requests the
 * transport recorded. Answers are used in queue order, one per request, and a request with no
 * queued answer fails with "no answer scripted". The tests cover request headers and exact bodies,
 * ValidatePrompts' mapping of aliased errors back to names, transport, status and decoding
 * failures, the mapping of version answers into records, collection listing, and keeping the key
 * out of errors and the trace.
 */
#include "fetcher/fetcher.h"

#include <deque>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/json.h"

namespace cuecard::fetcher {
namespace {

using base::Error;
using base::ErrorKind;
using base::HttpRequest;
using base::HttpResponse;
using base::Result;

// The transport is scripted, so no connection is made; the URL only has to match the request URL
// and the texts of the expected errors and trace.
constexpr char kEndpoint[] = "http://127.0.0.1:9/graphql";

// The fetch query the client must send, compared byte for byte inside the JSON body; its quotes
// need no escaping there.
constexpr char kFetchDocument[] =
    "query ($constraint:String!$promptName:ID!$status:PromptVersionStatus){prompt(promptName: $promptName)"
    "{description,kind,version(constraint: $constraint, status: $status){version,status,metadata,outputSchema,"
    "modelConfig{provider,model,parameters},files{name,content,isEntrypoint,format,inputSchema,"
    "optionInputSchema,schemaWarnings},tools{alias,toolVersion{version,status,modelDescription,inputSchema,"
    "outputSchema,metadata,tool{name,workspace{name}}}},decisionSpec}}}";

// Answers requests from a script and keeps what was sent.
class ScriptedTransport final : public base::Transport {
 public:
  // The request is recorded before any answer is chosen, so even a failing call leaves its request
  // for the test to inspect.
  Result<HttpResponse> RoundTrip(const HttpRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return Error("no answer scripted");
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // Scripted answers carry no headers; the one-argument form answers with status 200.
  void Answer(int status, std::string body) { answers.push_back(HttpResponse{status, {}, std::move(body)}); }
  void Answer(std::string body) { Answer(200, std::move(body)); }

  // Both fields are public: tests read the requests and push whole Results, including transport
  // errors, onto the answers.
  std::vector<HttpRequest> requests;
  std::deque<Result<HttpResponse>> answers;
};

// Headers are written in the order the client set them, one per line, so a comparison also checks
// their order.
std::string headerLines(const HttpRequest& request) {
  std::string out;
  for (const auto& header : request.headers) out += header.name + ": " + header.value + "\n";
  return out;
}

// CUECARD_TESTDATA names the testdata directory; the file is read whole in binary mode so golden
// texts compare exactly, line ends included.
std::string readTestdata(const std::string& name) {
  std::ifstream in(std::string(CUECARD_TESTDATA) + "/fetcher/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cache form of a record, which is what the fetcher's output is for.
std::string cacheForm(const generator::PromptData& data) { return generator::MarshalPromptData(data).value(); }

// Wraps a prompt's JSON in the data.prompt envelope of a GraphQL answer.
std::string promptAnswer(const std::string& prompt) { return R"({"data":{"prompt":)" + prompt + "}}"; }

// versionAnswer("null") gives {"data":{"prompt":{"description":"Says
// hello","kind":"LLM","version":null}}}; the version text is inserted unquoted, so callers pass
// raw JSON.
std::string versionAnswer(const std::string& version, const std::string& kind = "LLM") {
  return promptAnswer(R"({"description":"Says hello","kind":")" + kind + R"(","version":)" + version + "}");
}

// Content-Type and X-Client are always sent, in that order; Authorization is added only for a
// non-empty key and X-Workspace only for a non-empty workspace.
TEST(RequestTest, HeadersCarryKeyAndWorkspaceOnlyWhenSet) {
  struct Case {
    std::string name;
    std::string key;
    std::string workspace;
    std::string headers;
  } cases[] = {
      {"key and workspace", "sk-123", "acme",
       "Content-Type: application/json\nAuthorization: Bearer sk-123\nX-Client: cli\nX-Workspace: acme\n"},
      {"anonymous", "", "acme", "Content-Type: application/json\nX-Client: cli\nX-Workspace: acme\n"},
      {"no workspace", "sk-123", "",
       "Content-Type: application/json\nAuthorization: Bearer sk-123\nX-Client: cli\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    // A null collection is a successful empty answer, so the call succeeds and only the request is
    // under test.
    transport.Answer(R"({"data":{"promptCollection":null}})");
    auto client = NewClient(kEndpoint, c.key, c.workspace, false, transport);
    ASSERT_TRUE(client->ListCollectionPrompts("team").ok());
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].method, "POST");
    EXPECT_EQ(transport.requests[0].url, kEndpoint);
    EXPECT_EQ(headerLines(transport.requests[0]), c.headers);
  }
}

TEST(RequestTest, BodiesAreTheExactDocumentsWithSortedVariables) {
  ScriptedTransport transport;
  auto client = NewClient(kEndpoint, "sk", "acme", false, transport);
  // Each answer is queued just before its call; the results are not needed, only the recorded
  // bodies.
  transport.Answer(versionAnswer("null"));
  (void)client->FetchPromptVersion("greet<ing>", "^1.2", kStatusPublished);
  transport.Answer(R"({"data":{"promptCollection":null}})");
  (void)client->ListCollectionPrompts("team");
  // The names exercise the alias rule: "-", the quote and the backslash each become "_", and the
  // two non-ASCII bytes together give a single "_", while the bytes themselves pass through the
  // body unescaped.
  transport.Answer(R"({"data":{}})");
  (void)client->ValidatePrompts({"greeting", "sum-up", "a\"b\\c", "h\xC3\xA9llo"});

  ASSERT_EQ(transport.requests.size(), 3u);
  EXPECT_EQ(transport.requests[0].body,
            std::string(R"({"query":")") + kFetchDocument +
                R"(","variables":{"constraint":"^1.2","promptName":"greet\u003cing\u003e","status":"PUBLISHED"}})"
                "\n");
  EXPECT_EQ(transport.requests[1].body,
            R"({"query":"query ($name:ID!){promptCollection(name: $name){prompts{name}}}","variables":{"name":"team"}})"
            "\n");
  // The GraphQL string literal escapes the quote and the backslash; the
  // JSON body escapes them once more.
  EXPECT_EQ(transport.requests[2].body,
            R"({"query":"query ValidatePrompts { prompt_greeting: prompt(promptName: \"greeting\") { name } )"
            R"(prompt_sum_up: prompt(promptName: \"sum-up\") { name } )"
            R"(prompt_a_b_c: prompt(promptName: \"a\\\"b\\\\c\") { name } )"
            "prompt_h_llo: prompt(promptName: \\\"h\xC3\xA9llo\\\") { name } }\"}\n");
}

// An empty name list succeeds at once without any request.
TEST(ValidatePromptsTest, NoNamesSendsNothing) {
  ScriptedTransport transport;
  auto client = NewClient(kEndpoint, "", "acme", false, transport);
  EXPECT_TRUE(client->ValidatePrompts({}).ok());
  EXPECT_TRUE(transport.requests.empty());
}

// An error whose path starts with a prompt's alias turns the whole answer into a validation error
// naming the prompts in error order, repeats kept. When two names share an alias the later name is
// reported. Errors off the aliases are dropped once any error names a prompt; when none does, the
// messages are joined with "; " as a GraphQL error.
TEST(ValidatePromptsTest, ErrorsOnAliasesNameTheMissingPrompts) {
  struct Case {
    std::string name;
    std::vector<std::string> prompts;
    std::string answer;
    ErrorKind kind;
    std::string error;  // empty: success
  } cases[] = {
      {"all found", {"greeting"}, R"({"data":{"prompt_greeting":{"name":"greeting"}}})", ErrorKind::kGeneric, ""},
      {"empty error list", {"greeting"}, R"({"data":{},"errors":[]})", ErrorKind::kGeneric, ""},
      {"missing in error order",
       {"a", "b", "c"},
       R"({"data":null,"errors":[{"message":"x","path":["prompt_c"]},{"message":"y","path":["prompt_a"]}]})",
       ErrorKind::kValidation,
       "prompts not found: c, a"},
      {"two errors on one alias",
       {"a"},
       R"({"errors":[{"message":"x","path":["prompt_a"]},{"message":"y","path":["prompt_a","name"]}]})",
       ErrorKind::kValidation,
       "prompts not found: a, a"},
      {"shared alias names the later prompt",
       {"a-b", "a.b"},
       R"({"errors":[{"message":"x","path":["prompt_a_b"]}]})",
       ErrorKind::kValidation,
       "prompts not found: a.b"},
      {"errors off the aliases are dropped when one names a prompt",
       {"a"},
       R"({"errors":[{"message":"x"},{"message":"y","path":["prompt_a"]},{"message":"z","path":["other"]}]})",
       ErrorKind::kValidation,
       "prompts not found: a"},
      {"errors without path",
       {"a"},
       R"({"errors":[{"message":"unauthorized","extensions":{"code":"UNAUTHENTICATED"}},{"message":"try later"}]})",
       ErrorKind::kGraphQL,
       "graphql error: unauthorized; try later"},
      {"path not starting with a string",
       {"a"},
       R"({"errors":[{"message":"boom","path":[0,"prompt_a"]}]})",
       ErrorKind::kGraphQL,
       "graphql error: boom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    transport.Answer(c.answer);
    auto client = NewClient(kEndpoint, "sk", "acme", false, transport);
    auto status = client->ValidatePrompts(c.prompts);
    // An empty expected error means success; the error text is printed if the call failed anyway.
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().Text();
      continue;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Text(), c.error);
    EXPECT_TRUE(status.error().Is(c.kind));
  }
}

// With several errors, the GraphQL error found inside the result keeps the extensions.code of the
// first error as its Detail, even when a later error has none.
TEST(ValidatePromptsTest, GraphQLErrorKeepsTheFirstCode) {
  ScriptedTransport transport;
  transport.Answer(R"({"errors":[{"message":"a","extensions":{"code":"FORBIDDEN"}},{"message":"b"}]})");
  auto status = NewClient(kEndpoint, "", "acme", false, transport)->ValidatePrompts({"x"});
  ASSERT_FALSE(status.ok());
  auto graphql = status.error().Find(ErrorKind::kGraphQL);
  ASSERT_TRUE(graphql.has_value());
  EXPECT_EQ(graphql->Detail(), "FORBIDDEN");
}

// Every case makes exactly one request and prefixes its text with "fetching prompt version: ". The
// status line adds the reason phrase only for known codes (299 has none), the body is quoted with
// escapes, a whitespace-only body reads as EOF and a cut-off one as unexpected EOF.
TEST(FailureTest, TransportStatusAndDecodingFailures) {
  struct Case {
    std::string name;
    Result<HttpResponse> answer;
    std::string error;
  } cases[] = {
      {"transport", Error("Post \"http://127.0.0.1:9/graphql\": EOF"),
       "fetching prompt version: Post \"http://127.0.0.1:9/graphql\": EOF"},
      {"server error", HttpResponse{500, {}, "oops\n"},
       "fetching prompt version: non-200 OK status code: 500 Internal Server Error body: \"oops\\n\""},
      {"unauthorized", HttpResponse{401, {}, ""},
       "fetching prompt version: non-200 OK status code: 401 Unauthorized body: \"\""},
      {"unknown status", HttpResponse{299, {}, "x"},
       "fetching prompt version: non-200 OK status code: 299 body: \"x\""},
      {"empty body", HttpResponse{200, {}, " \n"}, "fetching prompt version: EOF"},
      {"cut-off body", HttpResponse{200, {}, R"({"data":{"prompt")"}, "fetching prompt version: unexpected EOF"},
      {"not JSON", HttpResponse{200, {}, "<html>"},
       "fetching prompt version: invalid character '<' looking for beginning of value"},
      {"not an object", HttpResponse{200, {}, "[]"},
       "fetching prompt version: json: cannot unmarshal array into Go value of type fetcher.graphqlResponse"},
      {"errors not a list", HttpResponse{200, {}, R"({"errors":{"message":"x"}})"},
       "fetching prompt version: json: cannot unmarshal object into Go value of type []fetcher.graphqlError"},
      {"graphql errors", HttpResponse{200, {}, R"({"data":null,"errors":[{"message":"a"},{"message":"b"}]})"},
       "fetching prompt version: graphql error: a; b"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    // The answer is pushed as a Result so that a transport error can be scripted as well as a
    // response.
    transport.answers.push_back(c.answer);
    auto data = NewClient(kEndpoint, "sk", "acme", false, transport)->FetchPromptVersion("p", "*", kStatusPublished);
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().Text(), c.error);
    EXPECT_EQ(transport.requests.size(), 1u) << "no retry";
  }
}

// Status 201 is decoded like 200, while 299 in the failure cases is refused.
TEST(FailureTest, CreatedIsAnAnswer) {
  ScriptedTransport transport;
  transport.Answer(201, R"({"data":{"promptCollection":{"prompts":[{"name":"a"}]}}})");
  auto members = NewClient(kEndpoint, "", "acme", false, transport)->ListCollectionPrompts("team");
  ASSERT_TRUE(members.ok()) << members.error().Text();
  EXPECT_EQ(*members, std::vector<std::string>{"a"});
}

// Answers of the registry and the cache form of the records made from them.
TEST(FetchPromptVersionTest, MapsTheAnswer) {
  // Each name.answer.json is decoded and its cache form compared with name.want.json; the line
  // feed is added because the golden file ends with one.
  for (const std::string name : {"full", "bare", "decision"}) {
    SCOPED_TRACE(name);
    ScriptedTransport transport;
    transport.Answer(readTestdata(name + ".answer.json"));
    auto data = NewClient(kEndpoint, "", "acme", false, transport)->FetchPromptVersion("greeting", "^1", kStatusPublished);
    ASSERT_TRUE(data.ok()) << data.error().Text();
    EXPECT_EQ(cacheForm(*data) + "\n", readTestdata(name + ".want.json"));
  }
}

// Numbers inside free-form JSON values decode as floating point at every depth, including inside
// arrays and nested objects.
TEST(FetchPromptVersionTest, NumbersOfJSONValuesAreDoubles) {
  ScriptedTransport transport;
  transport.Answer(versionAnswer(R"({"version":"1.0.0","metadata":{"n":3,"list":[1,{"m":2}]}})"));
  auto data = NewClient(kEndpoint, "", "acme", false, transport)->FetchPromptVersion("p", "*", kStatusPublished);
  ASSERT_TRUE(data.ok()) << data.error().Text();
  const auto& metadata = *data->Metadata;
  EXPECT_TRUE(metadata["n"].is_number_float());
  EXPECT_TRUE(metadata["list"][0].is_number_float());
  EXPECT_TRUE(metadata["list"][1]["m"].is_number_float());
}

// Kind and Decision are kept only when the kind is exactly "SYSTEM_ONE" and the spec is not null;
// in every other case Kind comes back empty and there is no Decision, even for an "LLM" prompt.
TEST(FetchPromptVersionTest, DecisionSpecOnlyForSystemOne) {
  const std::string spec = R"({"questions":{"ok":{"type":"noul","criteria":{"yes":"y","no":"n"}}}})";
  struct Case {
    std::string name;
    std::string kind;
    std::string spec;
    std::string want_kind;
    bool want_spec;
  } cases[] = {
      {"decision prompt", "SYSTEM_ONE", spec, "SYSTEM_ONE", true},
      {"decision kind without spec", "SYSTEM_ONE", "null", "", false},
      {"spec on an ordinary prompt", "LLM", spec, "", false},
      {"kind compared exactly", "system_one", spec, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    transport.Answer(versionAnswer(R"({"version":"1.0.0","decisionSpec":)" + c.spec + "}", c.kind));
    auto data = NewClient(kEndpoint, "", "acme", false, transport)->FetchPromptVersion("d", "*", kStatusPublished);
    ASSERT_TRUE(data.ok()) << data.error().Text();
    EXPECT_EQ(data->Kind, c.want_kind);
    ASSERT_EQ(data->Decision.has_value(), c.want_spec);
    if (c.want_spec) {
      ASSERT_EQ(data->Decision->Questions.size(), 1u);
      EXPECT_EQ(data->Decision->Questions[0].ID, "ok");
      EXPECT_EQ(data->Decision->Questions[0].Type, "noul");
    }
  }
}

// A null version, a null prompt and null data all give the same kNoPublishedVersion error, which
// quotes the name with its inner quotes escaped; Detail holds the name unquoted.
TEST(FetchPromptVersionTest, NoMatchingVersion) {
  for (const std::string& answer : {versionAnswer("null"), promptAnswer("null"), std::string(R"({"data":null})")}) {
    SCOPED_TRACE(answer);
    ScriptedTransport transport;
    transport.Answer(answer);
    auto data = NewClient(kEndpoint, "", "acme", false, transport)->FetchPromptVersion("sum \"up\"", "^2.0", kStatusPublished);
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().Kind(), ErrorKind::kNoPublishedVersion);
    EXPECT_EQ(data.error().Text(), R"(no version of "sum \"up\"" matches constraint "^2.0")");
    EXPECT_EQ(data.error().Detail(), "sum \"up\"");
  }
}

// A value of the wrong type anywhere in the version fails the whole fetch, and the decoder's
// type-mismatch wording appears after the fetch prefix.
TEST(FetchPromptVersionTest, ValuesOfTheWrongTypeFailTheAnswer) {
  struct Case {
    std::string name;
    std::string version;
    std::string error;
  } cases[] = {
      {"metadata list", R"({"metadata":[1]})", "json: cannot unmarshal array into Go value of type fetcher.JSON"},
      {"output schema string", R"({"outputSchema":"{}"})",
       "json: cannot unmarshal string into Go value of type fetcher.JSON"},
      {"parameters number", R"({"modelConfig":{"parameters":3}})",
       "json: cannot unmarshal number into Go value of type fetcher.JSON"},
      {"input schema true", R"({"files":[{"inputSchema":true}]})",
       "json: cannot unmarshal bool into Go value of type fetcher.JSON"},
      {"tool metadata list", R"({"tools":[{"alias":"a","toolVersion":{"metadata":[]}}]})",
       "json: cannot unmarshal array into Go value of type fetcher.JSON"},
      {"schema warnings object", R"({"files":[{"schemaWarnings":{}}]})",
       "json: cannot unmarshal object into Go value of type fetcher.SchemaWarningList"},
      {"version number", R"({"version":1})", "json: cannot unmarshal number into Go value of type string"},
      {"entrypoint string", R"({"files":[{"isEntrypoint":"yes"}]})",
       "json: cannot unmarshal string into Go value of type bool"},
      // Read even when the prompt is no decision prompt.
      {"decision spec list", R"({"decisionSpec":[]})",
       "decision spec: json: cannot unmarshal array into Go value of type map[string]json.RawMessage"},
      {"files object", R"({"files":{}})", "json: cannot unmarshal object into Go value of type []fetcher.promptFile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    transport.Answer(versionAnswer(c.version));
    auto data = NewClient(kEndpoint, "", "acme", false, transport)->FetchPromptVersion("p", "*", kStatusPublished);
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().Text(), "fetching prompt version: " + c.error);
  }
}

// Members keep the answer's order; a null collection or a null prompt list gives no members, and
// errors name the collection quoted.
TEST(ListCollectionPromptsTest, MembersInOrder) {
  struct Case {
    std::string name;
    std::string answer;
    std::vector<std::string> members;
    std::string error;
  } cases[] = {
      {"members", R"({"data":{"promptCollection":{"prompts":[{"name":"b"},{"name":"a"}]}}})", {"b", "a"}, ""},
      {"unknown collection", R"({"data":{"promptCollection":null}})", {}, ""},
      {"no prompts", R"({"data":{"promptCollection":{"prompts":null}}})", {}, ""},
      {"graphql error", R"({"errors":[{"message":"denied"}]})", {},
       R"(fetching collection "my team": graphql error: denied)"},
      {"bad member", R"({"data":{"promptCollection":{"prompts":[{"name":7}]}}})", {},
       R"(fetching collection "my team": json: cannot unmarshal number into Go value of type string)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    transport.Answer(c.answer);
    auto members = NewClient(kEndpoint, "", "acme", false, transport)->ListCollectionPrompts("my team");
    if (!c.error.empty()) {
      ASSERT_FALSE(members.ok());
      EXPECT_EQ(members.error().Text(), c.error);
      continue;
    }
    ASSERT_TRUE(members.ok()) << members.error().Text();
    EXPECT_EQ(*members, c.members);
  }
}

// A verbose client writes its trace to the stream; the key is replaced by *** in error texts and
// never appears in the trace, while the trace still shows the method, the URL and the start of the
// body.
TEST(SecretTest, KeyNeverShowsInErrorsOrTrace) {
  const std::string key = "sk-live-SECRET42";
  struct Case {
    std::string name;
    HttpResponse answer;
    std::string error;
  } cases[] = {
      {"echoed in a failing answer", HttpResponse{500, {}, "bad key sk-live-SECRET42"},
       "fetching prompt version: non-200 OK status code: 500 Internal Server Error body: \"bad key ***\""},
      {"echoed in a GraphQL error", HttpResponse{200, {}, R"({"errors":[{"message":"key sk-live-SECRET42 expired"}]})"},
       "fetching prompt version: graphql error: key *** expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    transport.answers.push_back(c.answer);
    std::ostringstream trace;
    auto data = NewClient(kEndpoint, key, "acme", true, transport, trace)->FetchPromptVersion("p", "*", kStatusDraft);
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().Text(), c.error);
    EXPECT_EQ(trace.str().find(key), std::string::npos) << trace.str();
    EXPECT_NE(trace.str().find("[verbose] → POST http://127.0.0.1:9/graphql\n[verbose] Request body: {\"query\""),
              std::string::npos)
        << trace.str();
    // The key still travels in the header.
    EXPECT_EQ(base::HeaderValue(transport.requests[0].headers, "Authorization"), "Bearer " + key);
  }
}

// With verbose off, nothing is written to the trace stream, even on a successful call.
TEST(SecretTest, QuietClientWritesNoTrace) {
  ScriptedTransport transport;
  transport.Answer(R"({"data":{}})");
  std::ostringstream trace;
  ASSERT_TRUE(NewClient(kEndpoint, "k", "acme", false, transport, trace)->ValidatePrompts({"a"}).ok());
  EXPECT_EQ(trace.str(), "");
}

}  // namespace
}  // namespace cuecard::fetcher
