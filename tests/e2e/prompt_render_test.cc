// `prompt render` as users meet it: the real binary on directories laid out
// the way `version dump` writes them, offline.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;

// The header version dump puts above the decision spec.
constexpr const char* kDecisionHeader =
    "# Decision spec — edit and apply with `cuecard version set-decision-spec --from-file decision.yaml`.\n"
    "# output-schema.json is derived from it and read-only.\n";

// Completes the line the binary writes on stderr for a template variable that has no value. Tests
// prepend `warning: missing variable "NAME"` to it, so the whole stderr is compared exactly.
constexpr const char* kWarningTail =
    " — it renders as empty; pass it in --vars (or in the option's inputs)\n";

// One row for expectOutcomes: a label shown through SCOPED_TRACE, the arguments, and the exit
// status, stdout and stderr that must match exactly. A stray line break therefore fails the case.
struct Case {
  std::string name;
  std::vector<std::string> args;  // after "prompt render"
  int status;
  std::string out;
  std::string err;
};

// Each test gets a fresh working directory and a separate home. Files are written relative to
// dir_, and the binary runs there, so arguments such as "dump" and "vars.json" resolve inside it.
class PromptRender : public ::testing::Test {
 protected:
  // Puts "prompt render" before the case's arguments. It runs the binary from dir_ with CleanEnv
  // built around home_, so the binary sees only the temporary home.
  Outcome render(const std::vector<std::string>& args) {
    Launch run;
    run.args = {"prompt", "render"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.dir = dir_.path();
    run.env = CleanEnv(home_.path());
    return RunCuecard(run);
  }

  // Runs every case in order against the same directory. EXPECT rather than ASSERT lets later
  // cases run after a failure, and SCOPED_TRACE names the failing case.
  void expectOutcomes(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const Outcome got = render(c.args);
      EXPECT_EQ(got.status, c.status);
      EXPECT_EQ(got.out, c.out);
      EXPECT_EQ(got.err, c.err);
    }
  }

  // Creates parent directories first, so nested names such as "dump/files/drafts/old.mustache"
  // work. Binary mode writes line breaks as given. An existing file is overwritten, which Failures
  // uses to swap the output schema between batches.
  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((dir_.path() / name).parent_path());
    std::ofstream(dir_.path() / name, std::ios::binary) << text;
  }

  // The files every dump has besides templates and the optional files.
  void dumpFiles(const std::string& dump) const {
    write(dump + "/README.md", "");
    write(dump + "/metadata.yaml", "{}\n");
    write(dump + "/eval.yaml", "\n");
    write(dump + "/tools.yaml", "tools: []\n");
  }

  // An ordinary prompt with a text entrypoint, a partial, a structured
  // template and an output schema.
  void llmDump() const {
    dumpFiles("dump");
    // No vars value is given for {{missing}}, so it renders empty, and Templates expects no
    // warning for it. The partial pulls in footer.mustache, whose @outputSchema directive becomes
    // the schema text.
    write("dump/files/welcome.mustache", "Hello {{name}}{{missing}}! {{> footer}}");
    write("dump/files/footer.mustache", "Reply as {{@outputSchema}}");
    // Tags sit inside quoted YAML strings, and the rendered result is printed as JSON. With the
    // vars in vars.json, "<tea>" is HTML-escaped to "&lt;tea&gt;". The object {"id": 7} given for
    // user becomes a nested object, not a string.
    write("dump/files/reply.yaml.mustache",
          "subject: \"Re: {{topic}}\"\nto: \"{{user}}\"\nsignature: \"{{> footer}}\"\npriority: 2\n");
    // Two files that Templates expects not to be found. notes.txt lacks the .mustache suffix, and
    // old.mustache sits below files/ in a sub-directory.
    write("dump/files/notes.txt", "not a template");
    write("dump/files/drafts/old.mustache", "in a sub-directory");
    write("dump/output-schema.json", "{\n  \"type\": \"object\"\n}\n");
    write("dump/model-config.yaml", "provider: quillon\nmodel: zet-1\nparameters: {}\n");
    // Holds the same object as the vars string in Templates, so the --vars and --vars-file cases
    // expect identical output.
    write("vars.json", "{\"name\": \"Ada\", \"topic\": \"<tea>\", \"user\": {\"id\": 7}}");
  }

  // A decision prompt: a closed and an open choice and a structured question.
  void decisionDump() const {
    // tone is a choice with only fixed criteria. topic also has optionCriteria, which lets
    // --options add options. summary is a noul question backed by a YAML template. Criteria text
    // may hold tags, rendered with the same vars as the question file.
    dumpFiles("decide");
    write("decide/decision.yaml", std::string(kDecisionHeader) +
                                      "questions:\n"
                                      "  tone:\n"
                                      "    type: choice\n"
                                      "    criteria:\n"
                                      "      formal: Formal, for {{audience}}\n"
                                      "      casual: Casual\n"
                                      "  topic:\n"
                                      "    type: choice\n"
                                      "    criteria:\n"
                                      "      a: About A\n"
                                      "      b: About B\n"
                                      "    optionCriteria:\n"
                                      "      about: About {{name}}\n"
                                      "  summary:\n"
                                      "    type: noul\n");
    write("decide/model-config.yaml", "provider: quillon\nmodel: zet-1\nparameters: {}\n");
    write("decide/output-schema.json", "{\n  \"type\": \"object\"\n}\n");
    // Each question is rendered from files/NAME.mustache or NAME.yaml.mustache. DecisionQuestions
    // deletes this file at the end to reach the missing-file error.
    write("decide/files/tone.mustache", "Which tone suits {{audience}}?\n");
    write("decide/files/topic.mustache", "Which topic?\n");
    write("decide/files/summary.yaml.mustache", "task: \"Summarise for {{audience}}\"\ndoc: \"{{doc}}\"\n");
  }

  TempDir dir_;
  TempDir home_;
};

