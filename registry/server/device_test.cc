/*
 * Drives the device sign-in flow end to end against a test server whose codes poll every 5 units
 * of the fake clock and live for 60. The fixture starts a login, polls the token endpoint with the
 * returned device code, scrapes the signed form token from the approval page and posts that form.
 * Tests move clock_ by hand between polls so the server's interval and lifetime checks are hit on
 * purpose. One test walks the token endpoint through each answer, one checks escaping and the
 * refusals of the approval form, and one checks that denied codes stay denied.
 */
#include <cctype>
#include <regex>

#include "registry/server/test_server.h"

namespace cuecard::registry::server {
namespace {

using base::JSONValue;

constexpr const char* kSeed = R"(users:
  - email: ann@example.com
workspaces:
  - name: acme
    members: [{email: ann@example.com, role: owner}]
)";

class DeviceTest : public TestServer {
 protected:
  // The interval of 5 and lifetime of 60 are the amounts the tests advance clock_ by, and the
  // values they expect back as interval and expiresIn.
  void SetUp() override { Start(kSeed, {.device_interval = 5, .device_lifetime = 60}); }

  JSONValue startLogin(const std::string& label) {
    auto answer = Post("/oauth/device/code", base::EncodeJSON(JSONValue{{"deviceLabel", label}}).value());
    EXPECT_EQ(answer.status, 200) << answer.text;
    return answer.body;
  }
  Answer poll(const JSONValue& grant) {
    return Post("/oauth/device/token", base::EncodeJSON(JSONValue{{"deviceCode", grant["deviceCode"]}}).value());
  }
  std::string pollError(const JSONValue& grant) {
    auto answer = poll(grant);
    // Every refused poll answers 400; a body without an error field yields an empty string, which
    // then fails the caller's comparison.
    EXPECT_EQ(answer.status, 400) << answer.text;
    return answer.body.value("error", "");
  }
  // The form token of the approval page of a code.
  std::string formToken(const std::string& user_code) {
    auto page = Get("/device?code=" + user_code);
    std::smatch match;
    // The token is two lowercase hex runs joined by a dot. The static regex is compiled once for
    // all calls, and a page without the field yields an empty string that callers assert against.
    static const std::regex token(R"re(name="token" value="([0-9a-f]+\.[0-9a-f]+)")re");
    if (!std::regex_search(page.text, match, token)) return "";
    return match[1];
  }
  Answer submit(const httplib::Headers& headers, const std::string& form) {
    // Posts carry no Origin header unless a case adds one, so each refusal case can test one check
    // at a time.
    return Post("/device", form, headers, "application/x-www-form-urlencoded");
  }
};

TEST_F(DeviceTest, TokenEndpointWalksThroughTheStates) {
  JSONValue grant = startLogin("box (linux)");
  EXPECT_EQ(grant["verificationUri"], "http://127.0.0.1:" + std::to_string(port_) + "/device");
  EXPECT_EQ(grant["interval"], 5);
  EXPECT_EQ(grant["expiresIn"], 60);
  std::string user_code = grant["userCode"];

  struct Step {
    const char* name;
    int advance;
    const char* error;
  };
  // Each poll restarts the interval, the very first one counts from the start.
  for (const Step& step : {Step{"right after the start", 1, "slow_down"}, Step{"after the interval", 5, "authorization_pending"},
                           Step{"sooner than the interval", 2, "slow_down"}}) {
    SCOPED_TRACE(step.name);
    // Worked through: a poll at start+1 is 1 < 5, so slow_down; start+6 is 5 after that poll, so
    // authorization_pending; start+8 is only 2 after it, so slow_down again.
    clock_ += step.advance;
    EXPECT_EQ(pollError(grant), step.error);
  }
  // Approves directly in the store as ann, without the approval page tested below.
  ASSERT_TRUE(store_->DecideDeviceLogin(user_code, true, "ann@example.com", clock_).ok());
  // This is 5 units after the last poll at start+8, so the poll is not slowed down.
  clock_ += 5;
  auto issued = poll(grant);
  ASSERT_EQ(issued.status, 200) << issued.text;
  EXPECT_EQ(issued.body["userId"], (*store_->FindUser("ann@example.com"))->id);
  std::string key = issued.body["apiKey"];
  EXPECT_TRUE(key.starts_with("cck_"));
  auto me = Graphql("query Me { me { id email } }", nullptr, key, "");
  EXPECT_EQ(me.body["data"]["me"]["email"], "ann@example.com");
  // The store resolves the key to the record the endpoint reported, and that record carries the
  // device label as its label.
  EXPECT_EQ((*store_->LookupUserAPIKey(key))->id, issued.body["keyId"]);
  EXPECT_EQ((*store_->LookupUserAPIKey(key))->label, "box (linux)");

  // The key is handed out once.
  clock_ += 5;
  auto again = poll(grant);
  EXPECT_EQ(again.status, 400);
  // The whole body is compared, so the error_description text is checked too.
  EXPECT_EQ(again.body, JSONValue::parse(R"({"error":"invalid_grant","error_description":"the device code was already used"})"));

  JSONValue denied = startLogin("");
  ASSERT_TRUE(store_->DecideDeviceLogin(denied["userCode"], false, "", clock_).ok());
  clock_ += 5;
  EXPECT_EQ(pollError(denied), "access_denied");

  JSONValue late = startLogin("");
  // A poll exactly the lifetime of 60 after the start already counts as expired.
  clock_ += 60;
  EXPECT_EQ(pollError(late), "expired_token");

  // An unknown device code gets invalid_grant, the same error as a used one; an unparseable body
  // gets invalid_request.
  EXPECT_EQ(pollError(JSONValue{{"deviceCode", "dc_unknown"}}), "invalid_grant");
  auto garbage = Post("/oauth/device/token", "not json");
  EXPECT_EQ(garbage.status, 400);
  EXPECT_EQ(garbage.body["error"], "invalid_request");
}

TEST_F(DeviceTest, ApprovalPageEscapesAndRefusesForeignPosts) {
  JSONValue grant = startLogin("<script>alert(1)</script>");
  std::string code = grant["userCode"];
  auto page = Get("/device?code=" + code);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("<strong>" + code + "</strong>"), std::string::npos);
  EXPECT_NE(page.text.find("(&lt;script&gt;alert(1)&lt;/script&gt;)"), std::string::npos);
  EXPECT_EQ(page.text.find("<script>"), std::string::npos);

