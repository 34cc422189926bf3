// An author's whole road through the real cuecard against the real local
// registry: device login (approved by a stand-in browser that calls
// `cuecard-registry approve`), editing a new prompt's draft, dumping and
// rendering it, publishing once the workspace allows it, installing and
// generating it in a project, and logging out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "local_registry.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Seeds one workspace with a single owner, the API key that projects later put in cuecard.yaml,
// and one tool version at 1.0.0, which the first test pins with the range ^1.0.0. Publishing is
// not enabled here, so each test turns it on with the admin command when it needs it.
constexpr const char* kSeed = R"(users:
  - email: ann@example.com
workspaces:
  - name: acme
    members:
      - {email: ann@example.com, role: owner}
    api_keys:
      - sk-acme-project
    tools:
      - name: search
        description: Searches the web
        versions:
          - version: 1.0.0
            model_description: Search the web for a query
            input_schema: {type: object, properties: {query: {type: string}}, required: [query]}
            output_schema: {type: object, properties: {hits: {type: array, items: {type: string}}}}
)";

// Returns the literal text "<missing>" for an absent file, so a comparison with expected contents
// fails on a readable value instead of matching an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates missing parent directories first, so callers can write to paths like src/ or gen/ in a
// fresh project; an existing file is truncated.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Each test gets three temporary directories: work_ holds the registry's database, its logs and
// the bin directory; project_ is the CLI's working directory; home_ is the home where credentials
// are saved.
class Authoring : public ::testing::Test {
 protected:
  // The seed loads into the database before the server starts; the extra flags go straight to
  // `serve`.
  Authoring() : registry_(work_.path()) {
    registry_.Seed(kSeed);
    registry_.Start({"--device-interval", "1"});
    // The stand-in browser: it approves the code of the link it is given,
    // as ann would on the approval page.
    const fs::path opener = work_.path() / "bin" / "xdg-open";
    // The script's first argument is the approval link. ${1##*code=} strips everything through the
    // last "code=", leaving only the device code, which the script approves in the registry
    // database as the seeded user.
    writeFile(opener, "#!/bin/sh\nexec '" + std::string(CUECARD_REGISTRY_BINARY) + "' approve --db '" +
                          registry_.Database().string() + "' \"${1##*code=}\" --user ann@example.com\n");
    // Without the execute bit, the CLI could not launch the script when it opens the link.
    fs::permissions(opener, fs::perms::owner_all);
  }

  // Every run uses the project directory as its working directory, so relative paths like
  // src/main.mustache and "asks" resolve there. It also uses home_ as the home, so credentials
  // land where credentials() looks.
  Outcome cuecard(std::vector<std::string> args) {
    Launch run;
    run.args = std::move(args);
    run.dir = project_.path();
    run.env = CleanEnv(home_.path());
    // Prepending work_/bin makes the xdg-open script shadow any system one during login.
    run.env["PATH"] = (work_.path() / "bin").string() + ":" + run.env["PATH"];
    // Points both the API base and the endpoint at the running registry, whose address Start read
    // from the server's first output line.
    run.env["CUECARD_API_BASE"] = registry_.Address();
    run.env["CUECARD_ENDPOINT"] = registry_.Endpoint();
    return RunCuecard(run);
  }

  // Runs a command that must succeed and returns its standard output.
  std::string ok(std::vector<std::string> args) {
    // Prints the arguments before they are moved into the call, so a failure message names the
    // command that failed.
    const std::string line = ::testing::PrintToString(args);
    const Outcome got = cuecard(std::move(args));
    EXPECT_EQ(got.status, 0) << line << "\n" << got.out << got.err;
    return got.out;
  }

  fs::path credentials() const { return home_.path() / ".config" / "cuecard" / "credentials.yaml"; }

  // Members are built top to bottom and destroyed in reverse. So registry_ is constructed after
  // work_ exists, and it stops its server before the TempDir members are destroyed.
  TempDir work_;
  TempDir project_;
  TempDir home_;
  LocalRegistry registry_;
};

