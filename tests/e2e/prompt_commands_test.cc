// The prompt commands (create, get, list, update) run by the real binary
// against a scripted API: the documents and variables they send, what they
// print, and how they report local and registry failures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_command_test.h"

namespace cuecard::e2e {
namespace {

constexpr const char* kGetPrompt =
    "query GetPrompt($promptName: ID!) { prompt(promptName: $promptName) { name description visibility kind "
    "createdAt updatedAt } }";
constexpr const char* kListPrompts =
    "query ListPrompts($pagination: PaginationArgs!, $search: String) { prompts(pagination: $pagination, "
    "search: $search) { data { name description visibility kind createdAt updatedAt } total } }";
constexpr const char* kCreatePrompt =
    "mutation CreatePrompt($name: String!, $description: String, $kind: PromptKind) { createPrompt(name: "
    "$name, "
    "description: $description, kind: $kind) { name description visibility kind createdAt updatedAt } }";
constexpr const char* kUpdatePrompt =
    "mutation UpdatePrompt($promptName: ID!, $args: UpdatePromptArgs!) { updatePrompt(promptName: "
    "$promptName, "
    "args: $args) { name description visibility kind createdAt updatedAt } }";

// A prompt as the registry answers it; the creation time carries a fraction
// and an offset that the text form must drop and keep.
std::string promptJSON(const std::string& name, const std::string& kind = "LLM",
                       const std::string& description = "Says hi") {
  return R"({"name":")" + name + R"(","description":")" + description +
         R"(","visibility":"PRIVATE","kind":")" + kind +
         R"(","createdAt":"2025-03-01T09:15:02.48113+02:00","updatedAt":"2025-03-02T10:00:00Z"})";
}

// Runs start logged out; the tests that need the registry log in.
class PromptCommands : public APICommandTest {
 protected:
  PromptCommands() { logOut(); }
};

