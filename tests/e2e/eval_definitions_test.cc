// The eval definition commands (get, validate, push, delete) against a
// scripted authoring API: what each one sends, prints and refuses, and the
// exit status diagnostics lead to.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api_command_test.h"
#include "base/json.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;

// Permission bits including setuid, setgid and sticky, or -1 when stat fails so a missing file
// never matches.
int mode(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// A stored eval as the registry sends it.
const std::string kEvalJSON =
    R"({"id":"ev-1","description":"Support tone","promptVersionId":"pv-1","datasetVersionId":"dv-1",)"
    R"("passingThreshold":0.8,"createdAt":"2025-02-01T10:00:00Z","updatedAt":"2025-02-02T11:30:00.5+01:00"})";

// Diagnostics with one of each severity, in a mixed order.
const std::string kMixedDiagnostics =
    R"({"parseEvalYaml":{"errors":[{"path":"","line":0,"column":0,"message":"dataset not pinned","code":"",)"
    R"("blocking":null},{"path":"judges[0].prompt","line":9,"column":5,"message":"unknown prompt",)"
    R"("code":"UNKNOWN_PROMPT","blocking":true}],"warnings":[{"path":"","line":12,"column":3,)"
    R"("message":"threshold is high","code":"","blocking":false}]}})";

// A single warning whose blocking flag is null and whose code is W1. It must not make validate
// fail.
const std::string kOnlyWarnings =
    R"({"parseEvalYaml":{"errors":[],"warnings":[{"path":"description","line":1,"column":1,)"
    R"("message":"empty description","code":"W1","blocking":null}]}})";

class EvalDefinitions : public APICommandTest {};

TEST_F(EvalDefinitions, LocalChecksComeBeforeTheCredentials) {
  logOut();
  const std::string need_version = "version is required (use @workspace/name@version)";
  // Each case names the args and the exact message that must follow "Error: ". The version check,
  // the "@" prefix check, the --file requirement and the file read all fail before any login is
  // needed.
  const std::vector<LocalFailure> cases = {
      {"get without version", {"eval", "get", "@acme/support"}, need_version},
      {"validate without version", {"eval", "validate", "@acme/support", "--file", "e.yaml"}, need_version},
      {"push without version", {"eval", "push", "@acme/support", "--file", "e.yaml"}, need_version},
      {"delete without version", {"eval", "delete", "@acme/support"}, need_version},
      {"reference grammar", {"eval", "get", "acme/support@1.0.0"},
       "prompt key \"acme/support@1.0.0\" must start with @"},
      {"validate without --file", {"eval", "validate", "@acme/support@1.0.0"},
       "--file is required (path to the eval YAML, or - for stdin)"},
      {"push with a missing file", {"eval", "push", "@acme/support@1.0.0", "--file", "nope.yaml"},
       "reading nope.yaml: open nope.yaml: no such file or directory"},
  };
  // Every local failure exits 1, prints nothing on stdout and writes one "Error: " line on stderr.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
  }

  // With every local input in order, the missing login is what fails.
  write("e.yaml", "description: x\n");
  // With every local input valid, the missing login is what fails, reported as a JSON error under
  // --json, and no request is sent.
  const Outcome got = run({"eval", "push", "@acme/support@1.0.0", "--file", "e.yaml", "--json"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, std::string("{\"error\":\"") + kNotLoggedIn + "\"}\n");
  EXPECT_TRUE(api_.Requests().empty());
}

TEST_F(EvalDefinitions, RequestsAndTextOutput) {
  // operation and data script the single answer. variables is the expected request payload, and
  // out is the exact stdout.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string operation;
    std::string data;
    std::string variables;
    std::string out;
  };
  // The file content, trailing newline and the characters < and & included, is sent as the yaml
  // variable.
  write("eval.yaml", "description: <tone> & style\n");
  const std::vector<Case> cases = {
      {"get prints the text with a final newline",
       {"eval", "get", "@acme/support@^1.2"},
       "EvalYaml",
       R"({"evalYaml":"description: \"\"\ndataset:\n    ref: null"})",
       R"({"promptName":"support","version":"^1.2"})",
       "description: \"\"\ndataset:\n    ref: null\n"},
      {"get of a null text prints an empty line",
       {"eval", "get", "@acme/support@1.0.0"},
       "EvalYaml",
       R"({"evalYaml":null})",
       R"({"promptName":"support","version":"1.0.0"})",
       "\n"},
      {"get --json ignores --file",
       {"eval", "get", "@acme/support@draft", "--json", "--file", "never.yaml"},
       "EvalYaml",
       R"({"evalYaml":"a: <b>"})",
       R"({"promptName":"support","version":"draft"})",
       "{\n  \"version\": \"draft\",\n  \"yaml\": \"a: \\u003cb\\u003e\"\n}\n"},
      {"validate without issues",
       {"eval", "validate", "@acme/support@1.0.0", "--file", "eval.yaml"},
       "ParseEvalYaml",
       R"({"parseEvalYaml":{"errors":null,"warnings":[]}})",
       R"({"promptName":"support","version":"1.0.0","yaml":"description: <tone> & style\n"})",
       "No issues.\n"},
      {"validate with only warnings succeeds",
       {"eval", "validate", "@acme/support@1.0.0", "--file", "eval.yaml"},
       "ParseEvalYaml",
       kOnlyWarnings,
       R"({"promptName":"support","version":"1.0.0","yaml":"description: <tone> & style\n"})",
       "  warning description: empty description  [W1]\n"},
      {"validate --json with only warnings",
       {"eval", "validate", "@acme/support@1.0.0", "--file", "eval.yaml", "--json"},
       "ParseEvalYaml",
       kOnlyWarnings,
       R"({"promptName":"support","version":"1.0.0","yaml":"description: <tone> & style\n"})",
       "{\n  \"errors\": null,\n  \"summary\": {\n    \"blocking\": 0,\n    \"nonBlocking\": 0,\n    \"warnings\": 1\n"
       "  },\n  \"warnings\": [\n    {\n      \"path\": \"description\",\n      \"line\": 1,\n      \"column\": 1,\n"
       "      \"message\": \"empty description\",\n      \"code\": \"W1\",\n      \"blocking\": null\n    }\n  ]\n}\n"},
      {"delete",
       {"eval", "delete", "@acme/support@1.0.0"},
       "DeleteEval",
       R"({"deleteEval":false})",
       R"({"promptName":"support","version":"1.0.0"})",
       "Deleted eval on @acme/support@1.0.0\n"},
      {"delete --json",
       {"eval", "delete", "@acme/support@1.0.0", "--json"},
       "DeleteEval",
       R"({"deleteEval":true})",
       R"({"promptName":"support","version":"1.0.0"})",
       "{\n  \"deleted\": true\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own scripted API, so its request list holds only that case's call. The
    // written credentials show up as the "Bearer cck_test" header.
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
    EXPECT_EQ(plainOf(requests[0].variables), plain(c.variables));
    EXPECT_EQ(requests[0].workspace, "acme");
    EXPECT_EQ(requests[0].authorization, "Bearer cck_test");
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "never.yaml"));
}

