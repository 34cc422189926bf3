// The tool contract commands against a scripted authoring API: what each one
// sends, what it prints, and what it refuses before asking the registry.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "api_command_test.h"
#include "base/json.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;

// The error every tool command is expected to print when the registry answers 401.
const std::string kStale = "stored credentials are no longer valid — run `cuecard login` again";

// A tool as the registry sends it, with members spliced in at the end.
std::string toolJSON(const std::string& extra = "") {
  // `extra` must be members without a leading comma, for example
  // toolJSON(R"("dependentCount":0)"), which ends in ..."+02:00","dependentCount":0}. The
  // fractional, offset updatedAt lets tests check how times are printed: text output shows it as
  // 2024-05-02T10:11:12+02:00.
  return R"({"id":"t1","name":"search","description":"Finds documents","visibility":"PRIVATE",)"
         R"("tags":["web","docs"],"createdAt":"2024-05-01T08:00:00Z","updatedAt":"2024-05-02T10:11:12.5+02:00")" +
         (extra.empty() ? "" : "," + extra) + "}";
}

// A tool version as the registry sends it, with members spliced in at the end.
std::string versionJSON(const std::string& version, const std::string& status,
                        const std::string& extra = "") {
  // `version` and `status` are spliced in unescaped. outputSchema and metadata start as null, and
  // the tests pass a second outputSchema or metadata through `extra`. The expected outputs show
  // the later member taking effect.
  return R"({"version":")" + version + R"(","status":")" + status +
         R"(","modelDescription":"Search the <web> & docs.","inputSchema":{"type":"object","required":["q"],)"
         R"("properties":{"q":{"type":"string"}}},"outputSchema":null,"metadata":null,"readme":"# Search\n",)"
         R"("createdAt":"2024-05-01T08:00:00Z","updatedAt":"2024-05-03T00:00:00.125Z")" +
         (extra.empty() ? "" : "," + extra) + "}";
}

