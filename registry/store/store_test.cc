#include "registry/store/store.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/fs.h"

namespace cuecard::registry::store {
namespace {

using base::JSONValue;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/registry_store_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/registry.db";
    auto store = Store::Open(path_);
    ASSERT_TRUE(store.ok()) << store.error().Text();
    store_ = std::move(*store);
    ASSERT_TRUE(store_->CreateWorkspace("acme").ok());
    ASSERT_TRUE(store_->PutPrompt("acme", {"greet", "Says hello", "LLM", "PUBLIC"}).ok());
  }
  void TearDown() override {
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  static VersionRecord version(std::string label, std::string status = "PUBLISHED", std::string content = "Hi") {
    VersionRecord v{std::move(label), std::move(status)};
    v.metadata = {{"team", "core"}};
    v.files = {{"main", std::move(content), true, "TEXT", {{"type", "object"}}, nullptr, JSONValue::array()},
               {"footer", "bye", false, "TEXT"}};
    return v;
  }

  std::string dir_;
  std::string path_;
  std::unique_ptr<Store> store_;
};

TEST_F(StoreTest, SchemaIsCreatedOnceAndNewerSchemasAreRefused) {
  EXPECT_EQ(*store_->SchemaVersion(), Store::kSchemaVersion);
  store_.reset();
  // Reopening keeps the data and does not migrate again.
  auto again = Store::Open(path_);
  ASSERT_TRUE(again.ok()) << again.error().Text();
  EXPECT_TRUE(*(*again)->WorkspaceExists("acme"));
  again->reset();

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  auto newer = Store::Open(path_);
  ASSERT_FALSE(newer.ok());
  EXPECT_EQ(newer.error().Text(), "opening database " + path_ + ": database schema version 7 is newer than this program's 1");
}

TEST_F(StoreTest, WorkspacesAndKeys) {
  auto again = store_->CreateWorkspace("acme");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().Text(), "workspace \"acme\" already exists");
  EXPECT_TRUE(store_->EnsureWorkspace("acme").ok());

  ASSERT_TRUE(store_->PutAPIKey("acme", "secret-1").ok());
  auto key = store_->LookupAPIKey("secret-1");
  ASSERT_TRUE(key.ok() && key->has_value());
  EXPECT_EQ((*key)->workspace, "acme");
  EXPECT_FALSE((*key)->revoked);
  EXPECT_FALSE(store_->LookupAPIKey("secret-2")->has_value());

  ASSERT_TRUE(store_->PutAPIKey("acme", "secret-1", true).ok());
  EXPECT_TRUE((*store_->LookupAPIKey("secret-1"))->revoked);

  auto missing = store_->PutAPIKey("nobody", "k");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().Is(base::ErrorKind::kNotFound));
  EXPECT_EQ(missing.error().Text(), "workspace \"nobody\" not found");

  // Only the digest reaches the file.
  store_.reset();
  auto bytes = base::ReadFile(path_);
  ASSERT_TRUE(bytes.ok());
  auto wal = base::ReadFile(path_ + "-wal");
  std::string all = *bytes + (wal.ok() ? *wal : "");
  EXPECT_EQ(all.find("secret-1"), std::string::npos);
  EXPECT_NE(all.find(HashKey("secret-1")), std::string::npos);
}

TEST_F(StoreTest, NewKeysAreRandomAndWellFormed) {
  auto a = NewAPIKey();
  auto b = NewAPIKey();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->size(), 4u + 64u);
  EXPECT_TRUE(a->starts_with("cck_"));
}

TEST_F(StoreTest, VersionRoundTripKeepsFilesPinsAndJSON) {
  ASSERT_TRUE(store_->PutTool("acme", "search", "Searches").ok());
  ToolVersionRecord tool{"1.2.0", "PUBLISHED", "Search the web", {{"type", "object"}}, nullptr, {{"owner", "x"}}};
  ASSERT_TRUE(store_->PutToolVersion("acme", "search", tool).ok());

  VersionRecord v = version("1.0.0");
  v.model_config = {{"provider", "openai"}, {"model", "gpt"}, {"parameters", {{"temperature", 0.5}}}};
  v.tools = {{"web_search", "acme", "search", "1.2.0"}, {"a_first", "acme", "search", "1.2.0"}};
  ASSERT_TRUE(store_->PutVersion("acme", "greet", v).ok());

  auto loaded = store_->LoadVersion("acme", "greet", "1.0.0");
  ASSERT_TRUE(loaded.ok() && loaded->has_value()) << (loaded.ok() ? "" : loaded.error().Text());
  const VersionRecord& got = **loaded;
  EXPECT_EQ(got.metadata, v.metadata);
  EXPECT_EQ(got.model_config, v.model_config);
  EXPECT_TRUE(got.output_schema.is_null());
  ASSERT_EQ(got.files.size(), 2u);
  EXPECT_EQ(got.files, v.files);
  ASSERT_EQ(got.tools.size(), 2u);
  EXPECT_EQ(got.tools[0].alias, "a_first");
  EXPECT_EQ(got.tools[1].alias, "web_search");
  EXPECT_EQ(got.tools[1].detail, tool);
  EXPECT_FALSE(got.created_at.empty());

  VersionRecord unknown_tool = version("1.1.0");
  unknown_tool.tools = {{"x", "acme", "search", "9.9.9"}};
  auto st = store_->PutVersion("acme", "greet", unknown_tool);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "tool version @acme/search@9.9.9 not found");
  // The failed write left nothing behind.
  EXPECT_FALSE(store_->LoadVersion("acme", "greet", "1.1.0")->has_value());
}

