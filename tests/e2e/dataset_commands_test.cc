// The dataset catalog, version and schema commands against a scripted
// authoring API: what each one sends, what it prints, and what it refuses
// before asking the registry.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api_command_test.h"
#include "base/json.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;

// The exact text expected whenever a command that targets one version gets a reference with no
// @version suffix. Four version subcommands and both schema subcommands in the local-check table
// share it, so a change to the wording needs only this one edit.
const std::string kNeedVersion =
    "version is required (use @workspace/name@version, or @workspace/name@draft)";

// A dataset as the registry sends it, with members spliced in at the end.
std::string datasetJSON(const std::string& extra = "") {
  return R"({"id":"d1","name":"support","description":"Support <tickets>","createdAt":"2024-05-01T08:00:00Z",)"
         R"("updatedAt":"2024-05-02T10:11:12.5+02:00")" +
         (extra.empty() ? "" : "," + extra) + "}";
}

// A dataset version as the registry sends it; later members win, so
// `extra` may replace any of them.
std::string versionJSON(const std::string& version, const std::string& status,
                        const std::string& extra = "") {
  // caseCount 12 and byteSize 2048.9 are what the version get text expects as "cases: 12 (2048
  // bytes gzipped)", so the size is shown cut to a whole number, not rounded up. schema starts as
  // null, so the "schema: none" line follows unless extra supplies a schema member.
  return R"({"version":")" + version + R"(","status":")" + status +
         R"(","schema":null,"caseCount":12,"byteSize":2048.9,"createdAt":"2024-05-01T08:00:00Z",)"
         R"("updatedAt":"2024-05-03T00:00:00.125Z")" +
         (extra.empty() ? "" : "," + extra) + "}";
}

// A report member meant to be spliced in through extra. It lists case 7 before case 0, and every
// printed expectation keeps that order, so violations are shown in the order received, not sorted
// by case index. Its valid false and caseCount 40 produce the line "2 violation(s) across 40
// cases".
const std::string kTwoViolations =
    R"("validation":{"valid":false,"caseCount":40,"violations":[{"caseIndex":7,"constraint":"required",)"
    R"("message":"missing property \"q\""},{"caseIndex":0,"constraint":"type","message":"expected string"}]})";

