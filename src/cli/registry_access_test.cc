/*
 * Tests the error mapping of registry access and the loading of the registry client. A table of
 * cases sends each error to mapBearer or, for publish cases, to mapPublishError with workspace
 * acme, and checks the resulting text, code and kind. The loading tests point XDG_CONFIG_HOME at a
 * fresh temporary directory for each test and write a credentials file there when one is needed.
 * OneAnswer answers every HTTP request with a fixed body, so the client's URL, bearer header and
 * verbose trace can be checked without a server.
 */
#include "cli/registry_access.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "cli/fake_context_test.h"
#include "userapi/account.h"

namespace cuecard::cli {
namespace {

using base::Error;
using base::ErrorKind;

// Expected text when a rejected bearer token appears anywhere in the error chain, whether the
// error went through mapBearer or mapPublishError.
constexpr char kStale[] = "stored credentials are no longer valid — run `cuecard login` again";
// The tests pass acme without '@', and the message shows @acme.
constexpr char kDisabled[] =
    "CLI publishing is disabled for workspace @acme. A workspace owner or admin must turn on \"Allow CLI and agent "
    "publishing\" in the web app (Settings → Publish rules). This setting cannot be changed from the CLI.";

// As the cases show, the resulting error reads "graphql error: " followed by the message, with
// kind kGraphQL and no error code.
Error graphql(std::string message, std::string code) {
  return userapi::GraphQLError{std::move(message), std::move(code)}.ToError();
}

TEST(MapErrorsTest, BearerAndPublishingRefusals) {
  // publish selects mapPublishError over mapBearer; code is the expected ErrorCode. The cases
  // require the disabled code to be recognised even when wrapped, but only under publishing and
  // only on an exact, case-sensitive match.
  struct Case {
    std::string name;
    Error err;
    bool publish;
    std::string text;
    std::optional<std::string> code;
    ErrorKind kind;
  } cases[] = {
      {"rejected bearer", userapi::ErrBearerRejected(), false, kStale, std::nullopt, ErrorKind::kGeneric},
      {"wrapped rejected bearer", userapi::ErrBearerRejected().Wrap("listing"), false, kStale, std::nullopt,
       ErrorKind::kGeneric},
      {"other error unchanged", graphql("no such prompt", "NOT_FOUND"), false, "graphql error: no such prompt",
       std::nullopt, ErrorKind::kGraphQL},
      {"publishing disabled", graphql("publishing is off", "CLI_PUBLISHING_DISABLED").Wrap("publishing"), true,
       kDisabled, "CLI_PUBLISHING_DISABLED", ErrorKind::kCoded},
      {"publishing disabled outside publish stays a graphql error",
       graphql("publishing is off", "CLI_PUBLISHING_DISABLED"), false, "graphql error: publishing is off",
       std::nullopt, ErrorKind::kGraphQL},
      {"another code when publishing", graphql("version too low", "BAD_VERSION"), true,
       "graphql error: version too low", std::nullopt, ErrorKind::kGraphQL},
      {"code compared exactly", graphql("off", "cli_publishing_disabled"), true, "graphql error: off", std::nullopt,
       ErrorKind::kGraphQL},
      {"rejected bearer when publishing", userapi::ErrBearerRejected(), true, kStale, std::nullopt,
       ErrorKind::kGeneric},
  };
  for (const auto& c : cases) {
    // All cases share one loop, so the trace names the failing case.
    SCOPED_TRACE(c.name);
    Error got = c.publish ? mapPublishError(c.err, "acme") : mapBearer(c.err);
    EXPECT_EQ(got.Text(), c.text);
    EXPECT_EQ(got.ErrorCode(), c.code);
    EXPECT_EQ(got.Kind(), c.kind);
  }
}

// Answers every request with one fixed body and keeps the requests.
class OneAnswer final : public base::Transport {
 public:
  explicit OneAnswer(std::string body) : body_(std::move(body)) {}
  // Always status 200 with no headers, so every request succeeds at the HTTP level; requests lets
  // a test count and inspect them.
  base::Result<base::HttpResponse> RoundTrip(const base::HttpRequest& request) override {
    requests.push_back(request);
    return base::HttpResponse{200, {}, body_};
  }
  std::vector<base::HttpRequest> requests;

