// workspace list and workspace providers against a scripted registry: the
// documents and headers they send, the aligned tables and the per-provider
// model listings, and the argument checks that come before the credentials.

#include <string>
#include <vector>

#include "api_command_test.h"

namespace cuecard::e2e {
namespace {

// The credential listing document, compared exactly; it takes no variables.
constexpr const char* kProvidersQuery =
    "query Providers { workspace { providerCredentials { id provider name lastFour createdAt } } }";
// With --models this is sent once per credential, with the provider as its only variable.
constexpr const char* kModelsQuery =
    "query AvailableModels($provider: LlmProvider!) { availableModels(provider: $provider) { id provider "
    "displayName contextWindow maxOutputTokens source } }";

// Three credentials in the registry's order; the timestamps carry offsets
// that the table keeps and fractions that it drops.
constexpr const char* kCredentials = R"({"workspace":{"providerCredentials":[
  {"id":"c1","provider":"OPENAI","name":"Main key","lastFour":"ab12","createdAt":"2026-02-03T04:05:06.75-05:00"},
  {"id":"c2","provider":"ANTHROPIC","name":"Team","lastFour":"zz99","createdAt":"2026-01-01T00:00:00Z"},
  {"id":"c3","provider":"GOOGLE","name":"Old","lastFour":"0000","createdAt":"2025-12-31T23:59:59+01:00"}]}})";

class WorkspaceCommands : public APICommandTest {};

// The workspace argument must be "@" followed by a name that contains no further "@" or "/". Every
// malformed form is rejected before the login is checked, which logOut and the empty request log
// prove.
TEST_F(WorkspaceCommands, ArgumentChecksComeBeforeTheCredentials) {
  logOut();
  // The "--models" case shows that the extra flag does not skip the argument check.
  const std::vector<LocalFailure> cases = {
      {"no @", {"workspace", "providers", "acme"}, "workspace must be written as @workspace"},
      {"empty", {"workspace", "providers", ""}, "workspace must be written as @workspace"},
      {"only @", {"workspace", "providers", "@"}, "invalid workspace \"@\" (expected @workspace)"},
      {"slash", {"workspace", "providers", "@acme/x"}, "invalid workspace \"@acme/x\" (expected @workspace)"},
      {"second @",
       {"workspace", "providers", "@a@b", "--models"},
       "invalid workspace \"@a@b\" (expected @workspace)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
  }
  // workspace list takes no argument, so it goes straight to the login failure, and --json still
  // wraps that failure as a JSON error.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"workspace", "list"}, {"workspace", "providers", "@acme", "--json"}}) {
    const Outcome got = run(args);
    EXPECT_EQ(got.status, 1);
    const std::string text = "not logged in — run `cuecard login` first";
    EXPECT_EQ(got.err, args.back() == "--json" ? "{\"error\":\"" + text + "\"}\n" : "Error: " + text + "\n");
  }
  EXPECT_TRUE(api_.Requests().empty());
}

TEST_F(WorkspaceCommands, ListShowsRolesLowerCasedAndADashForNoDisplayName) {
  api_.AnswerData("ListWorkspaces", R"({"me":{"memberships":[
      {"role":"OWNER","workspace":{"name":"acme","displayName":"","description":"Main <team> & co"}},
      {"role":"Member","workspace":{"name":"a-much-longer-name","displayName":"Ünïcode","description":""}}]}})");
  Outcome got = run({"workspace", "list"});
  ASSERT_EQ(got.status, 0) << got.err;
  // Columns are padded by characters, not bytes. "@a-much-longer-name" (19 characters) plus two
  // spaces sets the first column to 21, and "—" is padded to the same 9 characters as "Ünïcode"
  // plus two. An empty description still leaves the trailing separator.
  EXPECT_EQ(got.out,
            "@acme                owner   —        Main <team> & co\n"
            "@a-much-longer-name  member  Ünïcode  \n");

  got = run({"workspace", "list", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, R"([
  {
    "name": "acme",
    "displayName": "",
    "description": "Main \u003cteam\u003e \u0026 co",
    "role": "OWNER"
  },
  {
    "name": "a-much-longer-name",
    "displayName": "Ünïcode",
    "description": "",
    "role": "Member"
  }
]
)");

  const auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The listing spans every workspace, so it sends no variables and no workspace.
  EXPECT_EQ(
      requests[0].query,
      "query ListWorkspaces { me { memberships { role workspace { name displayName description } } } }");
  EXPECT_TRUE(requests[0].variables.is_null());
  EXPECT_EQ(requests[0].workspace, "");
  // The stored key goes out as a Bearer token in the Authorization header.
  EXPECT_EQ(requests[0].authorization, "Bearer cck_test");
}

