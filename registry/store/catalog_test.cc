// Store tests of collections, workspace profiles, provider credentials and
// the tool-draft lifecycle.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>

#include "base/fs.h"
#include "registry/store/store.h"

namespace cuecard::registry::store {
namespace {

using base::JSONValue;

class CatalogStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/registry_catalog_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/registry.db";
    auto store = Store::Open(path_);
    ASSERT_TRUE(store.ok()) << store.error().Text();
    store_ = std::move(*store);
    ASSERT_TRUE(store_->CreateWorkspace("acme").ok());
    for (const char* name : {"alpha", "beta", "gamma"}) {
      ASSERT_TRUE(store_->PutPrompt("acme", {name, "", "LLM", "PRIVATE"}).ok());
    }
  }
  void TearDown() override {
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::vector<std::string> members(const std::string& collection) {
    auto list = store_->CollectionMembers("acme", collection);
    EXPECT_TRUE(list.ok() && list->has_value());
    return list.ok() && *list ? **list : std::vector<std::string>{};
  }

  std::string dir_;
  std::string path_;
  std::unique_ptr<Store> store_;
};

TEST_F(CatalogStoreTest, APromptIsInOneCollectionAndSettingMovesIt) {
  ASSERT_TRUE(store_->CreateCollection("acme", {"docs", "Docs"}).ok());
  ASSERT_TRUE(store_->CreateCollection("acme", {"kit"}).ok());
  auto again = store_->CreateCollection("acme", {"docs"});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().Text(), "collection \"docs\" already exists");
  EXPECT_EQ((*store_->FindCollection("acme", "docs"))->visibility, "PRIVATE");

  ASSERT_TRUE(store_->SetPromptCollection("acme", "alpha", "docs").ok());
  ASSERT_TRUE(store_->SetPromptCollection("acme", "beta", "docs").ok());
  ASSERT_TRUE(store_->SetPromptCollection("acme", "gamma", "kit").ok());
  EXPECT_EQ(members("docs"), (std::vector<std::string>{"alpha", "beta"}));

  // Moving appends to the target and leaves the source; setting the same
  // collection again keeps the order.
  ASSERT_TRUE(store_->SetPromptCollection("acme", "alpha", "kit").ok());
  ASSERT_TRUE(store_->SetPromptCollection("acme", "gamma", "kit").ok());
  EXPECT_EQ(members("docs"), (std::vector<std::string>{"beta"}));
  EXPECT_EQ(members("kit"), (std::vector<std::string>{"gamma", "alpha"}));
  EXPECT_EQ(**store_->CollectionOf("acme", "alpha"), "kit");

  ASSERT_TRUE(store_->SetPromptCollection("acme", "alpha", std::nullopt).ok());
  EXPECT_FALSE(store_->CollectionOf("acme", "alpha")->has_value());
  EXPECT_EQ(members("kit"), (std::vector<std::string>{"gamma"}));

  // The seed's whole-list form moves members too.
  ASSERT_TRUE(store_->PutCollection("acme", "docs", {"gamma", "beta"}).ok());
  EXPECT_EQ(members("kit"), std::vector<std::string>{});

  auto missing = store_->SetPromptCollection("acme", "beta", "ghost");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().Is(base::ErrorKind::kNotFound));
  EXPECT_EQ(missing.error().Text(), "collection \"ghost\" not found");
  EXPECT_EQ(**store_->CollectionOf("acme", "beta"), "docs");
}

TEST_F(CatalogStoreTest, CollectionUpdatesKeepTheCreationTime) {
  ASSERT_TRUE(store_->CreateCollection("acme", {"docs"}).ok());
  CollectionRecord before = **store_->FindCollection("acme", "docs");
  EXPECT_EQ(before.updated_at, before.created_at);
  ASSERT_TRUE(store_->UpdateCollection("acme", {"docs", "About", "# Docs", "PUBLIC"}).ok());
  CollectionRecord after = **store_->FindCollection("acme", "docs");
  EXPECT_EQ(after.description, "About");
  EXPECT_EQ(after.readme, "# Docs");
  EXPECT_EQ(after.visibility, "PUBLIC");
  EXPECT_EQ(after.created_at, before.created_at);
  EXPECT_GE(after.updated_at, before.updated_at);
}

TEST_F(CatalogStoreTest, ProviderKeysKeepOnlyTheirLastFourCharacters) {
  struct Case {
    const char* name;
    const char* provider;
    std::string key;
    const char* last_four;  // nullptr: refused with `error`
    const char* error;
  };
  const Case cases[] = {
      {"plain", "openai", "sk-live-abcd1234", "1234", nullptr},
      {"any case", "AnThRoPiC", "sk-ant-xyz9", "xyz9", nullptr},
      {"short key", "groq", "abc", "abc", nullptr},
      {"characters, not bytes", "mistral", "cl\xc3\xa9-\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", nullptr},
      {"unknown provider", "acme-ai", "k", nullptr,
       "unknown provider \"acme-ai\" (want one of anthropic, openai, google, mistral, deepseek, xai, groq, "
       "together, "
       "quillon)"},
      {"empty key", "openai", "", nullptr, "provider credential key is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto put = store_->PutProviderCredential("acme", c.provider, c.name, c.key);
    if (!c.last_four) {
      ASSERT_FALSE(put.ok());
      EXPECT_EQ(put.error().Text(), c.error);
      continue;
    }
    ASSERT_TRUE(put.ok()) << put.error().Text();
    EXPECT_EQ(put->last_four, c.last_four);
  }
  auto all = store_->ProviderCredentials("acme");
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 4u);
  EXPECT_EQ((*all)[0].provider, "OPENAI");
  EXPECT_EQ((*all)[1].provider, "ANTHROPIC");
  EXPECT_EQ((*all)[1].name, "any case");

  // No key reaches the file in clear, the write-ahead log included.
  store_.reset();
  for (const char* file : {"/registry.db", "/registry.db-wal"}) {
    auto bytes = base::ReadFile(dir_ + file);
    if (!bytes.ok()) continue;
    for (const auto& c : cases) {
      if (!c.last_four || c.key.size() <= 4) continue;
      EXPECT_EQ(bytes->find(c.key), std::string::npos) << c.name;
    }
  }
}