// The schema file without its final line break. That is how the directive inserts it, so kWelcome
// ends with "}".
const std::string kSchema = "{\n  \"type\": \"object\"\n}";
const std::string kWelcome = "Hello Ada! Reply as " + kSchema;
// Worked from vars.json: topic "<tea>" gives "Re: &lt;tea&gt;", and user gives the nested object.
// signature holds the footer text with the schema's line breaks and quotes escaped inside a JSON
// string. Unlike text output, the result ends with a line break.
const std::string kReply =
    "{\n  \"subject\": \"Re: &lt;tea&gt;\",\n  \"to\": {\n    \"id\": 7\n  },\n"
    "  \"signature\": \"Reply as {\\n  \\\"type\\\": \\\"object\\\"\\n}\",\n  \"priority\": 2\n}\n";

TEST_F(PromptRender, Templates) {
  llmDump();
  const std::string vars = R"({"name": "Ada", "topic": "<tea>", "user": {"id": 7}})";
  expectOutcomes({
      {"text entrypoint by name, without an added line break",
       {"dump", "--entrypoint", "welcome", "--vars", vars},
       0,
       kWelcome,
       ""},
      {"text entrypoint by file name",
       {"dump", "--entrypoint", "welcome.mustache", "--vars-file", "vars.json"},
       0,
       kWelcome,
       ""},
      {"yaml entrypoint by name", {"dump", "--entrypoint", "reply", "--vars", vars}, 0, kReply, ""},
      {"yaml entrypoint with .yaml",
       {"dump", "--entrypoint", "reply.yaml", "--vars-file", "vars.json"},
       0,
       kReply,
       ""},
      {"yaml entrypoint by file name",
       {"./dump/", "--entrypoint", "reply.yaml.mustache", "--vars", vars},
       0,
       kReply,
       ""},
      {"no vars", {"dump", "--entrypoint", "welcome"}, 0, "Hello ! Reply as " + kSchema, ""},
      {"null vars",
       {"dump", "--entrypoint", "welcome", "--vars", "null"},
       0,
       "Hello ! Reply as " + kSchema,
       ""},
      {"json form",
       {"dump", "--entrypoint", "reply", "--vars", R"({"topic": "a & b"})", "--json"},
       0,
       "{\n  \"rendered\": \"{\\n  \\\"subject\\\": \\\"Re: a \\u0026amp; b\\\",\\n  \\\"to\\\": null,\\n"
       "  \\\"signature\\\": \\\"Reply as {\\\\n  \\\\\\\"type\\\\\\\": \\\\\\\"object\\\\\\\"\\\\n}\\\",\\n"
       "  \\\"priority\\\": 2\\n}\\n\"\n}\n",
       ""},
      {"json form of a text",
       {"dump", "--entrypoint", "welcome", "--vars", R"({"name": "<Ada>"})", "--json"},
       0,
       "{\n  \"rendered\": \"Hello \\u0026lt;Ada\\u0026gt;! Reply as {\\n  \\\"type\\\": "
       "\\\"object\\\"\\n}\"\n}\n",
       ""},
      {"a text file is no template",
       {"dump", "--entrypoint", "notes.txt"},
       1,
       "",
       "Error: entrypoint \"notes.txt\" not found in files/\n"},
      {"a sub-directory is not read",
       {"dump", "--entrypoint", "old"},
       1,
       "",
       "Error: entrypoint \"old\" not found in files/\n"},
  });
}

