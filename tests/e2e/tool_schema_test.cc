// tool schema get, tool schema set and tool version set-metadata against a
// scripted registry: what they send, what they print, and that every local
// check (schema findings included) comes before the credentials are read.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api_command_test.h"
#include "base/json.h"

namespace cuecard::e2e {
namespace {

// Runs the cuecard binary end to end through the ToolSchema fixture and checks its exit status,
// stdout, stderr and the requests the scripted registry recorded. Each test first scripts answers:
// answerUpdate and answerGet register canned UpdateToolVersion and GetToolVersion payloads built
// by toolVersionJSON. It then runs a command with run or runWithInput. The expected request text
// is fixed by kUpdateDocument and kGetDocument, both built on kVersionSelection, so both documents
// ask for the same fields. Tests that count requests snapshot the count first, because the
// fixture's registry keeps every request across the cases of one test. kStale is the message
// expected whenever the registry answers 401.
constexpr const char* kStale = "stored credentials are no longer valid — run `cuecard login` again";

// The field list is compared character for character with the sent query, so any change in spacing
// or order here must match the binary exactly.
constexpr const char* kVersionSelection =
    "version status modelDescription inputSchema outputSchema metadata readme createdAt updatedAt";

// The workspace is not part of these variables; tests see toolName "search" and check the
// workspace separately as sent.workspace.
const std::string kUpdateDocument =
    std::string("mutation UpdateToolVersion($toolName: ID!, $version: ID!, $input: UpdateToolVersionInput!) { "
                "updateToolVersion(toolName: $toolName, version: $version, input: $input) { ") +
    kVersionSelection + " } }";

// The version is asked for by a constraint string such as "draft", "0" or "^1.0.0", and the
// registry answers with the matching version or null.
const std::string kGetDocument =
    std::string("query GetToolVersion($toolName: ID!, $constraint: String!) { tool(toolName: $toolName) { "
                "version(constraint: $constraint) { ") +
    kVersionSelection + " } } }";

// A tool version as the registry sends it, with the members of `extra` (a
// JSON object's members, without braces) replacing or adding to the usual
// ones.
std::string toolVersionJSON(const std::string& version, const std::string& extra = "") {
  // The base payload has an object input schema, null outputSchema and metadata, an empty readme
  // and fixed timestamps, so only what a test passes in `extra` varies.
  base::JSONValue value = base::JSONValue::parse(
      "{\"version\":\"" + version +
      "\",\"status\":\"DRAFT\",\"modelDescription\":\"Search.\",\"inputSchema\":{\"type\":\"object\"},"
      "\"outputSchema\":null,\"metadata\":null,\"readme\":\"\",\"createdAt\":\"2025-01-02T03:04:05Z\","
      "\"updatedAt\":\"2025-01-02T03:04:05Z\"}");
  // Members of `extra` are merged over the base: "\"metadata\":{...}" replaces the null metadata,
  // and an empty `extra` parses as "{}" and changes nothing.
  value.update(base::JSONValue::parse("{" + extra + "}"));
  return value.dump();
}

// Adds stdin-fed runs and canned registry answers to APICommandTest; api_, dir_ and home_ are the
// fixture's registry, working directory and home.
class ToolSchema : public APICommandTest {
 protected:
  // Like run but with `input` on standard input, which the `--file -` and `--from-file -` cases
  // need; CleanEnv points HOME at the fixture's home, so credentials come only from there.
  Outcome runWithInput(const std::vector<std::string>& args, const std::string& input) const {
    Launch launch;
    launch.args = args;
    launch.dir = dir_.path();
    launch.env = CleanEnv(home_.path());
    launch.input = input;
    return RunCuecard(launch);
  }

  // The registry's version need not be the one asked for: with "draft-7" here the command still
  // sends "draft" but prints the returned "draft-7".
  void answerUpdate(const std::string& version = "draft", const std::string& extra = "") {
    api_.AnswerData("UpdateToolVersion", "{\"updateToolVersion\":" + toolVersionJSON(version, extra) + "}");
  }