TEST_F(CatalogStoreTest, MembershipsCarryTheWorkspaceProfile) {
  ASSERT_TRUE(store_->CreateWorkspace("zeta").ok());
  ASSERT_TRUE(store_->SetWorkspaceProfile("acme", "Acme Inc.", "Tools and prompts").ok());
  auto user = store_->PutUser("ann@example.com");
  ASSERT_TRUE(user.ok());
  ASSERT_TRUE(store_->PutMember("zeta", "ann@example.com", "member").ok());
  ASSERT_TRUE(store_->PutMember("acme", "ann@example.com", "admin").ok());
  auto memberships = store_->Memberships(user->id);
  ASSERT_TRUE(memberships.ok());
  ASSERT_EQ(memberships->size(), 2u);
  EXPECT_EQ((*memberships)[0].role, "admin");
  EXPECT_EQ((*memberships)[0].workspace.name, "acme");
  EXPECT_EQ((*memberships)[0].workspace.display_name, "Acme Inc.");
  EXPECT_EQ((*memberships)[0].workspace.description, "Tools and prompts");
  EXPECT_EQ((*memberships)[1].workspace.display_name, "");
}

TEST_F(CatalogStoreTest, ToolDraftsArePublishedAndPinnedDraftsStay) {
  ASSERT_TRUE(store_->PutTool("acme", ToolRecord{{}, "search", "Finds", "PRIVATE", {"web"}}).ok());
  ToolVersionRecord draft{"0.1.0-draft.0", "DRAFT", "Search", {{"type", "object"}}};
  ASSERT_TRUE(store_->PutToolVersion("acme", "search", draft).ok());
  EXPECT_EQ(*store_->CountToolDraft("acme", "search"), 0);
  EXPECT_EQ(*store_->CountToolDraft("acme", "search"), 1);

  VersionRecord pinning{"1.0.0", "PUBLISHED"};
  pinning.tools = {{"web", "acme", "search", "0.1.0-draft.0"}};
  ASSERT_TRUE(store_->PutVersion("acme", "alpha", pinning).ok());
  auto deleted = store_->DeleteToolDraft("acme", "search");
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error().Text(),
            "the draft 0.1.0-draft.0 of tool \"search\" is pinned by 1 prompt version(s)");

  // The pin follows the draft into its published version.
  ASSERT_TRUE(store_->PublishToolDraft("acme", "search", "1.0.0").ok());
  auto loaded = store_->LoadVersion("acme", "alpha", "1.0.0");
  ASSERT_TRUE(loaded.ok() && *loaded);
  EXPECT_EQ((*loaded)->tools[0].detail.version, "1.0.0");
  EXPECT_EQ((*loaded)->tools[0].detail.status, "PUBLISHED");
  EXPECT_EQ(*store_->DependentCount("acme", "search"), 1);
  EXPECT_EQ(*store_->DeleteToolDraft("acme", "search"), false);

  auto tool = store_->FindTool("acme", "search");
  ASSERT_TRUE(tool.ok() && *tool);
  EXPECT_EQ((*tool)->tags, JSONValue({"web"}));
  EXPECT_EQ((*tool)->visibility, "PRIVATE");
}

TEST_F(CatalogStoreTest, DatabasesOfTheSecondSchemaKeepTheirCollections) {
  store_.reset();
  std::string old_path = dir_ + "/old.db";
  {
    auto old = Store::Open(old_path, 2);
    ASSERT_TRUE(old.ok()) << old.error().Text();
    ASSERT_TRUE((*old)->CreateWorkspace("acme").ok());
    ASSERT_TRUE((*old)->PutPrompt("acme", {"alpha", "", "LLM", "PUBLIC"}).ok());
  }
  // The second schema let a prompt sit in two collections.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(old_path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO collections (workspace_id, name) VALUES (1, 'first'), (1, 'second');"
                         "INSERT INTO collection_members VALUES (1, 1, 0), (2, 1, 0);"
                         "INSERT INTO tools (workspace_id, name) VALUES (1, 'search');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  auto store = Store::Open(old_path);
  ASSERT_TRUE(store.ok()) << store.error().Text();
  Store& s = **store;
  EXPECT_EQ(*s.SchemaVersion(), Store::kSchemaVersion);
  CollectionRecord first = **s.FindCollection("acme", "first");
  EXPECT_EQ(first.visibility, "PUBLIC");
  EXPECT_EQ(first.updated_at, first.created_at);
  EXPECT_EQ(**s.CollectionMembers("acme", "first"), std::vector<std::string>{"alpha"});
  EXPECT_EQ(**s.CollectionMembers("acme", "second"), std::vector<std::string>{});
  EXPECT_EQ((*s.FindTool("acme", "search"))->visibility, "PRIVATE");
  EXPECT_EQ((*s.FindWorkspace("acme"))->display_name, "");
}

}  // namespace
}  // namespace cuecard::registry::store
