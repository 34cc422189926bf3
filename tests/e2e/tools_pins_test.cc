// version tools list/add/rename/remove against a scripted registry: argument
// checks before the credentials, the pin mutations and the report that
// follows each change.

#include <string>
#include <vector>

#include "api_command_test.h"
#include "base/json.h"

namespace cuecard::e2e {
namespace {


// Builds one pinned-tool entry the way the registry answers it, with modelDescription fixed to
// "Finds things" and the workspace nested inside the tool. Arguments are spliced in raw, so they
// must hold no quote or backslash.
std::string pin(const std::string& alias, const std::string& workspace, const std::string& tool,
                const std::string& version, const std::string& status) {
  return R"({"alias":")" + alias + R"(","toolVersion":{"version":")" + version + R"(","status":")" + status +
         R"(","modelDescription":"Finds things","tool":{"name":")" + tool + R"(","workspace":{"name":")" +
         workspace + R"("}}}})";
}

// Joins the entries with commas, adding the separator only once list is non-empty, so two pins
// give [a,b] and none gives an empty tools array, which the commands report as "No tools pinned."
std::string toolsAnswer(const std::vector<std::string>& pins) {
  std::string list;
  for (const auto& p : pins) list += (list.empty() ? "" : ",") + p;
  return R"({"prompt":{"version":{"tools":[)" + list + "]}}}";
}

// The exact query text expected for the listing, whether it is asked for directly or sent as the
// report after a change; it is compared as a string, so spacing counts.
constexpr const char* kListDocument =
    "query GetPromptVersionTools($promptName: ID!, $constraint: String!) { prompt(promptName: $promptName) { "
    "version(constraint: $constraint) { tools { alias toolVersion { version status modelDescription tool { name "
    "workspace { name } } } } } } }";

class ToolPins : public APICommandTest {};

