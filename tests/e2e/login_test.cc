// login, logout and me run by the real binary against a scripted API: the
// device flow's requests and messages, the credentials file they leave, and
// the outcomes of revoking the key. The API asks for one-second polls, so
// every login that gets as far as polling takes about a second.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api_command_test.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Returns the permission bits including the setuid, setgid and sticky bits (mask 07777), or 0 when
// stat fails, so a missing path fails the 0600 and 0700 checks instead of aborting the test.
unsigned permissions(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// The host part of the default device label.
std::string hostName() {
  // The buffer starts zeroed and gethostname may fill only 255 of its 256 bytes, so the name stays
  // terminated even when truncated.
  std::array<char, 256> buf{};
  if (::gethostname(buf.data(), buf.size() - 1) != 0 || buf[0] == '\0') return "unknown-host";
  return buf.data();
}

// The device-code body the scripted API returns; interval 1 sets the poll spacing, and an
// expires_in of 0 lets a case expire before the first poll.
std::string deviceCodeAnswer(const std::string& verification_uri, int expires_in = 60) {
  return R"({"deviceCode":"dev-123","userCode":"WXYZ-1234","verificationUri":")" + verification_uri +
         R"(","interval":1,"expiresIn":)" + std::to_string(expires_in) + "}";
}

// cck_new_secret is the key the verbose trace must show as ***.
constexpr const char* kTokenAnswer = R"({"apiKey":"cck_new_secret","userId":"user-9","keyId":"key-9"})";

// link is the verification URI with the user code appended; uri is the bare URI named for manual
// entry.
std::string activationPrompt(const std::string& link, const std::string& uri) {
  return "\nVisit this URL in your browser to confirm sign-in:\n\n    " + link +
         "\n\nOr enter the following code manually at " + uri +
         ":\n\n    WXYZ-1234\n\nWaiting for approval...\n";
}

class Login : public APICommandTest {
 protected:
  // Each test starts from the base fixture's logOut.
  Login() { logOut(); }

  // For example, Uri("?lang=en") gives the scripted API's base followed by /device?lang=en.
  std::string Uri(const std::string& query = "") const { return api_.Base() + "/device" + query; }
};

TEST_F(Login, StoresTheIssuedKey) {
  struct Case {
    std::string name;
    std::vector<std::string> extra_args;
    std::map<std::string, std::string> env;
    std::string uri_query;
    std::string link_tail;
    std::string label;
    fs::path file;  // relative to the home directory
  };
  // link_tail shows how the code is attached: "?code=" to a URI with no query, and "&code=" to one
  // that already has "?lang=en". An empty XDG_CONFIG_HOME lands in the same .config path as an
  // unset one.
  const std::vector<Case> cases = {
      {"default label, plain verification URI",
       {},
       {},
       "",
       "?code=WXYZ-1234",
       hostName() + " (linux)",
       ".config/cuecard/credentials.yaml"},
      {"own label, URI with a query, empty XDG_CONFIG_HOME",
       {"--label", "ci runner & co"},
       {{"XDG_CONFIG_HOME", ""}},
       "?lang=en",
       "&code=WXYZ-1234",
       "ci runner & co",
       ".config/cuecard/credentials.yaml"},
      {"XDG_CONFIG_HOME elsewhere",
       {},
       {{"XDG_CONFIG_HOME", "<home>/xdg"}},
       "",
       "?code=WXYZ-1234",
       hostName() + " (linux)",
       "xdg/cuecard/credentials.yaml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both possible credential locations are cleared so each case logs in from scratch and the
    // permission checks see directories this run created.
    fs::remove_all(home_.path() / ".config");
    fs::remove_all(home_.path() / "xdg");
    // Only requests past this count belong to the current case.
    const std::size_t before = api_.Requests().size();
    // Answers queue per path: one pending poll, then the key, so a successful login makes three
    // requests.
    api_.Answer("/oauth/device/code", {200, deviceCodeAnswer(Uri(c.uri_query))});
    api_.Answer("/oauth/device/token", {400, R"({"error":"authorization_pending"})"});
    api_.Answer("/oauth/device/token", {200, kTokenAnswer});
    std::map<std::string, std::string> env = c.env;
    for (auto& [name, value] : env) {
      // The six characters of "<home>" give way to the run's home path; "<home>/xdg" becomes the
      // temporary home followed by /xdg.
      if (value.starts_with("<home>")) value = home_.path().string() + value.substr(6);
    }
    // Trailing slashes of the base are dropped, in the requests and in the
    // stored base.
    env["CUECARD_API_BASE"] = api_.Base() + "//";
    std::vector<std::string> args = {"login"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());

    const Outcome got = run(args, "", env);
    const fs::path file = home_.path() / c.file;
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, activationPrompt(Uri(c.uri_query) + c.link_tail, Uri(c.uri_query)) +
                           "\nLogged in. Credentials saved to " + file.string() + "\n");
    // The stored base lacks the "//" added above, and the four lines come in this order.
    EXPECT_EQ(readFile(file),
              "api_base: " + api_.Base() + "\napi_key: cck_new_secret\nuser_id: user-9\nkey_id: key-9\n");
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_EQ(permissions(file.parent_path()), 0700u);

    const auto requests = api_.Requests();
    ASSERT_EQ(requests.size(), before + 3);
    EXPECT_EQ(requests[before].path, "/oauth/device/code");
    EXPECT_EQ(plain(requests[before].body), nlohmann::json({{"deviceLabel", c.label}}));
    EXPECT_EQ(requests[before].Header("content-type"), "application/json");
    EXPECT_EQ(requests[before].Header("authorization"), "<absent>");
    // Both polls send the identical device code, byte for byte.
    for (std::size_t i : {before + 1, before + 2}) {
      EXPECT_EQ(requests[i].path, "/oauth/device/token");
      EXPECT_EQ(requests[i].body, R"({"deviceCode":"dev-123"})");
    }
  }
}