TEST_F(StoreTest, PublishedVersionsNeverChange) {
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("1.0.0")).ok());
  auto before = store_->ListVersions("acme", "greet");
  ASSERT_TRUE(before.ok());

  // The same content again is a no-op: the timestamps stay.
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("1.0.0")).ok());
  auto after = store_->ListVersions("acme", "greet");
  ASSERT_EQ(after->size(), 1u);
  EXPECT_EQ((*after)[0].updated_at, (*before)[0].updated_at);

  struct Case {
    const char* name;
    VersionRecord change;
  };
  const Case cases[] = {
      {"other content", version("1.0.0", "PUBLISHED", "Hello")},
      {"back to draft", version("1.0.0", "DRAFT")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = store_->PutVersion("acme", "greet", c.change);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().Text(), "version 1.0.0 of prompt \"greet\" is published and cannot change");
  }
  EXPECT_EQ((*store_->LoadVersion("acme", "greet", "1.0.0"))->files[0].content, "Hi");
}

TEST_F(StoreTest, OneDraftPerPromptReplacedWhole) {
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("1.0.0")).ok());
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("draft-1", "DRAFT", "one")).ok());
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("draft-2", "DRAFT", "two")).ok());

  auto draft = store_->LoadDraft("acme", "greet");
  ASSERT_TRUE(draft.ok() && draft->has_value());
  EXPECT_EQ((*draft)->version, "draft-2");
  EXPECT_EQ((*draft)->files[0].content, "two");
  EXPECT_FALSE(store_->LoadVersion("acme", "greet", "draft-1")->has_value());

  // Publishing another version keeps the draft.
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("1.1.0")).ok());
  EXPECT_EQ(store_->ListVersions("acme", "greet")->size(), 3u);

  // The draft itself can be published under its label.
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("draft-2", "PUBLISHED", "two")).ok());
  EXPECT_FALSE(store_->LoadDraft("acme", "greet")->has_value());
}

TEST_F(StoreTest, Collections) {
  ASSERT_TRUE(store_->PutPrompt("acme", {"zeta", "", "LLM", "PRIVATE"}).ok());
  ASSERT_TRUE(store_->PutCollection("acme", "starter", {"zeta", "greet"}).ok());
  auto members = store_->CollectionMembers("acme", "starter");
  ASSERT_TRUE(members.ok() && members->has_value());
  EXPECT_EQ(**members, (std::vector<std::string>{"zeta", "greet"}));

  ASSERT_TRUE(store_->PutCollection("acme", "starter", {"greet"}).ok());
  EXPECT_EQ(**store_->CollectionMembers("acme", "starter"), (std::vector<std::string>{"greet"}));
  EXPECT_FALSE(store_->CollectionMembers("acme", "other")->has_value());

  auto bad = store_->PutCollection("acme", "starter", {"greet", "ghost"});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "prompt \"ghost\" not found");
  EXPECT_EQ(**store_->CollectionMembers("acme", "starter"), (std::vector<std::string>{"greet"}));
}

TEST_F(StoreTest, InvalidValuesAreRefused) {
  auto visibility = store_->PutPrompt("acme", {"x", "", "LLM", "public"});
  ASSERT_FALSE(visibility.ok());
  EXPECT_EQ(visibility.error().Text(), "invalid visibility \"public\" (want PUBLIC or PRIVATE)");
  auto status = store_->PutVersion("acme", "greet", version("1.0.0", "ARCHIVED"));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "invalid status \"ARCHIVED\" (want PUBLISHED or DRAFT)");
}

}  // namespace
}  // namespace cuecard::registry::store