// logOut leaves no credentials, so each case must be rejected by its argument checks; only the
// last, whose arguments are all valid, gets as far as the login check.
TEST_F(ToolPins, ArgumentChecksComeBeforeTheCredentials) {
  logOut();
  const std::string need_version = "version is required (use @workspace/name@version, or @workspace/name@draft)";
  // need_version serves both the prompt and, for add, the tool; remove and rename accept a tool
  // without a version, as later tests show. The wire-name pattern is looser than the tool-name
  // pattern and also allows capitals.
  const std::vector<LocalFailure> cases = {
      {"prompt without version", {"version", "tools", "list", "@acme/greet"}, need_version},
      {"collection prompt", {"version", "tools", "remove", "@acme/+kit@draft", "@acme/search"},
       "\"@acme/+kit@draft\" is a collection reference; expected a prompt"},
      {"tool without version", {"version", "tools", "add", "@acme/greet@draft", "@acme/search"}, need_version},
      {"tool collection", {"version", "tools", "add", "@acme/greet@draft", "@acme/+search@1"},
       "\"@acme/+search@1\" is a collection reference; tools do not use the + marker"},
      {"tool name with a dot", {"version", "tools", "remove", "@acme/greet@draft", "@acme/web.search"},
       "tool name \"web.search\" must match ^[a-z][a-z0-9_-]{0,63}$ — stricter than a prompt name (no dots) "
       "because it doubles as the wire name the model sees"},
      {"bad constraint", {"version", "tools", "add", "@acme/greet@draft", "@acme/search@bogus"},
       "invalid version constraint \"bogus\": "},
      {"wire name with a space", {"version", "tools", "add", "@acme/greet@draft", "@acme/search@1", "--as", "web search"},
       "wire name \"web search\" must match ^[a-zA-Z0-9_-]{1,64}$ — the model sees it verbatim"},
      {"rename without --as", {"version", "tools", "rename", "@acme/greet@draft", "@acme/search"}, "--as is required"},
      {"rename to a bad name", {"version", "tools", "rename", "@acme/greet@draft", "@acme/search", "--as", "a.b"},
       "wire name \"a.b\" must match ^[a-zA-Z0-9_-]{1,64}$ — the model sees it verbatim"},
      {"all fine", {"version", "tools", "add", "@acme/greet@draft", "@acme/search@draft", "--as", "find"},
       "not logged in — run `cuecard login` first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    // Every case exits with status 1 and writes nothing to standard output; the message goes to
    // standard error only.
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    // The constraint checker's reason is its own; only the front is fixed.
    EXPECT_EQ(got.err.substr(0, 7 + c.error.size()), "Error: " + c.error);
  }
}

TEST_F(ToolPins, ListPrintsATableOrNothingPinned) {
  api_.AnswerData("GetPromptVersionTools",
                  toolsAnswer({pin("search", "acme", "search", "1.2.0", "PUBLISHED"),
                               pin("web_lookup", "tools-co", "lookup", "draft", "DRAFT")}));
  // The reference's version 1.0.0 becomes the constraint. Columns are padded to their widest cell
  // plus two spaces: web_lookup is 10 characters, so the first column is 12 wide, and
  // @tools-co/lookup makes the second 18.
  Outcome got = run({"version", "tools", "list", "@acme/greet@1.0.0"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out,
            "WIRE NAME   TOOL              VERSION  STATUS\n"
            "search      @acme/search      1.2.0    PUBLISHED\n"
            "web_lookup  @tools-co/lookup  draft    DRAFT\n");
  // The workspace sent with the request is the prompt's, acme, even though one pinned tool lives
  // in tools-co.
  const auto request = api_.Requests().back();
  EXPECT_EQ(request.query, kListDocument);
  EXPECT_EQ(request.workspace, "acme");
  EXPECT_EQ(plainOf(request.variables), plain(R"({"promptName":"greet","constraint":"1.0.0"})"));

  // With --json the tools array is printed with two-space indentation in the answer's own key
  // order; only the front of it is checked.
  got = run({"version", "tools", "list", "@acme/greet@1.0.0", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_TRUE(got.out.starts_with(
      "[\n  {\n    \"alias\": \"search\",\n    \"toolVersion\": {\n      \"version\": \"1.2.0\",\n"
      "      \"status\": \"PUBLISHED\",\n      \"modelDescription\": \"Finds things\",\n"))
      << got.out;

  // A second scripted registry whose credentials are written into the same home config, so this
  // run is answered by its empty list rather than by api_.
  ScriptedAPI none;
  none.WriteCredentials(home_.path() / ".config");
  none.AnswerData("GetPromptVersionTools", toolsAnswer({}));
  got = run({"version", "tools", "list", "@acme/greet@draft"});
  EXPECT_EQ(got.out, "No tools pinned.\n");
}

// add sends the tool's constraint ^1.2.0 untouched, then lists the pins of the prompt version; the
// report shows 1.4.0, the version in the answer, not the constraint.
TEST_F(ToolPins, AddSendsTheConstraintAsTypedThenReports) {
  api_.AnswerData("LinkTool", R"({"linkTool":{"version":"draft"}})");
  api_.AnswerData("GetPromptVersionTools", toolsAnswer({pin("search", "acme", "search", "1.4.0", "PUBLISHED")}));
  Outcome got = run({"version", "tools", "add", "@acme/greet@draft", "@acme/search@^1.2.0"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out,
            "Pinned @acme/search to @acme/greet@draft.\n"
            "\n"
            "pinned tools:\n"
            "  search  @acme/search@1.4.0  PUBLISHED\n");
  auto requests = api_.Requests();
  // One LinkTool mutation, then one listing with the prompt's own constraint, draft.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].query,
            "mutation LinkTool($promptName: ID!, $version: ID!, $args: LinkToolInput!) { linkTool(promptName: "
            "$promptName, version: $version, args: $args) { version } }");
  // Without --as the args carry no alias key at all.
  EXPECT_EQ(plainOf(requests[0].variables),
            plain(R"({"promptName":"greet","version":"draft",)"
                  R"("args":{"tool":{"workspace":"acme","name":"search","version":"^1.2.0"}}})"));
  EXPECT_EQ(plainOf(requests[1].variables), plain(R"({"promptName":"greet","constraint":"draft"})"));

  // --as adds an alias beside the tool, and a tool from another workspace is sent with that
  // workspace; with --json only the report's pin array is printed, without the Pinned line.
  got = run({"version", "tools", "add", "@acme/greet@draft", "@other/search@draft", "--as", "other-search",
             "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_TRUE(got.out.starts_with("[\n  {\n    \"alias\": \"search\",\n")) << got.out;
  requests = api_.Requests();
  // Index 2 is this run's LinkTool, since the first run sent two requests.
  EXPECT_EQ(plainOf(requests[2].variables["args"]),
            plain(R"({"tool":{"workspace":"other","name":"search","version":"draft"},"alias":"other-search"})"));
}

// Two listing answers are registered; the rename's report gets the one pin and the remove's report
// gets the empty list, so they are served in the order given.
TEST_F(ToolPins, RenameAndRemoveReportThePinsLeft) {
  api_.AnswerData("UpdateToolLink", R"({"updateToolLink":{"version":"draft"}})");
  api_.AnswerData("UnlinkTool", R"({"unlinkTool":{"version":"draft"}})");
  api_.AnswerData("GetPromptVersionTools", toolsAnswer({pin("find", "acme", "search", "1.2.0", "PUBLISHED")}));
  api_.AnswerData("GetPromptVersionTools", toolsAnswer({}));

  // The tool's @9.9.9 passes the checks but is not sent: UpdateToolLink identifies the tool by
  // workspace and name only, with the new wire name as alias.
  Outcome got = run({"version", "tools", "rename", "@acme/greet@draft", "@acme/search@9.9.9", "--as", "find"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out,
            "Renamed @acme/search to \"find\" on @acme/greet@draft.\n"
            "\n"
            "pinned tools:\n"
            "  find  @acme/search@1.2.0  PUBLISHED\n");
  auto requests = api_.Requests();
  EXPECT_EQ(requests[0].query,
            "mutation UpdateToolLink($promptName: ID!, $version: ID!, $tool: ToolIdentifierInput!, $alias: "
            "String!) { updateToolLink(promptName: $promptName, version: $version, tool: $tool, alias: $alias) { "
            "version } }");
  EXPECT_EQ(plainOf(requests[0].variables),
            plain(R"({"promptName":"greet","version":"draft","tool":{"workspace":"acme","name":"search"},)"
                  R"("alias":"find"})"));

  // remove accepts a tool with no version, unlike add.
  got = run({"version", "tools", "remove", "@acme/greet@draft", "@acme/search"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Removed @acme/search from @acme/greet@draft.\n\nNo tools pinned.\n");
  requests = api_.Requests();
  // Index 2 follows the rename's mutation and its report.
  EXPECT_EQ(requests[2].query,
            "mutation UnlinkTool($promptName: ID!, $version: ID!, $tool: ToolIdentifierInput!) { "
            "unlinkTool(promptName: $promptName, version: $version, tool: $tool) { version } }");
  EXPECT_EQ(plainOf(requests[2].variables),
            plain(R"({"promptName":"greet","version":"draft","tool":{"workspace":"acme","name":"search"}})"));
}

// Each case runs add against its own registry. link_status 0 answers with a GraphQL error and any
// other value is the HTTP status; requests counts what reached the registry, so a failed mutation
// stops before the listing.
TEST_F(ToolPins, FailuresOfTheChangeAndOfTheReport) {
  struct Case {
    std::string name;
    int link_status;  // 0: refused with a GraphQL error
    int list_status;
    std::size_t requests;
    std::string err;
  };
  const Case cases[] = {
      {"refused", 0, 200, 1, "Error: graphql error: tool version not found\n"},
      {"stale bearer", 403, 200, 1, "Error: stored credentials are no longer valid — run `cuecard login` again\n"},
      // The pin was made; only the listing afterwards failed.
      {"report fails", 200, 500, 2, "Error: graphql request returned 500: down\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    if (c.link_status == 0) {
      api.AnswerError("LinkTool", "tool version not found");
    } else {
      api.Answer("LinkTool", c.link_status, R"({"data":{"linkTool":{"version":"draft"}}})");
    }
    // Only a 200 listing gets a data envelope; any other status has the body down, which the 500
    // case shows inside its message.
    api.Answer("GetPromptVersionTools", c.list_status, c.list_status == 200 ? R"({"data":)" + toolsAnswer({}) + "}" : "down");
    const Outcome got = run({"version", "tools", "add", "@acme/greet@draft", "@acme/search@1"});
    EXPECT_EQ(got.status, 1);
    // Standard output stays empty even in the report-fails case, where the pin was made: the
    // Pinned line is not printed when the listing fails.
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(api.Requests().size(), c.requests);
  }
}

}  // namespace
}  // namespace cuecard::e2e