// Masks with 07777, so setuid, setgid and sticky bits are compared too. A path that cannot be
// stat'ed gives -1, which fails any mode comparison.
int mode(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Adds a run that feeds standard input and a sorted directory listing to the shared API-command
// fixture.
class ToolCommands : public APICommandTest {
 protected:
  // Same launch as the fixture's run, plus `input` as standard input, which the `--file -` cases
  // read.
  Outcome runWithInput(const std::vector<std::string>& args, const std::string& input) const {
    Launch launch;
    launch.args = args;
    launch.dir = dir_.path();
    launch.env = CleanEnv(home_.path());
    launch.input = input;
    return RunCuecard(launch);
  }

  std::vector<std::string> listing(const std::string& dir) const {
    std::vector<std::string> names;
    // Sorted afterwards, since directory_iterator gives no order.
    for (const auto& entry : fs::directory_iterator(dir_.path() / dir))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Every case fails on its local input alone. Logging out first means a case that reached the
// credentials would fail with "not logged in" instead of the expected text.
TEST_F(ToolCommands, LocalChecksComeBeforeTheCredentials) {
  logOut();
  write("full/keep.txt", "mine");
  // One over the 64 characters the pattern allows: one leading letter plus at most 63 more.
  const std::string long_name(65, 'a');
  const std::string pattern_tail =
      " must match ^[a-z][a-z0-9_-]{0,63}$ — stricter than a prompt name (no dots) because it doubles as the "
      "wire name the model sees";
  const std::string need_version =
      "version is required (use @workspace/name@version, or @workspace/name@draft)";
  const std::vector<LocalFailure> cases = {
      {"dotted upper-case name", {"tool", "get", "@acme/My.Tool"}, "tool name \"My.Tool\"" + pattern_tail},
      {"65 characters",
       {"tool", "create", "@acme/" + long_name},
       "tool name \"" + long_name + "\"" + pattern_tail},
      {"collection marker",
       {"tool", "version", "draft", "@acme/+kit"},
       "\"@acme/+kit\" is a collection reference; tools do not use the + marker"},
      {"reference grammar", {"tool", "get", "acme/search"}, "prompt key \"acme/search\" must start with @"},
      {"get without version", {"tool", "version", "get", "@acme/search"}, need_version},
      {"delete without version", {"tool", "version", "delete", "@acme/search"}, need_version},
      {"dump without version", {"tool", "dump", "@acme/search", "--to", "d"}, need_version},
      {"set-description without version",
       {"tool", "version", "set-description", "@acme/search", "--content", "x"},
       need_version},
      {"update without the flag", {"tool", "update", "@acme/search"}, "--description is required"},
      {"unknown status",
       {"tool", "version", "list", "@acme/search", "--status", "archived"},
       "--status must be DRAFT or PUBLISHED"},
      {"publish with v",
       {"tool", "version", "publish", "@acme/search", "v1.2.0"},
       "version \"v1.2.0\" must be a plain x.y.z semantic version (for example 1.2.0)"},
      {"publish with two parts",
       {"tool", "version", "publish", "@acme/search", "1.2"},
       "version \"1.2\" must be a plain x.y.z semantic version (for example 1.2.0)"},
      {"list without @",
       {"tool", "list", "acme"},
       "workspace reference \"acme\" must start with @ (e.g. @acme)"},
      {"list of a tool",
       {"tool", "list", "@acme/search"},
       "expected a workspace reference like @acme (use `dataset get` for a single dataset)"},
      {"list of nothing", {"tool", "list", "@"}, "workspace name is empty"},
      {"dump without --to", {"tool", "dump", "@acme/search@1.0.0"}, "--to is required"},
      {"dump into a directory with files",
       {"tool", "dump", "@acme/search@1.0.0", "--to", "full"},
       "full is not empty; pass --force to overwrite"},
      {"dump onto a file",
       {"tool", "dump", "@acme/search@1.0.0", "--to", "full/keep.txt", "--force"},
       "reading full/keep.txt: readdirent full/keep.txt: not a directory"},
      {"both texts",
       {"tool", "version", "set-readme", "@acme/search@draft", "--content", "a", "--file", "-"},
       "--content and --file are mutually exclusive"},
      {"no text",
       {"tool", "version", "set-description", "@acme/search@draft"},
       "nothing to set: pass --content or --file"},
      {"missing text file",
       {"tool", "version", "set-readme", "@acme/search@draft", "--file", "nope.md"},
       "reading nope.md: open nope.md: no such file or directory"},
  };
  // Each refusal exits 1, prints nothing on standard output and one exact error line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
  }
  // Neither the refusal of a non-empty directory nor the forced dump onto a file touched the
  // existing file.
  EXPECT_EQ(read("full/keep.txt"), "mine");

  // With every local input in order, the missing login is what fails; the
  // dump directory is created all the same.
  write("desc.md", "text");
  // These inputs pass every local check: an empty --description is a value, "my-tool_2" fits the
  // name pattern, and desc.md exists. Each run therefore fails only on the missing login.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"tool", "update", "@acme/search", "--description", ""},
           {"tool", "create", "@acme/my-tool_2"},
           {"tool", "version", "set-description", "@acme/search@draft", "--file", "desc.md"},
           {"tool", "dump", "@acme/search@1.0.0", "--to", "new/dir", "--json"}}) {
    SCOPED_TRACE(args[1]);
    const Outcome got = run(args);
    EXPECT_EQ(got.status, 1);
    const std::string text = "not logged in — run `cuecard login` first";
    // With --json the same text goes to standard error as a JSON object instead of an "Error:"
    // line.
    EXPECT_EQ(got.err, args.back() == "--json" ? "{\"error\":\"" + text + "\"}\n" : "Error: " + text + "\n");
  }
  EXPECT_TRUE(fs::is_directory(dir_.path() / "new/dir"));
  // The directory is created with mode 0755 before the login is checked.
  EXPECT_EQ(mode(dir_.path() / "new/dir"), 0755);
  // None of these runs reached the API, which still records every request it gets.
  EXPECT_TRUE(api_.Requests().empty());
}

