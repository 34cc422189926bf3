/*
 * Tests Client::Do and the error helpers against a scripted transport that records each request
 * and replays queued answers, plus two tests over real HTTP against a server running in the same
 * process. Table-driven cases pin the exact URL, body bytes and header order of a request. Further
 * cases map each answer status and envelope shape to an error text, a kind, a GraphQL code and
 * what the data decoder received. The wire tests also check that the X-Workspace header follows
 * each request, and that the verbose trace shows the exchange while hiding keys.
 */
#include "userapi/client.h"

#include <httplib.h>

#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "userapi/fake_transport_test.h"
#include "userapi/prompts.h"

namespace cuecard::userapi {
namespace {

using base::Error;
using base::ErrorKind;
using testing::HeaderLines;
using testing::ScriptedTransport;

constexpr char kBase[] = "http://127.0.0.1:9";

// A record decoder that keeps the raw data it was given.
struct Captured {
  // Tells a decoder call with empty text apart from no call at all; AnswersByStatusAndEnvelope
  // compares it with whether the case expects data.
  bool called = false;
  std::string data;
  // The lambda captures `this`, so the Captured object must outlive the Do call that uses the
  // decoder.
  DataDecoder decoder() {
    return [this](std::string_view raw) {
      called = true;
      data = std::string(raw);
      return base::Status();
    };
  }
};

TEST(DoTest, RequestEnvelopeAndHeaders) {
  struct Case {
    std::string name;
    std::string base;
    Request request;
    std::string url;
    std::string body;
    // One "Name: value" line per header with a trailing newline, in the order Do pushes them.
    std::string headers;
  } cases[] = {
      {"variables sorted, workspace header", kBase,
       Request{"query Q { x }", {{"b", 1}, {"a", {{"z", true}, {"y", "<&>"}}}}, "acme"},
       "http://127.0.0.1:9/graphql",
       R"({"query":"query Q { x }","variables":{"a":{"y":"\u003c\u0026\u003e","z":true},"b":1}})",
       "Content-Type: application/json\nAuthorization: Bearer sk-1\nX-Client: cli\nX-Workspace: acme\n"},
      {"empty variables left out, no workspace header", "http://127.0.0.1:9/api//", Request{"query Me { me { id } }"},
       "http://127.0.0.1:9/api/graphql", R"({"query":"query Me { me { id } }"})",
       "Content-Type: application/json\nAuthorization: Bearer sk-1\nX-Client: cli\n"},
      {"null variables left out", kBase, Request{"q", nullptr, "w"}, "http://127.0.0.1:9/graphql", R"({"query":"q"})",
       "Content-Type: application/json\nAuthorization: Bearer sk-1\nX-Client: cli\nX-Workspace: w\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    transport.Answer(R"({"data":{}})");
    auto client = New(c.base, "sk-1", false, std::cerr, transport);
    // No decoder is given, so only the request side is under test here.
    ASSERT_TRUE(client.Do(c.request).ok());
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].method, "POST");
    EXPECT_EQ(transport.requests[0].url, c.url);
    EXPECT_EQ(transport.requests[0].body, c.body);
    EXPECT_EQ(HeaderLines(transport.requests[0]), c.headers);
  }
}

// An empty key still yields the Authorization header, holding just the scheme word and a space.
TEST(DoTest, EmptyKeyIsStillSentAsBearer) {
  ScriptedTransport transport;
  transport.Answer(R"({"data":{}})");
  ASSERT_TRUE(New(kBase, "", false, std::cerr, transport).Do(Request{"q"}).ok());
  EXPECT_EQ(base::HeaderValue(transport.requests[0].headers, "Authorization"), "Bearer ");
}

TEST(DoTest, AnswersByStatusAndEnvelope) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string error;  // empty: success
    ErrorKind kind = ErrorKind::kGeneric;
    std::string code{};
    std::string data{};  // what the decoder saw; empty: not called
  } cases[] = {
      {"data handed to the decoder", 200, R"({"data":{"x": 1}})", "", ErrorKind::kGeneric, "", R"({"x": 1})"},
      {"empty errors array is success", 200, R"({"errors":[],"data":{"x":1}})", "", ErrorKind::kGeneric, "",
       R"({"x":1})"},
      {"null data reaches the decoder as null", 200, R"({"data":null})", "", ErrorKind::kGeneric, "", "null"},
      {"no data: decoder not called", 200, R"({})", ""},
      {"401", 401, "nope", "bearer token rejected", ErrorKind::kBearerRejected},
      {"403", 403, "", "bearer token rejected", ErrorKind::kBearerRejected},
      {"404 is a rejected bearer, not a missing object", 404, R"({"errors":[{"message":"not found"}]})",
       "bearer token rejected", ErrorKind::kBearerRejected},
      {"500 with the body as received", 500, "upstream down\n", "graphql request returned 500: upstream down\n"},
      {"201 is not success", 201, R"({"data":{}})", "graphql request returned 201: {\"data\":{}}"},
      {"two errors: first only, code kept, data ignored", 200,
       R"({"data":{"x":1},"errors":[{"message":"first","extensions":{"code":"C1"},"path":["x"]},{"message":"second","extensions":{"code":"C2"}}]})",
       "graphql error: first", ErrorKind::kGraphQL, "C1"},
      {"error without extensions", 200, R"({"errors":[{"message":"plain"}]})", "graphql error: plain",
       ErrorKind::kGraphQL, ""},
      {"body not JSON", 200, "<html>", "parsing graphql response: invalid character '<' looking for beginning of value"},
      {"empty body", 200, "", "parsing graphql response: unexpected end of JSON input"},
      {"body a JSON array", 200, "[1]",
       "parsing graphql response: json: cannot unmarshal array into Go value of type userapi.graphqlEnvelope"},
      {"errors not a list", 200, R"({"errors":"bad"})",
       "parsing graphql response: json: cannot unmarshal string into Go value of type []userapi.graphqlError"},
  };
  // Every case sends query "q" with a capturing decoder; the decoder checks at the end also run
  // for failures, which proves the decoder stays untouched on every error path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    // The status overload of Answer, so non-200 statuses and non-JSON bodies can be replayed.
    transport.Answer(c.status, c.body);
    Captured captured;
    auto status = New(kBase, "k", false, std::cerr, transport).Do(Request{"q"}, captured.decoder());
    if (c.error.empty()) {
      ASSERT_TRUE(status.ok()) << status.error().Text();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().Text(), c.error);
      EXPECT_TRUE(status.error().Is(c.kind));
      if (c.kind == ErrorKind::kGraphQL) {
        // Wrapping with "context" checks that Code survives a Wrap, and that Error() rebuilds the
        // same prefixed text from the stripped Message.
        auto graphql = AsGraphQLError(status.error().Wrap("context"));
        ASSERT_TRUE(graphql.has_value());
        EXPECT_EQ(graphql->Code, c.code);
        EXPECT_EQ(graphql->Error(), c.error);
      }
    }
    // An empty expected `data` means no call; this works because every case that reaches the
    // decoder passes non-empty text, a null passing as "null".
    EXPECT_EQ(captured.called, !c.data.empty());
    EXPECT_EQ(captured.data, c.data);
  }
}