TEST_F(EvalDefinitions, Documents) {
  write("eval.yaml", "x: 1\n");
  api_.AnswerData("EvalYaml", R"({"evalYaml":"x: 1\n"})");
  api_.AnswerData("ParseEvalYaml", R"({"parseEvalYaml":{"errors":[],"warnings":[]}})");
  api_.AnswerData("ApplyEvalYaml", R"({"applyEvalYaml":)" + kEvalJSON + "}");
  api_.AnswerData("DeleteEval", R"({"deleteEval":true})");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"eval", "get", "@acme/support@1.0.0"},
           {"eval", "push", "@acme/support@1.0.0", "--file", "eval.yaml"},
           {"eval", "delete", "@acme/support@1.0.0"}}) {
    const Outcome got = run(args);
    ASSERT_EQ(got.status, 0) << got.err;
  }
  const auto requests = api_.Requests();
  // Three commands make four requests because push validates with ParseEvalYaml before
  // ApplyEvalYaml.
  ASSERT_EQ(requests.size(), 4u);
  // Selection set shared by the errors and warnings lists in the ParseEvalYaml query.
  const std::string issue = "{ path line column message code blocking }";
  EXPECT_EQ(requests[0].query,
            "query EvalYaml($promptName: ID!, $version: ID!) { evalYaml(promptName: $promptName, version: "
            "$version) }");
  EXPECT_EQ(requests[1].query,
            "query ParseEvalYaml($promptName: ID!, $version: ID!, $yaml: String!) { parseEvalYaml(promptName: "
            "$promptName, version: $version, yaml: $yaml) { errors " +
                issue + " warnings " + issue + " } }");
  EXPECT_EQ(requests[2].query,
            "mutation ApplyEvalYaml($promptName: ID!, $version: ID!, $yaml: String!) { applyEvalYaml(promptName: "
            "$promptName, version: $version, yaml: $yaml) { id description promptVersionId datasetVersionId "
            "passingThreshold createdAt updatedAt } }");
  EXPECT_EQ(requests[3].query,
            "mutation DeleteEval($promptName: ID!, $version: ID!) { deleteEval(promptName: $promptName, version: "
            "$version) }");
}