// Gives only the permission bits of path, masked with 07777 so the setuid, setgid and sticky bits
// are kept too. It returns -1 when stat fails, so a missing file can never equal a real mode such
// as 0644.
int mode(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// The fixture adds nothing of its own; api_, home_ and dir_ and the helpers used below come from
// APICommandTest.
class DatasetCommands : public APICommandTest {};

// Every command must reject malformed references, flags and schema files before it consults login
// state. The user is logged out, yet each case fails with its own local message rather than the
// login error.
TEST_F(DatasetCommands, LocalChecksComeBeforeTheCredentials) {
  // With credentials removed, any case that slipped past its local check would show the
  // not-logged-in text instead of its expected error, so a skipped check cannot pass unnoticed.
  logOut();
  // full/keep.txt and the existing out.jsonl are sentinels; the read at the end confirms that none
  // of the failing commands touched existing files.
  write("full/keep.txt", "mine");
  write("out.jsonl", "old");
  // list.json is valid JSON but an array, and broken.json is cut short. They drive the two
  // distinct parse failures of schema set, one about the value's type and one about truncated
  // input.
  write("list.json", "[{\"type\":\"object\"}]");
  write("broken.json", "{\"type\":");
  // The two collection-marker cases expect the same message. The second also lacks a version, so
  // the + marker check must run before the version-required rule. The status flag is checked
  // against DRAFT and PUBLISHED, while the publish argument must be a bare x.y.z with no leading
  // v.
  const std::vector<LocalFailure> cases = {
      {"list of a dataset",
       {"dataset", "list", "@acme/support"},
       "expected a workspace reference like @acme (use `dataset get` for a single dataset)"},
      {"list without @",
       {"dataset", "list", "acme"},
       "workspace reference \"acme\" must start with @ (e.g. @acme)"},
      {"reference grammar",
       {"dataset", "get", "acme/support"},
       "prompt key \"acme/support\" must start with @"},
      {"collection marker",
       {"dataset", "version", "draft", "@acme/+kit"},
       "\"@acme/+kit\" is a collection reference; datasets do not use the + marker"},
      {"collection marker before the version rule",
       {"dataset", "version", "get", "@acme/+kit"},
       "\"@acme/+kit\" is a collection reference; datasets do not use the + marker"},
      {"version get without version", {"dataset", "version", "get", "@acme/support"}, kNeedVersion},
      {"validate without version", {"dataset", "version", "validate", "@acme/support"}, kNeedVersion},
      {"delete without version", {"dataset", "version", "delete", "@acme/support"}, kNeedVersion},
      {"schema get without version", {"dataset", "schema", "get", "@acme/support"}, kNeedVersion},
      {"schema set without version",
       {"dataset", "schema", "set", "@acme/support", "--file", "list.json"},
       kNeedVersion},
      {"update without the flag", {"dataset", "update", "@acme/support"}, "--description is required"},
      {"unknown status",
       {"dataset", "version", "list", "@acme/support", "--status", "archived"},
       "--status must be DRAFT or PUBLISHED"},
      {"publish with v",
       {"dataset", "version", "publish", "@acme/support", "v1.2.0"},
       "version \"v1.2.0\" must be a plain x.y.z semantic version (for example 1.2.0)"},
      {"schema set without --file",
       {"dataset", "schema", "set", "@acme/support@draft"},
       "--file is required (path to a JSON Schema, or - for stdin)"},
      {"schema set of a missing file",
       {"dataset", "schema", "set", "@acme/support@draft", "--file", "nope.json"},
       "reading nope.json: open nope.json: no such file or directory"},
      {"schema set of an array",
       {"dataset", "schema", "set", "@acme/support@draft", "--file", "list.json"},
       "parsing schema as a JSON object: json: cannot unmarshal array into Go value of type "
       "map[string]interface {}"},
      {"schema set of broken JSON",
       {"dataset", "schema", "set", "@acme/support@draft", "--file", "broken.json"},
       "parsing schema as a JSON object: unexpected end of JSON input"},
  };
  // Each local failure must exit with status 1, print nothing on standard output and write exactly
  // one "Error: "-prefixed line to standard error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
  }

  // With every local input in order, the missing login is what fails.
  write("schema.json", "{\"type\":\"object\"}");
  // These argument lists pass every local check. An empty --description still counts as given, a
  // name with capitals, an underscore and a dot is accepted locally, the status is matched without
  // regard to case, and the schema file is a readable object. So the missing login is the only
  // error left for each.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"dataset", "update", "@acme/support", "--description", ""},
           {"dataset", "create", "@acme/Any_Name.Goes"},
           {"dataset", "version", "list", "@acme/support", "--status", "Published"},
           {"dataset", "schema", "set", "@acme/support@draft", "--file", "schema.json"},
           {"dataset", "version", "validate", "@acme/support@draft", "--json"}}) {
    // The third argument word is enough to tell the five runs apart in a failure trace.
    SCOPED_TRACE(args[2]);
    const Outcome got = run(args);
    EXPECT_EQ(got.status, 1);
    // A trailing --json turns the error into a one-member JSON object on standard error; other
    // runs keep the "Error: " prefix.
    EXPECT_EQ(got.err, args.back() == "--json" ? "{\"error\":\"" + std::string(kNotLoggedIn) + "\"}\n"
                                               : "Error: " + std::string(kNotLoggedIn) + "\n");
  }
  EXPECT_EQ(read("full/keep.txt"), "mine");
  // The fixture's own API must have recorded no request across all the runs above, which shows
  // every refusal happened before anything was sent.
  EXPECT_TRUE(api_.Requests().empty());
}

