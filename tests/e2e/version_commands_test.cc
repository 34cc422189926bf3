// The version lifecycle commands (draft, publish, delete, list, get,
// get-readme, set-readme) run by the real binary against a scripted API.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api_command_test.h"

namespace cuecard::e2e {
namespace {

// The field list every version-returning document selects; document() splices it between an
// operation's head and tail so each expected query is one exact string.
constexpr const char* kSelection =
    "version status createdAt updatedAt metadata outputSchema decisionSpec modelConfig { provider model "
    "parameters } readme files { name content isEntrypoint format }";

std::string document(const std::string& head, const std::string& tail) {
  return head + kSelection + tail;
}

const std::string kCreateVersion = document(
    "mutation CreatePromptVersion($promptName: ID!) { createPromptVersion(promptName: $promptName) { ",
    " } }");
const std::string kPublishVersion = document(
    "mutation PublishPromptVersion($promptName: ID!, $version: ID!) { publishPromptVersion(promptName: "
    "$promptName, version: $version) { ",
    " } }");
// Delete selects nothing: its answer is a bare boolean, which is why it does not go through
// document().
const std::string kDeleteVersion =
    "mutation DeletePromptVersion($promptName: ID!, $version: ID!) { deletePromptVersion(promptName: "
    "$promptName, "
    "version: $version) }";
const std::string kGetVersion = document(
    "query GetPromptVersion($promptName: ID!, $constraint: String!) { prompt(promptName: $promptName) { "
    "version(constraint: $constraint) { ",
    " } } }");
// $status has no !, so it may be left out of the variables, as the list-without-status case
// expects.
const std::string kListVersions = document(
    "query ListPromptVersions($promptName: ID!, $pagination: PaginationArgs!, $status: PromptVersionStatus) "
    "{ "
    "prompt(promptName: $promptName) { versions(pagination: $pagination, status: $status) { data { ",
    " } total } } }");
const std::string kSetReadme = document(
    "mutation SetReadme($promptName: ID!, $version: ID!, $readme: String!) { "
    "promptVersionSetReadme(promptName: "
    "$promptName, version: $version, readme: $readme) { ",
    " } }");

// A bare version as the registry answers it.
std::string versionJSON(const std::string& label, const std::string& status = "DRAFT",
                        const std::string& readme = "") {
  // The readme goes through nlohmann::json so newlines and quotes arrive escaped. The timestamps
  // carry fractions and offsets to show how they are printed: list shows 2025-03-04T08:00:00.999Z
  // as 2025-03-04T08:00:00Z, dropping the fraction rather than rounding it.
  return R"({"version":")" + label + R"(","status":")" + status +
         R"(","createdAt":"2025-03-01T09:15:02.5-05:00","updatedAt":"2025-03-04T08:00:00.999Z",)"
         R"("metadata":{},"outputSchema":null,"decisionSpec":null,"modelConfig":null,"readme":)" +
         nlohmann::json(readme).dump() + R"(,"files":[]})";
}

// Runs start logged out; the tests that need the registry log in.
class VersionCommands : public APICommandTest {
 protected:
  // Runs in the constructor so that LocalChecksComeFirst sees no credentials file; the other tests
  // call logIn first.
  VersionCommands() { logOut(); }
};

