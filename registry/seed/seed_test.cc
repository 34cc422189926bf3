/*
 * Tests seed application against a fresh store created in a temporary directory for each test.
 * SetUp opens the store and TearDown destroys it before deleting the directory. dump reads the
 * database file through its own sqlite connection, so repeated application can be compared row for
 * row, including columns the store methods never return. The cases cover loading the demo data
 * twice, updating the fields that may change, error messages that name the source and line while
 * leaving no workspace behind, and refusing a changed published version.
 */
#include "registry/seed/seed.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace cuecard::registry::seed {
namespace {

class SeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array
    // rather than a string literal; on failure it returns null and the fixture stops.
    char dir[] = "/tmp/registry_seed_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    auto store = store::Store::Open(dir_ + "/registry.db");
    ASSERT_TRUE(store.ok()) << store.error().Text();
    store_ = std::move(*store);
  }
  void TearDown() override {
    // The store is destroyed before remove_all deletes the directory that holds its database file.
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Every row of every table, timestamps included.
  std::string dump() {
    // A second connection, separate from the Store, sees raw rows, so ids and timestamps that the
    // store API hides are part of the comparison.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((dir_ + "/registry.db").c_str(), &db), SQLITE_OK);
    std::string out;
    // The sqlite3_exec callback receives &out as its sink. Each row becomes its values joined by
    // '|', with NULL written for SQL nulls. Returning 0 lets the query continue to the next row.
    auto row = [](void* sink, int n, char** values, char**) {
      auto* text = static_cast<std::string*>(sink);
      for (int i = 0; i < n; ++i) *text += std::string(values[i] ? values[i] : "NULL") + "|";
      *text += "\n";
      return 0;
    };
    for (const char* table : {"workspaces", "api_keys", "prompts", "prompt_versions", "files", "tools",
                              "tool_versions", "version_tools", "collections", "collection_members", "users",
                              "user_api_keys", "workspace_members", "provider_credentials"}) {
      out += std::string("# ") + table + "\n";
      // Sorting by the first two columns fixes the row order, so two dumps of the same data
      // compare equal whatever order sqlite would otherwise return.
      std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY 1, 2";
      EXPECT_EQ(sqlite3_exec(db, sql.c_str(), row, &out, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
    return out;
  }

  std::string dir_;
  std::unique_ptr<store::Store> store_;
};

TEST_F(SeedTest, DemoSeedLoadsAndIsIdempotent) {
  const std::string path = std::string(REGISTRY_TESTDATA) + "/demo.yaml";
  auto st = ApplyFile(*store_, path);
  ASSERT_TRUE(st.ok()) << st.error().Text();
  // The second ApplyFile must leave every row unchanged, timestamps included, so applying
  // unchanged data may not rewrite the rows.
  std::string first = dump();
  st = ApplyFile(*store_, path);
  ASSERT_TRUE(st.ok()) << st.error().Text();
  EXPECT_EQ(dump(), first);

  auto prompt = store_->FindPrompt("acme", "internal-notes");
  ASSERT_TRUE(prompt.ok() && prompt->has_value());
  EXPECT_EQ((*prompt)->visibility, "PRIVATE");
  auto draft = store_->LoadDraft("acme", "greeting");
  ASSERT_TRUE(draft.ok() && draft->has_value());
  EXPECT_EQ((*draft)->version, "1.2.0-draft");
  auto forecast = store_->LoadVersion("acme", "forecast", "2.0.0");
  ASSERT_TRUE(forecast.ok() && forecast->has_value());
  ASSERT_EQ((*forecast)->tools.size(), 1u);
  EXPECT_EQ((*forecast)->tools[0].detail.model_description, "Look up the current weather for a city.");
  EXPECT_EQ((*forecast)->model_config.dump(), R"({"provider":"openai","model":"gpt-4o-mini","parameters":{"temperature":0.2}})");
  EXPECT_FALSE((*forecast)->files[1].is_entrypoint);
  EXPECT_EQ(**store_->CollectionMembers("acme", "starter"), (std::vector<std::string>{"greeting", "forecast"}));
  EXPECT_TRUE((*store_->LookupAPIKey("acme-revoked-key"))->revoked);
  auto ann = *store_->LookupUserAPIKey("cck_ann_demo_key");
  ASSERT_TRUE(ann);
  EXPECT_EQ(ann->user.email, "ann@example.com");
  EXPECT_EQ(ann->label, "demo");
  EXPECT_EQ(**store_->MemberRole("acme", ann->user.id), "owner");
  EXPECT_TRUE(*store_->CLIPublishing("acme"));
  EXPECT_EQ((*store_->FindWorkspace("acme"))->display_name, "Acme Inc.");
  auto credentials = store_->ProviderCredentials("acme");
  ASSERT_TRUE(credentials.ok());
  ASSERT_EQ(credentials->size(), 2u);
  EXPECT_EQ((*credentials)[0].last_four, "0042");
  EXPECT_EQ((*credentials)[1].models_error, "invalid x-api-key");
  EXPECT_EQ((*store_->FindCollection("acme", "starter"))->visibility, "PUBLIC");
}

TEST_F(SeedTest, ChangesUpdateWhatMayChange) {
  const char* before = R"(workspaces:
  - name: acme
    prompts:
      - name: p
        description: old
        versions:
          - {version: 1.0.0, files: [{name: main, content: a}]}
          - {status: DRAFT, files: [{name: main, content: b}]}
)";
  const char* after = R"(workspaces:
  - name: acme
    prompts:
      - name: p
        description: new
        visibility: PUBLIC
        versions:
          - {version: 1.0.0, files: [{name: main, content: a}]}
          - {status: DRAFT, files: [{name: main, content: c}]}
)";
  // The second document changes the description, adds visibility and changes the draft's file
  // content, while the published 1.0.0 stays identical.
  ASSERT_TRUE(Apply(*store_, before, "s.yaml").ok());
  auto st = Apply(*store_, after, "s.yaml");
  ASSERT_TRUE(st.ok()) << st.error().Text();
  // The fields compared are name, description, kind and visibility; kind is LLM because neither
  // document names one.
  EXPECT_EQ(**store_->FindPrompt("acme", "p"), (store::PromptRecord{"p", "new", "LLM", "PUBLIC"}));
  EXPECT_EQ((*store_->LoadDraft("acme", "p"))->files[0].content, "c");
  // A draft given without a version label is stored under the label "draft".
  EXPECT_EQ((*store_->LoadDraft("acme", "p"))->version, "draft");
}

TEST_F(SeedTest, ErrorsNameTheLineAndLeaveTheStoreUntouched) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  // Each case pairs a document with the exact error text. The message begins with the source name
  // and usually the line of the offending node. A parser error keeps the parser's own line behind
  // a "yaml:" prefix.
  const Case cases[] = {
      {"unknown key", "workspaces:\n  - name: a\n    promts: []\n", "s.yaml: line 3: unknown key \"promts\" in workspace"},
      {"missing name", "workspaces:\n  - prompts: []\n", "s.yaml: line 2: missing name"},
      {"bad visibility", "workspaces:\n  - name: a\n    prompts:\n      - {name: p, visibility: hidden}\n",
       "s.yaml: line 4: invalid visibility \"hidden\""},
      {"published without label", "workspaces:\n  - name: a\n    prompts:\n      - name: p\n        versions:\n          - {files: []}\n",
       "s.yaml: line 6: missing version"},
      {"two drafts",
       "workspaces:\n  - name: a\n    prompts:\n      - name: p\n        versions:\n          - {status: DRAFT}\n"
       "          - {status: DRAFT, version: d2}\n",
       "s.yaml: line 7: prompt \"p\" has more than one draft"},
      {"unknown tool",
       "workspaces:\n  - name: a\n    prompts:\n      - name: p\n        versions:\n"
       "          - {version: 1.0.0, tools: [{alias: t, tool: '@b/x', version: 1.0.0}]}\n",
       "s.yaml: line 6: tool version @b/x@1.0.0 not found"},
      {"collection of unknown prompt", "workspaces:\n  - name: a\n    collections:\n      - {name: c, prompts: [ghost]}\n",
       "s.yaml: line 4: prompt \"ghost\" not found"},
      {"schema not a mapping",
       "workspaces:\n  - name: a\n    prompts:\n      - name: p\n        versions:\n          - {version: 1.0.0, output_schema: [1]}\n",
       "s.yaml: line 6: expected a mapping for output_schema"},
      {"member who is no user", "workspaces:\n  - name: a\n    members:\n      - {email: x@y.z, role: owner}\n",
       "s.yaml: line 4: user \"x@y.z\" not found"},
      {"unknown role", "users:\n  - email: x@y.z\nworkspaces:\n  - name: a\n    members:\n      - {email: x@y.z, role: boss}\n",
       "s.yaml: line 6: invalid role \"boss\" (want owner, admin or member)"},
      {"syntax", "workspaces: [\n", "s.yaml: yaml: line 1: did not find expected node content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = Apply(*store_, c.text, "s.yaml");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().Text(), c.error);
    EXPECT_FALSE(*store_->WorkspaceExists("a"));
  }
}

TEST_F(SeedTest, ChangedPublishedVersionIsRefused) {
  ASSERT_TRUE(Apply(*store_, "workspaces:\n  - name: a\n    prompts:\n      - name: p\n        versions:\n"
                             "          - {version: 1.0.0, files: [{name: m, content: x}]}\n",
                    "s.yaml")
                  .ok());
  // Same workspace, prompt and label as before, but the file content changes from x to y.
  // Reapplying identical content succeeds, as the demo test shows, while different content under a
  // published label is refused.
  auto st = Apply(*store_, "workspaces:\n  - name: a\n    prompts:\n      - name: p\n        versions:\n"
                           "          - {version: 1.0.0, files: [{name: m, content: y}]}\n",
                  "s.yaml");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "s.yaml: line 6: version 1.0.0 of prompt \"p\" is published and cannot change");
}

}  // namespace
}  // namespace cuecard::registry::seed
