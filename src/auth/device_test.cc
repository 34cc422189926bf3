/*
 * Tests the device-code client against a ScriptedTransport that records each request and replays
 * one scripted answer, or reports a refused connection when no answer was scripted. The tests
 * check URL joining, the exact request sent, the decoded fields, each error message word for word,
 * and that sentinels survive wrapping while look-alike errors are not taken for them.
 */
#include "auth/device.h"

#include <gtest/gtest.h>

#include "userapi/fake_transport_test.h"

namespace cuecard::auth {
namespace {

using base::Error;
using userapi::testing::HeaderLines;
using userapi::testing::ScriptedTransport;

TEST(JoinURLTest, TrailingSlashesGo) {
  EXPECT_EQ(joinURL("https://api.example.com", "/oauth/device/code"), "https://api.example.com/oauth/device/code");
  EXPECT_EQ(joinURL("https://api.example.com///", "/x"), "https://api.example.com/x");
  // An empty base leaves just the path, because the slash-trimming loop does nothing on empty
  // input.
  EXPECT_EQ(joinURL("", "/x"), "/x");
}

TEST(RequestDeviceCodeTest, SendsTheLabelAndReadsTheCode) {
  ScriptedTransport transport;
  // The scripted body has an unknown member, extra, which the decoder must skip. It also has an
  // interval of 0, which must decode as 0 rather than be treated as missing.
  transport.Answer(R"({"deviceCode":"dev-1","userCode":"ABCD-EFGH","verificationUri":"https://app/activate",)"
                   R"("interval":0,"expiresIn":600,"extra":true})");
  // The base ends in two slashes, both of which must go. The label holds characters that the JSON
  // encoder escapes, as the body check below shows.
  auto code = RequestDeviceCode(transport, "http://127.0.0.1:9//", "box <1> & (linux)");
  ASSERT_TRUE(code.ok()) << code.error().Text();
  EXPECT_EQ(code->DeviceCode, "dev-1");
  EXPECT_EQ(code->UserCode, "ABCD-EFGH");
  EXPECT_EQ(code->VerificationURI, "https://app/activate");
  EXPECT_EQ(code->Interval, 0);
  EXPECT_EQ(code->ExpiresIn, 600);
  ASSERT_EQ(transport.requests.size(), 1u);
  EXPECT_EQ(transport.requests[0].method, "POST");
  EXPECT_EQ(transport.requests[0].url, "http://127.0.0.1:9/oauth/device/code");
  EXPECT_EQ(HeaderLines(transport.requests[0]), "Content-Type: application/json\n");
  EXPECT_EQ(transport.requests[0].body, R"js({"deviceLabel":"box \u003c1\u003e \u0026 (linux)"})js");
}

TEST(RequestDeviceCodeTest, Failures) {
  struct Case {
    std::string name;
    int status;  // 0: no answer
    std::string body;
    std::string error;
  } cases[] = {
      {"no answer", 0, "",
       "requesting device code: Post \"http://127.0.0.1:9/oauth/device/code\": connection refused"},
      {"other status with the body as received", 503, "busy\n", "device-code request returned 503: busy\n"},
      {"answer not JSON", 200, "<html>",
       "parsing device-code response: invalid character '<' looking for beginning of value"},
      {"interval not a number", 200, R"({"interval":"5"})",
       "parsing device-code response: json: cannot unmarshal string into Go value of type int"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    // An unscripted transport makes the request fail, which RequestDeviceCode wraps as "requesting
    // device code".
    if (c.status != 0) transport.Answer(c.status, c.body);
    auto code = RequestDeviceCode(transport, "http://127.0.0.1:9", "label");
    ASSERT_FALSE(code.ok());
    EXPECT_EQ(code.error().Text(), c.error);
  }
}

// The 400 cases show that only a non-empty string error under status 400 reaches the OAuth
// handling. Everything else yields the status message with the raw body.
TEST(PollTokenTest, AnswersByStatusAndOAuthError) {
  struct Case {
    std::string name;
    int status;  // 0: no answer
    std::string body;
    std::string error;  // empty: a token
    // Defaults to nullopt, so every case that lists no sentinel also asserts that SentinelOf finds
    // none.
    std::optional<Sentinel> sentinel{};
  } cases[] = {
      {"approved", 200, R"({"apiKey":"sk-new","userId":"u1","keyId":"k1"})", ""},
      {"pending", 400, R"({"error":"authorization_pending"})", "authorization pending",
       Sentinel::kAuthorizationPending},
      {"slow down", 400, R"({"error":"slow_down","error_description":"easy"})", "slow down", Sentinel::kSlowDown},
      {"denied", 400, R"({"error":"access_denied"})", "access denied", Sentinel::kAccessDenied},
      {"expired", 400, R"({"error":"expired_token"})", "expired token", Sentinel::kExpiredToken},
      {"other oauth error", 400, R"({"error":"invalid_grant","error_description":"bad code"})",
       "token request failed: invalid_grant (bad code)"},
      {"oauth error compared exactly", 400, R"({"error":"SLOW_DOWN"})", "token request failed: SLOW_DOWN ()"},
      {"400 not JSON", 400, "<html>oops</html>", "token request returned 400: <html>oops</html>"},
      {"400 with empty error", 400, R"({"error":"","error_description":"x"})",
       "token request returned 400: {\"error\":\"\",\"error_description\":\"x\"}"},
      {"400 with error of the wrong type", 400, R"({"error":7})", "token request returned 400: {\"error\":7}"},
      {"oauth error under another status", 401, R"({"error":"authorization_pending"})",
       "token request returned 401: {\"error\":\"authorization_pending\"}"},
      {"token not JSON", 200, "nope", "parsing token response: invalid character 'o' in literal null (expecting 'u')"},
      {"no answer", 0, "", "polling token: Post \"http://127.0.0.1:9/oauth/device/token\": connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    if (c.status != 0) transport.Answer(c.status, c.body);
    auto token = PollToken(transport, "http://127.0.0.1:9/", "dev-1");
    // Every case, failing ones included, must send exactly one request to the joined token URL,
    // with the base's single trailing slash removed.
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].url, "http://127.0.0.1:9/oauth/device/token");
    EXPECT_EQ(transport.requests[0].body, R"({"deviceCode":"dev-1"})");
    if (c.error.empty()) {
      ASSERT_TRUE(token.ok()) << token.error().Text();
      EXPECT_EQ(token->APIKey, "sk-new");
      EXPECT_EQ(token->UserID, "u1");
      EXPECT_EQ(token->KeyID, "k1");
      continue;
    }
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error().Text(), c.error);
    // The error is wrapped first to check that SentinelOf sees through wrapping.
    EXPECT_EQ(SentinelOf(token.error().Wrap("polling")), c.sentinel);
  }
}

TEST(SentinelTest, OnlyTheSentinelsThemselvesAreRecognised) {
  EXPECT_EQ(SentinelOf(ErrSlowDown()), Sentinel::kSlowDown);
  EXPECT_EQ(SentinelOf(ErrExpiredToken().Wrap("a").Wrap("b")), Sentinel::kExpiredToken);
  // A plain Error with a sentinel's text lacks the detail mark, so it is not recognised.
  EXPECT_EQ(SentinelOf(Error("slow down")), std::nullopt);
  EXPECT_EQ(SentinelOf(Error("login denied")), std::nullopt);
}

}  // namespace
}  // namespace cuecard::auth