// A failed or abandoned login leaves no credentials file.
TEST_F(Login, Failures) {
  struct Case {
    std::string name;
    std::vector<APIAnswer> token_answers;
    int expires_in;
    std::string err;
  };
  const std::string expired = "Error: login code expired before approval — run `cuecard login` again\n";
  // "expired before the first poll" queues no token answer and expires in 0 seconds, so the only
  // request is for the device code. A 400 that is not JSON is reported with its raw body.
  const std::vector<Case> cases = {
      {"denied",
       {{400, R"({"error":"access_denied","error_description":"no"})"}},
       60,
       "Error: login denied\n"},
      {"expired on the server", {{400, R"({"error":"expired_token"})"}}, 60, expired},
      {"expired before the first poll", {}, 0, expired},
      {"another OAuth error",
       {{400, R"({"error":"invalid_grant","error_description":"bad code"})"}},
       60,
       "Error: token request failed: invalid_grant (bad code)\n"},
      {"a 400 that is not JSON", {{400, "nope"}}, 60, "Error: token request returned 400: nope\n"},
      {"a server error", {{502, "bad gateway"}}, 60, "Error: token request returned 502: bad gateway\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = api_.Requests().size();
    api_.Answer("/oauth/device/code", {200, deviceCodeAnswer(Uri(), c.expires_in)});
    // Each case queues at most one token answer, and that answer ends the polling.
    for (const auto& answer : c.token_answers) api_.Answer("/oauth/device/token", answer);
    const Outcome got = run({"login"}, "", {{"CUECARD_API_BASE", api_.Base()}});
    EXPECT_EQ(got.status, 1);
    // The prompt is printed in full because the device-code request succeeded before the token
    // failure.
    EXPECT_EQ(got.out, activationPrompt(Uri() + "?code=WXYZ-1234", Uri()));
    EXPECT_EQ(got.err, c.err);
    EXPECT_FALSE(fs::exists(credentialsPath()));
    EXPECT_FALSE(fs::exists(credentialsPath().parent_path()));
    // One device-code request plus one poll per queued answer: no poll is repeated after a
    // terminal error.
    EXPECT_EQ(api_.Requests().size(), before + 1 + c.token_answers.size());
  }

  // A device-code failure ends the login before the prompt.
  api_.Answer("/oauth/device/code", {503, "maintenance"});
  const Outcome refused = run({"login"}, "", {{"CUECARD_API_BASE", api_.Base()}});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Error: device-code request returned 503: maintenance\n");
}

TEST_F(Login, RefusesWhileLoggedIn) {
  logIn();
  const std::string before = readFile(credentialsPath());
  // The refusal comes before any request, so -v has nothing to trace and standard error holds just
  // the error line.
  const Outcome got = run({"login", "-v"}, "", {{"CUECARD_API_BASE", api_.Base()}});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "Error: already logged in (" + credentialsPath().string() +
                         " exists). Run `cuecard logout` first if you want to switch accounts\n");
  EXPECT_EQ(readFile(credentialsPath()), before);
  EXPECT_TRUE(api_.Requests().empty());
}

