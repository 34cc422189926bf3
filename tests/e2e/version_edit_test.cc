// version set-metadata, delete-metadata, set-output-schema, set-model-config
// and set-decision-spec against a scripted registry: the exact documents and
// variables they send, what they print, and which checks come before the
// credentials are read.

#include <string>
#include <vector>

#include "api_command_test.h"
#include "base/json.h"

namespace cuecard::e2e {
namespace {

using base::JSONValue;

// Every version mutation document is expected to end with this selection between braces, so a
// change to the client's selection breaks each exact-query check at once.
constexpr const char* kSelection =
    "version status createdAt updatedAt metadata outputSchema decisionSpec modelConfig { provider model "
    "parameters } readme files { name content isEntrypoint format }";


// Fixture that adds only a helper for scripting answers to the metadata mutations.
class VersionEdit : public APICommandTest {
 protected:
  // Answers every metadata mutation with a plain version.
  void answerMetadata() {
    for (const char* field : {"promptVersionSetStringMetadata", "promptVersionSetIntegerMetadata",
                              "promptVersionSetFloatMetadata", "promptVersionSetBooleanMetadata",
                              "promptVersionDeleteMetadata"}) {
      // Each answer wraps versionJSON("draft") under the mutation's own field name, so the command
      // reads a version back from whichever typed mutation it sends.
      api_.AnswerData(field, std::string("{\"") + field + "\":" + versionJSON("draft") + "}");
    }
  }
};

// The test logs out first, so any check that ran after the credentials were read would fail with
// the login error instead of the expected one; that is what proves the order.
TEST_F(VersionEdit, LocalChecksComeBeforeTheCredentials) {
  logOut();
  // list.yaml has a sequence root and array.json an array root: both parse, but they have the
  // wrong shape for the spec-root and schema-object checks.
  write("list.yaml", "- a\n");
  write("array.json", "[1]");
  // Each case holds a trace name, the argv, and the exact error text that follows "Error: ".
  const std::vector<LocalFailure> cases = {
      {"no version", {"version", "set-metadata", "@acme/greet", "--string", "a=1"},
       "version is required (use @workspace/name@version)"},
      {"bad reference", {"version", "delete-metadata", "acme/greet@1", "--key", "k"},
       "prompt key \"acme/greet@1\" must start with @"},
      {"both metadata modes", {"version", "set-metadata", "@acme/greet@draft", "--from-file", "m.yaml", "--float", "f=1"},
       "--from-file is mutually exclusive with --string/--integer/--float/--boolean"},
      {"no metadata", {"version", "set-metadata", "@acme/greet@draft"},
       "nothing to set: pass --string/--integer/--float/--boolean or --from-file"},
      {"no key", {"version", "delete-metadata", "@acme/greet@draft"}, "--key is required"},
      {"no schema file", {"version", "set-output-schema", "@acme/greet@draft"}, "--file is required"},
      {"missing schema file", {"version", "set-output-schema", "@acme/greet@draft", "--file", "nope.json"},
       "reading nope.json: open nope.json: no such file or directory"},
      {"schema not an object", {"version", "set-output-schema", "@acme/greet@draft", "--file", "array.json"},
       "array.json must be a JSON object (got a JSON array)"},
      {"both model modes", {"version", "set-model-config", "@acme/greet@draft", "--from-file", "mc.yaml", "--model", "m"},
       "--from-file is mutually exclusive with --provider/--model/--params"},
      {"no model config", {"version", "set-model-config", "@acme/greet@draft"},
       "nothing to set: pass --provider/--model/--params or --from-file"},
      {"only params", {"version", "set-model-config", "@acme/greet@draft", "--params", "{}"}, "--provider is required"},
      {"unknown provider", {"version", "set-model-config", "@acme/greet@draft", "--provider", "foo", "--model", "m"},
       "invalid --provider \"foo\": must be one of anthropic, openai, google, mistral, deepseek, xai, groq, "
       "together, quillon"},
      {"no spec file", {"version", "set-decision-spec", "@acme/greet@draft"}, "--from-file is required"},
      {"spec root is a list", {"version", "set-decision-spec", "@acme/greet@draft", "--from-file", "list.yaml"},
       "list.yaml must be a mapping with a questions key"},
  };
  // Every case must exit with status 1 and print nothing on stdout.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
  }
  // No request reached the scripted API, so none of these checks depends on the network.
  EXPECT_TRUE(api_.Requests().empty());

