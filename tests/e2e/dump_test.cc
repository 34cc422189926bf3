// version dump against a scripted registry: the directory it writes, file
// by file, and that prompt render reads it back.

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

constexpr const char* kDecisionHeader =
    "# Decision spec — edit and apply with `cuecard version set-decision-spec --from-file decision.yaml`.\n"
    "# output-schema.json is derived from it and read-only.\n";

// A version with everything a dump can hold.
const std::string kFullVersion = versionJSON(
    "1.0.0",
    R"("files":[)"
    R"({"name":"welcome","content":"Hello {{name}}! {{> footer}}","isEntrypoint":true,"format":"TEXT"},)"
    R"({"name":"footer","content":"Bye","isEntrypoint":false,"format":"yaml"},)"
    R"({"name":"reply","content":"subject: \"Re: {{topic}}\"\n","isEntrypoint":true,"format":"YAML"}],)"
    R"("outputSchema":{"type":"object","properties":{"b":{"description":"a <b> & c"},"a":{"maximum":1234567}}},)"
    R"("metadata":{"temperature":{"value":2.5,"type":"FLOAT"},"count":{"value":3},"big":1234567,"tiny":0.00001,)"
    R"("label":{"value":"yes"},"raw":{"x":1},"flag":true},)"
    R"("modelConfig":{"provider":"QUILLON","model":"zet-1","parameters":{"temperature":0.5,"max_tokens":1000000,"stop":["a","b"]}},)"
    R"("readme":"# Greet\nNo newline at the end")");

// Builds one tool pin as GetPromptVersionTools lists it, with the workspace fixed to "acme" and an
// empty modelDescription. The arguments are spliced in without JSON escaping, so callers must pass
// values with no quotes or backslashes.
std::string pin(const std::string& alias, const std::string& tool, const std::string& version,
                const std::string& status) {
  return R"({"alias":")" + alias + R"(","toolVersion":{"version":")" + version + R"(","status":")" + status +
         R"(","modelDescription":"","tool":{"name":")" + tool + R"(","workspace":{"name":"acme"}}}})";
}