TEST_F(EvalDefinitions, BlockingErrorsFailAfterTheReport) {
  write("eval.yaml", "judges: []\n");
  api_.AnswerData("ParseEvalYaml", kMixedDiagnostics);
  const std::string diagnostics =
      "  error judges[0].prompt: unknown prompt  [UNKNOWN_PROMPT]\n"
      "  note (document): dataset not pinned\n"
      "  warning line 12:3: threshold is high\n";
  // The JSON lists keep the input order, and a blocking null counts as non-blocking: one blocking,
  // one nonBlocking, one warning.
  const std::string lists =
      "  \"errors\": [\n"
      "    {\n      \"path\": \"\",\n      \"line\": 0,\n      \"column\": 0,\n      \"message\": \"dataset not pinned\",\n"
      "      \"code\": \"\",\n      \"blocking\": null\n    },\n"
      "    {\n      \"path\": \"judges[0].prompt\",\n      \"line\": 9,\n      \"column\": 5,\n"
      "      \"message\": \"unknown prompt\",\n      \"code\": \"UNKNOWN_PROMPT\",\n      \"blocking\": true\n    }\n"
      "  ],\n"
      "  \"summary\": {\n    \"blocking\": 1,\n    \"nonBlocking\": 1,\n    \"warnings\": 1\n  },\n"
      "  \"warnings\": [\n"
      "    {\n      \"path\": \"\",\n      \"line\": 12,\n      \"column\": 3,\n      \"message\": \"threshold is high\",\n"
      "      \"code\": \"\",\n      \"blocking\": false\n    }\n"
      "  ]\n";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {"validate", {"eval", "validate", "@acme/support@1.0.0", "--file", "eval.yaml"}, diagnostics,
       "Error: eval YAML has 1 blocking error(s)\n"},
      {"validate --json", {"eval", "validate", "@acme/support@1.0.0", "--file", "eval.yaml", "--json"},
       "{\n" + lists + "}\n", "{\"error\":\"eval YAML has 1 blocking error(s)\"}\n"},
      {"push", {"eval", "push", "@acme/support@1.0.0", "--file", "eval.yaml"},
       "1 blocking error(s) — eval not applied:\n" + diagnostics, "Error: eval not applied: 1 blocking error(s)\n"},
      {"push --json", {"eval", "push", "@acme/support@1.0.0", "--file", "eval.yaml", "--json"},
       "{\n  \"applied\": false,\n" + lists + "}\n", "{\"error\":\"eval not applied: 1 blocking error(s)\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each command adds exactly one request, the ParseEvalYaml call, so a refused push never
    // reaches ApplyEvalYaml.
    const auto before = api_.Requests().size();
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    const auto requests = api_.Requests();
    ASSERT_EQ(requests.size(), before + 1) << "a refused push stores nothing";
    EXPECT_EQ(requests.back().operation, "ParseEvalYaml");
  }
}