// Each case scripts one operation's answer. It then checks the single request sent (operation,
// variables, workspace and bearer token) and the exact text printed.
TEST_F(DatasetCommands, RequestsAndTextOutput) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string operation;
    std::string data;       // the answer's data
    std::string variables;  // as received, compared without regard to order
    std::string out;
  };
  // A two-item page whose total of 7 exceeds its length, so listings end with "Showing 2 of 7.".
  // The version and status columns are padded to their widest entry plus two spaces, as "draft
  // DRAFT      3 cases" shows.
  const std::string page =
      R"({"data":[{"version":"1.10.0","status":"PUBLISHED","caseCount":120,"updatedAt":"2024-05-03T00:00:00.125Z"},)"
      R"({"version":"draft","status":"DRAFT","caseCount":3,"updatedAt":"2024-05-04T09:00:00-07:00"}],"total":7})";
  // Pagination maps --limit to take and --offset to skip, with defaults of take 50 and skip 0 for
  // lists and take 100 for get. The get case passes @^1, yet only datasetName is sent, so dataset
  // get carries no constraint. An empty list prints a fixed "No ... found." line even when total
  // is nonzero, and schema set reports the version name from the answer, not the one requested.
  const std::vector<Case> cases = {
      {"list with search and paging",
       {"dataset", "list", "@acme", "--search", "sup", "--limit", "2", "--offset", "4"},
       "ListDatasets",
       R"({"datasets":{"data":[)" + datasetJSON() +
           R"(,{"name":"a-much-longer-name","updatedAt":"2024-06-01T00:00:00Z"}],"total":9}})",
       R"({"pagination":{"take":2,"skip":4},"search":"sup"})",
       "@acme/support             2024-05-02T10:11:12+02:00\n"
       "@acme/a-much-longer-name  2024-06-01T00:00:00Z\n"
       "\nShowing 2 of 9.\n"},
      {"empty list with defaults",
       {"dataset", "list", "@acme"},
       "ListDatasets",
       R"({"datasets":{"data":[],"total":0}})",
       R"({"pagination":{"take":50,"skip":0}})",
       "No datasets found.\n"},
      {"get with versions",
       {"dataset", "get", "@acme/support@^1"},
       "GetDataset",
       R"({"dataset":)" + datasetJSON(R"("versions":)" + page) + "}",
       R"({"datasetName":"support","pagination":{"take":100,"skip":0}})",
       "@acme/support\n"
       "description: Support <tickets>\n"
       "\nversions:\n"
       "  1.10.0  PUBLISHED  120 cases  2024-05-03T00:00:00Z\n"
       "  draft   DRAFT      3 cases    2024-05-04T09:00:00-07:00\n"},
      {"get without versions or description",
       {"dataset", "get", "@acme/support"},
       "GetDataset",
       R"({"dataset":{"name":"support","description":"","versions":{"data":[],"total":0}}})",
       R"({"datasetName":"support","pagination":{"take":100,"skip":0}})",
       "@acme/support\n\nNo versions.\n"},
      {"create",
       {"dataset", "create", "@acme/support", "--description", "Support <tickets>"},
       "CreateDataset",
       R"({"createDataset":)" + datasetJSON() + "}",
       R"({"name":"support","description":"Support <tickets>"})",
       "Created @acme/support with an initial draft\n"},
      {"create without description",
       {"dataset", "create", "@acme/support"},
       "CreateDataset",
       R"({"createDataset":)" + datasetJSON() + "}",
       R"({"name":"support"})",
       "Created @acme/support with an initial draft\n"},
      {"update clearing",
       {"dataset", "update", "@acme/support", "--description", ""},
       "UpdateDataset",
       R"({"updateDataset":)" + datasetJSON() + "}",
       R"({"datasetName":"support","args":{"description":""}})",
       "Updated @acme/support\n"},
      {"draft",
       {"dataset", "version", "draft", "@acme/support"},
       "CreateDatasetVersion",
       R"({"createDatasetVersion":)" + versionJSON("draft", "DRAFT") + "}",
       R"({"datasetName":"support"})",
       "Created draft of @acme/support (12 cases carried forward)\n"},
      {"publish",
       {"dataset", "version", "publish", "@acme/support", "1.3.0"},
       "PublishDatasetVersion",
       R"({"publishDatasetVersion":)" + versionJSON("1.3.0", "PUBLISHED") + "}",
       R"({"datasetName":"support","version":"1.3.0"})",
       "Published @acme/support@1.3.0\n"},
      {"version list with a lower-case status",
       {"dataset", "version", "list", "@acme/support", "--status", "published", "--limit", "5"},
       "ListDatasetVersions",
       R"({"dataset":{"versions":)" + page + "}}",
       R"({"datasetName":"support","pagination":{"take":5,"skip":0},"status":"PUBLISHED"})",
       "1.10.0  PUBLISHED  120 cases  2024-05-03T00:00:00Z\n"
       "draft   DRAFT      3 cases    2024-05-04T09:00:00-07:00\n"
       "\nShowing 2 of 7.\n"},
      {"empty version list",
       {"dataset", "version", "list", "@acme/support", "--offset", "3"},
       "ListDatasetVersions",
       R"({"dataset":{"versions":{"data":[],"total":3}}})",
       R"({"datasetName":"support","pagination":{"take":50,"skip":3}})",
       "No versions found.\n"},
      {"delete",
       {"dataset", "version", "delete", "@acme/support@draft"},
       "DeleteDatasetVersion",
       R"({"deleteDatasetVersion":true})",
       R"({"datasetName":"support","version":"draft"})",
       "Deleted @acme/support@draft\n"},
      {"a delete the registry declined is reported alike",
       {"dataset", "version", "delete", "@acme/support@draft"},
       "DeleteDatasetVersion",
       R"({"deleteDatasetVersion":false})",
       R"({"datasetName":"support","version":"draft"})",
       "Deleted @acme/support@draft\n"},
      {"schema set names the returned version and its report",
       {"dataset", "schema", "set", "@acme/support@draft", "--file", "schema.json"},
       "SetDatasetSchema",
       R"({"setDatasetSchema":)" + versionJSON("0.0.0-draft", "DRAFT", kTwoViolations) + "}",
       R"({"datasetName":"support","version":"draft","schema":{"type":"object","required":["q"]}})",
       "Updated schema on @acme/support@0.0.0-draft\n"
       "validation: 2 violation(s) across 40 cases\n"
       "  case 7 required: missing property \"q\"\n"
       "  case 0 type: expected string\n"},
  };
  // Written once before the loop, with spaces and a trailing newline. The schema set case expects
  // it as a parsed object in the variables, so the file's formatting never reaches the request.
  write("schema.json", "{\"type\": \"object\", \"required\": [\"q\"]}\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own ScriptedAPI with its own credentials and answer, so the requests
    // checked below belong to this case alone.
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData(c.operation, c.data);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, c.out);
    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].operation, c.operation);
    // plainOf and plain bring both sides to a comparable form, so the member order of the
    // variables does not affect the comparison.
    EXPECT_EQ(plainOf(requests[0].variables), plain(c.variables));
    EXPECT_EQ(requests[0].workspace, "acme");
    // Every request must carry the workspace taken from the reference and the test token as a
    // bearer authorization.
    EXPECT_EQ(requests[0].authorization, "Bearer cck_test");
  }
}