// Returns the permission bits, including the setuid, setgid and sticky bits kept by the 07777
// mask. Returns -1 when stat fails, so a missing path can never match an expected mode such as
// 0644.
int mode(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

class Dump : public APICommandTest {
 protected:
  // Scripts the three reads a dump makes. The eval text is JSON-encoded so its newlines and quotes
  // survive. Pins are joined with commas and no leading comma: two pins give "[p1,p2]" and none
  // give "[]".
  void answer(const std::string& version, const std::string& eval, const std::vector<std::string>& pins) {
    api_.AnswerData("GetPromptVersion", "{\"prompt\":{\"version\":" + version + "}}");
    api_.AnswerData("EvalYaml", "{\"evalYaml\":" + base::EncodeJSONString(eval) + "}");
    std::string list;
    for (const auto& p : pins) list += (list.empty() ? "" : ",") + p;
    api_.AnswerData("GetPromptVersionTools", R"({"prompt":{"version":{"tools":[)" + list + "]}}}");
  }

  std::vector<std::string> listing(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path() / dir)) {
      names.push_back(fs::relative(entry.path(), dir_.path() / dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Dump, WritesEveryFileOfTheLayout) {
  // The second pin's alias differs from its tool name and it is a draft, so tools.yaml must take
  // the alias and ref from separate fields.
  answer(kFullVersion, "cases: []", {pin("search", "search", "1.2.0", "PUBLISHED"), pin("look-up", "lookup", "draft", "DRAFT")});
  const Outcome got = run({"version", "dump", "@acme/greet@1.0.0", "--to", "out/greet"});
  ASSERT_EQ(got.status, 0) << got.err;
  // Nine files: three templates plus README.md, eval.yaml, metadata.yaml, model-config.yaml,
  // output-schema.json and tools.yaml.
  EXPECT_EQ(got.out, "Dumped @acme/greet@1.0.0 to out/greet (9 files)\n");
  EXPECT_EQ(got.err, "");

  // Format "YAML" adds .yaml before .mustache, but footer's lowercase "yaml" gets plain .mustache,
  // like TEXT. The format match is case-sensitive, and isEntrypoint does not affect the name.
  EXPECT_EQ(listing("out/greet"),
            (std::vector<std::string>{"README.md", "eval.yaml", "files", "files/footer.mustache",
                                      "files/reply.yaml.mustache", "files/welcome.mustache", "metadata.yaml",
                                      "model-config.yaml", "output-schema.json", "tools.yaml"}));
  // Template content is written byte for byte, with no trailing newline added.
  EXPECT_EQ(read("out/greet/files/welcome.mustache"), "Hello {{name}}! {{> footer}}");
  EXPECT_EQ(read("out/greet/files/footer.mustache"), "Bye");
  EXPECT_EQ(read("out/greet/files/reply.yaml.mustache"), "subject: \"Re: {{topic}}\"\n");
  EXPECT_EQ(read("out/greet/output-schema.json"),
            "{\n"
            "  \"properties\": {\n"
            "    \"a\": {\n"
            "      \"maximum\": 1234567\n"
            "    },\n"
            "    \"b\": {\n"
            "      \"description\": \"a \\u003cb\\u003e \\u0026 c\"\n"
            "    }\n"
            "  },\n"
            "  \"type\": \"object\"\n"
            "}\n");
  EXPECT_EQ(read("out/greet/README.md"), "# Greet\nNo newline at the end");
  // {value,...} wrappers collapse to their value, while "raw" has no value key and stays a
  // mapping. Keys are sorted. 1234567 prints as 1.234567e+06 and 0.00001 as 1e-05. "yes" is quoted
  // so it reads back as a string, not a boolean.
  EXPECT_EQ(read("out/greet/metadata.yaml"),
            "big: 1.234567e+06\n"
            "count: 3\n"
            "flag: true\n"
            "label: \"yes\"\n"
            "raw:\n"
            "    x: 1\n"
            "temperature: 2.5\n"
            "tiny: 1e-05\n");
  // Top-level keys keep the order provider, model, parameters rather than being sorted, but the
  // parameters themselves are sorted. QUILLON is written as quillon, and 1000000 prints as 1e+06.
  EXPECT_EQ(read("out/greet/model-config.yaml"),
            "provider: quillon\n"
            "model: zet-1\n"
            "parameters:\n"
            "    max_tokens: 1e+06\n"
            "    stop:\n"
            "        - a\n"
            "        - b\n"
            "    temperature: 0.5\n");
  // The eval text "cases: []" gains a trailing newline.
  EXPECT_EQ(read("out/greet/eval.yaml"), "cases: []\n");
  // Pins keep the answer order rather than sorted order. ref is '@' + workspace + '/' + tool name,
  // single-quoted, while alias comes from the pin.
  EXPECT_EQ(read("out/greet/tools.yaml"),
            "tools:\n"
            "    - alias: search\n"
            "      ref: '@acme/search'\n"
            "      status: PUBLISHED\n"
            "      version: 1.2.0\n"
            "    - alias: look-up\n"
            "      ref: '@acme/lookup'\n"
            "      status: DRAFT\n"
            "      version: draft\n");
  // Directories are created 0755 and files 0644.
  EXPECT_EQ(mode(dir_.path() / "out/greet/files"), 0755);
  EXPECT_EQ(mode(dir_.path() / "out/greet/files/welcome.mustache"), 0644);
  EXPECT_EQ(mode(dir_.path() / "out/greet/tools.yaml"), 0644);

  // The three reads, in order, all in the prompt's workspace.
  const auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].operation, "GetPromptVersion");
  // The eval read sends the bare prompt name, without the workspace, and the version as separate
  // variables.
  EXPECT_EQ(requests[1].query,
            "query EvalYaml($promptName: ID!, $version: ID!) { evalYaml(promptName: $promptName, version: "
            "$version) }");
  EXPECT_EQ(requests[1].variables.dump(), R"({"promptName":"greet","version":"1.0.0"})");
  EXPECT_EQ(requests[2].operation, "GetPromptVersionTools");
  // Every request carries the workspace taken from the "@acme/" prefix of the key.
  for (const auto& r : requests) EXPECT_EQ(r.workspace, "acme");

  // prompt render reads the dump back.
  const Outcome rendered = run({"prompt", "render", "out/greet", "--entrypoint", "welcome.mustache", "--vars",
                                R"({"name":"Ada"})"});
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_EQ(rendered.out, "Hello Ada! Bye");
}

TEST_F(Dump, SmallVersionsAndTheJSONSummary) {
  // Files without a format get plain .mustache names.
  answer(versionJSON("draft", R"("files":[{"name":"a","content":"A","isEntrypoint":true},)"
                              R"({"name":"b","content":"B","isEntrypoint":false}],"readme":"hi")"),
         "", {});
  Outcome got = run({"version", "dump", "@acme/greet@draft", "--to", "d"});
  ASSERT_EQ(got.status, 0) << got.err;
  // Six files: two templates plus README.md, metadata.yaml, eval.yaml and tools.yaml. There is no
  // schema or model config to write.
  EXPECT_EQ(got.out, "Dumped @acme/greet@draft to d (6 files)\n");
  // Empty inputs still produce files: metadata as "{}", eval text as a lone newline, and no pins
  // as "tools: []".
  EXPECT_EQ(read("d/metadata.yaml"), "{}\n");
  EXPECT_EQ(read("d/eval.yaml"), "\n");
  EXPECT_EQ(read("d/tools.yaml"), "tools: []\n");
  EXPECT_FALSE(fs::exists(dir_.path() / "d/output-schema.json"));
  EXPECT_FALSE(fs::exists(dir_.path() / "d/model-config.yaml"));

  answer(kFullVersion, "cases: []", {pin("search", "search", "1.2.0", "PUBLISHED")});
  got = run({"version", "dump", "@acme/greet@1.0.0", "--to", "j", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  // Summary keys are sorted. evalBytes counts the raw "cases: []" (9 bytes), not the written file
  // with its newline. readmeBytes counts "# Greet" (7) + newline (1) + "No newline at the end"
  // (21) = 29. metadataKeys counts the 7 top-level metadata keys before any unwrapping.
  EXPECT_EQ(got.out,
            "{\n"
            "  \"directory\": \"j\",\n"
            "  \"evalBytes\": 9,\n"
            "  \"files\": 3,\n"
            "  \"filesWritten\": 9,\n"
            "  \"hasModelConfig\": true,\n"
            "  \"hasOutputSchema\": true,\n"
            "  \"metadataKeys\": 7,\n"
            "  \"readmeBytes\": 29,\n"
            "  \"tools\": 1\n"
            "}\n");
}

TEST_F(Dump, DecisionSpecGoesToDecisionYAMLWithItsHeader) {
  answer(versionJSON("draft",
                     R"("files":[{"name":"urgent","content":"Is it urgent?","isEntrypoint":true,"format":"TEXT"}],)"
                     R"("outputSchema":{},)"
                     R"("decisionSpec":{"questions":{"urgent":{"type":"noul","criteria":{"true":"Needs {{who}} now","false":null}},)"
                     R"("topic":{"type":"score","criteria":["low","high: very"]}}})"),
         "x\n", {});
  const Outcome got = run({"version", "dump", "@acme/triage@draft", "--to", "t"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Dumped @acme/triage@draft to t (7 files)\n");
  EXPECT_EQ(std::string(kDecisionHeader).size(), 158u);
  // The decision spec uses two-space indent and keeps source key order (urgent before topic, type
  // before criteria). The keys "true" and "false" are double-quoted so they stay strings. 'high:
  // very' is single-quoted because it contains ": ", and the null criterion stays null.
  EXPECT_EQ(read("t/decision.yaml"), std::string(kDecisionHeader) +
                                         "questions:\n"
                                         "  urgent:\n"
                                         "    type: noul\n"
                                         "    criteria:\n"
                                         "      \"true\": Needs {{who}} now\n"
                                         "      \"false\": null\n"
                                         "  topic:\n"
                                         "    type: score\n"
                                         "    criteria:\n"
                                         "      - low\n"
                                         "      - 'high: very'\n");
  EXPECT_EQ(read("t/output-schema.json"), "{}\n");
  // Eval text that already ends in a newline is not given a second one.
  EXPECT_EQ(read("t/eval.yaml"), "x\n");
}

TEST_F(Dump, DestinationChecksAndFailures) {
  // A directory holding a file is refused before the credentials are read.
  logOut();
  // The directory is non-empty, so the refusal comes before the missing login is noticed.
  write("full/keep.txt", "mine");
  Outcome got = run({"version", "dump", "@acme/greet@1.0.0", "--to", "full"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "Error: full is not empty; pass --force to overwrite\n");
  got = run({"version", "dump", "@acme/greet", "--to", "x"});
  EXPECT_EQ(got.err, "Error: version is required (use @workspace/name@version)\n");
  got = run({"version", "dump", "@acme/greet@1.0.0"});
  EXPECT_EQ(got.err, "Error: --to is required\n");
  // A missing directory is created even though the login is missing.
  got = run({"version", "dump", "@acme/greet@1.0.0", "--to", "new/dir"});
  EXPECT_EQ(got.err, "Error: not logged in — run `cuecard login` first\n");
  EXPECT_TRUE(fs::is_directory(dir_.path() / "new/dir"));
  EXPECT_TRUE(api_.Requests().empty());

  // --force writes over a directory and leaves what it does not write.
  api_.WriteCredentials(home_.path() / ".config");
  // The raw string holds a JSON escape, so the second name is bad\name. A backslash counts as a
  // path separator, and "never" comes after it.
  answer(versionJSON("1.0.0", R"("files":[{"name":"ok","content":"fine"},{"name":"bad\\name","content":"x"},)"
                              R"({"name":"never","content":"y"}])"),
         "", {});
  // The dump stops at the first bad name. Files already written stay, nothing after it is written
  // (not even README.md), and --force leaves unrelated files such as keep.txt in place.
  got = run({"version", "dump", "@acme/greet@1.0.0", "--to", "full", "--force"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "Error: file name \"bad\\\\name\" contains a path separator; refusing to write\n");
  EXPECT_EQ(read("full/files/ok.mustache"), "fine");
  EXPECT_EQ(read("full/keep.txt"), "mine");
  EXPECT_FALSE(fs::exists(dir_.path() / "full/files/never.mustache"));
  EXPECT_FALSE(fs::exists(dir_.path() / "full/README.md"));

  // A registry failure stops the dump before anything is written.
  ScriptedAPI failing;
  failing.WriteCredentials(home_.path() / ".config");
  // An HTTP 404 on the first read is reported as stale credentials. With --json the error goes to
  // stderr as a JSON object.
  failing.Answer("GetPromptVersion", 404, "");
  got = run({"version", "dump", "@acme/greet@1.0.0", "--to", "empty", "--json"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "{\"error\":\"stored credentials are no longer valid — run `cuecard login` again\"}\n");
  // The destination exists but holds nothing, because the failing read comes before any write.
  EXPECT_TRUE(fs::is_empty(dir_.path() / "empty"));
}

}  // namespace
}  // namespace cuecard::e2e
