// The project workflow as users meet it: install, update, remove and add run
// by the real binary against a fake registry, with their output, exit
// status, the files they leave and the requests they send.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "base/http.h"
#include "fakes/fake_registry.h"
#include "harness.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;
using fakes::FakeFailure;
using fakes::FakeFile;
using fakes::FakePrompt;
using fakes::FakeVersion;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The key the fake workspace accepts; cuecard() passes it as ACME_API_KEY, which the project files
// reference, and TheKeyTravelsOnlyInTheAuthorizationHeader tracks where it ends up.
constexpr const char* kSecret = "sk-acme-4f1c9e";

// A version with one file named main; status defaults to PUBLISHED, and tests pass DRAFT for
// drafts.
FakeVersion fakeVersion(const std::string& number, const std::string& content = "Hello {{name}}",
                        const std::string& status = "PUBLISHED") {
  FakeVersion version;
  version.version = number;
  version.status = status;
  FakeFile file;
  file.name = "main";
  file.content = content;
  version.files.push_back(file);
  return version;
}

// Each version's content names the prompt and version, for example "Hello from greeting 1.2.0", so
// no two versions share content.
FakePrompt fakePrompt(const std::string& name, const std::vector<std::string>& versions,
                      bool is_public = false) {
  FakePrompt prompt;
  prompt.name = name;
  prompt.is_public = is_public;
  prompt.description = "The " + name + " prompt";
  for (const auto& number : versions)
    prompt.versions.push_back(fakeVersion(number, "Hello from " + name + " " + number));
  return prompt;
}