// An empty or null list prints a hint, or an empty array or object under --json, and --models with
// no credentials never asks for models.
TEST_F(WorkspaceCommands, EmptyAnswers) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"no workspaces", {"workspace", "list"}, "No workspaces found.\n"},
      {"no workspaces as JSON", {"workspace", "list", "--json"}, "[]\n"},
      {"no providers",
       {"workspace", "providers", "@acme"},
       "No providers configured for @acme. Add them in the web UI under workspace settings.\n"},
      {"no providers with models",
       {"workspace", "providers", "@acme", "--models"},
       "No providers configured for @acme. Add them in the web UI under workspace settings.\n"},
      {"no providers as JSON", {"workspace", "providers", "@acme", "--json"}, "{\n  \"providers\": []\n}\n"},
      {"no providers with models as JSON",
       {"workspace", "providers", "@acme", "--models", "--json"},
       "{\n  \"providers\": []\n}\n"},
  };
  api_.AnswerData("ListWorkspaces", R"({"me":{"memberships":[]}})");
  // A null providerCredentials is treated like an empty list.
  api_.AnswerData("Providers", R"({"workspace":{"providerCredentials":null}})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, c.out);
  }
  for (const auto& request : api_.Requests()) EXPECT_NE(request.operation, "AvailableModels");
}

// The table has a header row with columns padded to the widest value. CREATED drops the fractional
// seconds (.75 here) but keeps each stamp's own offset rather than converting it; the JSON form
// keeps the raw string.
TEST_F(WorkspaceCommands, ProvidersTable) {
  api_.AnswerData("Providers", kCredentials);
  Outcome got = run({"workspace", "providers", "@acme"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out,
            "PROVIDER   NAME      LAST4  CREATED\n"
            "OPENAI     Main key  ab12   2026-02-03T04:05:06-05:00\n"
            "ANTHROPIC  Team      zz99   2026-01-01T00:00:00Z\n"
            "GOOGLE     Old       0000   2025-12-31T23:59:59+01:00\n");

  got = run({"workspace", "providers", "@acme", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, R"({
  "providers": [
    {
      "id": "c1",
      "provider": "OPENAI",
      "name": "Main key",
      "lastFour": "ab12",
      "createdAt": "2026-02-03T04:05:06.75-05:00"
    },
    {
      "id": "c2",
      "provider": "ANTHROPIC",
      "name": "Team",
      "lastFour": "zz99",
      "createdAt": "2026-01-01T00:00:00Z"
    },
    {
      "id": "c3",
      "provider": "GOOGLE",
      "name": "Old",
      "lastFour": "0000",
      "createdAt": "2025-12-31T23:59:59+01:00"
    }
  ]
}
)");

  // One listing per run and no models queries, because --models was not given.
  const auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].query, kProvidersQuery);
  EXPECT_TRUE(requests[0].variables.is_null());
  EXPECT_EQ(requests[0].workspace, "acme");
}