  // With every local input in order, the missing login is what fails. The
  // metadata file of set-metadata is read only after the client was built.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"version", "set-metadata", "@acme/greet@draft", "--from-file", "missing.yaml"},
           {"version", "delete-metadata", "@acme/greet@draft", "--key", "k", "--json"}}) {
    // missing.yaml does not exist, yet the error is the login one, which shows that set-metadata
    // reads its file only after the client is built.
    const Outcome got = run(args);
    EXPECT_EQ(got.status, 1);
    const std::string text = "not logged in — run `cuecard login` first";
    // Under --json the same failure goes to stderr as a JSON object instead of the "Error: " line;
    // args.back() picks which form each case expects.
    EXPECT_EQ(got.err, args.back() == "--json" ? "{\"error\":\"" + text + "\"}\n" : "Error: " + text + "\n");
  }
}

// Flag order on the command line is not kept: requests go out grouped by type (strings, integers,
// floats, booleans), and each group keeps the order its flags were given in.
TEST_F(VersionEdit, FlagModeSetsStringsIntegersFloatsThenBooleans) {
  answerMetadata();
  // "a=1=2" splits at the first '=' only, giving the value "1=2", and "empty=" gives an empty
  // string value, which is accepted.
  const Outcome got = run({"version", "set-metadata", "@acme/greet@draft", "--boolean", "on=True", "--string",
                           "a=1=2", "--float", "f=2.5", "--integer", "n=-3", "--string", "empty="});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Set 5, deleted 0 on @acme/greet@draft\n");

  const auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 5u);
  // The full document is checked only for the first request; the loop below checks the rest by
  // field and value type.
  EXPECT_EQ(requests[0].query,
            std::string("mutation Set($promptName: ID!, $version: ID!, $metadataKey: String!, $metadataValue: "
                        "String!) { promptVersionSetStringMetadata(promptName: $promptName, version: $version, "
                        "metadataKey: $metadataKey, metadataValue: $metadataValue) { ") +
                kSelection + " } }");
  // The workspace is taken from the @acme part of the reference and recorded apart from the
  // variables.
  EXPECT_EQ(requests[0].workspace, "acme");
  struct Want {
    std::string field;
    std::string type;
    std::string variables;
  };
  // Values are typed by their flag: "-3" is sent as the integer -3, "2.5" as a float and "True" as
  // the boolean true. promptName and version come from splitting @acme/greet@draft.
  const Want want[] = {
      {"promptVersionSetStringMetadata", "String!",
       R"({"metadataKey":"a","metadataValue":"1=2","promptName":"greet","version":"draft"})"},
      {"promptVersionSetStringMetadata", "String!",
       R"({"metadataKey":"empty","metadataValue":"","promptName":"greet","version":"draft"})"},
      {"promptVersionSetIntegerMetadata", "Int!",
       R"({"metadataKey":"n","metadataValue":-3,"promptName":"greet","version":"draft"})"},
      {"promptVersionSetFloatMetadata", "Float!",
       R"({"metadataKey":"f","metadataValue":2.5,"promptName":"greet","version":"draft"})"},
      {"promptVersionSetBooleanMetadata", "Boolean!",
       R"({"metadataKey":"on","metadataValue":true,"promptName":"greet","version":"draft"})"},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].field, want[i].field);
    // The declared type of $metadataValue must follow the flag, e.g. Int! for --integer and
    // Boolean! for --boolean.
    EXPECT_NE(requests[i].query.find("$metadataValue: " + want[i].type + ")"), std::string::npos);
    EXPECT_EQ(plainOf(requests[i].variables), plain(want[i].variables));
  }
}