TEST_F(VersionCommands, SendOneOperationAndPrintItsResult) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // Text fed to the command's standard input.
    std::string input;
    // The answer's data object.
    std::string data;
    std::string query;
    // Expected variables, compared as parsed JSON so key order does not matter.
    std::string variables;
    std::string out;
  };
  // Written before the cases are built because one case's arguments need its path.
  const std::filesystem::path readme_file = dir_.path() / "README.md";
  std::ofstream(readme_file) << "# From a file\n";
  // draft prints the label from the answer, publish the version given; delete prints the
  // reference's version even when the answer is false; list upper-cases --status, maps --limit and
  // --offset to take and skip (50 and 0 by default), prints rows as answered and pads the version
  // column to the longest label, 14, plus two; get-readme adds a newline only when the readme
  // lacks one, so an empty one prints one newline; --content "" is allowed, and --file - sends
  // standard input without adding a newline.
  const std::vector<Case> cases = {
      {"draft prints the label the registry assigned",
       {"version", "draft", "@acme/greeting"},
       "",
       R"({"createPromptVersion":)" + versionJSON("1.3.0-draft.0") + "}",
       kCreateVersion,
       R"({"promptName":"greeting"})",
       "Created draft @acme/greeting@1.3.0-draft.0\n"},
      {"publish sends the checked version",
       {"version", "publish", "@acme/greeting", "1.3.0"},
       "",
       R"({"publishPromptVersion":)" + versionJSON("1.3.0", "PUBLISHED") + "}",
       kPublishVersion,
       R"({"promptName":"greeting","version":"1.3.0"})",
       "Published @acme/greeting@1.3.0\n"},
      {"delete prints the reference's version whatever the answer",
       {"version", "delete", "@acme/greeting@1.3.0-draft.0"},
       "",
       R"({"deletePromptVersion":false})",
       kDeleteVersion,
       R"({"promptName":"greeting","version":"1.3.0-draft.0"})",
       "Deleted @acme/greeting@1.3.0-draft.0\n"},
      {"list upper-cases the status and aligns the rows",
       {"version", "list", "@acme/greeting", "--status", "published", "--limit", "2", "--offset", "1"},
       "",
       R"({"prompt":{"versions":{"data":[)" + versionJSON("1.10.0", "PUBLISHED") + "," +
           versionJSON("1.9.0-draft.12", "DRAFT") + R"(],"total":7}}})",
       kListVersions,
       R"({"promptName":"greeting","pagination":{"take":2,"skip":1},"status":"PUBLISHED"})",
       "1.10.0          PUBLISHED  2025-03-04T08:00:00Z\n"
       "1.9.0-draft.12  DRAFT      2025-03-04T08:00:00Z\n"
       "\n"
       "Showing 2 of 7.\n"},
      {"list without a status leaves it out",
       {"version", "list", "@acme/greeting"},
       "",
       R"({"prompt":{"versions":{"data":[],"total":0}}})",
       kListVersions,
       R"({"promptName":"greeting","pagination":{"take":50,"skip":0}})",
       "No versions found.\n"},
      {"get-readme adds the missing newline",
       {"version", "get-readme", "@acme/greeting@^1.2"},
       "",
       R"({"prompt":{"version":)" + versionJSON("1.2.7", "PUBLISHED", "# Greeting") + "}}",
       kGetVersion,
       R"({"promptName":"greeting","constraint":"^1.2"})",
       "# Greeting\n"},
      {"get-readme of an empty README is one newline",
       {"version", "get-readme", "@acme/greeting@draft"},
       "",
       R"({"prompt":{"version":)" + versionJSON("1.3.0-draft.0") + "}}",
       kGetVersion,
       R"({"promptName":"greeting","constraint":"draft"})",
       "\n"},
      {"get-readme keeps a final newline",
       {"version", "get-readme", "@acme/greeting@1.2.7"},
       "",
       R"({"prompt":{"version":)" + versionJSON("1.2.7", "PUBLISHED", "abc\n\n") + "}}",
       kGetVersion,
       R"({"promptName":"greeting","constraint":"1.2.7"})",
       "abc\n\n"},
      {"set-readme with an explicitly empty --content",
       {"version", "set-readme", "@acme/greeting@draft", "--content", ""},
       "",
       R"({"promptVersionSetReadme":)" + versionJSON("1.3.0-draft.0") + "}",
       kSetReadme,
       R"({"promptName":"greeting","version":"draft","readme":""})",
       "Updated README on @acme/greeting@draft\n"},
      {"set-readme from a file",
       {"version", "set-readme", "@acme/greeting@draft", "--file", readme_file.string()},
       "",
       R"({"promptVersionSetReadme":)" + versionJSON("1.3.0-draft.0") + "}",
       kSetReadme,
       R"({"promptName":"greeting","version":"draft","readme":"# From a file\n"})",
       "Updated README on @acme/greeting@draft\n"},
      {"set-readme from standard input",
       {"version", "set-readme", "@acme/greeting@draft", "--file", "-"},
       "piped\ntext",
       R"({"promptVersionSetReadme":)" + versionJSON("1.3.0-draft.0") + "}",
       kSetReadme,
       R"({"promptName":"greeting","version":"draft","readme":"piped\ntext"})",
       "Updated README on @acme/greeting@draft\n"},
  };
  // Logged in after the table is built; every case then runs with credentials for api_.
  logIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // api_ keeps every request across the loop, so each case checks that it added exactly one.
    const std::size_t before = api_.Requests().size();
    // The answer is keyed by the endpoint path rather than the operation name, so it applies
    // whatever operation the command sends.
    api_.AnswerData("/graphql", c.data);
    const Outcome got = run(c.args, c.input);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, "");
    const auto requests = api_.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    const APIRequest& sent = requests.back();
    // The query is matched as exact text, the variables as parsed JSON.
    EXPECT_EQ(plain(sent.body)["query"], c.query);
    EXPECT_EQ(plain(sent.body)["variables"], nlohmann::json::parse(c.variables));
    // The workspace header comes from the reference, acme in every case.
    EXPECT_EQ(sent.Header("x-workspace"), "acme");
  }
}