TEST_F(EvalDefinitions, PushSavesDespiteNotesAndWarnings) {
  // An error with blocking false is only a note, so push still applies. Warnings here are null
  // rather than an empty list.
  const std::string notes =
      R"({"parseEvalYaml":{"errors":[{"path":"dataset.ref","line":2,"column":5,"message":"not pinned",)"
      R"("code":"NO_DATASET","blocking":false}],"warnings":null}})";
  api_.AnswerData("ParseEvalYaml", notes);
  api_.AnswerData("ApplyEvalYaml", R"({"applyEvalYaml":)" + kEvalJSON + "}");

  // "--file -" reads the YAML from the second argument of run, which is stdin.
  Outcome got = run({"eval", "push", "@acme/support@1.0.0", "--file", "-"}, "description: from stdin\n");
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out,
            "  note dataset.ref: not pinned  [NO_DATASET]\n"
            "Applied eval to @acme/support@1.0.0 (eval ev-1)\n");
  auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].operation, "ParseEvalYaml");
  EXPECT_EQ(requests[1].operation, "ApplyEvalYaml");
  // Validation and apply send the same variables, including the stdin text with its newline.
  for (const auto& request : requests) {
    EXPECT_EQ(plainOf(request.variables),
              plain(R"({"promptName":"support","version":"1.0.0","yaml":"description: from stdin\n"})"));
    EXPECT_EQ(request.workspace, "acme");
  }

  got = run({"eval", "push", "@acme/support@1.0.0", "--file", "-", "--json"}, "x: 1\n");
  ASSERT_EQ(got.status, 0) << got.err;
  // The JSON result includes applied, the diagnostics, the stored eval and a summary that counts
  // the note as nonBlocking. Null warnings stay null.
  EXPECT_EQ(got.out,
            "{\n  \"applied\": true,\n"
            "  \"errors\": [\n    {\n      \"path\": \"dataset.ref\",\n      \"line\": 2,\n      \"column\": 5,\n"
            "      \"message\": \"not pinned\",\n      \"code\": \"NO_DATASET\",\n      \"blocking\": false\n    }\n  ],\n"
            "  \"eval\": {\n    \"id\": \"ev-1\",\n    \"description\": \"Support tone\",\n    \"promptVersionId\": \"pv-1\",\n"
            "    \"datasetVersionId\": \"dv-1\",\n    \"passingThreshold\": 0.8,\n"
            "    \"createdAt\": \"2025-02-01T10:00:00Z\",\n    \"updatedAt\": \"2025-02-02T11:30:00.5+01:00\"\n  },\n"
            "  \"summary\": {\n    \"blocking\": 0,\n    \"nonBlocking\": 1,\n    \"warnings\": 0\n  },\n"
            "  \"warnings\": null\n}\n");

  // Without diagnostics only the confirmation is printed.
  api_.AnswerData("ParseEvalYaml", R"({"parseEvalYaml":{"errors":[],"warnings":[]}})");
  // With empty lists, push prints only the confirmation, with the eval id from the apply answer.
  got = run({"eval", "push", "@acme/support@2.0.0", "--file", "-"}, "x: 1\n");
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Applied eval to @acme/support@2.0.0 (eval ev-1)\n");
}

TEST_F(EvalDefinitions, GetWritesTheFile) {
  api_.AnswerData("EvalYaml", R"({"evalYaml":"description: x\nverdict:\n    passingThreshold: 0.8"})");
  const Outcome got = run({"eval", "get", "@acme/support@1.0.0", "--file", "out.yaml"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Wrote eval YAML to out.yaml\n");
  // A newline is appended to the text, and the file is written 0644.
  EXPECT_EQ(read("out.yaml"), "description: x\nverdict:\n    passingThreshold: 0.8\n");
  EXPECT_EQ(mode(dir_.path() / "out.yaml"), 0644);

  // get does not create missing parent directories. The message keeps the path prefix followed by
  // the system error, so only that prefix is checked with rfind at position 0.
  const Outcome missing_dir = run({"eval", "get", "@acme/support@1.0.0", "--file", "no/such/out.yaml"});
  EXPECT_EQ(missing_dir.status, 1);
  EXPECT_EQ(missing_dir.out, "");
  EXPECT_EQ(missing_dir.err.rfind("Error: writing no/such/out.yaml: ", 0), 0u) << missing_dir.err;
}

TEST_F(EvalDefinitions, RegistryErrors) {
  write("eval.yaml", "x: 1\n");
  // An HTTP 401 maps to the stale-credentials message. A GraphQL error in an otherwise successful
  // reply is reported with a "graphql error: " prefix.
  api_.Answer("EvalYaml", 401, "no");
  api_.AnswerError("ParseEvalYaml", "prompt version not found");
  Outcome got = run({"eval", "get", "@acme/support@1.0.0"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, std::string("Error: ") + kStaleCredentials + "\n");
  // With --json a registry failure leaves stdout empty and puts the error object on stderr.
  got = run({"eval", "push", "@acme/support@9.9.9", "--file", "eval.yaml", "--json"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "{\"error\":\"graphql error: prompt version not found\"}\n");
}

}  // namespace
}  // namespace cuecard::e2e