TEST_F(Login, VerboseTraceMasksTheNewKey) {
  api_.Answer("/oauth/device/code", {200, deviceCodeAnswer(Uri())});
  // Only one token answer, so the first poll succeeds.
  api_.Answer("/oauth/device/token", {200, kTokenAnswer});
  const Outcome got =
      run({"login", "--verbose", "--label", "box"}, "", {{"CUECARD_API_BASE", api_.Base()}});
  EXPECT_EQ(got.status, 0);
  // Request bodies and the device-code answer appear verbatim; only apiKey in the token answer is
  // replaced by ***.
  EXPECT_EQ(got.err, "[verbose] → POST " + api_.Base() + "/oauth/device/code\n" +
                         "[verbose] Request body: {\"deviceLabel\":\"box\"}\n" + "[verbose] ← 200 " +
                         deviceCodeAnswer(Uri()) + "\n" + "[verbose] → POST " + api_.Base() +
                         "/oauth/device/token\n" + "[verbose] Request body: {\"deviceCode\":\"dev-123\"}\n" +
                         "[verbose] ← 200 {\"apiKey\":\"***\",\"userId\":\"user-9\",\"keyId\":\"key-9\"}\n");
  EXPECT_EQ(got.out.find("cck_new_secret"), std::string::npos);
}