// Text output of version get: a fixed three-line head from the answer, followed by a schema line
// and an optional validation section.
TEST_F(DatasetCommands, VersionGetText) {
  struct Case {
    std::string name;
    std::string extra;  // members replacing those of the answer
    std::string tail;   // the lines after "cases: ..."
  };
  // The schema line reads "none" for a null or empty schema and "set" when properties is missing
  // or not an object. Otherwise it gives the number of properties, in the singular for one. A
  // validation section appears only when the answer includes a report.
  const std::vector<Case> cases = {
      {"no schema, valid report", R"("validation":{"valid":true,"caseCount":12,"violations":[]})",
       "schema: none\nvalidation: ok (12 cases)\n"},
      {"empty schema, no report", R"("schema":{})", "schema: none\n"},
      {"schema without properties", R"("schema":{"type":"object"})", "schema: set\n"},
      {"properties that are no object", R"("schema":{"properties":[1,2]})", "schema: set\n"},
      {"no properties", R"("schema":{"properties":{}})", "schema: 0 properties\n"},
      {"one property", R"("schema":{"type":"object","properties":{"q":{"type":"string"}}})",
       "schema: 1 property\n"},
      {"three properties and violations",
       R"("schema":{"properties":{"a":{},"b":{},"c":{}}},)" + kTwoViolations,
       "schema: 3 properties\n"
       "validation: 2 violation(s) across 40 cases\n"
       "  case 7 required: missing property \"q\"\n"
       "  case 0 type: expected string\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData("GetDatasetVersion",
                   R"({"dataset":{"version":)" + versionJSON("1.2.0", "PUBLISHED", c.extra) + "}}");
    // The constraint ^1.0.0 is sent as written, while the printed header names the version the
    // answer returned, 1.2.0.
    const Outcome got = run({"dataset", "version", "get", "@acme/support@^1.0.0"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "@acme/support@1.2.0\nstatus: PUBLISHED\ncases: 12 (2048 bytes gzipped)\n" + c.tail);
    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(plainOf(requests[0].variables), plain(R"({"datasetName":"support","constraint":"^1.0.0"})"));
  }

  // After the loop the fixture's own API answers with a null dataset. The command must then fail
  // with the missing "version" field message instead of printing a partial result.
  api_.WriteCredentials(home_.path() / ".config");
  api_.AnswerData("GetDatasetVersion", R"({"dataset":null})");
  const Outcome none = run({"dataset", "version", "get", "@acme/support@^9"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: graphql response missing \"version\" field\n");
}

// With --json the answer is printed again as JSON. Members absent from the answer come back with
// zero values in a fixed order: empty strings, the zero time, a null schema and a zero byteSize.
TEST_F(DatasetCommands, JSONOutput) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string operation;
    std::string data;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"create prints the dataset without versions",
       {"dataset", "create", "@acme/support", "--json"},
       "CreateDataset",
       R"({"createDataset":)" + datasetJSON() + "}",
       "{\n"
       "  \"id\": \"d1\",\n"
       "  \"name\": \"support\",\n"
       "  \"description\": \"Support \\u003ctickets\\u003e\",\n"
       "  \"createdAt\": \"2024-05-01T08:00:00Z\",\n"
       "  \"updatedAt\": \"2024-05-02T10:11:12.5+02:00\"\n"
       "}\n"},
      {"list prints the page",
       {"dataset", "list", "@acme", "--json"},
       "ListDatasets",
       R"({"datasets":{"data":[{"name":"support"}],"total":1}})",
       R"({"data":[{"id":"","name":"support","description":"","createdAt":"0001-01-01T00:00:00Z",)"
       R"("updatedAt":"0001-01-01T00:00:00Z"}],"total":1})"},
      {"get keeps the versions page",
       {"dataset", "get", "@acme/support", "--json"},
       "GetDataset",
       R"({"dataset":{"name":"support","versions":{"data":[{"version":"1.0.0","status":"PUBLISHED",)"
       R"("caseCount":2,"byteSize":10}],"total":1}}})",
       R"({"id":"","name":"support","description":"","createdAt":"0001-01-01T00:00:00Z",)"
       R"("updatedAt":"0001-01-01T00:00:00Z","versions":{"data":[{"version":"1.0.0","status":"PUBLISHED",)"
       R"("schema":null,"caseCount":2,"byteSize":10,"createdAt":"0001-01-01T00:00:00Z",)"
       R"("updatedAt":"0001-01-01T00:00:00Z"}],"total":1}})"},
      {"version get with schema sorted and the report",
       {"dataset", "version", "get", "@acme/support@draft", "--json"},
       "GetDatasetVersion",
       R"({"dataset":{"version":)" +
           versionJSON(
               "draft", "DRAFT",
               R"("schema":{"type":"object","properties":{"q":{"type":"string"}}},)" + kTwoViolations) +
           "}}",
       R"({"version":"draft","status":"DRAFT","schema":{"properties":{"q":{"type":"string"}},"type":"object"},)"
       R"("caseCount":12,"byteSize":2048.9,"createdAt":"2024-05-01T08:00:00Z",)"
       R"("updatedAt":"2024-05-03T00:00:00.125Z","validation":{"valid":false,"caseCount":40,"violations":[)"
       R"({"caseIndex":7,"constraint":"required","message":"missing property \"q\""},)"
       R"({"caseIndex":0,"constraint":"type","message":"expected string"}]}})"},
      {"version list",
       {"dataset", "version", "list", "@acme/support", "--json"},
       "ListDatasetVersions",
       R"({"dataset":{"versions":{"data":[],"total":0}}})",
       R"({"data":[],"total":0})"},
      {"delete prints the registry's answer",
       {"dataset", "version", "delete", "@acme/support@draft", "--json"},
       "DeleteDatasetVersion",
       R"({"deleteDatasetVersion":false})",
       R"({"deleted":false})"},
      {"publish",
       {"dataset", "version", "publish", "@acme/support", "1.0.0", "--json"},
       "PublishDatasetVersion",
       R"({"publishDatasetVersion":{"version":"1.0.0","status":"PUBLISHED","caseCount":1}})",
       R"({"version":"1.0.0","status":"PUBLISHED","schema":null,"caseCount":1,"byteSize":0,)"
       R"("createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData(c.operation, c.data);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    // Single-line expectations are compared after compacting the actual output, which ignores
    // indentation but not member order. The create expectation ends in a newline, so it takes the
    // verbatim branch.
    if (c.out.front() == '{' && c.out.back() == '}') {
      // Compact expectations: the member order is checked through the
      // compacted output.
      auto compact = base::CompactJSON(got.out, false);
      ASSERT_TRUE(compact.ok()) << got.out;
      EXPECT_EQ(*compact, c.out);
      // Compacting drops the final newline, so it is checked separately on the raw output.
      EXPECT_EQ(got.out.back(), '\n');
    } else {
      EXPECT_EQ(got.out, c.out);
    }
  }
}

