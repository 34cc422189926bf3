/*
 * Tests for loading a prompt dump directory and rendering its templates. The Load tests build real
 * folders through DumpDir and check several things: which entries under files/ become templates,
 * when decision.yaml, model-config.yaml and output-schema.json are read, and the exact error text
 * and kind. The Render and RenderQuestion tests skip the filesystem. promptDir and decisionDir
 * build a PromptDir in memory, and the tests compare the rendered text, JSON and warnings with
 * expected strings. Most tests are tables of cases, and SCOPED_TRACE names the case that fails.
 */
#include "render/prompt_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cuecard::render {
namespace {

namespace fs = std::filesystem;
using base::ErrorKind;
using base::JSONValue;

// A dump directory in a fresh temporary folder, removed afterwards.
class DumpDir {
 public:
  // mkdtemp replaces the trailing XXXXXX in the buffer and creates the folder; path_ is set only
  // when that succeeds, otherwise it stays empty.
  DumpDir() {
    std::string tmpl = (fs::temp_directory_path() / "prompt_dir_test.XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  // The error_code overload reports removal failures through the ignored code rather than throwing
  // from a destructor.
  ~DumpDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Copies are deleted so that two objects never remove the same folder.
  DumpDir(const DumpDir&) = delete;
  DumpDir& operator=(const DumpDir&) = delete;

  const std::string& path() const { return path_; }
  // Joins with '/', so rel may name a nested path such as files/sub/nested.mustache.
  std::string at(const std::string& rel) const { return path_ + "/" + rel; }

  // Parent folders are created first, so one call can place a file at any depth; binary mode
  // writes line breaks exactly as given.
  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary) << text;
  }
  void mkdir(const std::string& rel) const { fs::create_directories(at(rel)); }
  // The target is stored as given, so a relative target such as "welcome.mustache" resolves
  // against the link's own folder, files/, not the working directory.
  void symlink(const std::string& target, const std::string& rel) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    fs::create_symlink(target, at(rel));
  }
  // std::map iterates in key order, so the files are written in sorted path order.
  void writeAll(const std::map<std::string, std::string>& files) const {
    for (const auto& [rel, text] : files) write(rel, text);
  }

 private:
  std::string path_;
};