// Each case runs one command against a single queued answer and checks five things: exit status 0,
// the exact stdout, an empty stderr, and one request whose query and variables match. That request
// must also carry the workspace header and the bearer key.
TEST_F(PromptCommands, SendOneOperationAndPrintItsResult) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string data;  // the `data` member of the answer
    std::string query;
    std::string variables;  // null: the body has no variables member
    std::string out;
  };
  // Both LLM cases expect this text, so the default kind and an explicit --kind LLM give the same
  // confirmation.
  const std::string llm_created =
      "Created @acme/greeting with an initial draft seeded with two empty entrypoint files: systemPrompt, "
      "userPrompt (reuse or delete them)\n";
  // The spellings "Dovadi-Vez", "decision" and "System_One" all expect this message, and all three
  // send kind SYSTEM_ONE.
  const std::string decision_created =
      "Created decision prompt @acme/triage with an initial draft seeded with one noul question (isRelevant) "
      "on "
      "zet-latest. Edit the questions with `cuecard version set-decision-spec`; render one with `cuecard "
      "prompt "
      "render --question`.\n";
  // Kind names are matched without regard to case. An LLM kind, default or explicit, sends no kind
  // member, while the others send SYSTEM_ONE. Create leaves out an absent description. Update
  // sends an empty --description as "", which clears it. For list, --limit 2 gives take 2 and skip
  // 0, and without --limit take is 50. The search member appears only when --search is given. The
  // name column pads to the longest name: "@acme/a" (7 characters) gets 7 spaces to reach
  // "@acme/greeting" (14), plus the two-space gap.
  const std::vector<Case> cases = {
      {"create with the default kind sends neither kind nor empty description",
       {"prompt", "create", "@acme/greeting"},
       R"({"createPrompt":)" + promptJSON("greeting") + "}",
       kCreatePrompt,
       R"({"name":"greeting"})",
       llm_created},
      {"create with kind llm in capitals",
       {"prompt", "create", "@acme/greeting", "--kind", "LLM", "--description", "Says hi"},
       R"({"createPrompt":)" + promptJSON("greeting") + "}",
       kCreatePrompt,
       R"({"name":"greeting","description":"Says hi"})",
       llm_created},
      {"create a Dovadi-Vez prompt",
       {"prompt", "create", "@acme/triage", "--kind", "Dovadi-Vez"},
       R"({"createPrompt":)" + promptJSON("triage", "SYSTEM_ONE") + "}",
       kCreatePrompt,
       R"({"name":"triage","kind":"SYSTEM_ONE"})",
       decision_created},
      {"create with kind decision",
       {"prompt", "create", "@acme/triage", "--kind", "decision"},
       R"({"createPrompt":)" + promptJSON("triage", "SYSTEM_ONE") + "}",
       kCreatePrompt,
       R"({"name":"triage","kind":"SYSTEM_ONE"})",
       decision_created},
      {"create with kind system_one",
       {"prompt", "create", "@acme/triage", "--kind", "System_One"},
       R"({"createPrompt":)" + promptJSON("triage", "SYSTEM_ONE") + "}",
       kCreatePrompt,
       R"({"name":"triage","kind":"SYSTEM_ONE"})",
       decision_created},
      {"get prints whole seconds in the received offset",
       {"prompt", "get", "@acme/greeting"},
       R"({"prompt":)" + promptJSON("greeting") + "}",
       kGetPrompt,
       R"({"promptName":"greeting"})",
       "Name:        @acme/greeting\n"
       "Description: Says hi\n"
       "Visibility:  PRIVATE\n"
       "Created:     2025-03-01T09:15:02+02:00\n"
       "Updated:     2025-03-02T10:00:00Z\n"},
      {"list aligns its rows and leaves out an empty search",
       {"prompt", "list", "@acme", "--limit", "2"},
       R"({"prompts":{"data":[)" + promptJSON("greeting") + "," + promptJSON("a", "LLM", "Short one") +
           R"(],"total":5}})",
       kListPrompts,
       R"({"pagination":{"take":2,"skip":0}})",
       "@acme/greeting  PRIVATE  Says hi\n"
       "@acme/a         PRIVATE  Short one\n"
       "\n"
       "Showing 2 of 5.\n"},
      {"list with a search and an offset",
       {"prompt", "list", "@acme", "--search", "gree", "--offset", "10"},
       R"({"prompts":{"data":[],"total":3}})",
       kListPrompts,
       R"({"pagination":{"take":50,"skip":10},"search":"gree"})",
       "No prompts found.\n"},
      {"update with an empty description clears it",
       {"prompt", "update", "@acme/greeting", "--description", ""},
       R"({"updatePrompt":)" + promptJSON("greeting", "LLM", "") + "}",
       kUpdatePrompt,
       R"({"promptName":"greeting","args":{"description":""}})",
       "Updated @acme/greeting\n"},
  };
  // Logging in once before the loop lets every case pass the credentials check. A fresh answer is
  // queued at the start of each iteration.
  logIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counting requests before the run lets the size check below show that this command sent
    // exactly one request, whatever earlier cases sent.
    const std::size_t before = api_.Requests().size();
    api_.AnswerData("/graphql", c.data);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, "");
    const auto requests = api_.Requests();
    // ASSERT_EQ ends the whole test on a mismatch, so requests.back() is read only when the new
    // request exists.
    ASSERT_EQ(requests.size(), before + 1);
    const APIRequest& sent = requests.back();
    EXPECT_EQ(sent.path, "/graphql");
    // Both members are compared as parsed JSON, so member order and spacing in the sent body do
    // not matter here, though the query text must match character for character.
    EXPECT_EQ(plain(sent.body)["query"], c.query);
    EXPECT_EQ(plain(sent.body)["variables"], nlohmann::json::parse(c.variables));
    // The workspace travels only in this header, taken from the "@acme" part of the key, while the
    // body carries just the bare prompt name.
    EXPECT_EQ(sent.Header("x-workspace"), "acme");
    EXPECT_EQ(sent.Header("authorization"), std::string("Bearer ") + kStoredKey);
  }
}