TEST_F(ToolCommands, RequestsAndTextOutput) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string operation;
    std::string data;       // the answer's data
    std::string variables;  // as received, compared without regard to order
    std::string out;
  };
  // Two versions out of a total of 7, which the text output reports as "Showing 2 of 7.".
  const std::string page =
      R"({"data":[{"version":"1.10.0","status":"PUBLISHED","updatedAt":"2024-05-03T00:00:00.125Z"},)"
      R"({"version":"draft","status":"DRAFT","updatedAt":"2024-05-04T09:00:00-07:00"}],"total":7})";
  // Columns are padded to the widest cell: "@acme/a-much-longer-name" is 24 characters, so
  // "@acme/search" gets 12 spaces plus the two-space gap. The defaults are take 50 and skip 0. A
  // version in a create reference is dropped, a lower-case status is sent upper-cased, and
  // set-description names the version the registry returned.
  const std::vector<Case> cases = {
      {"list with search and paging",
       {"tool", "list", "@acme", "--search", "se", "--limit", "2", "--offset", "4"},
       "ListTools",
       R"({"tools":{"data":[)" + toolJSON() +
           R"(,{"name":"a-much-longer-name","visibility":"PUBLIC",)"
           R"("updatedAt":"2024-06-01T00:00:00Z"}],"total":9}})",
       R"({"pagination":{"take":2,"skip":4},"search":"se"})",
       "@acme/search              PRIVATE  2024-05-02T10:11:12+02:00\n"
       "@acme/a-much-longer-name  PUBLIC   2024-06-01T00:00:00Z\n"
       "\nShowing 2 of 9.\n"},
      {"empty list with defaults",
       {"tool", "list", "@acme"},
       "ListTools",
       R"({"tools":{"data":[],"total":0}})",
       R"({"pagination":{"take":50,"skip":0}})",
       "No tools found.\n"},
      {"create",
       {"tool", "create", "@acme/search", "--description", "Finds documents"},
       "CreateTool",
       R"({"createTool":)" + toolJSON() + "}",
       R"({"name":"search","description":"Finds documents"})",
       "Created @acme/search (PRIVATE) with a draft version.\n"},
      {"create with a version in the reference",
       {"tool", "create", "@acme/search@1.0.0"},
       "CreateTool",
       R"({"createTool":)" + toolJSON() + "}",
       R"({"name":"search"})",
       "Created @acme/search (PRIVATE) with a draft version.\n"},
      {"update clearing",
       {"tool", "update", "@acme/search", "--description", ""},
       "UpdateTool",
       R"({"updateTool":)" + toolJSON() + "}",
       R"({"toolName":"search","args":{"description":""}})",
       "Updated @acme/search.\n"},
      {"draft",
       {"tool", "version", "draft", "@acme/search"},
       "CreateToolVersionDraft",
       R"({"createToolVersionDraft":)" + versionJSON("draft", "DRAFT") + "}",
       R"({"toolName":"search"})",
       "Opened a draft version of @acme/search.\n"},
      {"publish",
       {"tool", "version", "publish", "@acme/search", "1.3.0"},
       "PublishToolVersion",
       R"({"publishToolVersion":)" + versionJSON("1.3.0", "PUBLISHED") + "}",
       R"({"toolName":"search","version":"1.3.0"})",
       "Published @acme/search@1.3.0\n"},
      {"version list with a lower-case status",
       {"tool", "version", "list", "@acme/search", "--status", "draft", "--limit", "5"},
       "ListToolVersions",
       R"({"tool":{"versions":)" + page + "}}",
       R"({"toolName":"search","pagination":{"take":5,"skip":0},"status":"DRAFT"})",
       "1.10.0  PUBLISHED  2024-05-03T00:00:00Z\n"
       "draft   DRAFT      2024-05-04T09:00:00-07:00\n"
       "\nShowing 2 of 7.\n"},
      {"empty version list",
       {"tool", "version", "list", "@acme/search"},
       "ListToolVersions",
       R"({"tool":{"versions":{"data":[],"total":0}}})",
       R"({"toolName":"search","pagination":{"take":50,"skip":0}})",
       "No versions found.\n"},
      {"delete",
       {"tool", "version", "delete", "@acme/search@draft"},
       "DeleteToolVersion",
       R"({"deleteToolVersion":true})",
       R"({"toolName":"search","version":"draft"})",
       "Deleted @acme/search@draft.\n"},
      {"set-description names the returned version",
       {"tool", "version", "set-description", "@acme/search@draft", "--content", "Look things up."},
       "UpdateToolVersion",
       R"({"updateToolVersion":)" + versionJSON("0.0.0-draft", "DRAFT") + "}",
       R"({"toolName":"search","version":"draft","input":{"modelDescription":"Look things up."}})",
       "Set the model description on @acme/search@0.0.0-draft.\n"},
      {"set-readme with empty content",
       {"tool", "version", "set-readme", "@acme/search@draft", "--content", ""},
       "UpdateToolVersion",
       R"({"updateToolVersion":)" + versionJSON("draft", "DRAFT") + "}",
       R"({"toolName":"search","version":"draft","input":{"readme":""}})",
       "Set the README on @acme/search@draft.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh API per case gets its own port and is destroyed at the end of the iteration. The
    // credentials are rewritten each time to point at the current one.
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    // Keyed by operation name, so a request for any other operation would get 500 and fail the
    // exit status check.
    api.AnswerData(c.operation, c.data);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, c.out);
    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].operation, c.operation);
    EXPECT_EQ(plainOf(requests[0].variables), plain(c.variables));
    // The workspace comes from the reference's "@acme" and goes out as X-Workspace; the bearer key
    // is the one WriteCredentials stored.
    EXPECT_EQ(requests[0].workspace, "acme");
    EXPECT_EQ(requests[0].authorization, "Bearer cck_test");
  }
}