// A parse failure counts as a test failure that shows the text; a default JSONValue is still
// returned so the case can run on.
JSONValue json(std::string_view text) {
  auto value = base::ParseJSON(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : JSONValue();
}

// Keys come in the map's sorted order, each followed by one space, so a whole set compares as one
// string such as "alias reply welcome ".
std::string names(const std::map<std::string, std::string, std::less<>>& files) {
  std::string out;
  for (const auto& [name, text] : files) out += name + " ";
  return out;
}

// Only entries directly in files/ whose names end in .mustache and that resolve to regular files
// are expected as templates. The suffix is dropped from the name, and a name ending in
// .yaml.mustache also lands in YAMLFiles without the .yaml part.
TEST(Load, ReadsTemplatesInFilesOnly) {
  DumpDir dir;
  dir.writeAll({
      {"files/welcome.mustache", "Hello {{name}}\n"},
      {"files/reply.yaml.mustache", "subject: \"{{topic}}\"\n"},
      {"files/notes.txt", "not a template"},
      {"files/sub/nested.mustache", "inside a sub-directory"},
      {"README.md", "readme"},
  });
  // A folder whose name ends in .mustache must not be taken for a template.
  dir.mkdir("files/folder.mustache");
  dir.symlink("welcome.mustache", "files/alias.mustache");
  // An absolute link to a folder: it has the template suffix but is expected to be left out of
  // Files.
  dir.symlink(dir.at("files/sub"), "files/linked-dir.mustache");
  // model-config.yaml matters only to decision prompts.
  dir.write("model-config.yaml", "model: [not, read]\n");

  // The trailing "/./" checks that an uncleaned directory path is accepted.
  auto loaded = Load(dir.path() + "/./");
  ASSERT_TRUE(loaded.ok()) << loaded.error().Text();
  EXPECT_EQ(names(loaded->Files), "alias reply welcome ");
  EXPECT_EQ(loaded->Files.at("welcome"), "Hello {{name}}\n");
  EXPECT_EQ(loaded->Files.at("alias"), "Hello {{name}}\n");
  EXPECT_EQ(loaded->YAMLFiles, (std::set<std::string, std::less<>>{"reply"}));
  EXPECT_FALSE(loaded->OutputSchema.has_value());
  EXPECT_FALSE(loaded->DecisionSpec.has_value());
  // Model stays empty because there is no decision.yaml: model-config.yaml is not read, although
  // its list value would fail to parse as a string (compare the wrong-shape case in Errors).
  EXPECT_EQ(loaded->Model, "");
}

// decision.yaml lists q2 before q1, and EntrypointNames is expected to keep that file order rather
// than sort it.
TEST(Load, ReadsDecisionSpecModelAndSchema) {
  DumpDir dir;
  dir.writeAll({
      {"files/q1.mustache", "Is it {{x}}?"},
      {"decision.yaml",
       "# Decision spec — a comment header\nquestions:\n  q2:\n    type: noul\n  q1:\n    type: choice\n"
       "    criteria:\n      yes: \"Yes\"\n      no: \"No\"\n    optionCriteria: null\n"},
      {"model-config.yaml", "provider: quillon\nmodel: zet-1\nparameters: {}\n"},
      {"output-schema.json", "{\"type\": \"object\", \"n\": 12345678901234567890}\n"},
  });
  auto loaded = Load(dir.path());
  ASSERT_TRUE(loaded.ok()) << loaded.error().Text();
  ASSERT_TRUE(loaded->DecisionSpec.has_value());
  EXPECT_EQ(loaded->DecisionSpec->EntrypointNames(), (std::vector<std::string>{"q2", "q1"}));
  // Questions[1] is q1, whose optionCriteria is null; it is still expected to count as an open
  // choice.
  EXPECT_TRUE(loaded->DecisionSpec->Questions[1].IsOpenChoice());
  // The model is read here because decision.yaml exists.
  EXPECT_EQ(loaded->Model, "zet-1");
  ASSERT_TRUE(loaded->OutputSchema.has_value());
  // Numbers are read as a decoder into untyped values reads them.
  EXPECT_TRUE((*loaded->OutputSchema)["n"].is_number_float());
}

// Each case starts from an empty files/ folder and expects Load to succeed. A schema of "null"
// counts as absent, while " {} " counts as present. A model config that is a folder or has no
// model leaves Model empty. A numeric model is read as its text "7".
TEST(Load, OptionalFilesThatDoNotApply) {
  struct Case {
    std::string name;
    std::function<void(const DumpDir&)> setup;
    bool schema;
    std::string model;
  };
  const std::vector<Case> cases = {
      {"output schema null", [](const DumpDir& d) { d.write("output-schema.json", "null"); }, false, ""},
      {"empty output schema", [](const DumpDir& d) { d.write("output-schema.json", " {} "); }, true, ""},
      {"unreadable model config",
       [](const DumpDir& d) {
         d.write("decision.yaml", "questions: {}\n");
         // A folder in place of model-config.yaml makes it unreadable, yet no error is expected,
         // unlike an unreadable decision.yaml or output-schema.json in the Errors test.
         d.mkdir("model-config.yaml");
       },
       false, ""},
      {"model config without model",
       [](const DumpDir& d) {
         d.write("decision.yaml", "questions: {}\n");
         d.write("model-config.yaml", "provider: quillon\n");
       },
       false, ""},
      {"numeric model",
       [](const DumpDir& d) {
         // An empty decision.yaml still counts as present, so the model config is read.
         d.write("decision.yaml", "");
         d.write("model-config.yaml", "model: 7\n");
       },
       false, "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, so no case sees another's files.
    DumpDir dir;
    dir.mkdir("files");
    c.setup(dir);
    auto loaded = Load(dir.path());
    ASSERT_TRUE(loaded.ok()) << loaded.error().Text();
    EXPECT_EQ(loaded->OutputSchema.has_value(), c.schema);
    EXPECT_EQ(loaded->Model, c.model);
  }
}

// Each message has the form "reading" or "parsing", the path, then the cause, and it is compared
// in full with D/ standing for the test folder.
TEST(Load, Errors) {
  struct Case {
    std::string name;
    std::function<void(const DumpDir&)> setup;
    std::string error;  // with D for the directory
    // kGeneric is the default and means the kind is not checked (see the check after the message
    // compare).
    ErrorKind kind = ErrorKind::kGeneric;
    // When false, the loop does not create files/, for cases about files/ being absent or being a
    // plain file.
    bool files_dir = true;
  };
  const std::vector<Case> cases = {
      {"no files directory", [](const DumpDir& d) { d.write("README.md", ""); },
       "reading D/files: open D/files: no such file or directory", ErrorKind::kNotFound, false},
      {"files is a file", [](const DumpDir& d) { d.write("files", ""); },
       "reading D/files: readdirent D/files: not a directory", ErrorKind::kGeneric, false},
      {"broken template link", [](const DumpDir& d) { d.symlink("gone.mustache", "files/broken.mustache"); },
       "reading D/files/broken.mustache: open D/files/broken.mustache: no such file or directory",
       ErrorKind::kNotFound},
      {"decision.yaml unreadable", [](const DumpDir& d) { d.mkdir("decision.yaml"); },
       "reading D/decision.yaml: read D/decision.yaml: is a directory"},
      {"decision.yaml with an unquoted tag", [](const DumpDir& d) { d.write("decision.yaml", "q: {{x}}\n"); },
       "parsing D/decision.yaml: invalid YAML: Mustache tags must be quoted in YAML, e.g. ticket: "
       "\"{{ticket}}\""},
      {"decision question without a string type",
       [](const DumpDir& d) { d.write("decision.yaml", "questions:\n  q1:\n    type: 3\n"); },
       "parsing D/decision.yaml: decision spec question \"q1\" type: json: cannot unmarshal number into Go "
       "value of type string"},
      {"decision spec that is a list", [](const DumpDir& d) { d.write("decision.yaml", "- a\n"); },
       "parsing D/decision.yaml: decision spec: json: cannot unmarshal array into Go value of type "
       "map[string]json.RawMessage"},
      {"model config of the wrong shape",
       [](const DumpDir& d) {
         d.write("decision.yaml", "questions: {}\n");
         d.write("model-config.yaml", "provider: quillon\nmodel:\n  name: zet\n");
       },
       "parsing D/model-config.yaml: yaml: unmarshal errors:\n  line 3: cannot unmarshal !!map into string"},
      {"output schema unreadable", [](const DumpDir& d) { d.mkdir("output-schema.json"); },
       "reading D/output-schema.json: read D/output-schema.json: is a directory"},
      {"output schema that is a list", [](const DumpDir& d) { d.write("output-schema.json", "[1]"); },
       "parsing D/output-schema.json: json: cannot unmarshal array into Go value of type "
       "map[string]interface {}"},
      {"output schema cut short", [](const DumpDir& d) { d.write("output-schema.json", "{\"type\":"); },
       "parsing D/output-schema.json: unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DumpDir dir;
    if (c.files_dir) dir.mkdir("files");
    c.setup(dir);
    auto loaded = Load(dir.path());
    ASSERT_FALSE(loaded.ok());
    // With a folder path "/tmp/x", "reading D/files" has D at index 8; replacing that one
    // character gives "reading /tmp/x/files", and pos moves 6+1 to 15, just past the inserted path
    // and its slash.
    std::string want = c.error;
    // Search on after each replacement: the directory's own name may hold "D/".
    for (std::size_t pos = 0; (pos = want.find("D/", pos)) != std::string::npos; pos += dir.path().size() + 1)
      want.replace(pos, 1, dir.path());
    EXPECT_EQ(loaded.error().Text(), want);
    // The kind is checked only for cases that name one.
    EXPECT_TRUE(c.kind == ErrorKind::kGeneric || loaded.error().Is(c.kind));
  }
}

// Relative paths with "./", "//", ".." and "." parts are expected to show in messages as
// "dump/files", so paths are cleaned lexically and kept relative rather than made absolute.
TEST(Load, MessagesShowTheCleanedPath) {
  DumpDir dir;
  dir.mkdir("dump");
  const std::string cwd = fs::current_path().string();
  // chdir changes the working directory for the whole process. It is restored before any assertion
  // on the results, because a failing ASSERT returns early and would leave the process inside a
  // folder that DumpDir then deletes.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  auto relative = Load("./dump//");
  auto parent = Load("dump/../dump/.");
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error().Text(), "reading dump/files: open dump/files: no such file or directory");
  ASSERT_FALSE(parent.ok());
  EXPECT_EQ(parent.error().Text(), "reading dump/files: open dump/files: no such file or directory");
}

// A loaded directory built in memory.
PromptDir promptDir(std::map<std::string, std::string, std::less<>> files,
                    std::set<std::string, std::less<>> yaml, std::optional<JSONValue> schema = std::nullopt) {
  // Neither DecisionSpec nor Model is set, so RenderQuestion on such a directory fails, as
  // NeedsADecisionSpec checks.
  PromptDir dir;
  dir.Files = std::move(files);
  dir.YAMLFiles = std::move(yaml);
  dir.OutputSchema = std::move(schema);
  return dir;
}

// In text templates, {{name}} is HTML-escaped, {{{name}}} and {{&name}} are raw, missing names
// render empty, and the text is kept byte for byte. {{@outputSchema}}, with any whitespace inside
// the braces, becomes the schema as indented JSON, or nothing when there is no schema. YAML
// templates are parsed, their strings rendered, and the result emitted as indented JSON with a
// final line break.
TEST(Render, TextAndYAMLTemplates) {
  const JSONValue schema = json(R"({"type": "object", "properties": {"b": {"type": "string"}, "a": "<&>"}})");
  const std::string indented_schema =
      "{\n  \"properties\": {\n    \"a\": \"\\u003c\\u0026\\u003e\",\n    \"b\": {\n      \"type\": "
      "\"string\"\n"
      "    }\n  },\n  \"type\": \"object\"\n}";
  struct Case {
    std::string name;
    PromptDir dir;
    std::string entrypoint;
    std::optional<JSONValue> vars;
    // An error is compared as "error: " followed by its text.
    std::string want;  // or "error: " and the error text
  };
  // In the YAML case, a string that is exactly one tag takes that value's type: {{user}} stays an
  // object, {{nobody}} becomes null and {{n}} the number 2. Mixed strings stay strings, and the
  // schema inside a string becomes escaped JSON text. Keys keep the template order. A template
  // used as a partial contributes its raw text.
  const std::vector<Case> cases = {
      {"html escaping, raw tags, missing variables, no added line break",
       promptDir({{"welcome", "Hi {{name}} {{{name}}} {{&name}}{{missing}}."}}, {}), "welcome",
       json(R"({"name": "<Ada & co>"})"), "Hi &lt;Ada &amp; co&gt; <Ada & co> <Ada & co>."},
      {"trailing line break kept as written", promptDir({{"welcome", "Hi\n\n"}}, {}), "welcome", std::nullopt,
       "Hi\n\n"},
      {"absent vars render like none", promptDir({{"welcome", "[{{name}}]{{#on}}x{{/on}}"}}, {}), "welcome",
       std::nullopt, "[]"},
      {"numbers print in shortest form", promptDir({{"welcome", "{{n}} {{f}}"}}, {}), "welcome",
       json(R"({"n": 85.0, "f": 1.5})"), "85 1.5"},
      {"directive with schema, in the entrypoint and in a partial",
       promptDir(
           {{"main", "Answer as {{ @outputSchema }}.\n{{> footer}}"}, {"footer", "Schema:{{@outputSchema}}"}},
           {}, schema),
       "main", std::nullopt, "Answer as " + indented_schema + ".\nSchema:" + indented_schema},
      {"directive without schema is removed",
       promptDir({{"main", "A{{\t@outputSchema\n}}B {{> footer}}"}, {"footer", "[{{@outputSchema}}]"}}, {}),
       "main", std::nullopt, "AB []"},
      {"directive name without braces stays", promptDir({{"main", "see @outputSchema"}}, {}, schema), "main",
       std::nullopt, "see @outputSchema"},
      {"empty schema", promptDir({{"main", "{{@outputSchema}}"}}, {}, json("{}")), "main", std::nullopt,
       "{}"},
      {"partial of a missing name renders empty", promptDir({{"main", "a{{> nothing}}b"}}, {}), "main",
       std::nullopt, "ab"},
      {"partial from a yaml template's raw text",
       promptDir({{"main", "{{> data}}"}, {"data", "k: \"{{v}}\""}}, {"data"}), "main", json(R"({"v": "x"})"),
       "k: \"x\""},
      {"yaml template",
       promptDir(
           {{"reply",
             "subject: \"Re: {{topic}} & more\"\nuser: \"{{user}}\"\nname: \"{{{user.name}}}\"\n"
             "gone: \"{{nobody}}\"\ncount: 3\nflags: [true, null, \"{{n}}\"]\nfooter: \"{{> footer}}\"\n"
             "schema: \"{{@outputSchema}}\"\nempty: {}\n"},
            {"footer", "-- {{user.name}} {{@outputSchema}}"}},
           {"reply"}, json(R"({"a": 1})")),
       "reply", json(R"({"topic": "<b>", "user": {"name": "Ada"}, "n": 2})"),
       "{\n  \"subject\": \"Re: &lt;b&gt; & more\",\n  \"user\": {\n    \"name\": \"Ada\"\n  },\n"
       "  \"name\": \"Ada\",\n  \"gone\": null,\n  \"count\": 3,\n  \"flags\": [\n    true,\n    null,\n    "
       "2\n  ],\n"
       "  \"footer\": \"-- Ada {\\n  \\\"a\\\": 1\\n}\",\n  \"schema\": \"{\\n  \\\"a\\\": 1\\n}\",\n"
       "  \"empty\": {}\n}\n"},
      {"yaml template of one scalar", promptDir({{"one", "\"{{greeting}}, {{name}}\""}}, {"one"}), "one",
       json(R"({"greeting": "Hello"})"), "\"Hello, \"\n"},
      {"unknown entrypoint", promptDir({{"welcome", "x"}}, {}), "welcom", std::nullopt,
       "error: entrypoint \"welcom\" not found in files/"},
      {"text template that does not parse", promptDir({{"welcome", "{{#items}}open"}}, {}), "welcome",
       std::nullopt, "error: line 1: unclosed section \"items\""},
      {"yaml template that does not parse", promptDir({{"reply", "ticket: {{ticket}}\n"}}, {"reply"}),
       "reply", std::nullopt,
       "error: reply: invalid YAML: Mustache tags must be quoted in YAML, e.g. ticket: \"{{ticket}}\""},
      {"yaml template whose string does not render",
       promptDir({{"reply", "a: ok\nb: \"{{#list}}\"\n"}}, {"reply"}), "reply", std::nullopt,
       "error: reply: line 1: unclosed section \"list\""},
  };
  // A result and an error both become one string, so a single compare covers each case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.dir.Render(c.entrypoint, c.vars);
    EXPECT_EQ(got.ok() ? *got : "error: " + got.error().Text(), c.want);
  }
}

// A decision prompt with every kind of question.
PromptDir decisionDir() {
  auto dir = promptDir(
      {
          {"tone", "Pick a tone for {{audience}} & co{{> note}}\n\n"},
          {"note", " ({{@outputSchema}})"},
          {"topic", "Pick a topic"},
          {"rate", "Rate {{thing}}"},
          {"summary", "text: \"Summarise {{doc}}\"\ndoc: \"{{doc}}\"\nlimit: 3\n"},
          {"broken", "a: {{x}}\n"},
      },
      {"summary", "broken"}, json(R"({"type": "object"})"));
  generator::DecisionSpec spec;
  // The questions are listed in this text order, and the unknown-question error below repeats that
  // order.
  auto read = spec.UnmarshalJSON(R"({"questions": {
      "tone": {"type": "choice", "criteria": {"formal": "Formal for {{audience}}", "casual": "Casual"}},
      "topic": {"type": "choice", "criteria": {"a": "A", "b": "B"}, "optionCriteria": {"about": "About {{name}}"}},
      "rate": {"type": "score", "criteria": ["bad {{thing}}", 2, null]},
      "summary": {"type": "noul"},
      "missing": {"type": "noul"},
      "broken": {"type": "noul"}}})");
  EXPECT_TRUE(read.ok()) << read.error().Text();
  dir.DecisionSpec = spec;
  return dir;
}