TEST_F(PromptCommands, JSONOutputIsTheRecordAsReceived) {
  logIn();
  // The empty kind and the <, > and & in the description are the two inputs the expected text
  // below depends on.
  api_.AnswerData("/graphql", R"({"prompt":)" + promptJSON("greeting", "", "Use <b> & friends") + "}");
  const Outcome get = run({"prompt", "get", "@acme/greeting", "--json"});
  EXPECT_EQ(get.status, 0);
  // An empty kind is left out; the timestamp keeps its fraction and offset.
  EXPECT_EQ(get.out,
            "{\n"
            "  \"name\": \"greeting\",\n"
            "  \"description\": \"Use \\u003cb\\u003e \\u0026 friends\",\n"
            "  \"visibility\": \"PRIVATE\",\n"
            "  \"createdAt\": \"2025-03-01T09:15:02.48113+02:00\",\n"
            "  \"updatedAt\": \"2025-03-02T10:00:00Z\"\n"
            "}\n");
  EXPECT_EQ(get.err, "");

  // An empty list under --json prints the data array and the total rather than the "No prompts
  // found." line of the text form.
  api_.AnswerData("/graphql", R"({"prompts":{"data":[],"total":0}})");
  const Outcome list = run({"prompt", "list", "@acme", "--json"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "{\n  \"data\": [],\n  \"total\": 0\n}\n");
}

TEST_F(PromptCommands, VerboseTraceShowsBodiesButNotTheKey) {
  logIn();
  const std::string answer = R"({"data":{"prompt":)" + promptJSON("greeting") + "}}";
  // The full envelope is answered with status 200 so the trace's response line can be compared
  // with the raw body byte for byte.
  api_.Answer("/graphql", {200, answer});
  const Outcome got = run({"prompt", "get", "@acme/greeting", "-v"});
  EXPECT_EQ(got.status, 0);
  // The trace goes to stderr as three lines. The first gives the method and full URL, and the
  // second the compact request body with query before variables. The third gives the status
  // followed by the unmodified response text.
  EXPECT_EQ(got.err, "[verbose] → POST " + api_.Base() + "/graphql\n[verbose] Request body: {\"query\":\"" +
                         kGetPrompt + "\",\"variables\":{\"promptName\":\"greeting\"}}\n[verbose] ← 200 " +
                         answer + "\n");
  // The stored key must not appear anywhere in stderr, so the authorization header is never echoed
  // in the trace.
  EXPECT_EQ(got.err.find(kStoredKey), std::string::npos);
}

// Argument and flag errors come before the credentials are read: none of
// these runs has a credentials file, and none reaches the registry.
TEST_F(PromptCommands, LocalChecksComeFirst) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string err;
  };
  // Several orderings are pinned here. Update with "@acme" reports the malformed key before the
  // missing --description. The kind error quotes the value exactly as typed, "Chat" or "chat".
  // With --json a local error becomes a one-member object on stderr with its inner quotes escaped.
  // Only the last two cases have valid arguments, and they fail on the login check.
  const std::vector<Case> cases = {
      {"unknown kind, quoted as typed",
       {"prompt", "create", "@acme/x", "--kind", "Chat"},
       "Error: --kind must be llm or dovadi-vez (got \"Chat\")\n"},
      {"create with a version",
       {"prompt", "create", "@acme/x@1.0.0"},
       "Error: prompt key \"@acme/x@1.0.0\" has unexpected version suffix\n"},
      {"get with a version",
       {"prompt", "get", "@acme/x@1.0.0"},
       "Error: prompt key \"@acme/x@1.0.0\" has unexpected version suffix\n"},
      {"get without a workspace",
       {"prompt", "get", "acme/x"},
       "Error: prompt key \"acme/x\" must start with @\n"},
      {"update without --description", {"prompt", "update", "@acme/x"}, "Error: --description is required\n"},
      {"update checks the reference first",
       {"prompt", "update", "@acme"},
       "Error: prompt key \"@acme\" must contain /\n"},
      {"list without @",
       {"prompt", "list", "acme"},
       "Error: workspace reference \"acme\" must start with @ (e.g. @acme)\n"},
      {"list with a lone @", {"prompt", "list", "@"}, "Error: workspace name is empty\n"},
      {"list with a prompt",
       {"prompt", "list", "@acme/x"},
       "Error: expected a workspace reference like @acme (use `prompt get` for a single prompt)\n"},
      {"JSON form of a local error",
       {"prompt", "create", "@acme/x", "--kind", "chat", "--json"},
       "{\"error\":\"--kind must be llm or dovadi-vez (got \\\"chat\\\")\"}\n"},
      {"valid arguments need a login",
       {"prompt", "create", "@acme/x", "--kind", "dovadi-vez"},
       std::string("Error: ") + kNotLoggedIn + "\n"},
      {"valid list needs a login", {"prompt", "list", "@acme"}, std::string("Error: ") + kNotLoggedIn + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    // Every local failure exits with status 1 and prints nothing on stdout.
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
  }
  // Checking after the loop covers all cases together: not one of them, including the two that
  // reach the login check, sent a request.
  EXPECT_TRUE(api_.Requests().empty());
}