// With --models, one models query is sent per credential in listing order. A failed query becomes
// an indented note under that provider, or modelsError in JSON, instead of failing the command,
// and a null list prints "(no models reported)" and omits models from the JSON.
TEST_F(WorkspaceCommands, ModelsOfEachProviderWithFailuresInsideTheOutput) {
  api_.AnswerData("Providers", kCredentials);
  // One answer per provider, in the order of the credentials, for each of
  // the two runs below.
  for (int run = 0; run < 2; ++run) {
    // The text form shows the model id rather than its display name, and adds the context window
    // only when it is nonzero: gpt-big gets "(128000 ctx)" and gpt-odd nothing.
    api_.AnswerData("AvailableModels", R"({"availableModels":[
        {"id":"gpt-big","provider":"OPENAI","displayName":"Big","contextWindow":128000,"maxOutputTokens":4096,"source":"live"},
        {"id":"gpt-odd","provider":"OPENAI","displayName":"","contextWindow":0,"maxOutputTokens":0,"source":"static"}]})");
    // An HTTP 200 carrying GraphQL errors is reported as "graphql error:" followed by the message.
    api_.Answer("AvailableModels", 200, R"({"errors":[{"message":"invalid api key"}]})");
    api_.AnswerData("AvailableModels", R"({"availableModels":null})");
  }
  Outcome got = run({"workspace", "providers", "@acme", "--models"});
  ASSERT_EQ(got.status, 0) << got.err;
  // Provider lines are not column-aligned: provider, name and an ellipsis before the last four are
  // joined by two spaces.
  EXPECT_EQ(got.out,
            "OPENAI  Main key  …ab12\n"
            "  gpt-big (128000 ctx)\n"
            "  gpt-odd\n"
            "ANTHROPIC  Team  …zz99\n"
            "  (could not list models: graphql error: invalid api key)\n"
            "GOOGLE  Old  …0000\n"
            "  (no models reported)\n");

  got = run({"workspace", "providers", "@acme", "--models", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, R"({
  "providers": [
    {
      "id": "c1",
      "provider": "OPENAI",
      "name": "Main key",
      "lastFour": "ab12",
      "createdAt": "2026-02-03T04:05:06.75-05:00",
      "models": [
        {
          "id": "gpt-big",
          "provider": "OPENAI",
          "displayName": "Big",
          "contextWindow": 128000,
          "maxOutputTokens": 4096,
          "source": "live"
        },
        {
          "id": "gpt-odd",
          "provider": "OPENAI",
          "displayName": "",
          "contextWindow": 0,
          "maxOutputTokens": 0,
          "source": "static"
        }
      ]
    },
    {
      "id": "c2",
      "provider": "ANTHROPIC",
      "name": "Team",
      "lastFour": "zz99",
      "createdAt": "2026-01-01T00:00:00Z",
      "modelsError": "graphql error: invalid api key"
    },
    {
      "id": "c3",
      "provider": "GOOGLE",
      "name": "Old",
      "lastFour": "0000",
      "createdAt": "2025-12-31T23:59:59+01:00"
    }
  ]
}
)");

  const auto requests = api_.Requests();
  // 8 requests = 2 runs × (1 listing + 3 models queries); requests 1 to 3 are the first run's
  // models queries.
  ASSERT_EQ(requests.size(), 8u);
  const char* providers[] = {"OPENAI", "ANTHROPIC", "GOOGLE"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(providers[i]);
    const APIRequest& request = requests[1 + i];
    EXPECT_EQ(request.query, kModelsQuery);
    // The provider variable is the credential's provider exactly as the registry listed it.
    EXPECT_EQ(plainOf(request.variables), (nlohmann::json{{"provider", providers[i]}}));
    EXPECT_EQ(request.workspace, "acme");
  }
}

TEST_F(WorkspaceCommands, RejectedBearer) {
  // Refused at the credential listing, the command fails; refused at one
  // provider's models, only that entry says so.
  api_.Answer("Providers", 401, "unauthorized");
  Outcome got = run({"workspace", "providers", "@acme", "--models"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "Error: stored credentials are no longer valid — run `cuecard login` again\n");
  // A 403 maps to the same stale-credentials message as a 401.
  api_.Answer("ListWorkspaces", 403, "forbidden");
  got = run({"workspace", "list", "--json"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "{\"error\":\"stored credentials are no longer valid — run `cuecard login` again\"}\n");

  api_.AnswerData("Providers", R"({"workspace":{"providerCredentials":[
      {"id":"c1","provider":"OPENAI","name":"Main","lastFour":"ab12","createdAt":"2026-01-01T00:00:00Z"}]}})");
  api_.Answer("AvailableModels", 401, "unauthorized");
  got = run({"workspace", "providers", "@acme", "--models"});
  ASSERT_EQ(got.status, 0) << got.err;
  // A 401 on one provider's models is reported as "bearer token rejected" inside that entry, and
  // the command still exits with 0.
  EXPECT_EQ(got.out, "OPENAI  Main  …ab12\n  (could not list models: bearer token rejected)\n");
}

}  // namespace
}  // namespace cuecard::e2e