  // The percent-encoded code must come back HTML-escaped in the 404 page, quotes included.
  auto unknown = Get("/device?code=%3Cb%3E%22x");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_NE(unknown.text.find("The code &lt;b&gt;&quot;x is unknown"), std::string::npos);

  std::string token = formToken(code);
  ASSERT_FALSE(token.empty());
  EXPECT_NE(formToken(code), token);  // every page has its own
  // Keeps everything up to and including the dot and replaces what follows with 64 '0' characters,
  // so only the part after the dot differs from a real token.
  std::string forged = token.substr(0, token.find('.') + 1) + std::string(64, '0');
  const std::string host = "127.0.0.1:" + std::to_string(port_);
  const std::string good = "code=" + code + "&token=" + token + "&email=ann%40example.com&action=approve";
  struct Case {
    const char* name;
    httplib::Headers headers;
    std::string form;
    int status;
    const char* text;
  };
  // Each case differs from the good form in one thing. The two cross-site cases carry the valid
  // good form, so their origin headers alone cause the 403.
  const Case refused[] = {
      {"another origin", {{"Origin", "http://evil.example"}}, good, 403, "This form was posted from another site."},
      {"cross-site fetch", {{"Sec-Fetch-Site", "cross-site"}}, good, 403, "This form was posted from another site."},
      {"no token", {}, "code=" + code + "&email=ann%40example.com&action=approve", 403,
       "This form is not valid; open the sign-in link again."},
      {"forged signature", {}, "code=" + code + "&token=" + forged + "&email=ann%40example.com&action=approve", 403,
       "This form is not valid; open the sign-in link again."},
      {"token of another code", {}, "code=BBBB-BBBB&token=" + token + "&email=ann%40example.com&action=approve", 403,
       "This form is not valid; open the sign-in link again."},
      {"unknown user", {}, "code=" + code + "&token=" + token + "&email=eve%40example.com&action=approve", 400,
       "user &quot;eve@example.com&quot; not found"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto answer = submit(c.headers, c.form);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_NE(answer.text.find(c.text), std::string::npos) << answer.text;
  }
  // None of the refused posts decided the code: 5 units after the start, the first poll finds it
  // still pending.
  clock_ += 5;
  EXPECT_EQ(pollError(grant), "authorization_pending");

  // The same token used in the refused cases is accepted here, so those attempts did not use it
  // up.
  auto approved = submit({{"Origin", "http://" + host}}, good);
  EXPECT_EQ(approved.status, 200);
  EXPECT_NE(approved.text.find("You can return to your terminal."), std::string::npos);
  clock_ += 5;
  EXPECT_EQ(poll(grant).status, 200);
  // A decided code has no page any more.
  EXPECT_EQ(Get("/device?code=" + code).status, 404);
}

// A denied code, whether denied on the approval page or by the deny
// command, answers access_denied on every later poll and never a key.
TEST_F(DeviceTest, DeniedCodesAnswerAccessDenied) {
  const JSONValue denied_answer =
      JSONValue::parse(R"({"error":"access_denied","error_description":"the user denied the sign-in"})");
  JSONValue on_page = startLogin("box (linux)");
  std::string code = on_page["userCode"];
  std::string token = formToken(code);
  ASSERT_FALSE(token.empty());
  auto page = submit({}, "code=" + code + "&token=" + token + "&action=deny");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("The device was not signed in."), std::string::npos) << page.text;
  // The page of a decided code is gone, and a second decision is refused.
  EXPECT_EQ(Get("/device?code=" + code).status, 404);
  // The token still matches the code, so the 400 comes from the earlier decision rather than from
  // the form check.
  auto again = submit({}, "code=" + code + "&token=" + token + "&email=ann%40example.com&action=approve");
  EXPECT_EQ(again.status, 400);
  EXPECT_NE(again.text.find("code &quot;" + code + "&quot; was already denied"), std::string::npos) << again.text;

  JSONValue by_command = startLogin("");
  std::string lower = by_command["userCode"];
  // Lower-casing the user code shows that the store matches codes regardless of case.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_TRUE(store_->DecideDeviceLogin(lower, false, "", clock_).ok());

  // Two rounds 5 units apart keep every poll out of slow_down and show that the denial is answered
  // on every poll, not just once.
  for (int round = 0; round < 2; ++round) {
    clock_ += 5;
    for (const JSONValue* grant : {&on_page, &by_command}) {
      SCOPED_TRACE((*grant)["userCode"].get<std::string>());
      auto answer = poll(*grant);
      EXPECT_EQ(answer.status, 400);
      EXPECT_EQ(answer.body, denied_answer);
    }
  }
}

}  // namespace
}  // namespace cuecard::registry::server