TEST_F(PromptCommands, RegistryFailures) {
  struct Case {
    std::string name;
    APIAnswer answer;
    bool json;
    std::string err;
  };
  // Statuses 401, 403 and 404 all become the stale-credentials message whatever their body, even a
  // GraphQL error body on 404. A 500 keeps its body in the message, with HTML characters escaped
  // under --json. On a 200, only the first GraphQL error's message is kept, without its extension
  // code. A null prompt and null data give the same missing-field error.
  const std::vector<Case> cases = {
      {"401", {401, "{}"}, false, std::string("Error: ") + kStaleCredentials + "\n"},
      {"403", {403, "forbidden"}, false, std::string("Error: ") + kStaleCredentials + "\n"},
      {"404 is a rejected key, not a missing prompt",
       {404, R"({"errors":[{"message":"no such prompt"}]})"},
       false,
       std::string("Error: ") + kStaleCredentials + "\n"},
      {"rejected key under --json has no code",
       {401, ""},
       true,
       std::string("{\"error\":\"") + kStaleCredentials + "\"}\n"},
      {"500 with its body",
       {500, "upstream <down>"},
       false,
       "Error: graphql request returned 500: upstream <down>\n"},
      {"500 under --json escapes HTML",
       {500, "upstream <down>"},
       true,
       "{\"error\":\"graphql request returned 500: upstream \\u003cdown\\u003e\"}\n"},
      {"GraphQL error with a code keeps only the message",
       {200, R"({"data":null,"errors":[{"message":"prompt not found","extensions":{"code":"NOT_FOUND"}},)"
             R"({"message":"second"}]})"},
       true,
       "{\"error\":\"graphql error: prompt not found\"}\n"},
      {"GraphQL error without a code",
       {200, R"({"errors":[{"message":"boom"}]})"},
       false,
       "Error: graphql error: boom\n"},
      {"null prompt",
       {200, R"({"data":{"prompt":null}})"},
       false,
       "Error: graphql response missing \"prompt\" field\n"},
      {"null data", {200, R"({"data":null})"}, false, "Error: graphql response missing \"prompt\" field\n"},
  };
  logIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case answers a plain get of @acme/greeting, adding --json only where the case asks for
    // the JSON error form.
    api_.Answer("/graphql", c.answer);
    std::vector<std::string> args = {"prompt", "get", "@acme/greeting"};
    if (c.json) args.push_back("--json");
    const Outcome got = run(args);
    // Every registry failure exits with status 1 and leaves stdout empty, in both the text and
    // JSON forms.
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
  }
}

// Every prompt command turns a rejected key into the stale-credentials
// message.
TEST_F(PromptCommands, EveryCommandMapsARejectedKey) {
  // Update is given --description "d" because without it the local check would fail first and no
  // request would reach the registry. Create needs no extra flags.
  const std::vector<std::vector<std::string>> commands = {
      {"prompt", "create", "@acme/x"},
      {"prompt", "get", "@acme/x"},
      {"prompt", "list", "@acme"},
      {"prompt", "update", "@acme/x", "--description", "d"},
  };
  logIn();
  for (const auto& args : commands) {
    // The trace label is the subcommand name, such as "create" or "list", so a failure points at
    // the command that did not map the rejection.
    SCOPED_TRACE(args[1]);
    // A 403 with an empty body is queued before each run, so every command faces the same
    // rejection.
    api_.Answer("/graphql", {403, ""});
    const Outcome got = run(args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, std::string("Error: ") + kStaleCredentials + "\n");
  }
}

}  // namespace
}  // namespace cuecard::e2e