  // Always answers with version "draft" unless `extra` overrides "version", as the get tests do.
  void answerGet(const std::string& extra) {
    api_.AnswerData("GetToolVersion", "{\"tool\":{\"version\":" + toolVersionJSON("draft", extra) + "}}");
  }
};

// logOut runs first, so any case that got past the local checks would fail with "not logged in"
// instead of its own message, and no request would be recorded.
TEST_F(ToolSchema, LocalChecksComeBeforeTheCredentials) {
  logOut();
  // Each file feeds one case below: array.json is not an object; untyped.json lacks a root type,
  // uses a list of types and requires an undeclared "id"; null.json is a null schema.
  write("array.json", "[{\"type\":\"object\"}]");
  write("untyped.json", R"({"required":["id"],"properties":{"tags":{"type":["string","null"]}}})");
  write("null.json", "null");
  // Both $ref and allOf sit at the root, so both findings carry the path "/".
  write("refs.json", R"({"type":"object","allOf":[],"$ref":"#/x"})");
  // The property names contain "/" and "~", which show JSON Pointer escaping in finding paths:
  // "a/b" becomes a~1b and "m~n" becomes m~0n.
  write("odd names.json",
        R"({"type":"object","properties":{"a/b":{"type":"date"},"m~n":{"enum":[1,"a"]}},"additionalProperties":{}})");
  // The count in the first line equals the number of finding lines that follow, each indented by
  // two spaces and prefixed with its path.
  const std::string findings3 =
      "3 schema issue(s); nothing was sent:\n"
      "  /: input schema must have \"type\": \"object\" at the root — it describes the arguments the model emits\n"
      "  /properties/tags: a list of types is not generated; use anyOf with one schema per type\n"
      "  /required: \"id\" is required but not declared in properties";
  // Some cases pin the order of checks. "clear before file rule" shows that --clear without
  // --output is reported before the --clear/--file conflict. "metadata flag error wins over both
  // modes" shows that a bad flag value is reported before the mode conflict. x.json and m.yaml are
  // never written, so any case that reached reading them would print a file error instead.
  const std::vector<LocalFailure> cases = {
      {"schema set without version", {"tool", "schema", "set", "@acme/search", "--file", "x.json"},
       "version is required (use @workspace/name@version, or @workspace/name@draft)"},
      {"schema set on a collection", {"tool", "schema", "set", "@acme/+kit@draft", "--file", "x.json"},
       "\"@acme/+kit@draft\" is a collection reference; tools do not use the + marker"},
      {"schema set on a bad name", {"tool", "schema", "set", "@acme/My.Tool@draft", "--file", "x.json"},
       "tool name \"My.Tool\" must match ^[a-z][a-z0-9_-]{0,63}$ — stricter than a prompt name (no dots) because "
       "it doubles as the wire name the model sees"},
      {"clear without output", {"tool", "schema", "set", "@acme/search@draft", "--clear"},
       "--clear only applies to the output schema; a tool's input schema is required"},
      {"clear before file rule", {"tool", "schema", "set", "@acme/search@draft", "--clear", "--file", "x.json"},
       "--clear only applies to the output schema; a tool's input schema is required"},
      {"clear with file", {"tool", "schema", "set", "@acme/search@draft", "--output", "--clear", "--file", "x.json"},
       "--clear and --file are mutually exclusive"},
      {"no file", {"tool", "schema", "set", "@acme/search@draft", "--output"}, "--file is required (use - for stdin)"},
      {"missing file", {"tool", "schema", "set", "@acme/search@draft", "--file", "x.json"},
       "reading x.json: open x.json: no such file or directory"},
      {"array file", {"tool", "schema", "set", "@acme/search@draft", "--output", "--file", "array.json"},
       "parsing schema as a JSON object: json: cannot unmarshal array into Go value of type map[string]interface {}"},
      {"three findings", {"tool", "schema", "set", "@acme/search@draft", "--file", "untyped.json"}, findings3},
      {"null input schema", {"tool", "schema", "set", "@acme/search@draft", "--file", "null.json"},
       "1 schema issue(s); nothing was sent:\n  /: input schema is required"},
      {"output findings at the root", {"tool", "schema", "set", "@acme/search@draft", "--output", "--file", "refs.json"},
       "2 schema issue(s); nothing was sent:\n"
       "  /: $ref is not resolved; inline the referenced schema\n"
       "  /: allOf is not merged; write the combined object directly"},
      {"escaped paths", {"tool", "schema", "set", "@acme/search@draft", "--file", "odd names.json"},
       "3 schema issue(s); nothing was sent:\n"
       "  /properties/a~1b: unknown type \"date\"\n"
       "  /properties/m~0n/enum: enum values must all be the same type\n"
       "  /additionalProperties: a schema-valued additionalProperties is not generated; use true or false, or "
       "declare the properties"},
      {"schema get without version", {"tool", "schema", "get", "@acme/search"},
       "version is required (use @workspace/name@version, or @workspace/name@draft)"},
      {"metadata without version", {"tool", "version", "set-metadata", "@acme/search", "--string", "a=1"},
       "version is required (use @workspace/name@version, or @workspace/name@draft)"},
      {"metadata flag error wins over both modes",
       {"tool", "version", "set-metadata", "@acme/search@draft", "--from-file", "m.yaml", "--integer", "n=1.5"},
       "--integer n=1.5: \"1.5\" is not an integer"},
      {"both metadata modes",
       {"tool", "version", "set-metadata", "@acme/search@draft", "--from-file", "m.yaml", "--delete", "a"},
       "--from-file and the per-key flags are mutually exclusive"},
      {"no metadata", {"tool", "version", "set-metadata", "@acme/search@draft"},
       "nothing to set: pass --from-file or at least one key flag"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    // In plain mode an error goes to stderr with an "Error: " prefix and a newline, and nothing
    // goes to stdout.
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
  }

  // The findings read from standard input, reported as JSON under --json.
  const Outcome piped =
      runWithInput({"tool", "schema", "set", "@acme/search@draft", "--file", "-", "--json"}, "{}");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.out, "");
  EXPECT_EQ(piped.err,
            "{\"error\":\"1 schema issue(s); nothing was sent:\\n  /: input schema must have \\\"type\\\": "
            "\\\"object\\\" at the root — it describes the arguments the model emits\"}\n");

  // With every local input in order, the missing login is what fails; the
  // metadata file is read only after the client was built.
  write("ok.json", R"({"type":"object","properties":{"q":{"type":"string"}},"required":["q"]})");
  // null.json passes here because a null output schema is allowed, while as an input schema it is
  // a finding above. missing.yaml does not exist, yet the error is still "not logged in", so the
  // file is read only after credentials.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"tool", "schema", "set", "@acme/search@draft", "--file", "ok.json"},
           {"tool", "schema", "set", "@acme/search@draft", "--output", "--file", "null.json"},
           {"tool", "schema", "set", "@acme/search@draft", "--output", "--clear"},
           {"tool", "schema", "get", "@acme/search@1.0.0"},
           {"tool", "version", "set-metadata", "@acme/search@draft", "--from-file", "missing.yaml"}}) {
    // The last argument is distinct in every list, so it labels the failing run.
    SCOPED_TRACE(args.back());
    const Outcome got = run(args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "Error: not logged in — run `cuecard login` first\n");
  }
  // No case in this test, local failure or login failure, may reach the registry.
  EXPECT_TRUE(api_.Requests().empty());
}

TEST_F(ToolSchema, SetSendsTheCheckedSchemaOrNull) {
  // The answer is registered once and serves every run in this test.
  answerUpdate("draft-7");
  write("input.json", R"({"type":"object","properties":{"q":{"type":"string","maxLength":5}},"required":["q"]})");
  write("output.json", R"({"type":"array","items":{"type":"number"}})");
  write("empty.json", "{}");
  // The spaces around null are accepted; it sends an explicit null output schema, the same input
  // as --clear but with a "Set" message.
  write("null.json", " null ");
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    std::string input;  // the UpdateToolVersionInput sent
    std::string out;
  };
  // An empty object is sent unchanged as an output schema, with no findings. Under --json the
  // report holds only the tool reference and the returned version.
  const std::vector<Case> cases = {
      {"input schema", {"--file", "input.json"},
       R"({"inputSchema":{"type":"object","properties":{"q":{"type":"string","maxLength":5}},"required":["q"]}})",
       "Set the input schema on @acme/search@draft-7.\n"},
      {"output schema", {"--output", "--file", "output.json"},
       R"({"outputSchema":{"type":"array","items":{"type":"number"}}})",
       "Set the output schema on @acme/search@draft-7.\n"},
      {"empty output schema", {"--output", "--file", "empty.json"}, R"({"outputSchema":{}})",
       "Set the output schema on @acme/search@draft-7.\n"},
      {"null output schema", {"--output", "--file", "null.json"}, R"({"outputSchema":null})",
       "Set the output schema on @acme/search@draft-7.\n"},
      {"cleared", {"--output", "--clear"}, R"({"outputSchema":null})",
       "Cleared the output schema on @acme/search@draft-7.\n"},
      {"json report", {"--output", "--clear", "--json"}, R"({"outputSchema":null})",
       "{\n  \"tool\": \"@acme/search\",\n  \"version\": \"draft-7\"\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // api_ keeps earlier requests, so the count is taken first and each case must add exactly one.
    const std::size_t before = api_.Requests().size();
    std::vector<std::string> args = {"tool", "schema", "set", "@acme/search@draft"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome got = run(args);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, "");
    const auto requests = api_.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    const APIRequest& sent = requests.back();
    EXPECT_EQ(sent.query, kUpdateDocument);
    EXPECT_EQ(sent.workspace, "acme");
    // toolName has no workspace and version is the "draft" asked for, even though the answer says
    // "draft-7"; input holds only the one schema member being set.
    EXPECT_EQ(plainOf(sent.variables),
              plain(R"({"toolName":"search","version":"draft","input":)" + c.input + "}"));
  }

  // The schema can come from standard input.
  const Outcome piped =
      runWithInput({"tool", "schema", "set", "@acme/search@draft", "--file", "-"}, R"({"type":"object"})");
  ASSERT_EQ(piped.status, 0) << piped.err;
  // Only the input member is checked; it must be the piped schema as given.
  EXPECT_EQ(plainOf(api_.Requests().back().variables["input"]), plain(R"({"inputSchema":{"type":"object"}})"));
}

// Each case gets its own ScriptedAPI whose credentials are written into the home the runs use, so
// the command reaches a registry that answers only this case's key with the scripted status.
TEST_F(ToolSchema, RegistryFailures) {
  write("ok.json", R"({"type":"object"})");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string key;
    int status;
    std::string body;
    std::string err;
  };
  // A 401 maps to kStale in plain and JSON form alike. GraphQL errors are prefixed "graphql error:
  // ". A null version names the bare tool and the constraint. set-metadata with --delete reads
  // first, so a 401 on GetToolVersion ends it.
  const std::vector<Case> cases = {
      {"set with a rejected key", {"tool", "schema", "set", "@acme/search@draft", "--file", "ok.json", "--json"},
       "UpdateToolVersion", 401, "", std::string("{\"error\":\"") + kStale + "\"}\n"},
      {"set refused", {"tool", "schema", "set", "@acme/search@1.0.0", "--file", "ok.json"}, "UpdateToolVersion", 200,
       R"({"errors":[{"message":"published versions are immutable"}]})",
       "Error: graphql error: published versions are immutable\n"},
      {"get with a rejected key", {"tool", "schema", "get", "@acme/search@draft"}, "GetToolVersion", 401, "",
       std::string("Error: ") + kStale + "\n"},
      {"get of no version", {"tool", "schema", "get", "@acme/search@^9"}, "GetToolVersion", 200,
       R"({"data":{"tool":{"version":null}}})", "Error: no version of tool \"search\" matches \"^9\"\n"},
      {"metadata read with a rejected key", {"tool", "version", "set-metadata", "@acme/search@draft", "--delete", "a"},
       "GetToolVersion", 401, "", std::string("Error: ") + kStale + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.Answer(c.key, c.status, c.body);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
    // Exactly one request: a failing read stops set-metadata before any update is sent.
    EXPECT_EQ(api.Requests().size(), 1u);
  }
}

// The answer's properties come as z before a, with unsorted keys, HTML characters and numbers
// written as 1e21 and 1.0, so the expected text shows the re-encoding.
TEST_F(ToolSchema, GetPrintsTheSchemaIndentedWithSortedKeys) {
  answerGet(R"("version":"1.2.0","inputSchema":{"type":"object","properties":{"z":{"type":"string"},)"
            R"("a":{"description":"<b> & co","type":"integer","maximum":1e21,"minimum":1.0}},"required":[]},)"
            R"("outputSchema":{"type":"string"})");
  const std::string input =
      "{\n"
      "  \"properties\": {\n"
      "    \"a\": {\n"
      "      \"description\": \"\\u003cb\\u003e \\u0026 co\",\n"
      "      \"maximum\": 1e+21,\n"
      "      \"minimum\": 1,\n"
      "      \"type\": \"integer\"\n"
      "    },\n"
      "    \"z\": {\n"
      "      \"type\": \"string\"\n"
      "    }\n"
      "  },\n"
      "  \"required\": [],\n"
      "  \"type\": \"object\"\n"
      "}\n";
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    std::string out;
  };
  // --json leaves the output unchanged, since the schema is already JSON; --output picks
  // outputSchema from the same answer.
  const std::vector<Case> cases = {
      {"input schema", {}, input},
      {"json changes nothing", {"--json"}, input},
      {"output schema", {"--output"}, "{\n  \"type\": \"string\"\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"tool", "schema", "get", "@acme/search@^1.0.0"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome got = run(args);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, "");
  }
  // The first of the three identical get requests shows the constraint is passed through as typed,
  // without workspace or "@".
  const APIRequest sent = api_.Requests().front();
  EXPECT_EQ(sent.query, kGetDocument);
  EXPECT_EQ(sent.workspace, "acme");
  EXPECT_EQ(plainOf(sent.variables), plain(R"({"toolName":"search","constraint":"^1.0.0"})"));
}

TEST_F(ToolSchema, GetWithoutSchemas) {
  // The answer has null input and output schemas and is reused by both runs below.
  answerGet(R"("version":"0.1.0","inputSchema":null)");
  Outcome got = run({"tool", "schema", "get", "@acme/search@0.1.0"});
  ASSERT_EQ(got.status, 0) << got.err;
  // A null input schema prints as "null" and succeeds.
  EXPECT_EQ(got.out, "null\n");

  got = run({"tool", "schema", "get", "@acme/search@0", "--output"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  // A missing output schema is an error, and it names the resolved version 0.1.0 from the answer,
  // not the constraint "0".
  EXPECT_EQ(got.err, "Error: @acme/search@0.1.0 has no output schema\n");
}

TEST_F(ToolSchema, GetWritesTheFileWithMode0644) {
  answerGet(R"("inputSchema":{"type":"object","properties":{}})");
  write("schema.json", "old content that is longer than the schema\n");
  // With umask 0 the created file's mode is exactly what the command asks for; the old mask is
  // restored after both runs.
  const mode_t previous = ::umask(0);
  const Outcome got = run({"tool", "schema", "get", "@acme/search@draft", "--file", "schema.json"});
  const Outcome fresh = run({"tool", "schema", "get", "@acme/search@draft", "--file", "new.json"});
  ::umask(previous);
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Wrote schema.json.\n");
  // The old content is longer than the schema, so an exact match shows the file is truncated, not
  // overwritten in place.
  EXPECT_EQ(read("schema.json"), "{\n  \"properties\": {},\n  \"type\": \"object\"\n}\n");
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(fresh.out, "Wrote new.json.\n");
  EXPECT_EQ(read("new.json"), read("schema.json"));
  const auto perms = std::filesystem::status(dir_.path() / "new.json").permissions();
  // The permission bits of a file created by the command must be 0644.
  EXPECT_EQ(static_cast<int>(perms), 0644);

  // The directory "no" does not exist, so the open fails and the error names the path twice.
  const Outcome failed = run({"tool", "schema", "get", "@acme/search@draft", "--file", "no/such/dir.json"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "Error: writing no/such/dir.json: open no/such/dir.json: no such file or directory\n");
}

// set-metadata first reads the version, merges the flags into its current metadata and sends the
// whole object. The count printed is the number of keys in the result, so it is 0 once all are
// deleted. In these cases --integer a=2 given before --string a=1 sends 2, and --delete a given
// before --string a=1 leaves "a" absent.
TEST_F(ToolSchema, MetadataPatchesApplyInFlagOrder) {
  struct Case {
    std::string name;
    std::string current;  // the metadata member of the version read first
    std::vector<std::string> flags;
    std::string sent;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"three keys plus one", R"({"owner":"search","tier":2,"beta":true})", {"--string", "team=core"},
       R"({"beta":true,"owner":"search","team":"core","tier":2})", "Set 4 metadata key(s) on @acme/search@draft.\n"},
      {"no metadata yet", "null", {"--string", "note=a=b", "--integer", "n=+7", "--float", "f=2.5", "--boolean", "on=T"},
       R"({"f":2.5,"n":7,"note":"a=b","on":true})", "Set 4 metadata key(s) on @acme/search@draft.\n"},
      {"integer after string wins", "{}", {"--integer", "a=2", "--string", "a=1"}, R"({"a":2})",
       "Set 1 metadata key(s) on @acme/search@draft.\n"},
      {"delete after set wins", R"({"b":1})", {"--delete", "a", "--string", "a=1"}, R"({"b":1})",
       "Set 1 metadata key(s) on @acme/search@draft.\n"},
      {"deleting every key", R"({"a":{"nested":[1]},"b":1})", {"--delete", "a", "--delete", "b", "--delete", "c"},
       "{}", "Set 0 metadata key(s) on @acme/search@draft.\n"},
      {"a comma is part of the value", "{}", {"--string", "tags=a,b"}, R"({"tags":"a,b"})",
       "Set 1 metadata key(s) on @acme/search@draft.\n"},
  };
  // One update answer serves every case; the get answer is registered again per case so each run
  // reads that case's current metadata.
  answerUpdate();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerGet("\"metadata\":" + c.current);
    const std::size_t before = api_.Requests().size();
    std::vector<std::string> args = {"tool", "version", "set-metadata", "@acme/search@draft"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome got = run(args);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, c.out);
    const auto requests = api_.Requests();
    // Each run must add exactly two requests: the read, then the update.
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before].query, kGetDocument);
    EXPECT_EQ(plainOf(requests[before].variables), plain(R"({"toolName":"search","constraint":"draft"})"));
    EXPECT_EQ(requests[before + 1].query, kUpdateDocument);
    EXPECT_EQ(plainOf(requests[before + 1].variables),
              plain(R"({"toolName":"search","version":"draft","input":{"metadata":)" + c.sent + "}}"));
    // The whole object travels with its keys sorted.
    EXPECT_EQ(requests[before + 1].variables["input"]["metadata"].dump(), plain(c.sent).dump());
  }
}