// validate fetches the version, prints its report, and exits 1 when the report is invalid. The
// error message counts the violation entries.
TEST_F(DatasetCommands, ValidateFailsAfterPrintingViolations) {
  struct Case {
    std::string name;
    std::string extra;  // the report, or nothing
    bool json;
    int status;
    std::string out;
    std::string err;
  };
  // The third case shows the exit status follows the valid flag, not the entries. With valid false
  // and no violations list it still fails, reporting 0 violations. With no report, text mode
  // prints nothing and JSON mode prints null, and both succeed.
  const std::vector<Case> cases = {
      {"two violations", kTwoViolations, false, 1,
       "validation: 2 violation(s) across 40 cases\n"
       "  case 7 required: missing property \"q\"\n"
       "  case 0 type: expected string\n",
       "Error: 2 case violation(s)\n"},
      {"two violations as JSON", kTwoViolations, true, 1,
       "{\n"
       "  \"valid\": false,\n"
       "  \"caseCount\": 40,\n"
       "  \"violations\": [\n"
       "    {\n"
       "      \"caseIndex\": 7,\n"
       "      \"constraint\": \"required\",\n"
       "      \"message\": \"missing property \\\"q\\\"\"\n"
       "    },\n"
       "    {\n"
       "      \"caseIndex\": 0,\n"
       "      \"constraint\": \"type\",\n"
       "      \"message\": \"expected string\"\n"
       "    }\n"
       "  ]\n"
       "}\n",
       "{\"error\":\"2 case violation(s)\"}\n"},
      {"invalid without entries still fails", R"("validation":{"valid":false,"caseCount":3})", false, 1,
       "validation: 0 violation(s) across 3 cases\n", "Error: 0 case violation(s)\n"},
      {"valid", R"("validation":{"valid":true,"caseCount":12,"violations":[]})", false, 0,
       "validation: ok (12 cases)\n", ""},
      {"no report", "", false, 0, "", ""},
      {"no report as JSON", "", true, 0, "null\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData("GetDatasetVersion",
                   R"({"dataset":{"version":)" + versionJSON("draft", "DRAFT", c.extra) + "}}");
    std::vector<std::string> args = {"dataset", "version", "validate", "@acme/support@draft"};
    if (c.json) args.push_back("--json");
    const Outcome got = run(args);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].operation, "GetDatasetVersion");
    // validate sends the version part of the reference, here draft, as the constraint of
    // GetDatasetVersion, just as version get does.
    EXPECT_EQ(plainOf(requests[0].variables), plain(R"({"datasetName":"support","constraint":"draft"})"));
  }
}