TEST_F(ToolCommands, TextFromFileOrStandardInput) {
  // One answer queued on the fixture's API serves both runs, since the last answer keeps being
  // given.
  api_.AnswerData("UpdateToolVersion", R"({"updateToolVersion":)" + versionJSON("draft", "DRAFT") + "}");
  write("README.md", "# Search\r\n\nno final newline");
  Outcome got = run({"tool", "version", "set-readme", "@acme/search@draft", "--file", "README.md"});
  ASSERT_EQ(got.status, 0) << got.err;
  got = runWithInput({"tool", "version", "set-description", "@acme/search@draft", "--file", "-"},
                     "from stdin\n");
  ASSERT_EQ(got.status, 0) << got.err;
  const auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The file's CRLF and its missing final newline arrive unchanged, and so does the trailing
  // newline read from standard input.
  EXPECT_EQ(requests[0].variables["input"].dump(), R"({"readme":"# Search\r\n\nno final newline"})");
  EXPECT_EQ(requests[1].variables["input"].dump(), R"({"modelDescription":"from stdin\n"})");
}

TEST_F(ToolCommands, GetShowsOnlyWhatTheRegistrySent) {
  struct Case {
    std::string name;
    std::string tool;
    std::string out;
  };
  // Text lines appear only for what was sent. An empty description, empty or null tags and an
  // absent dependentCount print nothing, while a count of 0 is still printed.
  const std::vector<Case> cases = {
      {"everything",
       toolJSON(R"("dependentCount":3,"versions":{"data":[{"version":"1.0.0","status":"PUBLISHED",)"
                R"("updatedAt":"2024-05-03T00:00:00.125Z"},{"version":"draft","status":"DRAFT",)"
                R"("updatedAt":"2024-05-04T09:00:00-07:00"}],"total":2})"),
       "@acme/search\n"
       "visibility: PRIVATE\n"
       "description: Finds documents\n"
       "tags: [web docs]\n"
       "dependents: 3 published prompt version(s)\n"
       "\nversions:\n"
       "  1.0.0  PUBLISHED  2024-05-03T00:00:00Z\n"
       "  draft  DRAFT      2024-05-04T09:00:00-07:00\n"},
      {"no versions, no count, no description or tags",
       R"({"name":"bare","visibility":"PRIVATE","description":"","tags":[],"versions":{"data":[],"total":0}})",
       "@acme/bare\nvisibility: PRIVATE\n\nNo versions.\n"},
      {"a count of zero is shown", toolJSON(R"("dependentCount":0,"tags":null)"),
       "@acme/search\nvisibility: PRIVATE\ndescription: Finds documents\n"
       "dependents: 0 published prompt version(s)\n\nNo versions.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData("GetTool", R"({"tool":)" + c.tool + "}");
    // The "^1" after the name is not sent: the expected variables hold only the name and a fixed
    // page of take 100, skip 0.
    const Outcome got = run({"tool", "get", "@acme/search@^1"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, c.out);
    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(plainOf(requests[0].variables),
              plain(R"({"toolName":"search","pagination":{"take":100,"skip":0}})"));
  }
}

TEST_F(ToolCommands, VersionGetText) {
  struct Case {
    std::string name;
    std::string version;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"schemas and metadata",
       versionJSON("1.2.0", "PUBLISHED",
                   R"("outputSchema":{"type":"array","items":{"type":"number","maximum":1e3}},)"
                   R"("metadata":{"owner":"team <a>","limits":{"rpm":60}})"),
       "@acme/search@1.2.0 (PUBLISHED)\n"
       "\nmodel description:\nSearch the <web> & docs.\n"
       "\ninput schema:\n"
       "{\n  \"properties\": {\n    \"q\": {\n      \"type\": \"string\"\n    }\n  },\n"
       "  \"required\": [\n    \"q\"\n  ],\n  \"type\": \"object\"\n}\n"
       "\noutput schema:\n"
       "{\n  \"items\": {\n    \"maximum\": 1000,\n    \"type\": \"number\"\n  },\n  \"type\": \"array\"\n}\n"
       "\nmetadata:\n"
       "{\n  \"limits\": {\n    \"rpm\": 60\n  },\n  \"owner\": \"team \\u003ca\\u003e\"\n}\n"},
      {"nothing optional",
       R"({"version":"draft","status":"DRAFT","modelDescription":"","inputSchema":null,"metadata":{}})",
       "@acme/search@draft (DRAFT)\n"
       "\nmodel description:\n(not set)\n"
       "\ninput schema:\nnull\n"
       "\noutput schema: (not set)\n"},
      {"an empty output schema is a schema", versionJSON("1.0.0", "PUBLISHED", R"("outputSchema":{})"),
       "@acme/search@1.0.0 (PUBLISHED)\n"
       "\nmodel description:\nSearch the <web> & docs.\n"
       "\ninput schema:\n"
       "{\n  \"properties\": {\n    \"q\": {\n      \"type\": \"string\"\n    }\n  },\n"
       "  \"required\": [\n    \"q\"\n  ],\n  \"type\": \"object\"\n}\n"
       "\noutput schema:\n{}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData("GetToolVersion", R"({"tool":{"version":)" + c.version + "}}");
    const Outcome got = run({"tool", "version", "get", "@acme/search@^1.0.0"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, c.out);
    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The constraint is sent exactly as written after the name.
    EXPECT_EQ(plainOf(requests[0].variables), plain(R"({"toolName":"search","constraint":"^1.0.0"})"));
  }

  // The cases' own APIs are gone: log in against the fixture's again.
  api_.WriteCredentials(home_.path() / ".config");
  // A null version makes the command exit 1, naming the tool and the constraint.
  api_.AnswerData("GetToolVersion", R"({"tool":{"version":null}})");
  const Outcome none = run({"tool", "version", "get", "@acme/search@^9"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: no version of tool \"search\" matches \"^9\"\n");
}

TEST_F(ToolCommands, JSONOutput) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string operation;
    std::string data;
    std::string out;
  };
  // Missing members come back as zero values (empty strings, null, 0001-01-01T00:00:00Z). A .500
  // fraction prints as .5, and metadata keys come out sorted. An absent output schema is left out
  // of the printout.
  const std::vector<Case> cases = {
      {"create prints the tool with tags null when absent",
       {"tool", "create", "@acme/search", "--json"},
       "CreateTool",
       R"({"createTool":{"id":"t1","name":"search","description":"a <b>","visibility":"PRIVATE",)"
       R"("createdAt":"2024-05-01T08:00:00.500Z","updatedAt":"2024-05-02T10:11:12+02:00"}})",
       "{\n"
       "  \"id\": \"t1\",\n"
       "  \"name\": \"search\",\n"
       "  \"description\": \"a \\u003cb\\u003e\",\n"
       "  \"visibility\": \"PRIVATE\",\n"
       "  \"tags\": null,\n"
       "  \"createdAt\": \"2024-05-01T08:00:00.5Z\",\n"
       "  \"updatedAt\": \"2024-05-02T10:11:12+02:00\"\n"
       "}\n"},
      {"get keeps the versions page and the count",
       {"tool", "get", "@acme/search", "--json"},
       "GetTool",
       R"({"tool":{"name":"search","tags":[],"dependentCount":0,"versions":{"data":[{"version":"1.0.0",)"
       R"("status":"PUBLISHED"}],"total":1}}})",
       R"({"id":"","name":"search","description":"","visibility":"","tags":[],"createdAt":"0001-01-01T00:00:00Z",)"
       R"("updatedAt":"0001-01-01T00:00:00Z","versions":{"data":[{"version":"1.0.0","status":"PUBLISHED",)"
       R"("modelDescription":"","inputSchema":null,"metadata":null,"readme":"","createdAt":"0001-01-01T00:00:00Z",)"
       R"("updatedAt":"0001-01-01T00:00:00Z"}],"total":1},"dependentCount":0})"},
      {"version get leaves out an absent output schema",
       {"tool", "version", "get", "@acme/search@draft", "--json"},
       "GetToolVersion",
       R"({"tool":{"version":)" + versionJSON("draft", "DRAFT", R"("metadata":{"b":1,"a":2})") + "}}",
       R"({"version":"draft","status":"DRAFT","modelDescription":"Search the <web> & docs.",)"
       R"("inputSchema":{"properties":{"q":{"type":"string"}},"required":["q"],"type":"object"},)"
       R"("metadata":{"a":2,"b":1},"readme":"# Search\n","createdAt":"2024-05-01T08:00:00Z",)"
       R"("updatedAt":"2024-05-03T00:00:00.125Z"})"},
      {"delete",
       {"tool", "version", "delete", "@acme/search@draft", "--json"},
       "DeleteToolVersion",
       R"({"deleteToolVersion":true})",
       "{\n  \"deleted\": true,\n  \"version\": \"draft\"\n}\n"},
      {"list",
       {"tool", "list", "@acme", "--json"},
       "ListTools",
       R"({"tools":{"data":[],"total":0}})",
       "{\n  \"data\": [],\n  \"total\": 0\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData(c.operation, c.data);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    // Expectations that end in a newline fail this check and are compared byte for byte, so their
    // layout matters too.
    if (c.out.front() == '{' && c.out.back() == '}') {
      // Compact expectations: the order of members is what is compared.
      EXPECT_EQ(base::ParseJSON(got.out).value().dump(), c.out);
    } else {
      EXPECT_EQ(got.out, c.out);
    }
  }
}

TEST_F(ToolCommands, RegistryFailures) {
  struct Case {
    std::vector<std::string> args;
    std::string operation;
  };
  // dump is keyed on GetTool because that is its first request, so the failure stops it there.
  const std::vector<Case> cases = {
      {{"tool", "list", "@acme"}, "ListTools"},
      {{"tool", "get", "@acme/s"}, "GetTool"},
      {{"tool", "create", "@acme/s"}, "CreateTool"},
      {{"tool", "update", "@acme/s", "--description", "d"}, "UpdateTool"},
      {{"tool", "dump", "@acme/s@1.0.0", "--to", "out"}, "GetTool"},
      {{"tool", "version", "draft", "@acme/s"}, "CreateToolVersionDraft"},
      {{"tool", "version", "publish", "@acme/s", "1.0.0"}, "PublishToolVersion"},
      {{"tool", "version", "list", "@acme/s"}, "ListToolVersions"},
      {{"tool", "version", "get", "@acme/s@draft"}, "GetToolVersion"},
      {{"tool", "version", "delete", "@acme/s@draft"}, "DeleteToolVersion"},
      {{"tool", "version", "set-description", "@acme/s@draft", "--content", "x"}, "UpdateToolVersion"},
      {{"tool", "version", "set-readme", "@acme/s@draft", "--content", "x"}, "UpdateToolVersion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    // Each case gets a fresh API, so the 401 and the error below queue only for this operation.
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.Answer(c.operation, 401, "unauthorized");
    Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + kStale + "\n");
    // Any other refusal passes through as it came.
    api.AnswerError(c.operation, "tool not found");
    // The 401 reply was used by the first run, so it is dropped and the queued error answers this
    // run.
    got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "Error: graphql error: tool not found\n");
  }

  // The per-case APIs are gone, so the credentials are pointed back at the fixture's API.
  api_.WriteCredentials(home_.path() / ".config");
  // The error's extension code, not its message "off", decides the output: the CLI prints its own
  // fixed explanation with the code as a separate JSON member.
  api_.Answer("PublishToolVersion", 200,
              R"({"errors":[{"message":"off","extensions":{"code":"CLI_PUBLISHING_DISABLED"}}]})");
  const Outcome off = run({"tool", "version", "publish", "@acme/search", "2.0.0", "--json"});
  EXPECT_EQ(off.status, 1);
  EXPECT_EQ(
      off.err,
      "{\"code\":\"CLI_PUBLISHING_DISABLED\",\"error\":\"CLI publishing is disabled for workspace @acme. A "
      "workspace owner or admin must turn on \\\"Allow CLI and agent publishing\\\" in the web app "
      "(Settings → Publish rules). This setting cannot be changed from the CLI.\"}\n");

  api_.AnswerData("DeleteToolVersion", R"({"deleteToolVersion":false})");
  // A false result is treated as a failure even though the request itself succeeded.
  const Outcome kept = run({"tool", "version", "delete", "@acme/search@1.0.0"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "Error: tool version \"1.0.0\" was not deleted\n");
}

// Queues answers on the fixture's API for the two requests a dump makes, so tests run dump with
// the fixture's credentials.
class ToolDump : public ToolCommands {
 protected:
  void answer(const std::string& tool, const std::string& version) {
    api_.AnswerData("GetTool", R"({"tool":)" + tool + "}");
    api_.AnswerData("GetToolVersion", R"({"tool":{"version":)" + version + "}}");
  }
};

TEST_F(ToolDump, WritesSixFilesExactly) {
  answer(
      toolJSON(),
      versionJSON(
          "1.2.0", "PUBLISHED",
          R"("outputSchema":{"type":"object","properties":{"n":{"type":"integer","maximum":1234567}}},)"
          R"("metadata":{"team":"search","cost":0.00001,"limits":{"rpm":60},"beta":true,"a2":1,"a10":2})"));
  // The constraint "^1.2" resolves to the returned 1.2.0, which the message reports along with the
  // file count.
  const Outcome got = run({"tool", "dump", "@acme/search@^1.2", "--to", "out/search"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Dumped @acme/search@1.2.0 to out/search (6 files).\n");
  EXPECT_EQ(listing("out/search"),
            (std::vector<std::string>{"README.md", "description.md", "input-schema.json", "metadata.yaml",
                                      "output-schema.json", "tool.yaml"}));
  EXPECT_EQ(read("out/search/input-schema.json"),
            "{\n  \"properties\": {\n    \"q\": {\n      \"type\": \"string\"\n    }\n  },\n"
            "  \"required\": [\n    \"q\"\n  ],\n  \"type\": \"object\"\n}\n");
  EXPECT_EQ(read("out/search/output-schema.json"),
            "{\n  \"properties\": {\n    \"n\": {\n      \"maximum\": 1234567,\n      \"type\": \"integer\"\n"
            "    }\n  },\n  \"type\": \"object\"\n}\n");
  EXPECT_EQ(read("out/search/description.md"), "Search the <web> & docs.");
  EXPECT_EQ(read("out/search/README.md"), "# Search\n");
  // Keys are sorted with "a2" before "a10", so digits compare by number rather than byte by byte.
  // 0.00001 prints as 1e-05, and nested maps indent four spaces.
  EXPECT_EQ(read("out/search/metadata.yaml"),
            "a2: 1\n"
            "a10: 2\n"
            "beta: true\n"
            "cost: 1e-05\n"
            "limits:\n"
            "    rpm: 60\n"
            "team: search\n");
  EXPECT_EQ(read("out/search/tool.yaml"),
            "description: Finds documents\n"
            "name: search\n"
            "status: PUBLISHED\n"
            "tags:\n"
            "    - web\n"
            "    - docs\n"
            "version: 1.2.0\n"
            "visibility: PRIVATE\n");
  // Every file written is 0644.
  for (const auto& name : listing("out/search"))
    EXPECT_EQ(mode(dir_.path() / "out/search" / name), 0644) << name;

  const auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].operation, "GetTool");
  EXPECT_EQ(requests[1].operation, "GetToolVersion");
  // GetTool comes first, and only GetToolVersion carries the constraint.
  EXPECT_EQ(plainOf(requests[1].variables), plain(R"({"toolName":"search","constraint":"^1.2"})"));
}

// With --force, existing files are overwritten and unrelated ones such as notes.txt are kept.
// Without an output schema only five files are written. A null input schema is written as "null",
// empty metadata as "{}", an empty description as a quoted "" and null tags as [].
TEST_F(ToolDump, FiveFilesWithoutOutputSchemaAndForceOverwrites) {
  write("out/README.md", "old readme");
  write("out/notes.txt", "kept");
  answer(
      R"({"name":"search","description":"","visibility":"PUBLIC","tags":null})",
      R"({"version":"draft","status":"DRAFT","modelDescription":"","inputSchema":null,"metadata":{},"readme":""})");
  const Outcome got = run({"tool", "dump", "@acme/search@draft", "--to", "out", "--force", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out,
            "{\n  \"directory\": \"out\",\n  \"filesWritten\": 5,\n  \"tool\": \"@acme/search\",\n"
            "  \"version\": \"draft\"\n}\n");
  EXPECT_EQ(listing("out"), (std::vector<std::string>{"README.md", "description.md", "input-schema.json",
                                                      "metadata.yaml", "notes.txt", "tool.yaml"}));
  EXPECT_EQ(read("out/input-schema.json"), "null\n");
  EXPECT_EQ(read("out/description.md"), "");
  EXPECT_EQ(read("out/README.md"), "");
  EXPECT_EQ(read("out/metadata.yaml"), "{}\n");
  EXPECT_EQ(read("out/notes.txt"), "kept");
  EXPECT_EQ(read("out/tool.yaml"),
            "description: \"\"\n"
            "name: search\n"
            "status: DRAFT\n"
            "tags: []\n"
            "version: draft\n"
            "visibility: PUBLIC\n");
}

TEST_F(ToolDump, StopsAtTheFirstFileItCannotWrite) {
  // A directory where README.md belongs: the files before it are written,
  // none after it.
  fs::create_directories(dir_.path() / "out/README.md/inside");
  answer(toolJSON(), versionJSON("1.0.0", "PUBLISHED"));
  const Outcome got = run({"tool", "dump", "@acme/search@1.0.0", "--to", "out", "--force"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  // The error names the file relative to the dump and the path that failed to open.
  EXPECT_EQ(got.err, "Error: writing README.md: open out/README.md: is a directory\n");
  // Only the blocking directory and the two files written before it exist; metadata.yaml,
  // output-schema.json and tool.yaml are missing.
  EXPECT_EQ(listing("out"), (std::vector<std::string>{"README.md", "description.md", "input-schema.json"}));
  EXPECT_TRUE(fs::is_directory(dir_.path() / "out/README.md/inside"));
}

}  // namespace
}  // namespace cuecard::e2e