// Shared ending of every missing-variable warning.
constexpr const char* kWarningTail = " — it renders as empty; pass it in --vars (or in the option's inputs)";

// Questions render as indented JSON with type, instructions and criteria. Criteria strings render
// as templates with the same inputs, trailing line breaks are trimmed from instructions, and each
// missing name is warned about once: "thing" is missing twice in rate but warned once. Options map
// keys to input objects, and each key is added to criteria with optionCriteria rendered from its
// inputs. Null inputs render like none, and blank options add none.
TEST(RenderQuestion, Questions) {
  const PromptDir dir = decisionDir();
  struct Case {
    std::string name;
    std::string id;
    std::optional<JSONValue> inputs;
    std::string options;
    std::string want;  // or "error: " and the error text
    // Cases that list no warnings expect none.
    std::vector<std::string> warnings = {};
  };
  const std::vector<Case> cases = {
      {"closed choice: escaping, trailing breaks trimmed, raw partials",
       "tone",
       json(R"({"audience": "<devs>"})"),
       "",
       "{\n  \"type\": \"choice\",\n  \"instructions\": \"Pick a tone for &lt;devs&gt; & co ()\",\n"
       "  \"criteria\": {\n    \"formal\": \"Formal for &lt;devs&gt;\",\n    \"casual\": \"Casual\"\n  }\n}",
       {"missing variable \"@outputSchema\"" + std::string(kWarningTail)}},
      {"missing input warns once",
       "rate",
       std::nullopt,
       "",
       "{\n  \"type\": \"score\",\n  \"instructions\": \"Rate\",\n  \"criteria\": [\n    \"bad \",\n    2,\n"
       "    null\n  ]\n}",
       {"missing variable \"thing\"" + std::string(kWarningTail)}},
      {"open choice with added options",
       "topic",
       std::nullopt,
       R"({"k01": {"name": "functor"}, "k02": null})",
       "{\n  \"type\": \"choice\",\n  \"instructions\": \"Pick a topic\",\n  \"criteria\": {\n    \"a\": "
       "\"A\",\n"
       "    \"b\": \"B\",\n    \"k01\": {\n      \"about\": \"About functor\"\n    },\n    \"k02\": {\n"
       "      \"about\": \"About \"\n    }\n  }\n}",
       {"missing variable \"name\"" + std::string(kWarningTail)}},
      {"blank options add none", "topic", std::nullopt, " \n\t",
       "{\n  \"type\": \"choice\",\n  \"instructions\": \"Pick a topic\",\n  \"criteria\": {\n    \"a\": "
       "\"A\",\n"
       "    \"b\": \"B\"\n  }\n}"},
      {"yaml question", "summary", json(R"({"doc": {"id": 7}})"), "",
       "{\n  \"type\": \"noul\",\n  \"instructions\": {\n    \"text\": \"Summarise {&quot;id&quot;:7}\",\n"
       "    \"doc\": {\n      \"id\": 7\n    },\n    \"limit\": 3\n  }\n}"},
      {"options on a closed choice", "tone", std::nullopt, R"({"k": {}})",
       "error: \"tone\" has a fixed set of options: add optionCriteria to let callers add options"},
      {"options on a score question", "rate", std::nullopt, R"({"k": {}})",
       "error: \"rate\" is a score question: it takes no options"},
      {"options that are not an object", "topic", std::nullopt, "[1]",
       "error: --options: expected a JSON object"},
      {"option inputs that are not an object", "topic", std::nullopt, R"({"k": 1})",
       "error: --options: option \"k\": inputs must be an object: json: cannot unmarshal number into Go "
       "value of "
       "type map[string]interface {}"},
      {"unknown question", "tones", std::nullopt, "",
       "error: \"tones\" is not a question in decision.yaml (questions: tone, topic, rate, summary, missing, "
       "broken)"},
      {"question without a file", "missing", std::nullopt, "",
       "error: question file \"missing\" is missing from files/"},
      {"yaml question that does not parse", "broken", std::nullopt, "",
       "error: broken: invalid YAML: Mustache tags must be quoted in YAML, e.g. ticket: \"{{ticket}}\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = dir.RenderQuestion(c.id, c.inputs, c.options);
    // Warnings are not checked for failing cases.
    if (!got.ok()) {
      EXPECT_EQ("error: " + got.error().Text(), c.want);
      continue;
    }
    EXPECT_EQ(got->JSON, c.want);
    EXPECT_EQ(got->Warnings, c.warnings);
  }
}

TEST(RenderQuestion, NeedsADecisionSpec) {
  const PromptDir dir = promptDir({{"tone", "x"}}, {});
  auto got = dir.RenderQuestion("tone", std::nullopt, "");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "no decision.yaml in this directory — not a decision prompt");
}