// Entries are parsed and sent one at a time in the grouped order, so a bad entry fails the command
// after the earlier ones were already saved. Trace for "integer after strings": a and b are sent
// (2 requests), then n=1.5 fails. For "no key", a=1 goes out before "=x" is rejected.
TEST_F(VersionEdit, FlagModeStopsAtTheFirstBadEntryKeepingEarlierOnes) {
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    std::size_t requests;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"integer after strings", {"--integer", "n=1.5", "--string", "a=1", "--string", "b=2"}, 2,
       "integer n=1.5: strconv.ParseInt: parsing \"1.5\": invalid syntax"},
      {"float", {"--float", "f=abc"}, 0, "float f=abc: strconv.ParseFloat: parsing \"abc\": invalid syntax"},
      {"boolean", {"--string", "a=1", "--boolean", "b=yes"}, 1,
       "boolean b=yes: strconv.ParseBool: parsing \"yes\": invalid syntax"},
      {"no key", {"--string", "a=1", "--string", "=x"}, 1, "expected KEY=VALUE, got \"=x\""},
      {"refused mutation", {"--string", "denied=1", "--string", "b=2"}, 1, "setting denied: graphql error: draft is locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate ScriptedAPI per case keeps each case's request count apart from api_ and from the
    // other cases.
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    // Only the refused case answers the string mutation with a GraphQL error; the others answer it
    // with success, so only the bad entry stops the run.
    if (c.name == "refused mutation") {
      api.AnswerError("promptVersionSetStringMetadata", "draft is locked");
    } else {
      api.AnswerData("promptVersionSetStringMetadata",
                     "{\"promptVersionSetStringMetadata\":" + versionJSON("draft") + "}");
    }
    std::vector<std::string> args = {"version", "set-metadata", "@acme/greet@draft"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome got = run(args);
    // Nothing is printed on stdout even when some entries were already saved: the summary line
    // appears only on full success.
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
    EXPECT_EQ(api.Requests().size(), c.requests);
  }
}

// File mode first reads the version's current metadata, deletes the keys the file lacks, then sets
// every file key in sorted order, each typed by its YAML value. Trace: the current keys are zeta,
// b and a, and the file has when, b, ratio and ok. So a and zeta are deleted (sorted), and b, ok,
// ratio and when are set, giving "Set 4, deleted 2".
TEST_F(VersionEdit, FileModeDeletesMissingKeysThenSetsEveryKeySorted) {
  // The current values mix shapes (objects and a bare string); only the key names decide what gets
  // deleted.
  api_.AnswerData("GetPromptVersion",
                  "{\"prompt\":{\"version\":" +
                      versionJSON("draft", R"("metadata":{"zeta":{"value":1},"b":{"value":1},"a":"x"})") + "}}");
  answerMetadata();
  // The YAML scalar types choose the mutation: 2 is an integer, false a boolean, 1.234567e+06 a
  // float that dumps as 1234567, and the unquoted `when` value is sent as a string.
  write("metadata.yaml", "when: 2024-01-01\nb: 2\nratio: 1.234567e+06\nok: false\n");
  const Outcome got = run({"version", "set-metadata", "@acme/greet@draft", "--from-file", "metadata.yaml"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Set 4, deleted 2 on @acme/greet@draft\n");

  std::vector<std::string> seen;
  // Flattens each request to its field, key and JSON-dumped value, so a single vector comparison
  // checks order, types and values together.
  for (const auto& r : api_.Requests()) {
    std::string line = r.field;
    if (r.variables.contains("metadataKey")) line += " " + r.variables["metadataKey"].get<std::string>();
    if (r.variables.contains("metadataValue")) line += " " + r.variables["metadataValue"].dump();
    seen.push_back(line);
  }
  // "prompt" is the read of the current metadata, which comes before any deletion.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "prompt",
                      "promptVersionDeleteMetadata a",
                      "promptVersionDeleteMetadata zeta",
                      "promptVersionSetIntegerMetadata b 2",
                      "promptVersionSetBooleanMetadata ok false",
                      "promptVersionSetFloatMetadata ratio 1234567",
                      "promptVersionSetStringMetadata when \"2024-01-01\"",
                  }));
  // The delete document declares no value variable, only the name, version and key.
  EXPECT_EQ(api_.Requests()[1].query,
            std::string("mutation DeleteMetadata($promptName: ID!, $version: ID!, $metadataKey: String!) { "
                        "promptVersionDeleteMetadata(promptName: $promptName, version: $version, metadataKey: "
                        "$metadataKey) { ") +
                kSelection + " } }");
}