// Each case answers one version object to get @acme/greeting@1 and compares the whole summary.
TEST_F(VersionCommands, GetShowsTheVersionInShort) {
  struct Case {
    std::string name;
    std::string version;  // the answer's version object
    std::string out;
  };
  const std::vector<Case> cases = {
      {"everything set",
       R"({"version":"1.2.0","status":"PUBLISHED","createdAt":"2025-03-01T09:15:02.48113+02:00",)"
       R"("updatedAt":"2025-03-02T10:00:00Z","metadata":{"b":1,"a":"x","B":true},"outputSchema":{},)"
       R"("modelConfig":{"provider":"ANTHROPIC","model":"claude-sonnet-4-5",)"
       R"("parameters":{"temperature":0.5,"max_tokens":1024,"stop":["<end>"]}},"readme":"",)"
       R"("files":[{"name":"system","content":"","isEntrypoint":true,"format":"TEXT"},)"
       R"({"name":"partial","content":"","isEntrypoint":false}]})",
       "Prompt:        @acme/greeting\n"
       "Version:       1.2.0\n"
       "Status:        PUBLISHED\n"
       "Created:       2025-03-01T09:15:02+02:00\n"
       "Updated:       2025-03-02T10:00:00Z\n"
       "Metadata:      B, a, b\n"
       "Output schema: set\n"
       "Model config:  anthropic claude-sonnet-4-5 {\"max_tokens\":1024,\"stop\":[\"\\u003cend\\u003e\"],"
       "\"temperature\":0.5}\n"
       "Files (2):\n"
       "  system *\n"
       "  partial\n"},
      {"nothing set",
       R"({"version":"0.1.0-draft.0","status":"DRAFT","createdAt":"2025-03-01T09:15:02Z",)"
       R"("updatedAt":"2025-03-01T09:15:02Z","metadata":null,"outputSchema":null,"modelConfig":null,"files":[]})",
       "Prompt:        @acme/greeting\n"
       "Version:       0.1.0-draft.0\n"
       "Status:        DRAFT\n"
       "Created:       2025-03-01T09:15:02Z\n"
       "Updated:       2025-03-01T09:15:02Z\n"
       "Metadata:      (none)\n"
       "Output schema: (none)\n"
       "Model config:  (none)\n"
       "Files (0):\n"},
      {"model config without parameters",
       R"({"version":"1.0.0","status":"PUBLISHED","createdAt":"2025-03-01T09:15:02Z",)"
       R"("updatedAt":"2025-03-01T09:15:02Z","metadata":{},"modelConfig":{"provider":"QUILLON",)"
       R"("model":"zet-latest","parameters":null},"files":[]})",
       "Prompt:        @acme/greeting\n"
       "Version:       1.0.0\n"
       "Status:        PUBLISHED\n"
       "Created:       2025-03-01T09:15:02Z\n"
       "Updated:       2025-03-01T09:15:02Z\n"
       "Metadata:      (none)\n"
       "Output schema: (none)\n"
       "Model config:  quillon zet-latest {}\n"
       "Files (0):\n"},
  };
  logIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    api_.AnswerData("/graphql", R"({"prompt":{"version":)" + c.version + "}}");
    const Outcome got = run({"version", "get", "@acme/greeting@1"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, "");
  }
}