// One client serves both calls; the second has nothing scripted, so it checks the wrapping of a
// transport failure rather than of a decoder failure.
TEST(DoTest, DecoderFailureAndTransportFailureAreWrapped) {
  ScriptedTransport transport;
  transport.Answer(R"({"data":{"x":1}})");
  auto client = New(kBase, "k", false, std::cerr, transport);
  auto status = client.Do(Request{"q"}, [](std::string_view) -> base::Status { return Error("bad shape"); });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "decoding graphql data: bad shape");

  status = client.Do(Request{"q"});  // nothing scripted: no answer
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "graphql request: Post \"http://127.0.0.1:9/graphql\": connection refused");
}

// New keeps the base as given, and only Do's URL parse rejects the control character, before
// anything reaches the transport.
TEST(DoTest, MalformedBaseFailsBeforeSending) {
  ScriptedTransport transport;
  auto status = New("http://127.0.0.1:9/a\x7f", "k", false, std::cerr, transport).Do(Request{"q"});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "parse \"http://127.0.0.1:9/a\\x7f/graphql\": invalid control character in URL");
  EXPECT_TRUE(transport.requests.empty());
}

// The negative checks pin that matching goes by kind, and for no-eval also by mark, not by text:
// errors built from the same strings do not match.
TEST(ErrorsTest, SentinelsAndMissingField) {
  EXPECT_EQ(ErrBearerRejected().Text(), "bearer token rejected");
  EXPECT_TRUE(IsBearerRejected(ErrBearerRejected().Wrap("a").Wrap("b")));
  EXPECT_EQ(ErrNoEval().Text(), "no eval configured for this version");
  EXPECT_TRUE(IsNoEval(ErrNoEval().Wrap("listing runs")));
  EXPECT_FALSE(IsNoEval(Error("no eval configured for this version")));
  EXPECT_FALSE(IsBearerRejected(Error("bearer token rejected")));
  EXPECT_FALSE(AsGraphQLError(Error("graphql error: x")).has_value());
  EXPECT_EQ(errMissingData("prompt.version").Text(), "graphql response missing \"prompt.version\" field");
  // The quote inside the name comes out backslash-escaped by base::Quote.
  EXPECT_EQ(errMissingData("a\"b").Text(), "graphql response missing \"a\\\"b\" field");
}