// The template's own final line break is kept; nothing is added.
TEST_F(PromptRender, DirectiveWithoutSchemaIsRemoved) {
  // dumpFiles writes no output-schema.json, so the directive, spaces inside the braces included,
  // renders to nothing. "Answer{{ @outputSchema }}.\n" becomes "Answer.\n".
  dumpFiles("plain");
  write("plain/files/main.mustache", "Answer{{ @outputSchema }}.\n");
  const Outcome got = render({"plain", "--entrypoint", "main"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "Answer.\n");
  EXPECT_EQ(got.err, "");
}

// Flags are checked before the directory is read, in a fixed order, and
// every failure is reported once, as text or as one JSON line.
TEST_F(PromptRender, Failures) {
  // The cases show the order of checks. In the first case the vars "[1]" are invalid, yet
  // exclusivity is reported, so that check comes before the vars are parsed. "vars that are a
  // list" names a missing directory yet gets the vars error, so vars are parsed before the
  // directory is read. ".mustache" strips to an empty name and counts as no entrypoint.
  llmDump();
  expectOutcomes({
      {"entrypoint and question",
       {"dump", "--entrypoint", "welcome", "--question", "q", "--vars", "[1]"},
       1,
       "",
       "Error: --entrypoint and --question are mutually exclusive\n"},
      {"vars and vars file",
       {"missing", "--vars", "{}", "--vars-file", "vars.json"},
       1,
       "",
       "Error: --vars and --vars-file are mutually exclusive\n"},
      {"vars that are a list",
       {"missing", "--entrypoint", "welcome", "--vars", "[1]"},
       1,
       "",
       "Error: parsing vars as JSON object: json: cannot unmarshal array into Go value of type "
       "map[string]interface {}\n"},
      {"vars that are not JSON",
       {"dump", "--entrypoint", "welcome", "--vars", "{name: 1}"},
       1,
       "",
       "Error: parsing vars as JSON object: invalid character 'n' looking for beginning of object key "
       "string\n"},
      {"vars file missing",
       {"dump", "--entrypoint", "welcome", "--vars-file", "nope.json"},
       1,
       "",
       "Error: reading nope.json: open nope.json: no such file or directory\n"},
      {"directory without files/",
       {"missing/", "--entrypoint", "welcome"},
       1,
       "",
       "Error: reading missing/files: open missing/files: no such file or directory\n"},
      {"no entrypoint", {"dump", "--entrypoint", ".mustache"}, 1, "", "Error: --entrypoint is required\n"},
      {"unknown entrypoint",
       {"dump", "--entrypoint", "welcom"},
       1,
       "",
       "Error: entrypoint \"welcom\" not found in files/\n"},
      {"question for an ordinary prompt",
       {"dump", "--question", "tone"},
       1,
       "",
       "Error: no decision.yaml in this directory — not a decision prompt\n"},
      {"json error report",
       {"dump", "--entrypoint", "welcom", "--json"},
       1,
       "",
       "{\"error\":\"entrypoint \\\"welcom\\\" not found in files/\"}\n"},
  });
  // An unquoted tag, used once the schema is valid again. The array schema is rejected when
  // rendering welcome, which reaches the directive through footer.
  write("dump/files/broken.yaml.mustache", "ticket: {{ticket}}\n");
  write("dump/output-schema.json", "[\"not\", \"an object\"]");
  expectOutcomes({
      {"output schema that is no object",
       {"dump", "--entrypoint", "welcome"},
       1,
       "",
       "Error: parsing dump/output-schema.json: json: cannot unmarshal array into Go value of type "
       "map[string]interface {}\n"},
  });
  // An empty object is a valid schema and is inserted as "{}". With this schema the broken
  // template gets past schema parsing and fails only on the YAML check.
  write("dump/output-schema.json", "{}");
  expectOutcomes({
      {"yaml template with an unquoted tag",
       {"dump", "--entrypoint", "broken"},
       1,
       "",
       "Error: broken: invalid YAML: Mustache tags must be quoted in YAML, e.g. ticket: \"{{ticket}}\"\n"},
      {"empty schema", {"dump", "--entrypoint", "footer"}, 0, "Reply as {}", ""},
  });
}

// A successful question prints a JSON object with type and instructions, plus criteria for a
// choice, whether or not --json is given; only errors take the JSON form. "devs & ops" is escaped
// in both instructions and criteria. A missing variable renders empty, warns, and still exits 0.
// Added options keep their given order (k01 before k00), and k00's empty inputs give "About " plus
// a warning. For the noul question, instructions is the parsed YAML object.
TEST_F(PromptRender, DecisionQuestions) {
  decisionDump();
  expectOutcomes({
      {"closed choice",
       {"decide", "--question", "tone", "--vars", R"({"audience": "devs & ops"})"},
       0,
       "{\n  \"type\": \"choice\",\n  \"instructions\": \"Which tone suits devs &amp; ops?\",\n"
       "  \"criteria\": {\n    \"formal\": \"Formal, for devs &amp; ops\",\n    \"casual\": \"Casual\"\n  "
       "}\n}\n",
       ""},
      {"question by file name, --json has no effect",
       {"decide", "--question", "tone.mustache", "--vars", R"({"audience": "devs"})", "--json"},
       0,
       "{\n  \"type\": \"choice\",\n  \"instructions\": \"Which tone suits devs?\",\n"
       "  \"criteria\": {\n    \"formal\": \"Formal, for devs\",\n    \"casual\": \"Casual\"\n  }\n}\n",
       ""},
      {"missing variable warns on stderr",
       {"decide", "--question", "tone"},
       0,
       "{\n  \"type\": \"choice\",\n  \"instructions\": \"Which tone suits ?\",\n"
       "  \"criteria\": {\n    \"formal\": \"Formal, for \",\n    \"casual\": \"Casual\"\n  }\n}\n",
       "warning: missing variable \"audience\"" + std::string(kWarningTail)},
      {"open choice with added options",
       {"decide", "--question", "topic", "--options", R"({"k01": {"name": "functor"}, "k00": {}})"},
       0,
       "{\n  \"type\": \"choice\",\n  \"instructions\": \"Which topic?\",\n  \"criteria\": {\n"
       "    \"a\": \"About A\",\n    \"b\": \"About B\",\n    \"k01\": {\n      \"about\": \"About "
       "functor\"\n"
       "    },\n    \"k00\": {\n      \"about\": \"About \"\n    }\n  }\n}\n",
       "warning: missing variable \"name\"" + std::string(kWarningTail)},
      {"yaml question",
       {"decide", "--question", "summary.yaml", "--vars", R"({"audience": "devs", "doc": [1, "x"]})"},
       0,
       "{\n  \"type\": \"noul\",\n  \"instructions\": {\n    \"task\": \"Summarise for devs\",\n    \"doc\": "
       "[\n"
       "      1,\n      \"x\"\n    ]\n  }\n}\n",
       ""},
      {"no question",
       {"./decide/", "--vars", "{}"},
       1,
       "",
       "Error: ./decide/ is a decision prompt: render one question with --question (questions: tone, topic, "
       "summary)\n"},
      {"entrypoint and question, json report",
       {"decide", "--entrypoint", "tone.mustache", "--question", "tone", "--json"},
       1,
       "",
       "{\"error\":\"--entrypoint and --question are mutually exclusive\"}\n"},
      {"unknown question",
       {"decide", "--question", "tones"},
       1,
       "",
       "Error: \"tones\" is not a question in decision.yaml (questions: tone, topic, summary)\n"},
      {"options for a closed choice",
       {"decide", "--question", "tone", "--options", R"({"k": {}})"},
       1,
       "",
       "Error: \"tone\" has a fixed set of options: add optionCriteria to let callers add options\n"},
      {"options that are no object",
       {"decide", "--question", "topic", "--options", R"({"k": "x"})"},
       1,
       "",
       "Error: --options: option \"k\": inputs must be an object: json: cannot unmarshal string into Go "
       "value of "
       "type map[string]interface {}\n"},
      {"added option repeating a fixed one",
       {"decide", "--question", "topic", "--options", R"({"a": {}})"},
       1,
       "",
       "Error: \"topic\": option \"a\" is already one of the fixed options\n"},
  });
  // tone stays in decision.yaml, so the next case fails on the missing file rather than on an
  // unknown question.
  fs::remove(dir_.path() / "decide/files/tone.mustache");
  expectOutcomes({
      {"question file missing",
       {"decide", "--question", "tone"},
       1,
       "",
       "Error: question file \"tone\" is missing from files/\n"},
  });
}

}  // namespace
}  // namespace cuecard::e2e