TEST_F(VersionCommands, JSONOutputs) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string data;
    std::string out;
  };
  // delete answers the boolean with the reference as typed, draft included. The draft record drops
  // the null fields outputSchema, decisionSpec and modelConfig but keeps empty values such as
  // readme, metadata and files, and prints its timestamps verbatim with fractions, unlike the text
  // forms.
  const std::vector<Case> cases = {
      {"delete answers the boolean and the reference as typed",
       {"version", "delete", "@acme/greeting@draft", "--json"},
       R"({"deletePromptVersion":true})",
       "{\n  \"deleted\": true,\n  \"ref\": \"@acme/greeting@draft\"\n}\n"},
      {"get-readme answers readme then version",
       {"version", "get-readme", "@acme/greeting@1.2.7", "--json"},
       R"({"prompt":{"version":)" + versionJSON("1.2.7", "PUBLISHED", "<hi>") + "}}",
       "{\n  \"readme\": \"\\u003chi\\u003e\",\n  \"version\": \"1.2.7\"\n}\n"},
      {"draft answers the version record",
       {"version", "draft", "@acme/greeting", "--json"},
       R"({"createPromptVersion":)" + versionJSON("1.3.0-draft.0") + "}",
       "{\n"
       "  \"version\": \"1.3.0-draft.0\",\n"
       "  \"status\": \"DRAFT\",\n"
       "  \"createdAt\": \"2025-03-01T09:15:02.5-05:00\",\n"
       "  \"updatedAt\": \"2025-03-04T08:00:00.999Z\",\n"
       "  \"metadata\": {},\n"
       "  \"readme\": \"\",\n"
       "  \"files\": []\n"
       "}\n"},
  };
  logIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    api_.AnswerData("/graphql", c.data);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, "");
  }
}

// Argument and flag errors come before the credentials are read: none of
// these runs has a credentials file, and none reaches the registry.
TEST_F(VersionCommands, LocalChecksComeFirst) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string err;
  };
  // This message offers no @draft hint, unlike the one the tools commands use.
  const std::string no_version = "Error: version is required (use @workspace/name@version)\n";
  // publish rejects a v prefix and pre-releases, and checks the reference before the version, so
  // v1 is never looked at. With --content and a file path the file is read first and its error
  // wins, but with --file - the exclusion is reported. The JSON form prints a compact error object
  // on standard error. The last two cases are valid and stop at the login check, since the
  // constructor logged out.
  const std::vector<Case> cases = {
      {"get without a version", {"version", "get", "@acme/greeting"}, no_version},
      {"delete without a version", {"version", "delete", "@acme/greeting"}, no_version},
      {"get-readme without a version", {"version", "get-readme", "@acme/greeting"}, no_version},
      {"set-readme without a version",
       {"version", "set-readme", "@acme/greeting", "--content", "x"},
       no_version},
      {"empty version",
       {"version", "get", "@acme/greeting@"},
       "Error: prompt key \"@acme/greeting@\" has empty version after @\n"},
      {"draft of a version",
       {"version", "draft", "@acme/greeting@1.0.0"},
       "Error: prompt key \"@acme/greeting@1.0.0\" has unexpected version suffix\n"},
      {"list of a version",
       {"version", "list", "@acme/greeting@1.0.0"},
       "Error: prompt key \"@acme/greeting@1.0.0\" has unexpected version suffix\n"},
      {"list with an unknown status",
       {"version", "list", "@acme/greeting", "--status", "archived"},
       "Error: --status must be DRAFT or PUBLISHED\n"},
      {"publish with a v",
       {"version", "publish", "@acme/greeting", "v1.2.0"},
       "Error: version \"v1.2.0\" must be a plain x.y.z semantic version (for example 1.2.0)\n"},
      {"publish a pre-release",
       {"version", "publish", "@acme/greeting", "1.2.0-rc.1"},
       "Error: version \"1.2.0-rc.1\" must be a plain x.y.z semantic version (for example 1.2.0)\n"},
      {"publish checks the reference first",
       {"version", "publish", "@acme/greeting@1.0.0", "v1"},
       "Error: prompt key \"@acme/greeting@1.0.0\" has unexpected version suffix\n"},
      {"set-readme with both inputs",
       {"version", "set-readme", "@acme/g@draft", "--content", "a", "--file", "-"},
       "Error: --content and --file are mutually exclusive\n"},
      {"set-readme with neither",
       {"version", "set-readme", "@acme/g@draft"},
       "Error: nothing to set: pass --content or --file\n"},
      {"set-readme reads its file before anything else",
       {"version", "set-readme", "@acme/g@draft", "--content", "a", "--file", "missing.md"},
       "Error: reading missing.md: open missing.md: no such file or directory\n"},
      {"JSON form",
       {"version", "list", "@acme/greeting", "--status", "x", "--json"},
       "{\"error\":\"--status must be DRAFT or PUBLISHED\"}\n"},
      {"valid publish needs a login",
       {"version", "publish", "@acme/greeting", "1.2.0"},
       std::string("Error: ") + kNotLoggedIn + "\n"},
      {"valid set-readme needs a login",
       {"version", "set-readme", "@acme/g@draft", "--content", ""},
       std::string("Error: ") + kNotLoggedIn + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    // Every case exits 1 with empty standard output.
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
  }
  // No case reached the registry.
  EXPECT_TRUE(api_.Requests().empty());
}