// The real transport against a registry on 127.0.0.1.
class WireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      paths_.push_back(req.path);
      workspaces_.push_back(req.has_header("X-Workspace") ? req.get_header_value("X-Workspace") : "<none>");
      res.status = status_;
      res.set_content(answer_, "application/json");
    });
    // One request per connection, so that stopping never waits on an idle
    // kept-alive connection.
    server_.set_keep_alive_max_count(1);
    // Binding to a free port before the listener thread starts makes base() known up front; the
    // loop below then waits until the server is running.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  void TearDown() override {
    // stop must come before join, because listen_after_bind blocks until the server stops.
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> paths_;
  std::vector<std::string> workspaces_;
  int status_ = 200;
  std::string answer_;
};

TEST_F(WireTest, PostsToGraphqlUnderTheBaseAndTracesWhenVerbose) {
  answer_ = R"({"data":{"prompt":{"name":"greet","apiKey":"sk-echo"}}})";
  std::ostringstream trace;
  // A base with trailing slashes and verbose on; the paths show both requests landed on /graphql,
  // the first carrying workspace acme and the account-level call carrying none.
  auto client = New(base() + "//", "sk-secret", true, trace);
  auto prompt = GetPrompt(client, "acme", "greet");
  ASSERT_TRUE(prompt.ok()) << prompt.error().Text();
  EXPECT_EQ(prompt->Name, "greet");
  auto account = client.Do(Request{"query Me { me { id } }"});
  ASSERT_TRUE(account.ok());
  EXPECT_EQ(paths_, (std::vector<std::string>{"/graphql", "/graphql"}));
  EXPECT_EQ(workspaces_, (std::vector<std::string>{"acme", "<none>"}));
  std::string text = trace.str();
  EXPECT_NE(text.find("[verbose] → POST " + base() + "/graphql\n"), std::string::npos);
  // The answer line must show the apiKey value as ***, and neither the bearer key nor the echoed
  // key may appear anywhere in the trace.
  EXPECT_NE(text.find(R"([verbose] ← 200 {"data":{"prompt":{"name":"greet","apiKey":"***"}}})"), std::string::npos);
  EXPECT_EQ(text.find("sk-secret"), std::string::npos);
  EXPECT_EQ(text.find("sk-echo"), std::string::npos);
}

TEST_F(WireTest, NotFoundFromTheServerIsARejectedBearer) {
  status_ = 404;
  answer_ = "no route";
  // Uses the real transport and the default trace; a 404 with a non-JSON body still maps to
  // kBearerRejected by its status alone.
  auto status = New(base(), "k", false).Do(Request{"q"});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Kind(), ErrorKind::kBearerRejected);
}

}  // namespace
}  // namespace cuecard::userapi