TEST_F(Authoring, LoginEditDumpPublishInstallLogout) {
  // Signed out, a registry command stops after its own checks.
  Outcome got = cuecard({"me"});
  // Before login the home holds no credentials, so `me` fails with status 1 and this exact
  // message.
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "Error: not logged in — run `cuecard login` first\n");

  std::string out = ok({"login", "--label", "e2e laptop"});
  EXPECT_THAT(out, HasSubstr("Or enter the following code manually at " + registry_.Address() + "/device"));
  EXPECT_THAT(out, HasSubstr("\nLogged in. Credentials saved to " + credentials().string() + "\n"));
  // The mask keeps the nine permission bits; 0600 means only the owner can read or write the saved
  // credentials.
  struct stat info {};
  ASSERT_EQ(stat(credentials().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  // The 29-character prefix covers the email line plus "ID:" and its padding, but leaves out the
  // generated ID.
  EXPECT_EQ(ok({"me"}).substr(0, 29), "Email: ann@example.com\nID:   ");

  EXPECT_EQ(
      ok({"prompt", "create", "@acme/greeter", "--description", "Says hello"}),
      "Created @acme/greeter with an initial draft seeded with two empty entrypoint files: systemPrompt, "
      "userPrompt (reuse or delete them)\n");
  const std::string draft = "@acme/greeter@draft";

  // Files: one from a local template, the seeded ones reused or removed.
  writeFile(project_.path() / "src" / "main.mustache", "Hello {{name}}!{{> sign-off}}");
  writeFile(project_.path() / "src" / "sign-off.mustache", " Bye from {{team}}.");
  EXPECT_EQ(ok({"file", "create", draft, "--file", "src/main.mustache", "--entrypoint"}),
            "Created main (entrypoint) on @acme/greeter@draft\n");
  ok({"file", "create", draft, "--file", "src/sign-off.mustache"});
  ok({"file", "delete", draft, "--name", "systemPrompt"});
  // The seeded files are deleted once by bare name and once by name with its .mustache extension;
  // both forms succeed.
  ok({"file", "delete", draft, "--name", "userPrompt.mustache"});
  // Only main and the partial remain, and main is marked as the entrypoint.
  EXPECT_EQ(ok({"file", "list", draft}), "main      (entrypoint)\nsign-off  \n");

  // Metadata in both modes: the file replaces what the flags set.
  EXPECT_EQ(ok({"version", "set-metadata", draft, "--string", "team=core", "--integer", "rank=3"}),
            "Set 2, deleted 0 on @acme/greeter@draft\n");
  writeFile(project_.path() / "metadata.yaml", "team: platform\nweight: 2.5\nlive: true\n");
  // The flags set team and rank. The file sets team, weight and live but has no rank, so the
  // result is 3 set and 1 deleted.
  EXPECT_EQ(ok({"version", "set-metadata", draft, "--from-file", "metadata.yaml"}),
            "Set 3, deleted 1 on @acme/greeter@draft\n");

  writeFile(project_.path() / "schema.json",
            R"({"type":"object","properties":{"reply":{"type":"string"}},"required":["reply"]})");
  ok({"version", "set-output-schema", draft, "--file", "schema.json"});
  ok({"version", "set-model-config", draft, "--provider", "OpenAI", "--model", "gpt-4o", "--params",
      R"({"temperature":0.2})"});
  ok({"version", "set-readme", draft, "--content", "# Greeter\n"});
  EXPECT_EQ(ok({"version", "tools", "add", draft, "@acme/search@^1.0.0", "--as", "web_search"}),
            "Pinned @acme/search to @acme/greeter@draft.\n\npinned tools:\n  web_search  @acme/search@1.0.0  "
            "PUBLISHED\n");

  const nlohmann::json version = nlohmann::json::parse(ok({"version", "get", draft, "--json"}));
  EXPECT_EQ(version["status"], "DRAFT");
  // Compares parsed JSON, so key order does not matter; rank is gone and team has the file's
  // value.
  EXPECT_EQ(version["metadata"], nlohmann::json::parse(R"({"live":true,"team":"platform","weight":2.5})"));
  // The provider was given as OpenAI and is stored upper-cased, while the dumped model-config.yaml
  // writes it in lower case.
  EXPECT_EQ(version["modelConfig"]["provider"], "OPENAI");
  EXPECT_EQ(version["readme"], "# Greeter\n");

  // The dump renders locally as a client would.
  const fs::path dump = project_.path() / "dump";
  // The exact file count is asserted, so a file added to or dropped from the dump layout fails
  // here.
  EXPECT_EQ(ok({"version", "dump", draft, "--to", dump.string()}),
            "Dumped @acme/greeter@draft to " + dump.string() + " (8 files)\n");
  EXPECT_EQ(readFile(dump / "files" / "main.mustache"), "Hello {{name}}!{{> sign-off}}");
  // The dump lists metadata keys sorted alphabetically, not in the order of the uploaded file.
  EXPECT_EQ(readFile(dump / "metadata.yaml"), "live: true\nteam: platform\nweight: 2.5\n");
  EXPECT_EQ(readFile(dump / "model-config.yaml"),
            "provider: openai\nmodel: gpt-4o\nparameters:\n    temperature: 0.2\n");
  EXPECT_THAT(readFile(dump / "tools.yaml"), HasSubstr("alias: web_search"));
  // Rendering expands the sign-off partial from the dumped files and HTML-escapes variables, so
  // "Ada & Bo" becomes "Ada &amp; Bo".
  EXPECT_EQ(ok({"prompt", "render", dump.string(), "--entrypoint", "main.mustache", "--vars",
                R"({"name":"Ada & Bo","team":"core"})"}),
            "Hello Ada &amp; Bo! Bye from core.");

  // Publishing waits for the workspace setting, and says so with a code.
  got = cuecard({"version", "publish", "@acme/greeter", "1.0.0", "--json"});
  EXPECT_EQ(got.status, 1);
  // With --json the error goes to standard error as a JSON object whose code field names the
  // reason.
  EXPECT_EQ(nlohmann::json::parse(got.err)["code"], "CLI_PUBLISHING_DISABLED") << got.err;
  // with_db is false because Admin would insert --db right after "workspace", ahead of the
  // subcommand; the flag is passed in its place instead.
  ASSERT_EQ(
      registry_
          .Admin({"workspace", "set-publishing", "--db", registry_.Database().string(), "acme", "on"}, false)
          .status,
      0);
  EXPECT_EQ(ok({"version", "publish", "@acme/greeter", "1.0.0"}), "Published @acme/greeter@1.0.0\n");
  // The same deletion that worked on the draft now fails with status 1 against the published
  // version.
  got = cuecard({"file", "delete", "@acme/greeter@1.0.0", "--name", "main"});
  EXPECT_EQ(got.status, 1) << "published versions never change";
  EXPECT_THAT(ok({"version", "list", "@acme/greeter"}), HasSubstr("1.0.0  PUBLISHED"));

  // A project installs and generates the published version.
  writeFile(project_.path() / "cuecard.yaml",
            "api_keys:\n    acme: sk-acme-project\nprompts:\n    '@acme/greeter': ^1.0.0\noutput:\n"
            "    language: python\n    file: gen/prompts.py\n");
  EXPECT_EQ(ok({"install"}), "  @acme/greeter@1.0.0 (fetched)\n\nResolved 1 prompt(s).\n");
  ok({"generate"});
  const std::string module = readFile(project_.path() / "gen" / "prompts.py");
  // The generated module embeds the template text verbatim, including the unexpanded partial tag,
  // and carries the tool alias.
  EXPECT_THAT(module, HasSubstr("Hello {{name}}!{{> sign-off}}"));
  EXPECT_THAT(module, HasSubstr("web_search"));

  EXPECT_EQ(ok({"logout"}), "Revoked stored user API key.\nLocal credentials removed.\n");
  // Logout removes the credentials file itself, so `me` fails again as it did before login.
  EXPECT_FALSE(fs::exists(credentials()));
  got = cuecard({"me"});
  EXPECT_EQ(got.err, "Error: not logged in — run `cuecard login` first\n");
}

// A tool contract from creation to the generated clients, and collections
// from creation to `cuecard add`.
TEST_F(Authoring, ToolContractsAndCollections) {
  // No --label here; only the first test passes one.
  ok({"login"});
  ASSERT_EQ(
      registry_
          .Admin({"workspace", "set-publishing", "--db", registry_.Database().string(), "acme", "on"}, false)
          .status,
      0);

  // A new tool starts PRIVATE with a draft version.
  EXPECT_EQ(ok({"tool", "create", "@acme/weather", "--description", "Forecasts"}),
            "Created @acme/weather (PRIVATE) with a draft version.\n");
  const std::string draft = "@acme/weather@draft";

  // A schema outside what the generators support is refused before anything
  // is sent: the draft keeps no input schema.
  writeFile(project_.path() / "bad.json",
            R"({"type":"object","properties":{"when":{"type":["string","null"]}}})");
  // The offending property declares a list of types; the error names it by JSON pointer and
  // suggests the anyOf form.
  Outcome got = cuecard({"tool", "schema", "set", draft, "--file", "bad.json"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err,
            "Error: 1 schema issue(s); nothing was sent:\n  /properties/when: a list of types is not "
            "generated; use "
            "anyOf with one schema per type\n");
  // null is how an absent schema prints.
  EXPECT_EQ(ok({"tool", "schema", "get", draft}), "null\n");

  writeFile(
      project_.path() / "input.json",
      R"({"type":"object","properties":{"city":{"type":"string"},"days":{"type":"integer"}},"required":["city"]})");
  writeFile(project_.path() / "output.json",
            R"({"type":"object","properties":{"summary":{"type":"string"}},"required":["summary"]})");
  // The input schema is set with no flag and the output schema with --output; the loop below looks
  // for a property from each.
  ok({"tool", "schema", "set", draft, "--file", "input.json"});
  ok({"tool", "schema", "set", draft, "--output", "--file", "output.json"});
  ok({"tool", "version", "set-description", draft, "--content", "Get the forecast for a city"});
  ok({"tool", "version", "set-metadata", draft, "--string", "owner=weather-team"});
  EXPECT_EQ(ok({"tool", "version", "publish", "@acme/weather", "1.0.0"}), "Published @acme/weather@1.0.0\n");
  // The range ^1.0.0 resolves to the version just published.
  const nlohmann::json tool =
      nlohmann::json::parse(ok({"tool", "version", "get", "@acme/weather@^1.0.0", "--json"}));
  EXPECT_EQ(tool["status"], "PUBLISHED");
  EXPECT_EQ(tool["metadata"], nlohmann::json::parse(R"({"owner":"weather-team"})"));

  // A prompt pins it and is published; a project generates typed clients.
  ok({"prompt", "create", "@acme/planner"});
  // --name replaces the name the file would otherwise take from input.json; the JSON text serves
  // only as the template body.
  ok({"file", "create", "@acme/planner@draft", "--file", "input.json", "--name", "main", "--entrypoint"});
  // Without --as, the alias defaults to the tool's own name, weather.
  EXPECT_THAT(ok({"version", "tools", "add", "@acme/planner@draft", "@acme/weather@^1.0.0"}),
              HasSubstr("weather  @acme/weather@1.0.0  PUBLISHED"));
  ok({"version", "publish", "@acme/planner", "1.0.0"});
  // The count of 1 reflects the planner version just published.
  EXPECT_THAT(ok({"tool", "get", "@acme/weather"}), HasSubstr("dependents: 1 published prompt version(s)\n"));

  // Each language rewrites cuecard.yaml and reruns install and generate; SCOPED_TRACE tags any
  // failure with the language.
  for (const auto& [language, file] :
       {std::pair{"python", "gen/prompts.py"}, std::pair{"typescript", "gen/prompts.ts"}}) {
    SCOPED_TRACE(language);
    writeFile(
        project_.path() / "cuecard.yaml",
        std::string("api_keys:\n    acme: sk-acme-project\nprompts:\n    '@acme/planner': ^1.0.0\noutput:\n"
                    "    language: ") +
            language + "\n    file: " + file + "\n");
    ok({"install"});
    ok({"generate"});
    const std::string module = readFile(project_.path() / file);
    EXPECT_THAT(module, HasSubstr("city"));
    EXPECT_THAT(module, HasSubstr("summary"));
    // The tool's version description reaches the generated client text.
    EXPECT_THAT(module, HasSubstr("Get the forecast for a city"));
  }

  // Collections: a prompt lives in one; moving it takes --force.
  EXPECT_EQ(ok({"collection", "create", "@acme/+kit", "--description", "Starter kit"}),
            "Created @acme/+kit\n");
  ok({"collection", "create", "@acme/+travel"});
  EXPECT_EQ(ok({"collection", "link", "@acme/+kit", "@acme/planner"}),
            "Linked @acme/planner to @acme/+kit\n");
  // Linking a prompt that already belongs to another collection fails without --force. With
  // --force the prompt leaves kit, which then lists none.
  got = cuecard({"collection", "link", "@acme/+travel", "@acme/planner"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err,
            "Error: @acme/planner is already in collection @acme/+kit — re-run with --force to move it\n");
  ok({"collection", "link", "@acme/+travel", "@acme/planner", "--force"});
  EXPECT_EQ(ok({"collection", "list-prompts", "@acme/+kit"}), "No prompts in collection.\n");
  EXPECT_EQ(ok({"collection", "list-prompts", "@acme/+travel"}), "@acme/planner\n");
  EXPECT_THAT(ok({"collection", "get", "@acme/+travel"}), HasSubstr("Prompts:     1\n"));

  // Removing both the config and the lock file starts the project over, so add resolves from
  // nothing.
  fs::remove(project_.path() / "cuecard.yaml");
  fs::remove(project_.path() / "cuecard-lock.yaml");
  writeFile(project_.path() / "cuecard.yaml", "api_keys:\n    acme: sk-acme-project\nprompts: {}\n");
  // Adding a collection puts each of its prompts into cuecard.yaml's prompts, here planner alone.
  EXPECT_THAT(ok({"add", "@acme/+travel"}), HasSubstr("Collection @acme/+travel — 1 prompt(s): 1 added"));
  EXPECT_THAT(readFile(project_.path() / "cuecard.yaml"), HasSubstr("'@acme/planner'"));
}

TEST_F(Authoring, DatasetsAndEvalRuns) {
  ok({"login"});
  ASSERT_EQ(
      registry_
          .Admin({"workspace", "set-publishing", "--db", registry_.Database().string(), "acme", "on"}, false)
          .status,
      0);
  // The provider key file lives in work_, outside the project the CLI runs in.
  writeFile(work_.path() / "openai.key", "sk-e2e-5678\n");
  // with_db is false for the same reason as set-publishing: the subcommand follows the first word.
  ASSERT_EQ(registry_
                .Admin({"provider", "add", "--db", registry_.Database().string(), "acme", "openai", "main",
                        "--key-file", (work_.path() / "openai.key").string()},
                       false)
                .status,
            0);

  // A dataset: the first upload infers its schema; a CSV with a number where
  // the schema wants a string is reported and blocks publishing.
  EXPECT_EQ(ok({"dataset", "create", "@acme/yes-asks", "--description", "Questions"}),
            "Created @acme/yes-asks with an initial draft\n");
  const std::string draft = "@acme/yes-asks@draft";
  writeFile(project_.path() / "cases.jsonl",
            "{\"question\":\"yes please\",\"label\":\"yes\"}\n{\"question\":\"no\",\"label\":\"no\"}\n"
            "{\"question\":\"yes\",\"label\":\"yes\"}\n");
  // Three JSON lines give three cases; this first push also fixes the schema, with label as a
  // string.
  EXPECT_EQ(ok({"dataset", "cases", "push", draft, "--file", "cases.jsonl"}),
            "Uploaded 3 case(s) to @acme/yes-asks@draft\nschema: inferred from this upload\nvalidation: ok (3 cases)\n");
  EXPECT_THAT(ok({"dataset", "version", "get", draft}), HasSubstr("cases: 3 ("));
  // The quoted field keeps its comma inside one value; the second row's label 7 is an integer.
  writeFile(project_.path() / "more.csv", "question,label\n\"why, though\",yes\nwhen,7\n");
  ok({"dataset", "cases", "push", draft, "--file", "more.csv"});
  Outcome got = cuecard({"dataset", "version", "validate", draft});
  EXPECT_EQ(got.status, 1);
  // The count of 2 shows the CSV push replaced the three earlier cases. Case 1 is the second CSV
  // row, counting from 0.
  EXPECT_EQ(got.out, "validation: 1 violation(s) across 2 cases\n  case 1 type: expected string, got integer (at /label)\n");
  EXPECT_EQ(got.err, "Error: 1 case violation(s)\n");
  // Publishing is refused while any case violates the schema.
  got = cuecard({"dataset", "version", "publish", "@acme/yes-asks", "1.0.0"});
  EXPECT_EQ(got.status, 1);
  EXPECT_THAT(got.err, HasSubstr("violating its schema"));
  writeFile(project_.path() / "cases.json", "[{\"question\":\"yes please\",\"label\":\"yes\"},"
                                            "{\"question\":\"no\",\"label\":\"no\"},"
                                            "{\"question\":\"yes\",\"label\":\"yes\"}]");
  // Pushing the three original cases as a JSON array replaces the CSV rows and clears the
  // violation.
  ok({"dataset", "cases", "push", draft, "--file", "cases.json"});
  EXPECT_EQ(ok({"dataset", "version", "validate", draft}), "validation: ok (3 cases)\n");
  EXPECT_EQ(ok({"dataset", "version", "publish", "@acme/yes-asks", "1.0.0"}), "Published @acme/yes-asks@1.0.0\n");
  // Pulling prints the cases as JSON lines in upload order, the same text as cases.jsonl.
  EXPECT_EQ(ok({"dataset", "cases", "pull", "@acme/yes-asks@1.0.0"}),
            "{\"question\":\"yes please\",\"label\":\"yes\"}\n{\"question\":\"no\",\"label\":\"no\"}\n"
            "{\"question\":\"yes\",\"label\":\"yes\"}\n");
  // "asks" is relative to the project directory, the CLI's working directory.
  EXPECT_EQ(ok({"dataset", "dump", "@acme/yes-asks@1.0.0", "--to", "asks"}),
            "Dumped @acme/yes-asks@1.0.0 to asks (3 cases)\n");
  EXPECT_EQ(readFile(project_.path() / "asks" / "dataset.yaml"),
            "caseCount: 3\ndescription: Questions\nname: yes-asks\nstatus: PUBLISHED\nversion: 1.0.0\n");

  // A prompt with an eval over that dataset: two of three answers contain
  // "yes", so the run scores 0.67 and its threshold decides the exit status.
  ok({"prompt", "create", "@acme/answerer"});
  const std::string prompt = "@acme/answerer@draft";
  writeFile(project_.path() / "main.mustache", "Answer: {{question}}");
  ok({"file", "create", prompt, "--file", "main.mustache", "--entrypoint"});
  ok({"file", "delete", prompt, "--name", "systemPrompt"});
  ok({"file", "delete", prompt, "--name", "userPrompt"});
  ok({"version", "set-model-config", prompt, "--provider", "openai", "--model", "gpt-4o"});
  // Only the threshold varies between pushes, so each outcome below follows from it alone.
  auto evalYaml = [](const std::string& threshold) {
    return "description: Says yes\n"
           "dataset:\n  ref: \"@acme/yes-asks@1.0.0\"\n"
           "prompt:\n  inputMapping:\n    files:\n      - file: main\n        role: user\n"
           "        inputs:\n          question: case.question\n"
           "judges: []\n"
           "assertions:\n  - kind: expression\n    expression: 'contains(output, \"yes\")'\n"
           "verdict:\n  passingThreshold: " + threshold + "\n";
  };
  // A threshold of 1.5 is a blocking error: push exits 1 and applies nothing.
  writeFile(project_.path() / "eval.yaml", evalYaml("1.5"));
  got = cuecard({"eval", "push", prompt, "--file", "eval.yaml"});
  EXPECT_EQ(got.status, 1);
  EXPECT_THAT(got.out, HasSubstr("1 blocking error(s) — eval not applied:\n  error "));
  EXPECT_EQ(got.err, "Error: eval not applied: 1 blocking error(s)\n");

  writeFile(project_.path() / "eval.yaml", evalYaml("0.8"));
  EXPECT_EQ(ok({"eval", "validate", prompt, "--file", "eval.yaml"}), "No issues.\n");
  EXPECT_THAT(ok({"eval", "push", prompt, "--file", "eval.yaml"}),
              HasSubstr("Applied eval to @acme/answerer@draft (eval "));
  // --watch polls every 50ms until the run ends. Status SUCCEEDED with verdict FAILED still gives
  // exit status 1.
  got = cuecard({"eval", "run", prompt, "--watch", "--interval", "50ms"});
  EXPECT_EQ(got.status, 1) << got.out << got.err;
  EXPECT_THAT(got.out, HasSubstr("Status:    SUCCEEDED\nVerdict:   FAILED\nScore:     0.67 (threshold 0.80)\n"));
  EXPECT_EQ(got.err, "Error: eval run failed: score 0.67 < threshold 0.80\n");
  // rfind from position 0 can only match at the start, so this is a prefix test.
  ASSERT_EQ(got.out.rfind("Eval run started: ", 0), 0u) << got.out;
  // The run ID runs from just after the 18-character "Eval run started: " prefix up to the first
  // newline.
  const std::string failed_run = got.out.substr(18, got.out.find('\n') - 18);
  // --failed shows only case 1, whose answer lacks "yes", while the footer still counts all 3
  // cases.
  EXPECT_EQ(ok({"eval", "cases", failed_run, "--failed"}),
            "CASE  PASSED  ASSERTIONS  JUDGES  NOTE\n1     NO      0/1         0       —\n\n3 cases, 1 failed\n");
  // Case 0 passes its single assertion, shown with a check mark and its index.
  EXPECT_THAT(ok({"eval", "case", failed_run, "0", "--prompts"}),
              HasSubstr("Output:\n  Answer: yes please\n\nAssertions:\n  ✓ [1] contains(output, \"yes\") (expression)\n"));
  // Index 7 is out of range, and the error lists the valid indices 0 to 2.
  got = cuecard({"eval", "case", failed_run, "7"});
  EXPECT_EQ(got.err, "Error: case 7 not found in run " + failed_run + "; valid indices: 0, 1, 2\n");

  // With a threshold of 0.5, the same 0.67 score passes and the run exits 0.
  writeFile(project_.path() / "eval.yaml", evalYaml("0.5"));
  ok({"eval", "push", prompt, "--file", "eval.yaml"});
  got = cuecard({"eval", "run", prompt, "--watch", "--interval", "50ms"});
  EXPECT_EQ(got.status, 0) << got.out << got.err;
  EXPECT_THAT(got.out, HasSubstr("Verdict:   PASSED\nScore:     0.67 (threshold 0.50)\n"));
  // Both runs of the prompt are listed.
  EXPECT_THAT(ok({"eval", "runs", prompt}), HasSubstr("\nShowing 2 of 2.\n"));
}

}  // namespace
}  // namespace cuecard::e2e