// An object is returned with numbers as floats (1 dumps as 1.0) and its keys kept in text order.
// "null" succeeds with no value. Any other value, empty input or trailing text is an error.
TEST(DecodeJSONObject, ObjectsNullAndOtherValues) {
  struct Case {
    std::string text;
    std::string want;  // compact object, "absent", or "error: " and the text
  };
  const std::vector<Case> cases = {
      {R"( {"b": 1, "a": [true]} )", R"({"b":1.0,"a":[true]})"},
      {"null", "absent"},
      {"[1]", "error: json: cannot unmarshal array into Go value of type map[string]interface {}"},
      {"\"x\"", "error: json: cannot unmarshal string into Go value of type map[string]interface {}"},
      {"3", "error: json: cannot unmarshal number into Go value of type map[string]interface {}"},
      {"false", "error: json: cannot unmarshal bool into Go value of type map[string]interface {}"},
      {"", "error: unexpected end of JSON input"},
      {"{} x", "error: invalid character 'x' after top-level value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = DecodeJSONObject(c.text);
    std::string text;
    if (!got.ok()) {
      text = "error: " + got.error().Text();
    } else if (!got->has_value()) {
      text = "absent";
    } else {
      text = (*got)->dump();
    }
    EXPECT_EQ(text, c.want);
  }
}

}  // namespace
}  // namespace cuecard::render