// Problems in the file's shape or values are found before any request is made, while an
// out-of-range integer is refused only when its turn comes.
TEST_F(VersionEdit, FileModeFailures) {
  // The current metadata has the key "old", so any valid file without it causes one deletion
  // before the sets.
  api_.AnswerData("GetPromptVersion",
                  "{\"prompt\":{\"version\":" + versionJSON("draft", R"("metadata":{"old":"x"})") + "}}");
  answerMetadata();
  struct Case {
    std::string name;
    std::string file;
    std::size_t requests;
    std::string error;
  };
  // Cases with 0 requests show that the file is parsed and its values checked before the current
  // metadata is read. "beyond int64" makes 3 requests: the read, the deletion of old, and the set
  // of a; then big fails, so z is never sent.
  const std::vector<Case> cases = {
      {"null value", "a: 1\nb: ~\n", 0,
       "metadata key \"b\" has null value; remove it from the file to delete it"},
      {"nested", "a: {x: 1}\n", 0, "metadata key \"a\" is a nested object; only scalar values are supported"},
      {"array", "a: [1, 2]\n", 0, "metadata key \"a\" is an array; only scalar values are supported"},
      {"not a mapping", "just text\n", 0,
       "parsing m.yaml: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `just text` into "
       "map[string]interface {}"},
      // Refused only when its turn comes: after the deletion and the keys
      // sorted before it.
      {"beyond int64", "a: 1\nbig: 18446744073709551615\nz: 1\n", 3,
       "unsupported value type uint64 for key \"big\" (only string/integer/float/boolean)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // api_ is shared by every case and keeps all earlier requests, so each case counts only the
    // difference.
    const std::size_t before = api_.Requests().size();
    write("m.yaml", c.file);
    const Outcome got = run({"version", "set-metadata", "@acme/greet@draft", "--from-file", "m.yaml"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
    EXPECT_EQ(api_.Requests().size() - before, c.requests);
  }
}

// Covers the success line and variables of delete-metadata, then a 401 turned into the
// stale-credentials message in JSON form.
TEST_F(VersionEdit, DeleteMetadataAndRejectedBearer) {
  api_.AnswerData("DeleteMetadata", "{\"promptVersionDeleteMetadata\":" + versionJSON("draft") + "}");
  Outcome got = run({"version", "delete-metadata", "@acme/greet@draft", "--key", "tone"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Deleted metadata key \"tone\" on @acme/greet@draft\n");
  EXPECT_EQ(plainOf(api_.Requests().back().variables),
            plain(R"({"metadataKey":"tone","promptName":"greet","version":"draft"})"));

  // A second scripted API writes its own credentials and answers DeleteMetadata with HTTP 401.
  ScriptedAPI rejecting;
  rejecting.WriteCredentials(home_.path() / ".config");
  rejecting.Answer("DeleteMetadata", 401, "nope");
  got = run({"version", "delete-metadata", "@acme/greet@draft", "--key", "tone", "--json"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  // A 401 is reported as invalid stored credentials rather than as a raw HTTP status.
  EXPECT_EQ(got.err, "{\"error\":\"stored credentials are no longer valid — run `cuecard login` again\"}\n");
}

// The file is parsed and re-encoded compactly. A literal null passes the object check and is sent
// as null, which the document allows because it types outputSchema as nullable JSON.
TEST_F(VersionEdit, SetOutputSchemaSendsTheObjectOrNull) {
  api_.AnswerData("SetOutputSchema", "{\"promptVersionSetOutputSchema\":" + versionJSON("draft") + "}");
  struct Case {
    std::string file;
    std::string sent;
  };
  const Case cases[] = {
      {"{}", "{}"},
      {"{\"type\": \"object\", \"required\": [\"a\"]}", R"({"type":"object","required":["a"]})"},
      {"null", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write("schema.json", c.file);
    const Outcome got = run({"version", "set-output-schema", "@acme/greet@draft", "--file", "schema.json"});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "Updated output schema on @acme/greet@draft\n");
    const auto request = api_.Requests().back();
    EXPECT_EQ(request.query,
              std::string("mutation SetOutputSchema($promptName: ID!, $version: ID!, $outputSchema: JSON) { "
                          "promptVersionSetOutputSchema(promptName: $promptName, version: $version, outputSchema: "
                          "$outputSchema) { ") +
                  kSelection + " } }");
    // Checking for the key first tells a sent null apart from a variable that is missing.
    ASSERT_TRUE(request.variables.contains("outputSchema"));
    EXPECT_EQ(plainOf(request.variables["outputSchema"]), plain(c.sent));
  }
}

// Provider names are upper-cased whatever their case, "--params null" is sent as an empty object,
// and file mode fills in {} when the file has no parameters.
TEST_F(VersionEdit, SetModelConfigFromFlagsAndFile) {
  api_.AnswerData("SetModelConfig",
                  "{\"promptVersionSetModelConfig\":" +
                      versionJSON("draft", R"("modelConfig":{"provider":"OPENAI","model":"gpt-4o","parameters":{"b":1,"a":2}})") +
                      "}");
  // The file sets only provider and model, so the parameters must be filled in by the command.
  write("model-config.yaml", "provider: Quillon\nmodel: zet-1\n");
  struct Case {
    std::vector<std::string> flags;
    std::string sent;
  };
  const Case cases[] = {
      {{"--provider", "OpenAI", "--model", "gpt-4o", "--params", R"({"temperature": 0.5, "n": 2})"},
       R"({"provider":"OPENAI","model":"gpt-4o","parameters":{"temperature":0.5,"n":2}})"},
      {{"--provider", "anthropic", "--model", "claude", "--params", "null"},
       R"({"provider":"ANTHROPIC","model":"claude","parameters":{}})"},
      {{"--from-file", "model-config.yaml"}, R"({"provider":"QUILLON","model":"zet-1","parameters":{}})"},
  };
  for (const auto& c : cases) {
    // Labels each case with its first flag and value.
    SCOPED_TRACE(c.flags[0] + " " + c.flags[1]);
    std::vector<std::string> args = {"version", "set-model-config", "@acme/greet@draft"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome got = run(args);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "Set model config on @acme/greet@draft\n");
    EXPECT_EQ(plainOf(api_.Requests().back().variables["modelConfig"]), plain(c.sent));
  }

  // Under --json the answered version is printed, parameters sorted.
  const Outcome got = run({"version", "set-model-config", "@acme/greet@draft", "--provider", "openai", "--model",
                           "gpt-4o", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  // The answer listed the parameters as b then a; here they print as a then b.
  EXPECT_EQ(got.out,
            "{\n"
            "  \"version\": \"draft\",\n"
            "  \"status\": \"DRAFT\",\n"
            "  \"createdAt\": \"2025-01-02T03:04:05Z\",\n"
            "  \"updatedAt\": \"2025-01-02T03:04:05Z\",\n"
            "  \"metadata\": null,\n"
            "  \"modelConfig\": {\n"
            "    \"provider\": \"OPENAI\",\n"
            "    \"model\": \"gpt-4o\",\n"
            "    \"parameters\": {\n"
            "      \"a\": 2,\n"
            "      \"b\": 1\n"
            "    }\n"
            "  },\n"
            "  \"readme\": \"\",\n"
            "  \"files\": []\n"
            "}\n");
}

// The YAML spec is sent with its keys in file order (urgent before topic). The comment line is
// dropped, the quoted "true" key stays a string, and an explicit null stays null.
TEST_F(VersionEdit, SetDecisionSpecSendsTheSpecInFileOrder) {
  api_.AnswerData(
      "SetDecisionSpec",
      "{\"promptVersionSetDecisionSpec\":" +
          versionJSON("draft", R"("decisionSpec":{"questions":{"urgent":{"type":"noul"},"topic":{"type":"choice"}}})") +
          "}");
  // The "{{who}}" placeholder must pass through unchanged.
  write("decision.yaml",
        "# edited\nquestions:\n  urgent:\n    type: noul\n    criteria:\n      \"true\": \"Needs {{who}} now\"\n"
        "  topic:\n    type: choice\n    optionCriteria: null\n");
  const Outcome got = run({"version", "set-decision-spec", "@acme/greet@draft", "--from-file", "decision.yaml"});
  ASSERT_EQ(got.status, 0) << got.err;
  // The count of 2 matches the two keys under questions.
  EXPECT_EQ(got.out, "Updated decision spec on @acme/greet@draft (2 question(s))\n");
  const auto request = api_.Requests().back();
  EXPECT_EQ(request.query,
            std::string("mutation SetDecisionSpec($promptName: ID!, $version: ID!, $decisionSpec: JSON!) { "
                        "promptVersionSetDecisionSpec(promptName: $promptName, version: $version, decisionSpec: "
                        "$decisionSpec) { ") +
                kSelection + " } }");
  // The comparison uses dump() rather than plainOf, so the order of the keys is checked as well.
  EXPECT_EQ(request.variables["decisionSpec"].dump(),
            R"({"questions":{"urgent":{"type":"noul","criteria":{"true":"Needs {{who}} now"}},"topic":{"type":"choice","optionCriteria":null}}})");
}

}  // namespace
}  // namespace cuecard::e2e