// The browser gets the link as one argument, '&' included, with no shell
// in between. A stand-in opener on PATH records what it was given.
TEST_F(Login, OpensTheLinkInTheBrowser) {
  const fs::path bin = home_.path() / "bin";
  const fs::path record = home_.path() / "opened";
  fs::create_directories(bin);
  {
    // The script writes its argument count and first argument to a scratch file and then renames
    // it, so the record appears complete and the wait below never reads a half-written file.
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > " << (home_.path() / "opening").string() << "\nmv "
           << (home_.path() / "opening").string() << " " << record.string() << "\n";
  }
  // Replaces the mode with owner read, write and execute so that the PATH lookup can run the
  // script.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // Under a shell, a space and a semicolon in the URI would split the link or end the command; the
  // recorded count of 1 shows one untouched argument.
  api_.Answer("/oauth/device/code", {200, deviceCodeAnswer(Uri("?a=1 ;b"))});
  api_.Answer("/oauth/device/token", {200, kTokenAnswer});
  const Outcome got = run({"login"}, "",
                              {{"CUECARD_API_BASE", api_.Base()},
                               {"CUECARD_NO_BROWSER", "<unset>"},
                               {"PATH", bin.string() + ":/usr/bin:/bin"}});
  EXPECT_EQ(got.status, 0);
  // The opener runs on its own; login does not wait for it.
  for (int i = 0; i < 500 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(readFile(record), "1\n" + Uri("?a=1 ;b") + "&code=WXYZ-1234\n");
}

TEST_F(Login, LogoutOutcomes) {
  struct Case {
    std::string name;
    APIAnswer answer;
    std::vector<std::string> extra_args;
    std::string input;
    int status;
    std::string out;
    std::string err;
    bool file_kept;
  };
  const std::string could_not =
      "Could not contact the server to revoke the key: graphql request returned 500: down\n";
  const std::string question = "Delete local credentials anyway? [y/N]: ";
  // Replies are trimmed and case-insensitive: "  Y " and "yes" delete, while "yep" and closed
  // input keep the file and exit 1. --force skips the question, and a GraphQL error in a 200
  // answer is treated like an unreachable server.
  const std::vector<Case> cases = {
      {"revoked now",
       {200, R"({"data":{"revokeUserApiKey":true}})"},
       {},
       "",
       0,
       "Revoked stored user API key.\nLocal credentials removed.\n",
       "",
       false},
      {"already revoked",
       {200, R"({"data":{"revokeUserApiKey":false}})"},
       {},
       "",
       0,
       "Stored key was already revoked on the server.\nLocal credentials removed.\n",
       "",
       false},
      {"key no longer valid",
       {401, ""},
       {},
       "",
       0,
       "Stored key was no longer valid on the server.\nLocal credentials removed.\n",
       "",
       false},
      {"server down, user agrees",
       {500, "down"},
       {},
       "  Y \n",
       0,
       could_not + question + "Local credentials removed.\n",
       "",
       false},
      {"server down, user says yes",
       {500, "down"},
       {},
       "yes\n",
       0,
       could_not + question + "Local credentials removed.\n",
       "",
       false},
      {"server down, user declines",
       {500, "down"},
       {},
       "yep\n",
       1,
       could_not + question,
       "Error: aborted; local credentials kept\n",
       true},
      {"server down, no answer",
       {500, "down"},
       {},
       "",
       1,
       could_not + question,
       "Error: aborted; local credentials kept\n",
       true},
      {"server down, forced",
       {500, "down"},
       {"--force"},
       "",
       0,
       could_not + "Local credentials removed.\n",
       "",
       false},
      {"GraphQL error counts as not reached",
       {200, R"({"errors":[{"message":"nope"}]})"},
       {"--force"},
       "",
       0,
       "Could not contact the server to revoke the key: graphql error: nope\nLocal credentials removed.\n",
       "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Logs in afresh for each case, since most cases delete the credentials file.
    logIn();
    const std::size_t before = api_.Requests().size();
    api_.Answer("/graphql", c.answer);
    std::vector<std::string> args = {"logout"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    const Outcome got = run(args, c.input);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(fs::exists(credentialsPath()), c.file_kept);
    const auto requests = api_.Requests();
    // Exactly one revoke attempt per logout, whatever the answer.
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(plain(requests.back().body),
              nlohmann::json({{"query", "mutation RevokeUserApiKey($id: ID!) { revokeUserApiKey(id: $id) }"},
                              {"variables", {{"id", kStoredKeyID}}}}));
    // The revoke request carries the stored user key and no workspace header.
    EXPECT_EQ(requests.back().Header("x-workspace"), "<absent>");
    EXPECT_EQ(requests.back().Header("authorization"), std::string("Bearer ") + kStoredKey);
  }
}

TEST_F(Login, LogoutWithoutCredentials) {
  const Outcome got = run({"logout"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "Not logged in.\n");
  EXPECT_EQ(got.err, "");
  EXPECT_TRUE(api_.Requests().empty());
}

TEST_F(Login, LogoutWithAnUnreachableServerAndForce) {
  logIn();
  // Point the stored base at a port nobody listens on.
  const int port = api_.Port();
  // Replacing the first occurrence of the port digits with 1 redirects the stored base.
  std::string text = readFile(credentialsPath());
  text.replace(text.find(std::to_string(port)), std::to_string(port).size(), "1");
  std::ofstream(credentialsPath()) << text;
  const Outcome got = run({"logout", "--force"});
  EXPECT_EQ(got.status, 0);
  // Only the start and end are fixed; the connection error between them is not compared.
  EXPECT_TRUE(got.out.starts_with("Could not contact the server to revoke the key: graphql request: "))
      << got.out;
  EXPECT_TRUE(got.out.ends_with("\nLocal credentials removed.\n")) << got.out;
  EXPECT_FALSE(fs::exists(credentialsPath()));
}

TEST_F(Login, Me) {
  struct Case {
    std::string name;
    APIAnswer answer;
    bool json;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"text",
       {200, R"({"data":{"me":{"id":"user-1","email":"ada@example.com"}}})"},
       false,
       0,
       "Email: ada@example.com\nID:    user-1\n",
       ""},
      {"JSON",
       {200, R"({"data":{"me":{"email":"a<b@example.com","id":"user-1"}}})"},
       true,
       0,
       "{\n  \"id\": \"user-1\",\n  \"email\": \"a\\u003cb@example.com\"\n}\n",
       ""},
      // me reports its failures as text even under --json.
      {"rejected key", {403, ""}, true, 1, "", std::string("Error: ") + kStaleCredentials + "\n"},
      {"null me",
       {200, R"({"data":{"me":null}})"},
       false,
       1,
       "",
       "Error: graphql response missing \"me\" field\n"},
      {"server error", {500, "oops"}, true, 1, "", "Error: graphql request returned 500: oops\n"},
  };
  // One login serves all cases below.
  logIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    api_.Answer("/graphql", c.answer);
    std::vector<std::string> args = {"me"};
    if (c.json) args.push_back("--json");
    const Outcome got = run(args);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    // The last request is the one this case just made.
    const APIRequest sent = api_.Requests().back();
    // No variables at all: the body holds the document alone.
    EXPECT_EQ(sent.body, R"({"query":"query Me { me { id email } }"})");
    EXPECT_EQ(sent.Header("x-workspace"), "<absent>");
  }

  std::filesystem::remove(credentialsPath());
  // Without credentials, me fails with kNotLoggedIn even under --json.
  const Outcome logged_out = run({"me", "--json"});
  EXPECT_EQ(logged_out.status, 1);
  EXPECT_EQ(logged_out.err, std::string("Error: ") + kNotLoggedIn + "\n");
}

}  // namespace
}  // namespace cuecard::e2e