// A local port nothing listens on.
int closedPort() {
  // Binds port 0 on the loopback address so the kernel picks a free port, reads that port back
  // with getsockname, and closes the socket without ever listening, so connections to the port are
  // refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The lock file with its two volatile values replaced by placeholders, after
// checking their form.
std::string normalizedLock(const std::string& text) {
  // The digest must be sha256- followed by 64 lower-case hex digits, and the time must be a UTC
  // timestamp whose optional fraction ends in a non-zero digit. Text of any other shape is left as
  // it is and fails the comparison.
  static const std::regex digest("integrity_sha: sha256-[0-9a-f]{64}\n");
  static const std::regex stamp(R"(resolved_at: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?Z\n)");
  std::string out = std::regex_replace(text, digest, "integrity_sha: SHA\n");
  return std::regex_replace(out, stamp, "resolved_at: TIME\n");
}

// Builds one expected lock entry in its normalized form, with a package line only for aliases.
// lockEntry("@acme/pinned", "1.2.0", "^1.0.0", "@acme/greeting") yields the key line, then package
// '@acme/greeting', version 1.2.0, integrity_sha SHA, constraint ^1.0.0, status PUBLISHED and
// resolved_at TIME. Callers pass the constraint as YAML writes it, so * is given as '*'.
std::string lockEntry(const std::string& key, const std::string& version, const std::string& constraint,
                      const std::string& package = "", const std::string& status = "PUBLISHED") {
  std::string text = "    '" + key + "':\n";
  if (!package.empty()) text += "        package: '" + package + "'\n";
  return text + "        version: " + version +
         "\n        integrity_sha: SHA\n        constraint: " + constraint + "\n        status: " + status +
         "\n        resolved_at: TIME\n";
}

// Three entries. greeting under ^1.0.0 resolves to 1.2.0, the highest 1.x among 1.0.0, 1.2.0 and
// 2.0.0. pinned is an alias that fetches greeting under the same constraint. summary takes * and
// gets its only version, 2.0.0.
constexpr const char* kProject =
    "api_keys:\n"
    "    acme: ${ACME_API_KEY}\n"
    "prompts:\n"
    "    '@acme/greeting': ^1.0.0\n"
    "    '@acme/pinned': '@acme/greeting@^1.0.0'\n"
    "    '@acme/summary': '*'\n"
    "output:\n"
    "    language: typescript\n"
    "    file: ./generated/prompts.ts\n";

class Project : public ::testing::Test {
 protected:
  // greeting and summary are not public, while faq is; endpoint_ is stored so a test can point
  // later runs elsewhere.
  void SetUp() override {
    registry_.AddWorkspace("acme", {kSecret});
    registry_.AddPrompt("acme", fakePrompt("greeting", {"1.0.0", "1.2.0", "2.0.0"}));
    registry_.AddPrompt("acme", fakePrompt("summary", {"2.0.0"}));
    registry_.AddPrompt("acme", fakePrompt("faq", {"0.1.0"}, /*is_public=*/true));
    endpoint_ = registry_.Endpoint();
  }

  // Every run gets a clean environment under the test's home, the current endpoint_ and the key;
  // endpoint_ is read at each call.
  Outcome cuecard(std::vector<std::string> args, const std::string& input = "") {
    Launch run;
    run.args = std::move(args);
    run.dir = dir_.path();
    run.env = CleanEnv(home_.path());
    run.env["CUECARD_ENDPOINT"] = endpoint_;
    run.env["ACME_API_KEY"] = kSecret;
    run.input = input;
    return RunCuecard(run);
  }

  // Runs a command that must succeed and forgets the requests it made.
  void ok(std::vector<std::string> args) {
    const Outcome got = cuecard(args);
    ASSERT_EQ(got.status, 0) << got.err;
    registry_.ClearRequests();
  }

  // Opens the file without creating directories, so names under .cuecard work only once an install
  // has made that directory.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_.path() / name, std::ios::binary) << text;
  }

  // "<missing>" tells an absent file apart from an empty one.
  std::string read(const std::string& name) const {
    std::ifstream in(dir_.path() / name, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Sorted names of every entry in .cuecard, directories included, or none if the directory is
  // absent.
  std::vector<std::string> cacheFiles() const {
    std::vector<std::string> names;
    if (!fs::exists(dir_.path() / ".cuecard")) return names;
    for (const auto& entry : fs::directory_iterator(dir_.path() / ".cuecard")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The requests as short lines: "acme validate [greeting summary]",
  // "acme fetch greeting ^1.0.0 PUBLISHED", "acme collection starter".
  std::vector<std::string> operations() const {
    // Captures a quoted promptName value; backslash escapes let it contain quotes.
    static const std::regex name(R"re(promptName: "((?:[^"\\]|\\.)*)")re");
    std::vector<std::string> out;
    for (const auto& request : registry_.Requests()) {
      std::string line(base::HeaderValue(request.headers, "X-Workspace"));
      if (request.query.starts_with("query ValidatePrompts")) {
        std::string names;
        for (std::sregex_iterator it(request.query.begin(), request.query.end(), name), end; it != end;
             ++it) {
          names += (names.empty() ? "" : " ") + (*it)[1].str();
        }
        line += " validate [" + names + "]";
      } else if (request.variables.contains("promptName")) {
        line += " fetch " + request.variables["promptName"].get<std::string>() + " " +
                request.variables["constraint"].get<std::string>() + " " +
                request.variables["status"].get<std::string>();
      } else if (request.variables.contains("name")) {
        line += " collection " + request.variables["name"].get<std::string>();
      } else {
        line += " ?";
      }
      out.push_back(line);
    }
    return out;
  }

  fakes::FakeRegistry registry_;
  std::string endpoint_;
  TempDir dir_;
  TempDir home_;
};

// The first install sends one validation per workspace, naming greeting once although two entries
// use it, then one fetch per entry, so greeting is fetched twice. The second install only
// validates and answers every entry from the cache.
TEST_F(Project, InstallFetchesOnceThenServesFromTheCache) {
  write("cuecard.yaml", kProject);
  Outcome got = cuecard({"install"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "  @acme/greeting@1.2.0 (fetched)\n"
            "  @acme/pinned@1.2.0 (fetched)\n"
            "  @acme/summary@2.0.0 (fetched)\n"
            "\nResolved 3 prompt(s).\n");
  EXPECT_EQ(got.err, "");
  EXPECT_THAT(operations(),
              ElementsAre("acme validate [greeting summary]", "acme fetch greeting ^1.0.0 PUBLISHED",
                          "acme fetch greeting ^1.0.0 PUBLISHED", "acme fetch summary * PUBLISHED"));
  EXPECT_EQ(registry_.Requests().front().query,
            "query ValidatePrompts { prompt_greeting: prompt(promptName: \"greeting\") { name } "
            "prompt_summary: prompt(promptName: \"summary\") { name } }");
  // All four requests share one connection.
  EXPECT_EQ(registry_.Connections(), 1u);
  EXPECT_EQ(normalizedLock(read("cuecard-lock.yaml")),
            "resolved:\n" + lockEntry("@acme/greeting", "1.2.0", "^1.0.0") +
                lockEntry("@acme/pinned", "1.2.0", "^1.0.0", "@acme/greeting") +
                lockEntry("@acme/summary", "2.0.0", "'*'"));
  // The alias and the plain entry share one file.
  EXPECT_THAT(cacheFiles(), ElementsAre("@acme__greeting@1.2.0.json", "@acme__summary@2.0.0.json"));
  // install leaves the project file byte for byte.
  EXPECT_EQ(read("cuecard.yaml"), kProject);

  const std::string lock = read("cuecard-lock.yaml");
  registry_.ClearRequests();
  got = cuecard({"install"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "  @acme/greeting@1.2.0 (cached)\n"
            "  @acme/pinned@1.2.0 (cached)\n"
            "  @acme/summary@2.0.0 (cached)\n"
            "\nResolved 3 prompt(s).\n");
  EXPECT_EQ(got.err, "");
  EXPECT_THAT(operations(), ElementsAre("acme validate [greeting summary]"));
  // The lock stays byte for byte, resolved_at included, when nothing was fetched.
  EXPECT_EQ(read("cuecard-lock.yaml"), lock);
}

TEST_F(Project, ConstraintEditRefetchesOnlyThatEntry) {
  write("cuecard.yaml", kProject);
  ok({"install"});
  std::string edited = kProject;
  // 24 is the length of "'@acme/greeting': ^1.0.0", so only that line's text changes.
  edited.replace(edited.find("'@acme/greeting': ^1.0.0"), 24, "'@acme/greeting': '>=2'");
  write("cuecard.yaml", edited);

  const Outcome got = cuecard({"install"});
  EXPECT_EQ(got.status, 0);
  // Only greeting's constraint changed, so only greeting is fetched, now at 2.0.0; pinned keeps
  // ^1.0.0 and its cached 1.2.0.
  EXPECT_EQ(got.out,
            "  @acme/greeting@2.0.0 (fetched)\n"
            "  @acme/pinned@1.2.0 (cached)\n"
            "  @acme/summary@2.0.0 (cached)\n"
            "\nResolved 3 prompt(s).\n");
  EXPECT_THAT(operations(),
              ElementsAre("acme validate [greeting summary]", "acme fetch greeting >=2 PUBLISHED"));
  // A cache name is the key with '/' written as "__", then '@', the version and .json. The 1.2.0
  // file stays because pinned still resolves to it.
  EXPECT_THAT(cacheFiles(), ElementsAre("@acme__greeting@1.2.0.json", "@acme__greeting@2.0.0.json",
                                        "@acme__summary@2.0.0.json"));
}

TEST_F(Project, DeletedCacheFileIsFetchedAgainAtTheNewestMatch) {
  write("cuecard.yaml", kProject);
  ok({"install"});
  // With 2.1.0 published and summary's cached file gone, summary is fetched again and * now
  // resolves to 2.1.0, not the 2.0.0 the lock held. greeting and pinned still come from the cache.
  registry_.AddVersion("acme", "summary", fakeVersion("2.1.0"));
  fs::remove(dir_.path() / ".cuecard/@acme__summary@2.0.0.json");

  const Outcome got = cuecard({"install"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "  @acme/greeting@1.2.0 (cached)\n"
            "  @acme/pinned@1.2.0 (cached)\n"
            "  @acme/summary@2.1.0 (fetched)\n"
            "\nResolved 3 prompt(s).\n");
  EXPECT_EQ(got.err, "");
  EXPECT_THAT(operations(),
              ElementsAre("acme validate [greeting summary]", "acme fetch summary * PUBLISHED"));
  EXPECT_THAT(normalizedLock(read("cuecard-lock.yaml")),
              ::testing::HasSubstr(lockEntry("@acme/summary", "2.1.0", "'*'")));
  // The 2.0.0 file is not written back.
  EXPECT_THAT(cacheFiles(), ElementsAre("@acme__greeting@1.2.0.json", "@acme__summary@2.1.0.json"));
}

TEST_F(Project, FrozenInstallWithACurrentLockSucceeds) {
  write("cuecard.yaml", kProject);
  ok({"install"});
  const std::string lock = read("cuecard-lock.yaml");
  // --frozen with a lock that matches the project and the cache succeeds without rewriting the
  // lock.
  const Outcome got = cuecard({"install", "--frozen"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "  @acme/greeting@1.2.0 (cached)\n"
            "  @acme/pinned@1.2.0 (cached)\n"
            "  @acme/summary@2.0.0 (cached)\n"
            "\nResolved 3 prompt(s).\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(read("cuecard-lock.yaml"), lock);
}

TEST_F(Project, FrozenInstallListsEachDifferenceAndChangesNothing) {
  write("cuecard.yaml", kProject);
  ok({"install"});
  const std::string lock = read("cuecard-lock.yaml");

  // greeting moves to 2.0.0; summary 2.0.0 comes back with other content
  // because its cached copy is gone; pinned leaves; faq is new.
  registry_.AddPrompt("acme", [] {
    FakePrompt summary = fakePrompt("summary", {});
    summary.versions.push_back(fakeVersion("2.0.0", "Rewritten"));
    return summary;
  }());
  fs::remove(dir_.path() / ".cuecard/@acme__summary@2.0.0.json");
  const std::string project =
      "api_keys:\n    acme: ${ACME_API_KEY}\nprompts:\n    '@acme/faq': '*'\n    '@acme/greeting': ^2.0.0\n"
      "    '@acme/summary': '*'\n";
  write("cuecard.yaml", project);

  const Outcome got = cuecard({"install", "--frozen"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  // Differences appear as new, then changed, then removed. summary keeps version 2.0.0 but is
  // flagged because its content now differs. Standard error ends with a blank line.
  EXPECT_EQ(got.err,
            "Error: lockfile is out of date (--frozen mode):\n"
            "  + @acme/faq@0.1.0 (new)\n"
            "  ~ @acme/greeting: 1.2.0 → 2.0.0\n"
            "  ~ @acme/summary: 2.0.0 → 2.0.0 (content changed)\n"
            "  - @acme/pinned@1.2.0 (removed)\n\n");
  EXPECT_EQ(read("cuecard-lock.yaml"), lock);
  EXPECT_EQ(read("cuecard.yaml"), project);
}

TEST_F(Project, FrozenInstallWithoutLockListsEveryEntry) {
  write("cuecard.yaml", kProject);
  // With no lock, every entry counts as new and no lock is created.
  const Outcome got = cuecard({"install", "--frozen"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err,
            "Error: lockfile is out of date (--frozen mode):\n"
            "  + @acme/greeting@1.2.0 (new)\n"
            "  + @acme/pinned@1.2.0 (new)\n"
            "  + @acme/summary@2.0.0 (new)\n\n");
  EXPECT_EQ(read("cuecard-lock.yaml"), "<missing>");
}

TEST_F(Project, DraftsInstallWithWarnings) {
  // greeting gets a 1.1.0-rc.1 DRAFT version that pins a DRAFT tool; the project asks for it with
  // the constraint draft.
  FakePrompt greeting = fakePrompt("greeting", {"1.0.0"});
  FakeVersion draft = fakeVersion("1.1.0-rc.1", "Draft text", "DRAFT");
  fakes::FakeToolPin pin;
  pin.alias = "lookup";
  pin.workspace = "acme";
  pin.tool = "lookup";
  pin.status = "DRAFT";
  draft.tools.push_back(pin);
  greeting.versions.push_back(draft);
  registry_.AddPrompt("acme", greeting);
  write("cuecard.yaml", "api_keys:\n    acme: ${ACME_API_KEY}\nprompts:\n    '@acme/greeting': draft\n");

  const Outcome got = cuecard({"install"});
  EXPECT_EQ(got.status, 0);
  // Both warnings go to standard output, and the run still exits 0.
  EXPECT_EQ(got.out,
            "  @acme/greeting@1.1.0-rc.1 (fetched)\n"
            "  warning: prompt \"@acme/greeting\" resolved to draft version 1.1.0-rc.1\n"
            "  warning: prompt \"@acme/greeting\" pins draft tool \"lookup\"\n"
            "\nResolved 1 prompt(s).\n");
  EXPECT_EQ(got.err, "");
  // The draft constraint is fetched with status DRAFT, and the lock records that status.
  EXPECT_THAT(operations(), ElementsAre("acme validate [greeting]", "acme fetch greeting draft DRAFT"));
  EXPECT_EQ(normalizedLock(read("cuecard-lock.yaml")),
            "resolved:\n" + lockEntry("@acme/greeting", "1.1.0-rc.1", "draft", "", "DRAFT"));
}

TEST_F(Project, AnonymousAccessSeesPublicPromptsOnly) {
  // With no api_keys section, requests carry no Authorization value, and the public faq still
  // resolves.
  write("cuecard.yaml", "prompts:\n    '@acme/faq': '*'\n");
  Outcome got = cuecard({"install"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "  @acme/faq@0.1.0 (fetched)\n\nResolved 1 prompt(s).\n");
  for (const auto& request : registry_.Requests()) {
    EXPECT_EQ(base::HeaderValue(request.headers, "Authorization"), "");
  }

  const std::string project = "prompts:\n    '@acme/faq': '*'\n    '@acme/greeting': ^1.0.0\n";
  write("cuecard.yaml", project);
  const std::string lock = read("cuecard-lock.yaml");
  // greeting is not public, so validation reports it missing and adds the hint about api_keys; the
  // project and the lock are left as they were.
  got = cuecard({"install"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err,
            "Error: validating prompts for workspace \"acme\": prompts not found: greeting\n"
            "(no API key configured for this workspace — anonymous access only sees public prompts; if the "
            "prompt is private, add a key to api_keys in cuecard.yaml)\n");
  EXPECT_EQ(read("cuecard.yaml"), project);
  EXPECT_EQ(read("cuecard-lock.yaml"), lock);
}

TEST_F(Project, TheKeyTravelsOnlyInTheAuthorizationHeader) {
  write("cuecard.yaml", kProject);
  // --verbose is on so the trace on standard error can be searched for the key as well.
  const Outcome got = cuecard({"install", "--verbose"});
  EXPECT_EQ(got.status, 0);
  const auto requests = registry_.Requests();
  // One validation and three fetches.
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& request : requests) {
    for (const auto& header : request.headers) {
      if (header.name == "Authorization") {
        EXPECT_EQ(header.value, std::string("Bearer ") + kSecret);
      } else {
        EXPECT_EQ(header.value.find(kSecret), std::string::npos) << header.name;
      }
    }
    // Every request carries the workspace and client headers.
    EXPECT_EQ(base::HeaderValue(request.headers, "X-Workspace"), "acme");
    EXPECT_EQ(base::HeaderValue(request.headers, "X-Client"), "cli");
    EXPECT_EQ(request.body.find(kSecret), std::string::npos);
  }
  // The trace shows every exchange and never the key.
  EXPECT_EQ(got.err.find(kSecret), std::string::npos);
  EXPECT_THAT(got.err,
              ::testing::StartsWith("[verbose] → POST " + endpoint_ + "\n[verbose] Request body: {"));
  std::size_t answers = 0;
  // Counts each "← 200" trace line once by resuming the search one past the last match: four
  // answers for four requests.
  for (std::size_t at = got.err.find("[verbose] ← 200 "); at != std::string::npos;
       at = got.err.find("[verbose] ← 200 ", at + 1)) {
    ++answers;
  }
  EXPECT_EQ(answers, 4u);
  // Reads only regular files directly in the project directory, cuecard.yaml and the lock among
  // them; cuecard.yaml names the variable, not its value.
  for (const auto& name : fs::directory_iterator(dir_.path())) {
    if (!name.is_regular_file()) continue;
    EXPECT_EQ(read(name.path().filename().string()).find(kSecret), std::string::npos) << name.path();
  }
}

// A version text from the registry never becomes a path outside the cache.
TEST_F(Project, VersionsThatWouldLeaveTheCacheAreRefused) {
  // The only version is a DRAFT, so the draft constraint selects it; its text names a path two
  // levels up.
  FakePrompt evil = fakePrompt("evil", {});
  evil.versions.push_back(fakeVersion("../../escaped", "Gotcha", "DRAFT"));
  registry_.AddPrompt("acme", evil);
  const std::string project = "api_keys:\n    acme: ${ACME_API_KEY}\nprompts:\n    '@acme/evil': draft\n";
  write("cuecard.yaml", project);

  const Outcome got = cuecard({"install"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err,
            "Error: resolving \"@acme/evil\": registry returned version \"../../escaped\", which cannot name "
            "a cache "
            "file (it must not contain '/' or '\\' or be '.' or '..')\n");
  EXPECT_THAT(cacheFiles(), IsEmpty());
  // Neither the project directory nor its parent gains a file.
  EXPECT_FALSE(fs::exists(dir_.path() / "escaped.json"));
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "escaped.json"));
  EXPECT_EQ(read("cuecard-lock.yaml"), "<missing>");
  EXPECT_EQ(read("cuecard.yaml"), project);
}

// However the registry fails, and at whichever request, a command that has
// to ask it leaves the project file, the lock file and the cache as they were.
TEST_F(Project, RegistryFailuresLeaveTheProjectFilesAlone) {
  // pass answers 200 with an empty data object and so lets a request through; the others fail in
  // the ways their names give, and hangup closes the connection.
  const FakeFailure pass{FakeFailure::Kind::kStatus, 200, "{\"data\":{}}", ""};
  const FakeFailure graphql{FakeFailure::Kind::kGraphQLError, 200, "", "boom"};
  const FakeFailure status500{FakeFailure::Kind::kStatus, 500, "broken", ""};
  const FakeFailure garbage{FakeFailure::Kind::kMalformedBody, 200, "", ""};
  const FakeFailure hangup{FakeFailure::Kind::kCloseConnection, 0, "", ""};
  // An endpoint on closedPort() refuses connections, so the refused cases never reach the
  // registry.
  const std::string port = std::to_string(closedPort());
  const std::string refused_endpoint = "http://127.0.0.1:" + port + "/graphql";
  const std::string refused =
      "Post \"" + refused_endpoint + "\": dial tcp 127.0.0.1:" + port + ": connect: connection refused";
  const std::string http500 = "non-200 OK status code: 500 Internal Server Error body: \"broken\"";
  const std::string undecodable = "invalid character 'o' looking for beginning of value";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<FakeFailure> answers;  // what the registry answers, in order
    std::string err;
    bool refused = false;
  };
  // In the add cases, add validates once itself before the install validates again, so "add, the
  // fetch" fails on the third request, a fetch whose error names extra, and the project file is
  // rolled back.
  const std::vector<Case> cases = {
      {"validation, GraphQL error",
       {"install"},
       {graphql},
       "Error: validating prompts for workspace \"acme\": graphql error: boom\n"},
      {"validation, HTTP 500",
       {"install"},
       {status500},
       "Error: validating prompts for workspace \"acme\": " + http500 + "\n"},
      {"validation, undecodable",
       {"install"},
       {garbage},
       "Error: validating prompts for workspace \"acme\": " + undecodable + "\n"},
      {"validation, connection closed",
       {"install"},
       {hangup},
       "Error: validating prompts for workspace \"acme\": Post \"" + registry_.Endpoint() + "\": EOF\n"},
      {"fetch, GraphQL error",
       {"install"},
       {pass, graphql},
       "Error: resolving \"@acme/extra\": fetching prompt version: graphql error: boom\n"},
      {"fetch, HTTP 500",
       {"install"},
       {pass, status500},
       "Error: resolving \"@acme/extra\": fetching prompt version: " + http500 + "\n"},
      {"fetch, undecodable",
       {"install"},
       {pass, garbage},
       "Error: resolving \"@acme/extra\": fetching prompt version: " + undecodable + "\n"},
      {"frozen fetch, HTTP 500",
       {"install", "--frozen"},
       {pass, status500},
       "Error: resolving \"@acme/extra\": fetching prompt version: " + http500 + "\n"},
      {"update fetch, HTTP 500",
       {"update"},
       {pass, status500},
       "Error: resolving \"@acme/extra\": fetching prompt version: " + http500 + "\n"},
      {"connection refused",
       {"install"},
       {},
       "Error: validating prompts for workspace \"acme\": " + refused + "\n",
       true},
      {"add, its validation",
       {"add", "@acme/faq"},
       {status500},
       "Error: validating prompt: " + http500 + "\n"},
      {"add, the fetch",
       {"add", "@acme/faq"},
       {pass, pass, status500},
       "Error: resolving \"@acme/extra\": fetching prompt version: " + http500 +
           "\ncuecard.yaml was left unchanged\n"},
      {"add collection, the listing",
       {"add", "@acme/+starter"},
       {garbage},
       "Error: fetching collection \"starter\": " + undecodable + "\n"},
      {"add, connection refused",
       {"add", "@acme/faq"},
       {},
       "Error: validating prompt: " + refused + "\n",
       true},
  };
  registry_.AddCollection("acme", "starter", {"faq"});
  write("cuecard.yaml", kProject);
  // A full install first provides a lock and a cache to compare against; notes.txt in the cache
  // must survive every failure.
  ok({"install"});
  write(".cuecard/notes.txt", "keep me");
  std::string project = kProject;
  // Replacing zero characters inserts the extra entry just before output:.
  project.replace(project.find("output:"), 0, "    '@acme/extra': ^1.0.0\n");
  write("cuecard.yaml", project);
  // extra reaches the registry only after that install, so every install case has to fetch it.
  registry_.AddPrompt("acme", fakePrompt("extra", {"1.0.0"}));
  const std::string lock = read("cuecard-lock.yaml");
  // The snapshot includes notes.txt, so a failure that cleared the cache would show.
  const auto cache = cacheFiles();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    registry_.ClearRequests();
    // Queues one answer per expected request, in order.
    for (const auto& answer : c.answers) registry_.FailNext(1, answer);
    // cuecard() reads endpoint_ at each call, so this switches the target for this case only.
    endpoint_ = c.refused ? refused_endpoint : registry_.Endpoint();
    const Outcome got = cuecard(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(read("cuecard.yaml"), project);
    EXPECT_EQ(read("cuecard-lock.yaml"), lock);
    EXPECT_EQ(cacheFiles(), cache);
    // Each case stops at its failing request and sends nothing after it.
    EXPECT_EQ(registry_.Requests().size(), c.refused ? 0u : c.answers.size());
  }
}

TEST_F(Project, UpdateFetchesAgain) {
  write("cuecard.yaml", kProject);
  ok({"install"});
  // 1.3.0 now matches ^1.0.0.
  registry_.AddVersion("acme", "greeting", fakeVersion("1.3.0"));

  // Updating pinned alone fetches greeting under pinned's constraint, the one fetch shown, and
  // moves only pinned to 1.3.0; the other entries report unchanged.
  Outcome got = cuecard({"update", "@acme/pinned"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "  @acme/greeting@1.2.0 (unchanged)\n"
            "  @acme/pinned@1.3.0 (updated)\n"
            "  @acme/summary@2.0.0 (unchanged)\n"
            "\nUpdated 3 prompt(s).\n");
  EXPECT_EQ(got.err, "");
  EXPECT_THAT(operations(),
              ElementsAre("acme validate [greeting summary]", "acme fetch greeting ^1.0.0 PUBLISHED"));
  EXPECT_THAT(normalizedLock(read("cuecard-lock.yaml")),
              ::testing::HasSubstr(lockEntry("@acme/pinned", "1.3.0", "^1.0.0", "@acme/greeting")));

  registry_.ClearRequests();
  // A full update fetches every entry and reports each as updated, even summary at the same 2.0.0.
  // greeting and pinned now share 1.3.0, and the 1.2.0 file is pruned.
  got = cuecard({"update"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "  @acme/greeting@1.3.0 (updated)\n"
            "  @acme/pinned@1.3.0 (updated)\n"
            "  @acme/summary@2.0.0 (updated)\n"
            "\nUpdated 3 prompt(s).\n");
  EXPECT_EQ(operations().size(), 4u);
  EXPECT_THAT(cacheFiles(), ElementsAre("@acme__greeting@1.3.0.json", "@acme__summary@2.0.0.json"));
}

TEST_F(Project, UpdateOfAnUnknownKeyAsksNobody) {
  write("cuecard.yaml", kProject);
  struct Case {
    std::string key;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"@acme/nope", "Error: prompt @acme/nope not found in cuecard.yaml\n"},
      // An alias entry is known by its own key only.
      {"@acme/greeting@^1.0.0", "Error: prompt @acme/greeting@^1.0.0 not found in cuecard.yaml\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const Outcome got = cuecard({"update", c.key});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
    // An unknown key fails before any request.
    EXPECT_THAT(registry_.Requests(), IsEmpty());
  }
  fs::remove(dir_.path() / "cuecard.yaml");
  const Outcome got = cuecard({"update", "@acme/greeting"});
  // With the project file gone, the command fails on reading it.
  EXPECT_EQ(got.err, "Error: reading config: open cuecard.yaml: no such file or directory\n");
}

TEST_F(Project, RemoveDropsTheEntryAndItsUnsharedCacheFile) {
  write("cuecard.yaml", kProject);
  ok({"install"});
  write(".cuecard/notes.txt", "keep me");

  // The alias still needs greeting 1.2.0.
  Outcome got = cuecard({"rm", "@acme/greeting"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "Removed @acme/greeting from cuecard.yaml\n");
  EXPECT_EQ(got.err, "");
  EXPECT_THAT(cacheFiles(),
              ElementsAre("@acme__greeting@1.2.0.json", "@acme__summary@2.0.0.json", "notes.txt"));

  // Removing summary, which no other entry uses, deletes its cache file and its lock entry; the
  // project file keeps its output section.
  got = cuecard({"remove", "@acme/summary"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "Removed @acme/summary from cuecard.yaml\n");
  EXPECT_THAT(cacheFiles(), ElementsAre("@acme__greeting@1.2.0.json", "notes.txt"));
  EXPECT_EQ(read("cuecard.yaml"),
            "api_keys:\n    acme: ${ACME_API_KEY}\nprompts:\n    '@acme/pinned': '@acme/greeting@^1.0.0'\n"
            "output:\n    language: typescript\n    file: ./generated/prompts.ts\n");
  EXPECT_EQ(normalizedLock(read("cuecard-lock.yaml")),
            "resolved:\n" + lockEntry("@acme/pinned", "1.2.0", "^1.0.0", "@acme/greeting"));

  got = cuecard({"rm", "@acme/pinned"});
  EXPECT_EQ(got.status, 0);
  EXPECT_THAT(cacheFiles(), ElementsAre("notes.txt"));
  // With the last entry gone, the lock is written as an empty mapping.
  EXPECT_EQ(read("cuecard-lock.yaml"), "resolved: {}\n");
  // None of the three removals contacted the registry.
  EXPECT_THAT(registry_.Requests(), IsEmpty());

  // An install of the empty project prunes stray versions and leaves
  // everything that is not a cached version alone.
  write(".cuecard/@acme__stale@0.1.0.json", "{}");
  // A directory named like a cache file must survive the prune.
  fs::create_directory(dir_.path() / ".cuecard/keep.json");
  got = cuecard({"install"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "\nResolved 0 prompt(s).\n");
  EXPECT_THAT(cacheFiles(), ElementsAre("keep.json", "notes.txt"));
  EXPECT_EQ(read("cuecard-lock.yaml"), "resolved: {}\n");
  EXPECT_THAT(registry_.Requests(), IsEmpty());
}

TEST_F(Project, RemoveWithoutLockFileAndItsFailures) {
  write("cuecard.yaml", kProject);
  // Without a lock, remove edits only the project file and creates no lock.
  Outcome got = cuecard({"remove", "@acme/summary"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "Removed @acme/summary from cuecard.yaml\n");
  EXPECT_EQ(read("cuecard-lock.yaml"), "<missing>");

  struct Case {
    std::string key;
    std::string err;
  };
  // The second removal of summary finds no entry, and a version suffix or a missing '@' is
  // rejected; each failure leaves the project file as it was.
  const std::vector<Case> cases = {
      {"@acme/summary", "Error: prompt @acme/summary not found in cuecard.yaml\n"},
      {"@acme/greeting@1.0", "Error: prompt key \"@acme/greeting@1.0\" has unexpected version suffix\n"},
      {"acme/greeting", "Error: prompt key \"acme/greeting\" must start with @\n"},
  };
  const std::string project = read("cuecard.yaml");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    got = cuecard({"rm", c.key});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(read("cuecard.yaml"), project);
  }

  // A broken lock file is reported after the project file was saved.
  write("cuecard-lock.yaml", "resolved: [\n");
  got = cuecard({"rm", "@acme/greeting"});
  EXPECT_EQ(got.status, 1);
  EXPECT_THAT(got.err, ::testing::StartsWith("Error: loading lockfile: parsing lockfile: "));
  // The entry is already gone from the project file although the command exits 1.
  EXPECT_EQ(read("cuecard.yaml").find("'@acme/greeting'"), std::string::npos);
}

TEST_F(Project, AddWritesTheEntryAndInstalls) {
  const std::string base = "api_keys:\n    acme: ${ACME_API_KEY}\nprompts: {}\n";
  write("cuecard.yaml", base);

  // add without a constraint uses * and resolves to 2.0.0. It validates once itself and the
  // install validates again, hence the two validations before the fetch.
  Outcome got = cuecard({"add", "@acme/greeting"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "Resolving @acme/greeting (*)...\n"
            "  @acme/greeting@2.0.0 (fetched)\n"
            "\nResolved 1 prompt(s).\n"
            "Added @acme/greeting (*) to cuecard.yaml\n");
  EXPECT_EQ(got.err, "");
  EXPECT_THAT(operations(), ElementsAre("acme validate [greeting]", "acme validate [greeting]",
                                        "acme fetch greeting * PUBLISHED"));
  registry_.ClearRequests();

  got = cuecard({"add", "@acme/greeting", "1.x", "--alias", "old"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "Resolving @acme/old (alias for @acme/greeting @ 1.x)...\n"
            "  @acme/greeting@2.0.0 (cached)\n"
            "  @acme/old@1.2.0 (fetched)\n"
            "\nResolved 2 prompt(s).\n"
            "Added @acme/old (alias for @acme/greeting @ 1.x) to cuecard.yaml\n");
  // The saved file gains an output section with empty strings because the base project had none.
  EXPECT_EQ(read("cuecard.yaml"),
            "api_keys:\n    acme: ${ACME_API_KEY}\nprompts:\n    '@acme/greeting': '*'\n"
            "    '@acme/old': '@acme/greeting@1.x'\n"
            "output:\n    language: \"\"\n    file: \"\"\n");

  // Present already: refused without --force, replaced with it.
  const std::string before = read("cuecard.yaml");
  registry_.ClearRequests();
  got = cuecard({"add", "@acme/greeting", "~1.0"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err,
            "Error: prompt @acme/greeting already in cuecard.yaml (value: *) — use --force to update\n");
  EXPECT_EQ(read("cuecard.yaml"), before);
  EXPECT_THAT(registry_.Requests(), IsEmpty());

  // --force replaces the value. ~1.0 resolves to 1.0.0, and the cache keeps 1.0.0 and the alias's
  // 1.2.0 while 2.0.0 is pruned.
  got = cuecard({"add", "@acme/greeting", "~1.0", "--force"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "Resolving @acme/greeting (~1.0)...\n"
            "  @acme/greeting@1.0.0 (fetched)\n"
            "  @acme/old@1.2.0 (cached)\n"
            "\nResolved 2 prompt(s).\n"
            "Added @acme/greeting (~1.0) to cuecard.yaml\n");
  EXPECT_THAT(read("cuecard.yaml"), ::testing::HasSubstr("    '@acme/greeting': ~1.0\n"));
  EXPECT_THAT(cacheFiles(), ElementsAre("@acme__greeting@1.0.0.json", "@acme__greeting@1.2.0.json"));
}

// Mistakes in the arguments are found before any file or the registry is
// touched; there is not even a project file here.
TEST_F(Project, AddChecksItsArgumentsFirst) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // "bogus" is checked by prefix only, with the parser's reason following it. The non-breaking
  // space counts as whitespace and is shown escaped. The last case has valid arguments and fails
  // on the missing project file.
  const std::vector<Case> cases = {
      {{"add", "@acme/greeting", "bogus"}, "Error: invalid version constraint \"bogus\": "},
      {{"add", "@acme/greeting@1.0.0"},
       "Error: prompt key \"@acme/greeting@1.0.0\" has unexpected version suffix\n"},
      {{"add", "greeting"}, "Error: prompt key \"greeting\" must start with @\n"},
      {{"add", "@acme/greeting", "--alias", ""}, "Error: --alias must not be empty\n"},
      {{"add", "@acme/greeting", "--alias", "a/b"},
       "Error: --alias \"a/b\" must not contain '@', '/', or whitespace\n"},
      {{"add", "@acme/greeting", "--alias", "@b"},
       "Error: --alias \"@b\" must not contain '@', '/', or whitespace\n"},
      {{"add", "@acme/greeting", "--alias", "a\tb"},
       "Error: --alias \"a\\tb\" must not contain '@', '/', or whitespace\n"},
      {{"add", "@acme/greeting", "--alias", "a\u00a0b"},
       "Error: --alias \"a\\u00a0b\" must not contain '@', '/', or whitespace\n"},
      {{"add", "@acme/+starter", "1.0.0"},
       "Error: collections do not take a version constraint (got \"1.0.0\")\n"},
      {{"add", "@acme/+starter", "--alias", "x"},
       "Error: --alias is not supported when adding a collection\n"},
      {{"add", "@acme/greeting"}, "Error: reading config: open cuecard.yaml: no such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    const Outcome got = cuecard(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_THAT(got.err, ::testing::StartsWith(c.err));
    EXPECT_THAT(registry_.Requests(), IsEmpty());
    // Nothing at all is created in the project directory.
    EXPECT_TRUE(fs::is_empty(dir_.path()));
  }
}

TEST_F(Project, AddRollsTheProjectFileBackWhenTheInstallFails) {
  // Comments and foreign keys would not survive a save; the rollback brings
  // the file back byte for byte.
  const std::string project =
      "# our prompts\napi_keys:\n    acme: ${ACME_API_KEY}\nprompts:\n    '@acme/summary': '*'  # "
      "keep\nextra: 1\n";
  write("cuecard.yaml", project);
  // ^9.0.0 matches no version of greeting, so the install fails after the entry was written.
  const Outcome got = cuecard({"add", "@acme/greeting", "^9.0.0"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "Resolving @acme/greeting (^9.0.0)...\n");
  EXPECT_EQ(got.err,
            "Error: resolving \"@acme/greeting\": no version of \"greeting\" matches constraint \"^9.0.0\"\n"
            "cuecard.yaml was left unchanged\n");
  EXPECT_EQ(read("cuecard.yaml"), project);
  EXPECT_EQ(read("cuecard-lock.yaml"), "<missing>");
}

TEST_F(Project, AddCollection) {
  // sketch has only a DRAFT version; the drafts collection uses it to make the install fail.
  registry_.AddPrompt("acme", [] {
    FakePrompt sketch = fakePrompt("sketch", {});
    sketch.versions.push_back(fakeVersion("0.1.0", "Draft", "DRAFT"));
    return sketch;
  }());
  registry_.AddCollection("acme", "starter", {"summary", "greeting", "faq"});
  registry_.AddCollection("acme", "drafts", {"faq", "sketch"});
  registry_.AddCollection("acme", "empty", {});
  // greeting is present as an alias-form value pinning 1.0.0, so starter adds summary and faq and
  // skips greeting.
  const std::string project =
      "api_keys:\n    acme: ${ACME_API_KEY}\nprompts:\n    '@acme/greeting': '@acme/greeting@1.0.0'\n";
  write("cuecard.yaml", project);

  Outcome got = cuecard({"add", "@acme/+starter"});
  EXPECT_EQ(got.status, 0);
  // Additions are listed first, in collection order, and skipped entries after them; the install
  // then reports every entry sorted by key.
  EXPECT_EQ(got.out,
            "Collection @acme/+starter — 3 prompt(s): 2 added, 1 already present\n"
            "  + @acme/summary\n"
            "  + @acme/faq\n"
            "  = @acme/greeting (already present, skipped)\n"
            "  @acme/faq@0.1.0 (fetched)\n"
            "  @acme/greeting@1.0.0 (fetched)\n"
            "  @acme/summary@2.0.0 (fetched)\n"
            "\nResolved 3 prompt(s).\n");
  EXPECT_EQ(got.err, "");
  // The first request lists the collection; EXPECT_THAT with a plain string compares for equality.
  EXPECT_THAT(operations()[0], "acme collection starter");
  EXPECT_THAT(
      read("cuecard.yaml"),
      ::testing::HasSubstr("prompts:\n    '@acme/faq': '*'\n    '@acme/greeting': '@acme/greeting@1.0.0'\n"
                           "    '@acme/summary': '*'\n"));

  // Everything present: nothing added, the installation still runs; --force
  // resets an alias-form value to *.
  registry_.ClearRequests();
  // With --force, all three count as added and greeting's value becomes *, so greeting is fetched
  // again at 2.0.0.
  got = cuecard({"add", "@acme/+starter", "--force"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "Collection @acme/+starter — 3 prompt(s): 3 added, 0 already present\n"
            "  + @acme/summary\n"
            "  + @acme/greeting\n"
            "  + @acme/faq\n"
            "  @acme/faq@0.1.0 (cached)\n"
            "  @acme/greeting@2.0.0 (fetched)\n"
            "  @acme/summary@2.0.0 (cached)\n"
            "\nResolved 3 prompt(s).\n");
  got = cuecard({"add", "@acme/+starter"});
  EXPECT_EQ(got.status, 0);
  EXPECT_THAT(got.out,
              ::testing::StartsWith("Collection @acme/+starter — 3 prompt(s): 0 added, 3 already present\n"
                                    "  = @acme/summary (already present, skipped)\n"));
  EXPECT_THAT(got.out, ::testing::EndsWith("\nResolved 3 prompt(s).\n"));

  // These snapshots are taken before the empty and unknown collections run, so the final
  // comparison also shows that those two runs changed nothing.
  const std::string before = read("cuecard.yaml");
  const std::string lock = read("cuecard-lock.yaml");
  got = cuecard({"add", "@acme/+empty"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "Collection @acme/+empty contains no prompts — nothing to install.\n");
  got = cuecard({"add", "@acme/+unknown"});
  EXPECT_EQ(got.status, 0);
  // An unknown collection reads the same as an empty one and succeeds.
  EXPECT_EQ(got.out, "Collection @acme/+unknown contains no prompts — nothing to install.\n");

  got = cuecard({"add", "@acme/+drafts"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out,
            "Collection @acme/+drafts — 2 prompt(s): 1 added, 1 already present\n"
            "  + @acme/sketch\n"
            "  = @acme/faq (already present, skipped)\n");
  // sketch has only a draft, so the add fails and the project file is rolled back.
  EXPECT_EQ(got.err,
            "Error: @acme/sketch has no published version (draft-only) — publish it or remove it from the "
            "collection\ncuecard.yaml was left unchanged\n");
  EXPECT_EQ(read("cuecard.yaml"), before);
  EXPECT_EQ(read("cuecard-lock.yaml"), lock);
}

TEST_F(Project, AddCollectionWithoutKeyShowsTheHint) {
  // There is no api_keys section and the collection listing fails with a GraphQL error, so the
  // anonymous-access hint follows the error.
  write("cuecard.yaml", "prompts: {}\n");
  registry_.FailNext(1, FakeFailure{FakeFailure::Kind::kGraphQLError, 200, "", "collection is private"});
  const Outcome got = cuecard({"add", "@acme/+starter"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err,
            "Error: fetching collection \"starter\": graphql error: collection is private\n"
            "(no API key configured for this workspace — anonymous access only sees public prompts; if the "
            "prompt is private, add a key to api_keys in cuecard.yaml)\n");
  EXPECT_EQ(read("cuecard.yaml"), "prompts: {}\n");
}

}  // namespace
}  // namespace cuecard::e2e
