// The collection commands against a scripted registry: the exact documents,
// variables and workspace header they send, what they print as text and
// under --json, and which checks come before the credentials are read.

#include <string>
#include <vector>

#include "api_command_test.h"

namespace cuecard::e2e {
namespace {

// Runs the real binary's collection commands against scripted registries and checks the exact
// GraphQL text, variables, workspace header and bearer each command sends, plus its text and
// --json output. Most tests build a fresh ScriptedAPI per case and write its credentials over the
// fixture's, so each case's requests are counted on their own. Each case scripts answers first,
// then runs the binary, then reads Requests(). A case runs once in text form and once with --json,
// and the two must agree on what was sent. The get, create and update queries all end in this one
// selection, so they decode the same collection record.
constexpr const char* kSelection = "{ name description readme visibility promptCount createdAt updatedAt }";

// A collection as the registry sends it; its timestamps carry fractions and
// offsets that the text form drops and the JSON form keeps.
std::string collectionJSON(const std::string& name, const std::string& readme) {
  // The members come in a different order from the printed form, description holds an ampersand,
  // and createdAt carries a half second and a +02:00 offset. That lets the tests see reordering,
  // escaping and the text form dropping the fraction. The readme goes through EncodeJSONString so
  // newlines in it stay valid JSON.
  return "{\"updatedAt\":\"2026-01-03T00:00:00Z\",\"name\":\"" + name +
         "\",\"description\":\"Guides & more\",\"readme\":" + base::EncodeJSONString(readme) +
         ",\"visibility\":\"PRIVATE\",\"promptCount\":2,\"createdAt\":\"2026-01-02T03:04:05.5+02:00\"}";
}

std::string printedCollection(const std::string& name, const std::string& readme) {
  return "{\n  \"name\": \"" + name +
         "\",\n  \"description\": \"Guides \\u0026 more\",\n  \"readme\": " + base::EncodeJSONString(readme) +
         ",\n  \"visibility\": \"PRIVATE\",\n  \"promptCount\": 2,\n  \"createdAt\": "
         "\"2026-01-02T03:04:05.5+02:00\",\n  \"updatedAt\": \"2026-01-03T00:00:00Z\"\n}\n";
}

// Adds a stdin-feeding runner and a single-request checker to the shared fixture.
class CollectionCommands : public APICommandTest {
 protected:
  // Unlike the fixture's input-taking run, this leaves CUECARD_NO_BROWSER unset and applies no env
  // changes; it only adds standard input to the clean environment.
  Outcome runWithInput(const std::vector<std::string>& args, const std::string& input) const {
    Launch launch;
    launch.args = args;
    launch.dir = dir_.path();
    launch.env = CleanEnv(home_.path());
    launch.input = input;
    return RunCuecard(launch);
  }