 private:
  std::string body_;
};

class LoadClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and the fixture's tests apart; remove_all
    // clears leftovers of an earlier run.
    dir_ = std::filesystem::temp_directory_path() /
           ("registry_access_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Knows only XDG_CONFIG_HOME, so the real environment never decides which credentials file is
  // read.
  base::EnvLookup env() const {
    std::string config = dir_.string();
    return [config](const std::string& name) -> std::optional<std::string> {
      if (name == "XDG_CONFIG_HOME") return config;
      return std::nullopt;
    };
  }

  // Writes under cuecard/credentials.yaml in the config directory, the file the loader is expected
  // to read.
  void writeCredentials(const std::string& text) {
    std::filesystem::create_directories(dir_ / "cuecard");
    std::ofstream(dir_ / "cuecard" / "credentials.yaml") << text;
  }

  std::filesystem::path dir_;
};

TEST_F(LoadClientTest, NoCredentialsFileMeansNotLoggedIn) {
  testing::FakeContext cmd;
  OneAnswer transport("{}");
  auto access = loadUserAPIClient(cmd, env(), transport);
  ASSERT_FALSE(access.ok());
  EXPECT_EQ(access.error().Text(), "not logged in — run `cuecard login` first");
  // A missing credentials file stops loading before any request reaches the transport.
  EXPECT_TRUE(transport.requests.empty());
}

TEST_F(LoadClientTest, BrokenCredentialsFileIsReportedAsIs) {
  // A sequence where a string is expected; the YAML parser's message comes back prefixed with
  // "parsing credentials".
  writeCredentials("api_key: [1, 2]\n");
  testing::FakeContext cmd;
  OneAnswer transport("{}");
  auto access = loadUserAPIClient(cmd, env(), transport);
  ASSERT_FALSE(access.ok());
  EXPECT_EQ(access.error().Text(),
            "parsing credentials: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string");
}

TEST_F(LoadClientTest, ClientUsesStoredBaseAndKeyAndTracesToTheCommandUnderVerbose) {
  // api_base ends in "//": the request URL below shows the trailing slashes dropped before
  // /graphql, while the stored APIBase keeps them as written.
  writeCredentials("api_base: http://127.0.0.1:9/api//\napi_key: sk-user\nuser_id: u1\nkey_id: k1\n");
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "verbose" : "quiet");
    testing::FakeContext cmd;
    if (verbose) cmd.flags["verbose"] = "true";
    OneAnswer transport(R"({"data":{"me":{"id":"u1","email":"a@example.com"}}})");
    auto access = loadUserAPIClient(cmd, env(), transport);
    ASSERT_TRUE(access.ok()) << access.error().Text();
    EXPECT_EQ(access->Credentials.KeyID, "k1");
    EXPECT_EQ(access->Credentials.APIBase, "http://127.0.0.1:9/api//");
    auto me = userapi::GetMe(access->Client);
    ASSERT_TRUE(me.ok()) << me.error().Text();
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].url, "http://127.0.0.1:9/api/graphql");
    EXPECT_EQ(base::HeaderValue(transport.requests[0].headers, "Authorization"), "Bearer sk-user");
    if (verbose) {
      // The trace goes to the command's error stream: method and URL, request body, then status
      // and response body.
      EXPECT_EQ(cmd.err.str(),
                "[verbose] → POST http://127.0.0.1:9/api/graphql\n"
                "[verbose] Request body: {\"query\":\"query Me { me { id email } }\"}\n"
                "[verbose] ← 200 {\"data\":{\"me\":{\"id\":\"u1\",\"email\":\"a@example.com\"}}}\n");
    } else {
      EXPECT_EQ(cmd.err.str(), "");
    }
  }
}

}  // namespace
}  // namespace cuecard::cli
