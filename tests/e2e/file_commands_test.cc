// The file commands against a scripted registry: registry names derived
// from local paths, formats, what is sent, and what is printed.

#include <string>
#include <vector>

#include "api_command_test.h"
#include "base/json.h"

namespace cuecard::e2e {
namespace {


// The second file has empty content, an empty format and no entrypoint flag, which lets the list
// tests show how empty members are printed.
constexpr const char* kFiles =
    R"("files":[{"name":"system","content":"Hi","isEntrypoint":true,"format":"TEXT"},)"
    R"({"name":"a-much-longer-name","content":"","isEntrypoint":false,"format":""}])";

class FileCommands : public APICommandTest {};

TEST_F(FileCommands, LocalChecksComeBeforeTheCredentials) {
  // With no credentials, each of these must fail on its arguments or files before the login check.
  logOut();
  write("notes.txt", "x");
  write("q.mustache", "x");
  const std::vector<LocalFailure> cases = {
      {"no version", {"file", "list", "@acme/greet"}, "version is required (use @workspace/name@version)"},
      {"create without file", {"file", "create", "@acme/greet@draft"}, "--file is required"},
      {"create unreadable", {"file", "create", "@acme/greet@draft", "--file", "gone.mustache"},
       "reading gone.mustache: open gone.mustache: no such file or directory"},
      {"create underivable", {"file", "create", "@acme/greet@draft", "--file", "notes.txt"},
       "cannot derive a registry name from \"notes.txt\" — pass --name to set it explicitly"},
      {"create empty name", {"file", "create", "@acme/greet@draft", "--file", "q.mustache", "--name", ".mustache"},
       "could not derive a name; pass --name explicitly"},
      {"update without name", {"file", "update", "@acme/greet@draft", "--file", "q.mustache"}, "--name is required"},
      {"update bad format", {"file", "update", "@acme/greet@draft", "--name", "q", "--format", "json"},
       "--format must be text or yaml (got \"json\")"},
      {"update nothing", {"file", "update", "@acme/greet@draft", "--name", "q"},
       "nothing to update: pass --file, --rename and/or --format"},
      {"update unreadable", {"file", "update", "@acme/greet@draft", "--name", "q", "--file", "gone"},
       "reading gone: open gone: no such file or directory"},
      {"delete without name", {"file", "delete", "@acme/greet@draft"}, "--name is required"},
      {"entrypoint without name", {"file", "set-entrypoint", "@acme/greet@draft", "--clear"}, "--name is required"},
      // The format of a new file is checked only after the client was built.
      {"create bad format", {"file", "create", "@acme/greet@draft", "--file", "q.mustache", "--format", "json"},
       "not logged in — run `cuecard login` first"},
  };
  // Each failure exits 1, prints nothing on stdout and prefixes the message with `"Error: "`.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
  }
}

TEST_F(FileCommands, CreateDerivesTheRegistryNameAndFormat) {
  // Every create below gets this same answer, so the printed line always names `system
  // (entrypoint)`. The printed name comes from the response, not from the local file.
  api_.AnswerData("CreatePromptFile",
                  R"({"createPromptFile":{"name":"system","content":"","isEntrypoint":true,"format":"TEXT"}})");
  write("prompts/system.mustache", "You are {{role}}.");
  write("q1.yaml.mustache", "ask: \"{{q}}\"\n");
  write("welcome.txt", "");
  struct Case {
    std::vector<std::string> flags;
    std::string args;  // the `args` variable
  };
  // The path's directory and `.mustache` suffix are dropped. A `.yaml.mustache` name also sends
  // format YAML, while a plain `.mustache` name sends no format. `--name` is stripped the same
  // way, and `--format Text` is sent as TEXT. Empty file content is still sent.
  const Case cases[] = {
      {{"--file", "./prompts/system.mustache"},
       R"({"name":"system","content":"You are {{role}}.","isEntrypoint":false})"},
      {{"--file", "q1.yaml.mustache", "--entrypoint"},
       R"({"name":"q1","content":"ask: \"{{q}}\"\n","isEntrypoint":true,"format":"YAML"})"},
      {{"--file", "welcome.txt", "--name", "welcome.mustache", "--format", "Text"},
       R"({"name":"welcome","content":"","isEntrypoint":false,"format":"TEXT"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags[1]);
    std::vector<std::string> args = {"file", "create", "@acme/greet@draft"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome got = run(args);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "Created system (entrypoint) on @acme/greet@draft\n");
    // `back()` is the request made by this case's command.
    const auto request = api_.Requests().back();
    EXPECT_EQ(request.query,
              "mutation CreatePromptFile($promptName: ID!, $version: ID!, $args: CreatePromptFileInput!) { "
              "createPromptFile(promptName: $promptName, version: $version, args: $args) { name content "
              "isEntrypoint format } }");
    EXPECT_EQ(request.workspace, "acme");
    EXPECT_EQ(plainOf(request.variables),
              plain(R"({"promptName":"greet","version":"draft","args":)" + c.args + "}"));
  }

  // Under `--json`, the created file from the response is printed as is.
  const Outcome got = run({"file", "create", "@acme/greet@draft", "--file", "q1.yaml.mustache", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out,
            "{\n  \"name\": \"system\",\n  \"content\": \"\",\n  \"isEntrypoint\": true,\n  \"format\": \"TEXT\"\n}\n");
}

TEST_F(FileCommands, UpdateSendsOnlyWhatChanges) {
  // All updates share this answer. The printed name comes from the arguments, so a rename prints
  // the new name.
  api_.AnswerData("UpdatePromptFile", "{\"updatePromptFile\":" + versionJSON("draft") + "}");
  write("empty.mustache", "");
  write("new.yaml.mustache", "a: 1\n");
  struct Case {
    std::vector<std::string> flags;
    std::string args;
    std::string out;
  };
  // Only the parts that change are sent. `--format yaml` becomes YAML. A rename strips `.mustache`
  // from both names. The empty file adds no content member, leaving `{}`. A `.yaml.mustache` file
  // sends its content and format YAML.
  const Case cases[] = {
      {{"--name", "a", "--format", "yaml"}, R"({"format":"YAML"})", "Updated a on @acme/greet@draft\n"},
      {{"--name", "a.mustache", "--rename", "b.mustache"}, R"({"name":"b"})", "Updated b on @acme/greet@draft\n"},
      {{"--name", "a", "--file", "empty.mustache"}, "{}", "Updated a on @acme/greet@draft\n"},
      {{"--name", "q.yaml.mustache", "--file", "new.yaml.mustache"}, R"({"content":"a: 1\n","format":"YAML"})",
       "Updated q on @acme/greet@draft\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::vector<std::string> args = {"file", "update", "@acme/greet@draft"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome got = run(args);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, c.out);
    const auto request = api_.Requests().back();
    EXPECT_EQ(request.field, "updatePromptFile");
    // `fileName` is `--name` with its suffix removed: `a` or `a.mustache` gives `a`, and
    // `q.yaml.mustache` gives `q`.
    const std::string file_name = c.flags[1] == "a" || c.flags[1] == "a.mustache" ? "a" : "q";
    EXPECT_EQ(plainOf(request.variables), plain(R"({"promptName":"greet","version":"draft","fileName":")" +
                                              file_name + R"(","args":)" + c.args + "}"));
  }
}

TEST_F(FileCommands, DeleteAndSetEntrypoint) {
  api_.AnswerData("DeletePromptFile", R"({"deletePromptFile":true})");
  api_.AnswerData("SetPromptFileEntrypoint", "{\"setPromptFileEntrypoint\":" + versionJSON("draft") + "}");

  // `old.yaml.mustache` is sent and reported as `old`. The JSON output pairs `deleted` with that
  // name.
  Outcome got = run({"file", "delete", "@acme/greet@draft", "--name", "old.yaml.mustache", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "{\n  \"deleted\": true,\n  \"fileName\": \"old\"\n}\n");
  EXPECT_EQ(api_.Requests().back().query,
            "mutation DeletePromptFile($promptName: ID!, $version: ID!, $fileName: ID!) { "
            "deletePromptFile(promptName: $promptName, version: $version, fileName: $fileName) }");
  got = run({"file", "delete", "@acme/greet@draft", "--name", "old"});
  EXPECT_EQ(got.out, "Deleted old from @acme/greet@draft\n");

  // Setting the entrypoint sends `isEntrypoint` true, and `--clear` sends false, for the stripped
  // name `main`.
  got = run({"file", "set-entrypoint", "@acme/greet@draft", "--name", "main.mustache"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Marked entrypoint main on @acme/greet@draft\n");
  EXPECT_EQ(plainOf(api_.Requests().back().variables),
            plain(R"({"promptName":"greet","version":"draft","fileName":"main","isEntrypoint":true})"));
  got = run({"file", "set-entrypoint", "@acme/greet@draft", "--name", "main", "--clear"});
  EXPECT_EQ(got.out, "Cleared entrypoint main on @acme/greet@draft\n");
  EXPECT_EQ(api_.Requests().back().variables["isEntrypoint"], false);
}

TEST_F(FileCommands, ListPrintsAlignedRowsOrTheFilesArray) {
  // A version range such as `^1` is sent as the `constraint` variable, not as an exact version.
  api_.AnswerData("GetPromptVersion", "{\"prompt\":{\"version\":" + versionJSON("1.0.0", kFiles) + "}}");
  Outcome got = run({"file", "list", "@acme/greet@^1"});
  ASSERT_EQ(got.status, 0) << got.err;
  // Names are padded to the longest name plus two spaces, so the non-entrypoint row keeps trailing
  // spaces.
  EXPECT_EQ(got.out,
            "system              (entrypoint)\n"
            "a-much-longer-name  \n");
  EXPECT_EQ(plainOf(api_.Requests().back().variables), plain(R"({"promptName":"greet","constraint":"^1"})"));

  got = run({"file", "list", "@acme/greet@^1", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  // The JSON list omits the second file's empty `format` member but keeps its empty `content`.
  EXPECT_EQ(got.out,
            "[\n"
            "  {\n    \"name\": \"system\",\n    \"content\": \"Hi\",\n    \"isEntrypoint\": true,\n"
            "    \"format\": \"TEXT\"\n  },\n"
            "  {\n    \"name\": \"a-much-longer-name\",\n    \"content\": \"\",\n    \"isEntrypoint\": false\n  }\n"
            "]\n");

  ScriptedAPI empty;
  empty.WriteCredentials(home_.path() / ".config");
  // A version without files prints "No files.".
  empty.AnswerData("GetPromptVersion", "{\"prompt\":{\"version\":" + versionJSON("1.0.0") + "}}");
  got = run({"file", "list", "@acme/greet@1.0.0"});
  EXPECT_EQ(got.out, "No files.\n");
}

}  // namespace
}  // namespace cuecard::e2e
