/*
 * Tests the login helpers: the activation link's separator choice and unescaped code, the device
 * label fallback, and pollUntilDone's schedule and exits. PollLoop feeds pollUntilDone scripted
 * poll answers and a fake clock that moves only by the waited amounts, recording each wait. Each
 * case therefore checks the exact wait sequence and the final token or error text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "auth/device.h"
#include "cli/registry_commands_prompt.h"

namespace cuecard::cli {
namespace {

using std::chrono::seconds;

TEST(ActivationLink, AppendsTheCodeAsAQueryParameter) {
  struct Case {
    std::string uri;
    std::string code;
    std::string link;
  };
  const std::vector<Case> cases = {
      {"https://app.example/device", "ABCD-1234", "https://app.example/device?code=ABCD-1234"},
      {"https://app.example/device?lang=en", "ABCD-1234",
       "https://app.example/device?lang=en&code=ABCD-1234"},
      // The code goes out as received, not escaped.
      {"https://app.example/device", "a b&c", "https://app.example/device?code=a b&c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(activationLink(c.uri, c.code), c.link);
  }
}

TEST(DefaultDeviceLabel, NamesHostAndSystem) {
  EXPECT_EQ(defaultDeviceLabel("build-7", "linux"), "build-7 (linux)");
  EXPECT_EQ(defaultDeviceLabel("", "linux"), "unknown-host (linux)");
}

// A clock that only the waits move, and a token endpoint that gives the
// scripted answers in order.
class PollLoop {
 public:
  explicit PollLoop(std::vector<base::Result<auth::Token>> answers) : answers_(std::move(answers)) {}

  base::Result<auth::Token> Run(std::int64_t interval, std::int64_t expires_in) {
    auth::DeviceCode code;
    code.DeviceCode = "dev";
    code.Interval = interval;
    code.ExpiresIn = expires_in;
    return pollUntilDone(code, {
                                   .poll = [this]() -> base::Result<auth::Token> {
                                     // Running past the script yields an error instead of indexing
                                     // out of range, so a case that polls too often fails on its
                                     // error text.
                                     if (polls_ >= answers_.size()) return base::Error("unscripted poll");
                                     return answers_[polls_++];
                                   },
                                   .wait =
                                       [this](seconds d) {
                                         waits.push_back(d.count());
                                         // The clock advances only here, so elapsed time always
                                         // equals the sum of the waits and deadline cases are
                                         // exact.
                                         now_ += d;
                                       },
                                   .now = [this] { return now_; },
                               });
  }

  std::vector<std::int64_t> waits;
  std::size_t polls() const { return polls_; }

 private:
  std::vector<base::Result<auth::Token>> answers_;
  std::size_t polls_ = 0;
  std::chrono::steady_clock::time_point now_{};
};

TEST(PollUntilDone, WaitsAndEnds) {
  const auth::Token token{"cck_k", "user-1", "key-1"};
  const std::string expired = "login code expired before approval — run `cuecard login` again";
  struct Case {
    std::string name;
    std::int64_t interval;
    std::int64_t expires_in;
    std::vector<base::Result<auth::Token>> answers;
    std::vector<std::int64_t> waits;
    std::string error;  // empty: the token arrives
  };
  // In "deadline passes while pending" (interval 5, expiry 12) the clock reads 5 and 10 at the two
  // pending polls, then 15 after the third wait, past 12, so no third poll happens. In "deadline
  // reached exactly" the second wait lands on 10, which is not past 10, so the token is still
  // polled.
  const std::vector<Case> cases = {
      {"approved at once", 2, 60, {token}, {2}, ""},
      {"interval 0 polls every 5 seconds",
       0,
       60,
       {auth::ErrAuthorizationPending(), auth::ErrAuthorizationPending(), token},
       {5, 5, 5},
       ""},
      {"negative interval", -3, 60, {token}, {5}, ""},
      {"slow_down adds 5 seconds each time",
       5,
       600,
       {auth::ErrSlowDown(), auth::ErrSlowDown(), auth::ErrAuthorizationPending(), token},
       {5, 10, 15, 15},
       ""},
      {"denied", 1, 60, {auth::ErrAuthorizationPending(), auth::ErrAccessDenied()}, {1, 1}, "login denied"},
      {"expired on the server", 1, 60, {auth::ErrExpiredToken()}, {1}, expired},
      {"expires in 0 seconds: no poll at all", 1, 0, {}, {1}, expired},
      {"deadline passes while pending",
       5,
       12,
       {auth::ErrAuthorizationPending(), auth::ErrAuthorizationPending()},
       {5, 5, 5},
       expired},
      {"deadline reached exactly still polls", 5, 10, {auth::ErrAuthorizationPending(), token}, {5, 5}, ""},
      {"another OAuth error ends the loop",
       1,
       60,
       {base::Error("token request failed: invalid_grant (bad code)")},
       {1},
       "token request failed: invalid_grant (bad code)"},
      {"a transport failure ends the loop",
       1,
       60,
       {base::Error("polling token: connection refused"), token},
       {1},
       "polling token: connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PollLoop loop(c.answers);
    auto got = loop.Run(c.interval, c.expires_in);
    // The waits are compared in every case, including error exits, so each case also pins how many
    // rounds ran.
    EXPECT_EQ(loop.waits, c.waits);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().Text();
      EXPECT_EQ(got->APIKey, "cck_k");
      EXPECT_EQ(got->KeyID, "key-1");
      // The poll count is checked only on success, showing the token came from the last scripted
      // answer.
      EXPECT_EQ(loop.polls(), c.answers.size());
      continue;
    }
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), c.error);
  }
}

}  // namespace
}  // namespace cuecard::cli