// schema get prints the stored schema with sorted keys, two-space indentation, < escaped, and a
// trailing newline.
TEST_F(DatasetCommands, SchemaGetWritesSortedJSON) {
  const std::string sorted =
      "{\n  \"properties\": {\n    \"q\": {\n      \"maxLength\": 10,\n      \"type\": \"string\"\n    }\n  "
      "},\n"
      "  \"title\": \"a \\u003c b\",\n  \"type\": \"object\"\n}\n";
  const std::string schema =
      R"("schema":{"type":"object","title":"a < b","properties":{"q":{"type":"string","maxLength":1e1}}})";
  struct Case {
    std::string name;
    std::string extra;
    std::vector<std::string> flags;
    std::string out;
  };
  // Without a schema the output is an empty object and --json changes nothing. "--file -" writes
  // to standard output exactly as the default does.
  const std::vector<Case> cases = {
      {"no schema", "", {}, "{}\n"},
      {"no schema, --json changes nothing", "", {"--json"}, "{}\n"},
      {"a schema", schema, {}, sorted},
      {"--file - is standard output", schema, {"--file", "-"}, sorted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData("GetDatasetVersion",
                   R"({"dataset":{"version":)" + versionJSON("1.0.0", "PUBLISHED", c.extra) + "}}");
    std::vector<std::string> args = {"dataset", "schema", "get", "@acme/support@1.0.0"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome got = run(args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, "");
  }

  api_.WriteCredentials(home_.path() / ".config");
  api_.AnswerData("GetDatasetVersion",
                  R"({"dataset":{"version":)" + versionJSON("1.0.0", "PUBLISHED", schema) + "}}");
  // The file exists with other content before the run, so the exact match below shows it is
  // replaced in full. The mode check requires the written file to end up at 0644.
  write("schema.json", "old");
  Outcome got = run({"dataset", "schema", "get", "@acme/support@1.0.0", "--file", "schema.json"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "");
  // When the schema goes to a file, the confirmation goes to standard error, leaving standard
  // output empty.
  EXPECT_EQ(got.err, "Wrote schema to schema.json\n");
  EXPECT_EQ(read("schema.json"), sorted);
  EXPECT_EQ(mode(dir_.path() / "schema.json"), 0644);

  // A missing parent directory is not created. The open failure is reported with the path under a
  // "writing" prefix, with status 1.
  got = run({"dataset", "schema", "get", "@acme/support@1.0.0", "--file", "missing/schema.json"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err,
            "Error: writing missing/schema.json: open missing/schema.json: no such file or directory\n");
}

// "--file -" reads the schema from the given input. Leading whitespace is accepted, keys arrive
// sorted, 1.5 keeps its fraction, and a bare null is sent as JSON null.
TEST_F(DatasetCommands, SchemaSetReadsStandardInput) {
  struct Case {
    std::string name;
    std::string input;
    std::string schema;  // the variable as received
  };
  const std::vector<Case> cases = {
      {"an object", " {\"type\":\"object\",\"properties\":{\"n\":{\"minimum\":1.5}}}\n",
       R"({"properties":{"n":{"minimum":1.5}},"type":"object"})"},
      {"null removes the schema", "null", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData("SetDatasetSchema", R"({"setDatasetSchema":)" + versionJSON("draft", "DRAFT") + "}");
    const Outcome got = run({"dataset", "schema", "set", "@acme/support@draft", "--file", "-"}, c.input);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "Updated schema on @acme/support@draft\n");
    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Only the schema variable is compared, dumped to compact text, so both key order and number
    // formatting are checked exactly.
    EXPECT_EQ(requests[0].variables["schema"].dump(), c.schema);
  }
}

// Each of the twelve operations meets two refusals. An HTTP 401 becomes the stale-credentials
// message, and a GraphQL error answer is printed after a "graphql error: " prefix.
TEST_F(DatasetCommands, RegistryRefusals) {
  struct Case {
    std::vector<std::string> args;
    std::string operation;
  };
  write("schema.json", "{}");
  const std::vector<Case> cases = {
      {{"dataset", "list", "@acme"}, "ListDatasets"},
      {{"dataset", "get", "@acme/s"}, "GetDataset"},
      {{"dataset", "create", "@acme/s"}, "CreateDataset"},
      {{"dataset", "update", "@acme/s", "--description", "d"}, "UpdateDataset"},
      {{"dataset", "version", "draft", "@acme/s"}, "CreateDatasetVersion"},
      {{"dataset", "version", "publish", "@acme/s", "1.0.0"}, "PublishDatasetVersion"},
      {{"dataset", "version", "list", "@acme/s"}, "ListDatasetVersions"},
      {{"dataset", "version", "get", "@acme/s@draft"}, "GetDatasetVersion"},
      {{"dataset", "version", "validate", "@acme/s@draft"}, "GetDatasetVersion"},
      {{"dataset", "version", "delete", "@acme/s@draft"}, "DeleteDatasetVersion"},
      {{"dataset", "schema", "get", "@acme/s@draft"}, "GetDatasetVersion"},
      {{"dataset", "schema", "set", "@acme/s@draft", "--file", "schema.json"}, "SetDatasetSchema"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.Answer(c.operation, 401, "unauthorized");
    Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + std::string(kStaleCredentials) + "\n");
    // Any other refusal passes through as it came.
    api.AnswerError(c.operation, "a draft already exists");
    got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "Error: graphql error: a draft already exists\n");
  }

  api_.WriteCredentials(home_.path() / ".config");
  // A 200 response whose error carries the code CLI_PUBLISHING_DISABLED is replaced by a fixed
  // message naming the workspace. With --json the code is kept as its own member beside error, and
  // the output goes to standard error.
  api_.Answer("PublishDatasetVersion", 200,
              R"({"errors":[{"message":"off","extensions":{"code":"CLI_PUBLISHING_DISABLED"}}]})");
  const Outcome off = run({"dataset", "version", "publish", "@acme/support", "2.0.0", "--json"});
  EXPECT_EQ(off.status, 1);
  EXPECT_EQ(off.out, "");
  EXPECT_EQ(
      off.err,
      "{\"code\":\"CLI_PUBLISHING_DISABLED\",\"error\":\"CLI publishing is disabled for workspace @acme. A "
      "workspace owner or admin must turn on \\\"Allow CLI and agent publishing\\\" in the web app "
      "(Settings → Publish rules). This setting cannot be changed from the CLI.\"}\n");
}

}  // namespace
}  // namespace cuecard::e2e