// Each case answers publish with a given status and body and compares the --json error.
TEST_F(VersionCommands, PublishFailures) {
  struct Case {
    std::string name;
    APIAnswer answer;
    std::string err;  // under --json
  };
  // Only CLI_PUBLISHING_DISABLED is replaced by a fixed message naming the workspace and keeps its
  // code in the JSON; other codes are dropped and the message is prefixed with graphql error:. A
  // 401 maps to the stale-credentials message, and a null field to a missing-field error naming
  // it.
  const std::vector<Case> cases = {
      {"publishing switched off carries its code",
       {200,
        R"({"errors":[{"message":"CLI publishing disabled","extensions":{"code":"CLI_PUBLISHING_DISABLED"}}]})"},
       "{\"code\":\"CLI_PUBLISHING_DISABLED\",\"error\":\"CLI publishing is disabled for workspace @acme. A "
       "workspace "
       "owner or admin must turn on \\\"Allow CLI and agent publishing\\\" in the web app (Settings → "
       "Publish "
       "rules). This setting cannot be changed from the CLI.\"}\n"},
      {"another code passes through without one",
       {200,
        R"({"errors":[{"message":"version must be greater than 1.3.0","extensions":{"code":"BAD_USER_INPUT"}}]})"},
       "{\"error\":\"graphql error: version must be greater than 1.3.0\"}\n"},
      {"rejected key", {401, ""}, std::string("{\"error\":\"") + kStaleCredentials + "\"}\n"},
      {"missing field",
       {200, R"({"data":{"publishPromptVersion":null}})"},
       "{\"error\":\"graphql response missing \\\"publishPromptVersion\\\" field\"}\n"},
  };
  logIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Answer takes an HTTP status and a raw body, unlike AnswerData, which is given only the data
    // object.
    api_.Answer("/graphql", c.answer);
    const Outcome got = run({"version", "publish", "@acme/greeting", "1.4.0", "--json"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
  }
  // The text form of the coded error is its message alone.
  api_.Answer("/graphql",
               {200, R"({"errors":[{"message":"off","extensions":{"code":"CLI_PUBLISHING_DISABLED"}}]})"});
  const Outcome text = run({"version", "publish", "@acme/greeting", "1.4.0"});
  EXPECT_EQ(
      text.err,
      "Error: CLI publishing is disabled for workspace @acme. A workspace owner or admin must turn on "
      "\"Allow "
      "CLI and agent publishing\" in the web app (Settings → Publish rules). This setting cannot be changed "
      "from the CLI.\n");
}

// Every version command turns a rejected key into the stale-credentials
// message, and a missing field names the operation's field.
TEST_F(VersionCommands, EveryCommandMapsRegistryFailures) {
  // An empty missing_field means the command is only checked against a rejected key.
  struct Case {
    std::vector<std::string> args;
    std::string missing_field;
  };
  // delete gets no missing-field check; its answer is a bare boolean rather than an object.
  const std::vector<Case> cases = {
      {{"version", "draft", "@acme/g"}, "createPromptVersion"},
      {{"version", "delete", "@acme/g@draft"}, ""},
      {{"version", "list", "@acme/g"}, "versions"},
      {{"version", "get", "@acme/g@draft"}, "version"},
      {{"version", "get-readme", "@acme/g@draft"}, "version"},
      {{"version", "set-readme", "@acme/g@draft", "--content", "x"}, "promptVersionSetReadme"},
  };
  logIn();
  for (const auto& c : cases) {
    // The trace names the subcommand.
    SCOPED_TRACE(c.args[1]);
    // A 404 also maps to stale credentials, besides the 401 and 403 seen elsewhere.
    api_.Answer("/graphql", {404, ""});
    const Outcome rejected = run(c.args);
    EXPECT_EQ(rejected.status, 1);
    EXPECT_EQ(rejected.err, std::string("Error: ") + kStaleCredentials + "\n");
    if (c.missing_field.empty()) continue;
    // With prompt null, list, get and get-readme name the nested field they wanted, versions or
    // version, rather than prompt; draft and set-readme name their top-level field, which is
    // absent here.
    api_.AnswerData("/graphql", R"({"prompt":null})");
    const Outcome missing = run(c.args);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Error: graphql response missing \"" + c.missing_field + "\" field\n");
  }
}

}  // namespace
}  // namespace cuecard::e2e