  // Checks the one request a command sent.
  void expectRequest(const APIRequest& got, const std::string& query, const std::string& variables) const {
    EXPECT_EQ(got.query, query);
    // Variables are compared as parsed JSON, so member order is free but an extra member is not.
    // For example, {"name":"docs","description":null} would not equal {"name":"docs"}.
    EXPECT_EQ(plainOf(got.variables), plain(variables));
    // The workspace travels as a header taken from the @acme part of the reference, never as a
    // GraphQL variable.
    EXPECT_EQ(got.workspace, "acme");
    // The bearer is kStoredKey from the credentials ScriptedAPI wrote.
    EXPECT_EQ(got.authorization, "Bearer cck_test");
  }
};

// Logged out, every malformed command still fails on its own input. If a check ran after the
// credentials were read, the message would be kNotLoggedIn instead of the case's error.
TEST_F(CollectionCommands, LocalChecksComeBeforeTheCredentials) {
  logOut();
  write("readme.md", "# Docs\n");
  // The last case gives both --content and --file, yet the unreadable file is what gets reported.
  // The earlier set-readme case with a readable file instead gets the mutual-exclusion message.
  const std::vector<LocalFailure> cases = {
      {"get without marker",
       {"collection", "get", "@acme/docs"},
       "\"@acme/docs\" is not a collection reference — collections are written @workspace/+name"},
      {"create without @",
       {"collection", "create", "acme/+docs"},
       "prompt key \"acme/+docs\" must start with @"},
      {"version suffix",
       {"collection", "list-prompts", "@acme/+docs@1.0.0"},
       "prompt key \"@acme/+docs@1.0.0\" has unexpected version suffix"},
      {"empty collection name",
       {"collection", "get", "@acme/+"},
       "collection key \"@acme/+\" has empty name after \"+\""},
      {"link to a prompt",
       {"collection", "link", "@acme/docs", "@acme/p"},
       "\"@acme/docs\" is not a collection reference — collections are written @workspace/+name"},
      {"link a collection",
       {"collection", "link", "@acme/+docs", "@acme/+old"},
       "second argument \"@acme/+old\" must be a prompt, not a collection"},
      {"link a bad prompt",
       {"collection", "link", "@acme/+docs", "@acme/p@1.0.0"},
       "prompt key \"@acme/p@1.0.0\" has unexpected version suffix"},
      {"link across workspaces",
       {"collection", "link", "@acme/+docs", "@other/p"},
       "prompt and collection must be in the same workspace (@other vs @acme)"},
      {"set-readme both",
       {"collection", "set-readme", "@acme/+docs", "--content", "x", "--file", "readme.md"},
       "--content and --file are mutually exclusive"},
      {"set-readme neither",
       {"collection", "set-readme", "@acme/+docs"},
       "nothing to set: pass --content or --file"},
      {"set-description reference first",
       {"collection", "set-description", "@acme/docs"},
       "\"@acme/docs\" is not a collection reference — collections are written @workspace/+name"},
      {"unreadable file before both",
       {"collection", "set-description", "@acme/+docs", "--content", "", "--file", "no.md"},
       "reading no.md: open no.md: no such file or directory"},
  };
  // Each case runs twice, the second time with --json appended.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    // Text-form errors go to stderr as "Error: " plus the message and a newline, with stdout left
    // empty.
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
    std::vector<std::string> json = c.args;
    json.push_back("--json");
    got = run(json);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    // Under --json the same message becomes a one-member object on stderr, escaped by
    // EncodeJSONString.
    EXPECT_EQ(got.err, "{\"error\":" + base::EncodeJSONString(c.error) + "}\n");
  }

  // With every local input in order, the missing login is what fails.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"collection", "create", "@acme/+docs"},
           {"collection", "get", "@acme/+docs"},
           {"collection", "list-prompts", "@acme/+docs"},
           {"collection", "link", "@acme/+docs", "@acme/p"},
           {"collection", "set-readme", "@acme/+docs", "--file", "readme.md"},
           {"collection", "set-description", "@acme/+docs", "--content", ""}}) {
    // An empty --content counts as given, and readme.md exists, so these lines pass every local
    // check and reach the login check.
    SCOPED_TRACE(args[1]);
    const Outcome got = run(args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "Error: not logged in — run `cuecard login` first\n");
  }
  // No request was sent by either loop, so no check here talks to the registry.
  EXPECT_TRUE(api_.Requests().empty());
}