// --from-file sends the file's object as the new metadata without reading the version, so each
// success adds exactly one request and no GetToolVersion.
TEST_F(ToolSchema, MetadataFromFileReplacesTheObjectUnread) {
  // The answer's metadata {"k":1} differs from every object sent, so the --json case shows that
  // the printed report is the registry's answer, not the input.
  answerUpdate("draft", R"("metadata":{"k":1})");
  // An empty file counts as an empty object, so "{}" is sent and 0 keys are reported.
  write("empty.yaml", "");
  write("meta.yaml", "owner: search\nlimits:\n  qps: 10\n  burst: 2.5\nregions: [eu, us]\n");
  // A null member is kept and sent as null, and the keys go out sorted.
  write("meta.json", R"({"b": null, "a": "x"})");
  // A top-level list is rejected with the YAML decoder's message, and nothing is sent.
  write("list.yaml", "- a\n");
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    std::string input;  // standard input
    int status;
    std::string sent;  // the metadata sent, or empty for nothing sent
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"empty file", {"--from-file", "empty.yaml"}, "", 0, "{}", "Set 0 metadata key(s) on @acme/search@draft.\n", ""},
      {"yaml file", {"--from-file", "meta.yaml"}, "", 0,
       R"({"limits":{"burst":2.5,"qps":10},"owner":"search","regions":["eu","us"]})",
       "Set 3 metadata key(s) on @acme/search@draft.\n", ""},
      {"json file", {"--from-file", "meta.json"}, "", 0, R"({"a":"x","b":null})",
       "Set 2 metadata key(s) on @acme/search@draft.\n", ""},
      {"standard input", {"--from-file", "-"}, "x: 1\n", 0, R"({"x":1})",
       "Set 1 metadata key(s) on @acme/search@draft.\n", ""},
      {"json output", {"--from-file", "-", "--json"}, "{}", 0, "{}",
       "{\n  \"version\": \"draft\",\n  \"status\": \"DRAFT\",\n  \"modelDescription\": \"Search.\",\n"
       "  \"inputSchema\": {\n    \"type\": \"object\"\n  },\n  \"metadata\": {\n    \"k\": 1\n  },\n"
       "  \"readme\": \"\",\n  \"createdAt\": \"2025-01-02T03:04:05Z\",\n  \"updatedAt\": \"2025-01-02T03:04:05Z\"\n}\n",
       ""},
      {"a list", {"--from-file", "list.yaml"}, "", 1, "", "",
       "Error: parsing list.yaml: expected a YAML or JSON object: yaml: unmarshal errors:\n"
       "  line 1: cannot unmarshal !!seq into map[string]interface {}\n"},
      {"missing file", {"--from-file", "gone.yaml"}, "", 1, "", "",
       "Error: reading gone.yaml: open gone.yaml: no such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = api_.Requests().size();
    std::vector<std::string> args = {"tool", "version", "set-metadata", "@acme/search@draft"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome got = runWithInput(args, c.input);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    const auto requests = api_.Requests();
    // Failing cases leave sent empty and must add no request; successful ones add only the update.
    ASSERT_EQ(requests.size(), before + (c.sent.empty() ? 0 : 1));
    if (c.sent.empty()) continue;
    EXPECT_EQ(requests.back().query, kUpdateDocument);
    EXPECT_EQ(requests.back().variables["input"]["metadata"].dump(), plain(c.sent).dump());
  }
}

}  // namespace
}  // namespace cuecard::e2e