TEST_F(CollectionCommands, GetShowsTheReadmeOnlyWhenThereIsOne) {
  struct Case {
    std::string name;
    std::string readme;
    std::string tail;
  } cases[] = {
      {"with readme", "# Docs\n\nRead me.", "\n--- README ---\n# Docs\n\nRead me.\n"},
      {"without readme", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new API per case keeps the two-request count below free of earlier cases' traffic.
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    // The answer is wrapped under the promptCollection field the query names.
    api.AnswerData("GetCollection", "{\"promptCollection\":" + collectionJSON("docs", c.readme) + "}");
    const Outcome got = run({"collection", "get", "@acme/+docs"});
    ASSERT_EQ(got.status, 0) << got.err;
    // Labels pad to a shared column, the reference is rebuilt as @acme/+name, and Created loses
    // its .5 but keeps +02:00. The README block is a blank line, a marker line, the readme and a
    // newline, and it appears only when the readme is non-empty.
    EXPECT_EQ(got.out,
              "Name:        @acme/+docs\n"
              "Description: Guides & more\n"
              "Visibility:  PRIVATE\n"
              "Prompts:     2\n"
              "Created:     2026-01-02T03:04:05+02:00\n"
              "Updated:     2026-01-03T00:00:00Z\n" +
                  c.tail);
    // The --json form prints the registry's record reordered, with an empty readme kept as ""
    // rather than dropped.
    const Outcome json = run({"collection", "get", "@acme/+docs", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, printedCollection("docs", c.readme));

    const auto requests = api.Requests();
    // Both runs send the same query, so only the first one is checked.
    ASSERT_EQ(requests.size(), 2u);
    expectRequest(
        requests[0],
        std::string("query GetCollection($name: ID!) { promptCollection(name: $name) ") + kSelection + " }",
        R"({"name":"docs"})");
  }
}

TEST_F(CollectionCommands, CreateSendsTheDescriptionOnlyWhenGiven) {
  api_.AnswerData("createPromptCollection",
                  "{\"createPromptCollection\":" + collectionJSON("Docs", "") + "}");
  // description is a nullable String while name is String!, so leaving description out is legal
  // GraphQL.
  const std::string query =
      std::string(
          "mutation CreateCollection($name: String!, $description: String) { createPromptCollection(name: "
          "$name, description: $description) ") +
      kSelection + " }";

  Outcome got = run({"collection", "create", "@acme/+docs"});
  ASSERT_EQ(got.status, 0) << got.err;
  // The name is the one the registry returns.
  EXPECT_EQ(got.out, "Created @acme/+Docs\n");
  got = run({"collection", "create", "@acme/+docs", "--description", "Guides", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  // The --json form prints the returned record, not the flags.
  EXPECT_EQ(got.out, printedCollection("Docs", ""));

  const auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Without --description the member is absent from the variables, not null.
  expectRequest(requests[0], query, R"({"name":"docs"})");
  // With the flag, description sits next to the lower-case name the user typed.
  expectRequest(requests[1], query, R"({"name":"docs","description":"Guides"})");
}

// Names are printed as @workspace/name in the order the registry gives, unsorted. An empty list
// and a null list both print the same notice in text form and [] under --json.
TEST_F(CollectionCommands, ListPromptsPrintsReferencesInTheRegistryOrder) {
  struct Case {
    std::string name;
    std::string prompts;
    std::string text;
    std::string json;
  } cases[] = {
      {"two prompts", R"([{"name":"zeta"},{"name":"alpha"}])", "@acme/zeta\n@acme/alpha\n",
       "[\n  \"@acme/zeta\",\n  \"@acme/alpha\"\n]\n"},
      {"empty", "[]", "No prompts in collection.\n", "[]\n"},
      {"null list", "null", "No prompts in collection.\n", "[]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    // c.prompts is spliced in raw, so the null case sends a JSON null rather than a string.
    api.AnswerData("ListCollectionPrompts", "{\"promptCollection\":{\"prompts\":" + c.prompts + "}}");
    const Outcome text = run({"collection", "list-prompts", "@acme/+docs"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, c.text);
    const Outcome json = run({"collection", "list-prompts", "@acme/+docs", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, c.json);
    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Only the prompt names are asked for; the workspace prefix is added locally.
    expectRequest(
        requests[0],
        "query ListCollectionPrompts($name: ID!) { promptCollection(name: $name) { prompts { name } } }",
        R"({"name":"docs"})");
  }
}

// link first asks which collection the prompt is in, then sends the mutation only if the prompt is
// in none, already in this one, or --force is given. A refusal stops after the first request.
TEST_F(CollectionCommands, LinkMovesAPromptOnlyWithForce) {
  const std::string check =
      "query GetPromptCollection($promptName: ID!) { prompt(promptName: $promptName) { collection { name } } "
      "}";
  const std::string link =
      "mutation SetPromptCollection($promptName: ID!, $collectionName: ID) { setPromptCollection(promptName: "
      "$promptName, collectionName: $collectionName) { name } }";
  struct Case {
    std::string name;
    // Raw JSON for the prompt's collection member: null or an object with a name.
    std::string current;  // the prompt's collection member
    std::vector<std::string> flags;
    bool linked;
  } cases[] = {
      {"in no collection", "null", {}, true},
      {"already in this one", R"({"name":"docs"})", {}, true},
      {"in another one", R"({"name":"old"})", {}, false},
      {"moved with force", R"({"name":"old"})", {"--force"}, true},
      {"no JSON form", "null", {"--json"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.AnswerData("GetPromptCollection", "{\"prompt\":{\"collection\":" + c.current + "}}");
    api.AnswerData("SetPromptCollection", R"({"setPromptCollection":{"name":"p"}})");
    std::vector<std::string> args = {"collection", "link", "@acme/+docs", "@acme/p"};
    // Flags go after both references.
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome got = run(args);
    const auto requests = api.Requests();
    // One request when the link is refused after the check, two when the mutation follows.
    ASSERT_EQ(requests.size(), c.linked ? 2u : 1u);
    // promptName is the bare name "p"; the workspace is a header.
    expectRequest(requests[0], check, R"({"promptName":"p"})");
    // The refusal names both the prompt and its current collection, exits 1 and prints nothing on
    // stdout.
    if (!c.linked) {
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(got.out, "");
      EXPECT_EQ(got.err,
                "Error: @acme/p is already in collection @acme/+old — re-run with --force to move it\n");
      continue;
    }
    ASSERT_EQ(got.status, 0) << got.err;
    // The --json case expects this same text line, so --json does not change link's output.
    EXPECT_EQ(got.out, "Linked @acme/p to @acme/+docs\n");
    // collectionName is sent without the "+" marker.
    expectRequest(requests[1], link, R"({"promptName":"p","collectionName":"docs"})");
  }
}

// Both setters use the same update mutation, whose args object holds only the member being set.
// The text is sent byte for byte: a file's trailing newline is kept, stdin via "--file -" passes
// through unchanged, and an empty value, whether "--content=" or "--content ''", is sent as "".
TEST_F(CollectionCommands, SetReadmeAndDescriptionSendTheTextAsGiven) {
  write("readme.md", "# From file\n");
  const std::string query = std::string(
                                "mutation UpdateCollection($name: ID!, $args: UpdatePromptCollectionArgs!) { "
                                "updatePromptCollection(name: $name, args: $args) ") +
                            kSelection + " }";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::string member;
    std::string text;
    std::string out;
  } cases[] = {
      {"readme inline",
       {"set-readme", "@acme/+docs", "--content", "# Inline"},
       "",
       "readme",
       "# Inline",
       "Updated README on @acme/+docs\n"},
      {"readme from a file",
       {"set-readme", "@acme/+docs", "--file", "readme.md"},
       "",
       "readme",
       "# From file\n",
       "Updated README on @acme/+docs\n"},
      {"readme from stdin",
       {"set-readme", "@acme/+docs", "--file", "-"},
       "piped\nin",
       "readme",
       "piped\nin",
       "Updated README on @acme/+docs\n"},
      {"empty readme",
       {"set-readme", "@acme/+docs", "--content="},
       "",
       "readme",
       "",
       "Updated README on @acme/+docs\n"},
      {"description inline",
       {"set-description", "@acme/+docs", "--content", "Short"},
       "",
       "description",
       "Short",
       "Updated description on @acme/+docs\n"},
      {"empty description",
       {"set-description", "@acme/+docs", "--content", ""},
       "",
       "description",
       "",
       "Updated description on @acme/+docs\n"},
      {"description from stdin",
       {"set-description", "@acme/+docs", "--file", "-"},
       "From stdin",
       "description",
       "From stdin",
       "Updated description on @acme/+docs\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    // The answer's readme is "R" whatever was sent, so the --json output shows the registry's
    // record, not the input.
    api.AnswerData("UpdateCollection", "{\"updatePromptCollection\":" + collectionJSON("docs", "R") + "}");
    std::vector<std::string> args = {"collection"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Each run is its own process, so the same input is fed again for the --json run.
    Outcome got = runWithInput(args, c.input);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, c.out);
    args.push_back("--json");
    got = runWithInput(args, c.input);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, printedCollection("docs", "R"));

    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // For the file case this builds {"name":"docs","args":{"readme":"# From file\n"}}; the other
    // member never appears.
    nlohmann::json variables = {{"name", "docs"}, {"args", {{c.member, c.text}}}};
    // The text and --json runs must send identical variables.
    expectRequest(requests[0], query, variables.dump());
    expectRequest(requests[1], query, variables.dump());
  }
}

// Failures come from raw answers: a 401 at any step maps to the stale-credentials message, and a
// GraphQL error becomes "graphql error: " plus its message, with extensions ignored. A null field
// reports that field as missing. requests counts how far the command got, e.g. 2 when link passes
// its check and the mutation gets the 401.
TEST_F(CollectionCommands, RegistryFailures) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // Unlike AnswerData, these bodies are whole responses, data or errors envelope included.
    std::vector<std::pair<std::string, std::string>> answers;  // key, full body; status 401 for "401"
    std::string error;
    std::size_t requests;
  } cases[] = {
      {"rejected bearer",
       {"get", "@acme/+docs"},
       {{"GetCollection", "401"}},
       "stored credentials are no longer valid — run `cuecard login` again",
       1},
      {"unknown collection",
       {"list-prompts", "@acme/+nope"},
       {{"ListCollectionPrompts", R"({"errors":[{"message":"collection not found"}]})"}},
       "graphql error: collection not found",
       1},
      {"null collection",
       {"get", "@acme/+nope"},
       {{"GetCollection", R"({"data":{"promptCollection":null}})"}},
       "graphql response missing \"promptCollection\" field",
       1},
      {"name clash",
       {"create", "@acme/+docs"},
       {{"CreateCollection", R"({"errors":[{"message":"name taken","extensions":{"code":"CONFLICT"}}]})"}},
       "graphql error: name taken",
       1},
      {"bearer rejected at the check",
       {"link", "@acme/+docs", "@acme/p"},
       {{"GetPromptCollection", "401"}},
       "stored credentials are no longer valid — run `cuecard login` again",
       1},
      {"bearer rejected at the link",
       {"link", "@acme/+docs", "@acme/p"},
       {{"GetPromptCollection", R"({"data":{"prompt":{"collection":null}}})"},
        {"SetPromptCollection", "401"}},
       "stored credentials are no longer valid — run `cuecard login` again",
       2},
      {"unknown prompt",
       {"link", "@acme/+docs", "@acme/p"},
       {{"GetPromptCollection", R"({"data":{"prompt":null}})"}},
       "graphql response missing \"prompt\" field",
       1},
      {"too long",
       {"set-readme", "@acme/+docs", "--content", "x"},
       {{"UpdateCollection", R"({"errors":[{"message":"readme too long"}]})"}},
       "graphql error: readme too long",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    for (const auto& [key, body] : c.answers) {
      if (body == "401") {
        // The body text here is not part of the expected message.
        api.Answer(key, 401, "unauthorized");
      } else {
        api.Answer(key, 200, body);
      }
    }
    std::vector<std::string> args = {"collection"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome got = run(args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
    // Counted after the text run only; the --json run adds more requests to the same API.
    EXPECT_EQ(api.Requests().size(), c.requests);
    args.push_back("--json");
    got = run(args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    // The --json failure must carry the same message as the text run.
    EXPECT_EQ(got.err, "{\"error\":" + base::EncodeJSONString(c.error) + "}\n");
  }
}

}  // namespace
}  // namespace cuecard::e2e
