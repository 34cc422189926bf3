/*
 * Tests for the registry store, each run against a fresh SQLite file in its own temporary
 * directory. The fixture opens the store, adds a workspace and one public prompt, and closes the
 * store before deleting the directory. The tests cover schema creation and migration, workspaces
 * and API keys, and prompt versions with their files and tool pins. They also cover drafts,
 * collections, user keys and memberships, and the device-login flow, whose calls pass the current
 * time explicitly so that intervals and expiry can be traced with plain numbers.
 */
#include "registry/store/store.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/fs.h"

namespace cuecard::registry::store {
namespace {

using base::JSONValue;

// Fixture shared by every test: gives each test its own database path and an open store that
// already holds workspace "acme" and prompt "greet".
class StoreTest : public ::testing::Test {
 protected:
  // ASSERT inside SetUp stops the test before its body runs, so no test starts with a half-built
  // store.
  void SetUp() override {
    char dir[] = "/tmp/registry_store_XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in the buffer, so dir holds the created directory's
    // real name once it returns non-null.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/registry.db";
    auto store = Store::Open(path_);
    ASSERT_TRUE(store.ok()) << store.error().Text();
    store_ = std::move(*store);
    ASSERT_TRUE(store_->CreateWorkspace("acme").ok());
    // The fourth field is the visibility, which must be exactly PUBLIC or PRIVATE, as
    // InvalidValuesAreRefused shows.
    ASSERT_TRUE(store_->PutPrompt("acme", {"greet", "Says hello", "LLM", "PUBLIC"}).ok());
  }
  void TearDown() override {
    // The store is closed first so the database file is no longer in use when its directory is
    // removed.
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Builds a version record with fixed metadata and two files; only the label, status and the
  // first file's content vary, so two calls with equal arguments describe identical content.
  static VersionRecord version(std::string label, std::string status = "PUBLISHED", std::string content = "Hi") {
    VersionRecord v{std::move(label), std::move(status)};
    v.metadata = {{"team", "core"}};
    // The first file fills in the JSON-valued fields and the second leaves them at their defaults,
    // so round-trip comparisons cover both forms.
    v.files = {{"main", std::move(content), true, "TEXT", {{"type", "object"}}, nullptr, JSONValue::array()},
               {"footer", "bye", false, "TEXT"}};
    return v;
  }

  std::string dir_;
  std::string path_;
  std::unique_ptr<Store> store_;
};

// Checks that a fresh file gets the current schema version and that a file claiming a newer schema
// is refused with the path in the message.
TEST_F(StoreTest, SchemaIsCreatedOnceAndNewerSchemasAreRefused) {
  EXPECT_EQ(*store_->SchemaVersion(), Store::kSchemaVersion);
  // Closing before reopening means the second Open reads the file from disk rather than sharing
  // the open handle.
  store_.reset();
  // Reopening keeps the data and does not migrate again.
  auto again = Store::Open(path_);
  ASSERT_TRUE(again.ok()) << again.error().Text();
  EXPECT_TRUE(*(*again)->WorkspaceExists("acme"));
  // The store is closed before the raw sqlite3 handle edits the version table, so the two
  // connections never write at the same time.
  again->reset();

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  // Writes a version the test expects to exceed kSchemaVersion; Open must then fail instead of
  // reading tables it does not understand.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  auto newer = Store::Open(path_);
  ASSERT_FALSE(newer.ok());
  EXPECT_EQ(newer.error().Text(), "opening database " + path_ + ": database schema version 7 is newer than this program's " +
                                    std::to_string(Store::kSchemaVersion));
}

TEST_F(StoreTest, WorkspacesAndKeys) {
  auto again = store_->CreateWorkspace("acme");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().Text(), "workspace \"acme\" already exists");
  // EnsureWorkspace succeeds on an existing workspace where CreateWorkspace reports a duplicate.
  EXPECT_TRUE(store_->EnsureWorkspace("acme").ok());

  ASSERT_TRUE(store_->PutAPIKey("acme", "secret-1").ok());
  auto key = store_->LookupAPIKey("secret-1");
  ASSERT_TRUE(key.ok() && key->has_value());
  EXPECT_EQ((*key)->workspace, "acme");
  EXPECT_FALSE((*key)->revoked);
  // An unknown key is not an error: the lookup succeeds with an empty optional.
  EXPECT_FALSE(store_->LookupAPIKey("secret-2")->has_value());

  // Putting the same key again with the flag set updates the existing row to revoked instead of
  // adding a second one.
  ASSERT_TRUE(store_->PutAPIKey("acme", "secret-1", true).ok());
  EXPECT_TRUE((*store_->LookupAPIKey("secret-1"))->revoked);

  auto missing = store_->PutAPIKey("nobody", "k");
  ASSERT_FALSE(missing.ok());
  // A missing workspace is reported with the kNotFound kind, which callers can test separately
  // from the message text.
  EXPECT_TRUE(missing.error().Is(base::ErrorKind::kNotFound));
  EXPECT_EQ(missing.error().Text(), "workspace \"nobody\" not found");

  // Only the digest reaches the file.
  store_.reset();
  auto bytes = base::ReadFile(path_);
  ASSERT_TRUE(bytes.ok());
  // The write-ahead log may still hold rows not yet copied into the main file, so both are
  // searched; a missing log is treated as empty.
  auto wal = base::ReadFile(path_ + "-wal");
  std::string all = *bytes + (wal.ok() ? *wal : "");
  EXPECT_EQ(all.find("secret-1"), std::string::npos);
  // The stored form is HashKey of the raw key, which is also how LookupAPIKey must find it.
  EXPECT_NE(all.find(HashKey("secret-1")), std::string::npos);
}

TEST_F(StoreTest, NewKeysAreRandomAndWellFormed) {
  auto a = NewAPIKey();
  auto b = NewAPIKey();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  // The prefix "cck_" is 4 characters and the random part 64 more, giving 68 in all.
  EXPECT_EQ(a->size(), 4u + 64u);
  EXPECT_TRUE(a->starts_with("cck_"));
}

// A version that pins tools, sets a model config and carries two files must come back equal field
// by field.
TEST_F(StoreTest, VersionRoundTripKeepsFilesPinsAndJSON) {
  ASSERT_TRUE(store_->PutTool("acme", "search", "Searches").ok());
  // The tool version must exist before a prompt version can pin it; PutVersion rejects unknown
  // pins.
  ToolVersionRecord tool{"1.2.0", "PUBLISHED", "Search the web", {{"type", "object"}}, nullptr, {{"owner", "x"}}};
  ASSERT_TRUE(store_->PutToolVersion("acme", "search", tool).ok());

  VersionRecord v = version("1.0.0");
  v.model_config = {{"provider", "openai"}, {"model", "gpt"}, {"parameters", {{"temperature", 0.5}}}};
  // The pins are given out of alias order on purpose: loading returns them sorted by alias, so
  // a_first comes first.
  v.tools = {{"web_search", "acme", "search", "1.2.0"}, {"a_first", "acme", "search", "1.2.0"}};
  ASSERT_TRUE(store_->PutVersion("acme", "greet", v).ok());

  auto loaded = store_->LoadVersion("acme", "greet", "1.0.0");
  ASSERT_TRUE(loaded.ok() && loaded->has_value()) << (loaded.ok() ? "" : loaded.error().Text());
  const VersionRecord& got = **loaded;
  EXPECT_EQ(got.metadata, v.metadata);
  EXPECT_EQ(got.model_config, v.model_config);
  // The helper never sets output_schema, so it must load back as JSON null rather than as an empty
  // object.
  EXPECT_TRUE(got.output_schema.is_null());
  ASSERT_EQ(got.files.size(), 2u);
  EXPECT_EQ(got.files, v.files);
  ASSERT_EQ(got.tools.size(), 2u);
  EXPECT_EQ(got.tools[0].alias, "a_first");
  EXPECT_EQ(got.tools[1].alias, "web_search");
  // Each loaded pin carries the full pinned tool version, which must equal the record written
  // earlier.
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

// A published version can be rewritten only with identical content; any other change is refused
// and the stored content stays.
TEST_F(StoreTest, PublishedVersionsNeverChange) {
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("1.0.0")).ok());
  auto before = store_->ListVersions("acme", "greet");
  ASSERT_TRUE(before.ok());

  // The same content again is a no-op: the timestamps stay.
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("1.0.0")).ok());
  auto after = store_->ListVersions("acme", "greet");
  ASSERT_EQ(after->size(), 1u);
  // updated_at is unchanged, showing that the identical second put wrote nothing.
  EXPECT_EQ((*after)[0].updated_at, (*before)[0].updated_at);

  struct Case {
    const char* name;
    VersionRecord change;
  };
  // One case changes the first file's content and one changes only the status; both must fail with
  // the same message.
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
  // After both refused writes the first file still holds the helper's default content "Hi".
  EXPECT_EQ((*store_->LoadVersion("acme", "greet", "1.0.0"))->files[0].content, "Hi");
}

// A prompt keeps at most one draft: a put with a new draft label replaces the earlier draft, label
// and all.
TEST_F(StoreTest, OneDraftPerPromptReplacedWhole) {
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("1.0.0")).ok());
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("draft-1", "DRAFT", "one")).ok());
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("draft-2", "DRAFT", "two")).ok());

  auto draft = store_->LoadDraft("acme", "greet");
  ASSERT_TRUE(draft.ok() && draft->has_value());
  EXPECT_EQ((*draft)->version, "draft-2");
  EXPECT_EQ((*draft)->files[0].content, "two");
  // The earlier draft label no longer resolves at all, so the old draft was replaced rather than
  // kept beside the new one.
  EXPECT_FALSE(store_->LoadVersion("acme", "greet", "draft-1")->has_value());

  // Publishing another version keeps the draft.
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("1.1.0")).ok());
  // The three are 1.0.0, draft-2 and 1.1.0.
  EXPECT_EQ(store_->ListVersions("acme", "greet")->size(), 3u);

  // The draft itself can be published under its label.
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("draft-2", "PUBLISHED", "two")).ok());
  // Putting the draft's label with PUBLISHED status turns it into a published version, so no draft
  // remains.
  EXPECT_FALSE(store_->LoadDraft("acme", "greet")->has_value());
}

TEST_F(StoreTest, Collections) {
  ASSERT_TRUE(store_->PutPrompt("acme", {"zeta", "", "LLM", "PRIVATE"}).ok());
  ASSERT_TRUE(store_->PutCollection("acme", "starter", {"zeta", "greet"}).ok());
  auto members = store_->CollectionMembers("acme", "starter");
  ASSERT_TRUE(members.ok() && members->has_value());
  // Members come back in the order given, not sorted: zeta stays before greet.
  EXPECT_EQ(**members, (std::vector<std::string>{"zeta", "greet"}));

  // Putting a collection again replaces its member list whole.
  ASSERT_TRUE(store_->PutCollection("acme", "starter", {"greet"}).ok());
  EXPECT_EQ(**store_->CollectionMembers("acme", "starter"), (std::vector<std::string>{"greet"}));
  // An unknown collection is an empty optional, not an error.
  EXPECT_FALSE(store_->CollectionMembers("acme", "other")->has_value());

  auto bad = store_->PutCollection("acme", "starter", {"greet", "ghost"});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "prompt \"ghost\" not found");
  // The refused put left the earlier member list untouched, so the member check ran before
  // anything was replaced.
  EXPECT_EQ(**store_->CollectionMembers("acme", "starter"), (std::vector<std::string>{"greet"}));
}

TEST_F(StoreTest, InvalidValuesAreRefused) {
  // Visibility is case-sensitive: lowercase "public" is refused.
  auto visibility = store_->PutPrompt("acme", {"x", "", "LLM", "public"});
  ASSERT_FALSE(visibility.ok());
  EXPECT_EQ(visibility.error().Text(), "invalid visibility \"public\" (want PUBLIC or PRIVATE)");
  auto status = store_->PutVersion("acme", "greet", version("1.0.0", "ARCHIVED"));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "invalid status \"ARCHIVED\" (want PUBLISHED or DRAFT)");
}

}  // namespace
}  // namespace cuecard::registry::store

namespace cuecard::registry::store {
namespace {

// Builds a file at schema 1 through the store itself, adds version rows the way that schema stored
// them, and checks that reopening migrates both data and behaviour.
TEST_F(StoreTest, FilesOfTheFirstSchemaAreMigratedWithTheirData) {
  store_.reset();
  std::string old_path = dir_ + "/old.db";
  {
    // The second argument makes Open build the schema only up to version 1, as the check on the
    // next line confirms.
    auto old = Store::Open(old_path, 1);
    ASSERT_TRUE(old.ok()) << old.error().Text();
    EXPECT_EQ(*(*old)->SchemaVersion(), 1);
    ASSERT_TRUE((*old)->CreateWorkspace("acme").ok());
    ASSERT_TRUE((*old)->PutAPIKey("acme", "acme-key").ok());
    ASSERT_TRUE((*old)->PutPrompt("acme", {"greet", "", "LLM", "PUBLIC"}).ok());
  }
  // Versions of the first schema had no README: written as that program did.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(old_path.c_str(), &db), SQLITE_OK);
  // prompt_id 1 is the row of "greet", the only prompt in this fresh file; the rows set no README
  // column.
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO prompt_versions (prompt_id, version, status, fingerprint) "
                         "VALUES (1, '1.0.0', 'PUBLISHED', 'x'), (1, 'draft', 'DRAFT', 'y')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  auto store = Store::Open(old_path);
  ASSERT_TRUE(store.ok()) << store.error().Text();
  Store& s = **store;
  EXPECT_EQ(*s.SchemaVersion(), Store::kSchemaVersion);
  EXPECT_EQ((*s.LookupAPIKey("acme-key"))->workspace, "acme");
  auto loaded = s.LoadVersion("acme", "greet", "1.0.0");
  ASSERT_TRUE(loaded.ok() && *loaded);
  EXPECT_EQ((*loaded)->readme, "");
  // The migrated draft row can still be published under a new label.
  EXPECT_EQ(s.PublishDraft("acme", "greet", "1.0.1").ok(), true);
  // Settings from later schemas read as their defaults in a migrated workspace.
  EXPECT_FALSE(*s.CLIPublishing("acme"));
  EXPECT_TRUE(s.PutUser("ann@example.com").ok());
  EXPECT_TRUE(s.PutMember("acme", "ann@example.com", "owner").ok());
}

TEST_F(StoreTest, DraftsArePublishedDeletedAndEditedInPlace) {
  ASSERT_TRUE(store_->PutVersion("acme", "greet", version("1.0.0")).ok());
  auto draft = version("1.0.1-draft.0", "DRAFT");
  draft.readme = "# Greet";
  ASSERT_TRUE(store_->PutVersion("acme", "greet", draft).ok());
  auto first = *store_->LoadDraft("acme", "greet");
  draft.files[0].content = "Hello";
  ASSERT_TRUE(store_->PutVersion("acme", "greet", draft).ok());
  auto edited = *store_->LoadDraft("acme", "greet");
  // Editing the draft in place keeps its created_at; only the content changes.
  EXPECT_EQ(edited->created_at, first->created_at);
  EXPECT_EQ(edited->files[0].content, "Hello");
  // The README survives the edit even though the second put only changed the file content.
  EXPECT_EQ(edited->readme, "# Greet");

  ASSERT_TRUE(store_->PutEvalYaml("acme", "greet", "1.0.1-draft.0", "description: x\n").ok());
  ASSERT_TRUE(store_->PublishDraft("acme", "greet", "1.1.0").ok());
  EXPECT_FALSE(*store_->LoadDraft("acme", "greet"));
  auto published = *store_->LoadVersion("acme", "greet", "1.1.0");
  ASSERT_TRUE(published);
  EXPECT_EQ(published->status, "PUBLISHED");
  EXPECT_EQ(published->files[0].content, "Hello");
  // The eval YAML attached to the draft label moves with it to the published label 1.1.0.
  EXPECT_EQ(**store_->EvalYaml("acme", "greet", "1.1.0"), "description: x\n");
  // Once published, the draft is gone, so a second publish reports that there is no draft.
  EXPECT_EQ(store_->PublishDraft("acme", "greet", "1.2.0").error().Text(), "prompt \"greet\" has no draft");
  // Deleting a draft that does not exist succeeds and reports false.
  EXPECT_FALSE(*store_->DeleteDraft("acme", "greet"));

  EXPECT_EQ(*store_->CountDraft("acme", "greet"), 0);
  EXPECT_EQ(*store_->CountDraft("acme", "greet"), 1);
}

// User keys are found by their raw value, belong to one user, and can be revoked only by that
// user.
TEST_F(StoreTest, UserKeysAreStoredAsDigestsAndRevokedOnce) {
  ASSERT_TRUE(store_->PutUser("ann@example.com").ok());
  ASSERT_TRUE(store_->PutUser("bob@example.com").ok());
  auto key = store_->PutUserAPIKey("ann@example.com", "cck_ann", "laptop");
  ASSERT_TRUE(key.ok()) << key.error().Text();
  auto other = store_->PutUserAPIKey("bob@example.com", "cck_bob", "");
  ASSERT_TRUE(other.ok());
  // Creating a key for an unknown user fails with the user named in the message.
  EXPECT_EQ(store_->PutUserAPIKey("eve@example.com", "k", "").error().Text(), "user \"eve@example.com\" not found");

  auto found = *store_->LookupUserAPIKey("cck_ann");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->user.email, "ann@example.com");
  EXPECT_EQ(found->label, "laptop");
  EXPECT_FALSE(*store_->LookupUserAPIKey("cck_unknown"));

  // Only the key's owner can revoke it; a second revoke reports false.
  auto foreign = store_->RevokeUserAPIKey(other->user.id, key->id);
  ASSERT_FALSE(foreign.ok());
  EXPECT_TRUE(foreign.error().Is(base::ErrorKind::kNotFound));
  EXPECT_EQ(foreign.error().Text(), "API key \"" + key->id + "\" not found");
  EXPECT_TRUE(*store_->RevokeUserAPIKey(key->user.id, key->id));
  // Revoking an already revoked key succeeds but returns false.
  EXPECT_FALSE(*store_->RevokeUserAPIKey(key->user.id, key->id));
  EXPECT_TRUE((*store_->LookupUserAPIKey("cck_ann"))->revoked);

  ASSERT_TRUE(store_->PutMember("acme", "ann@example.com", "admin").ok());
  EXPECT_EQ(**store_->MemberRole("acme", key->user.id), "admin");
  // A user who is not a member gets an empty optional, not an error.
  EXPECT_FALSE(*store_->MemberRole("acme", other->user.id));
  // Roles are checked against owner, admin and member.
  EXPECT_EQ(store_->PutMember("acme", "ann@example.com", "king").error().Text(),
            "invalid role \"king\" (want owner, admin or member)");
}

// Walks one grant through polling, approval, issue and reuse, then checks denial, expiry and
// unknown codes.
TEST_F(StoreTest, DeviceLoginGoesFromPendingToOneIssuedKey) {
  using State = DevicePoll::State;
  ASSERT_TRUE(store_->PutUser("ann@example.com").ok());
  // Judging by the calls below, the arguments are the key label, a poll interval of 5, a lifetime
  // of 600 and the start time 1000.
  auto grant = store_->StartDeviceLogin("laptop (linux)", 5, 600, 1000);
  ASSERT_TRUE(grant.ok()) << grant.error().Text();
  // The user code has nine characters with a dash at index 4, so it reads as two groups of four.
  EXPECT_EQ(grant->user_code.size(), 9u);
  EXPECT_EQ(grant->user_code[4], '-');

  struct Step {
    const char* name;
    std::int64_t now;
    State want;
  };
  // Each poll moves the last poll time, so slow_down counts from the
  // previous poll, not from the start.
  for (const Step& step : {Step{"at once", 1001, State::kSlowDown}, Step{"after the interval", 1006, State::kPending},
                           Step{"too soon again", 1008, State::kSlowDown}}) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(store_->PollDeviceLogin(grant->device_code, step.now)->state, step.want);
  }
  std::string lower = grant->user_code;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  // The approval is given in lowercase, so user codes are matched without regard to case.
  ASSERT_TRUE(store_->DecideDeviceLogin(lower, true, "ann@example.com", 1010).ok());
  EXPECT_EQ(store_->DecideDeviceLogin(grant->user_code, false, "", 1011).error().Text(),
            "code \"" + grant->user_code + "\" was already approved");
  auto issued = store_->PollDeviceLogin(grant->device_code, 1020);
  ASSERT_TRUE(issued.ok());
  EXPECT_EQ(issued->state, State::kIssued);
  EXPECT_EQ(issued->key.label, "laptop (linux)");
  auto key = *store_->LookupUserAPIKey(issued->api_key);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->user.email, "ann@example.com");
  // The key is handed out by a single poll; later polls report kUsed and carry no key.
  EXPECT_EQ(store_->PollDeviceLogin(grant->device_code, 1030)->state, State::kUsed);
  EXPECT_EQ(store_->PollDeviceLogin("dc_nothing", 1030)->state, State::kUnknown);

  auto denied = *store_->StartDeviceLogin("", 5, 600, 2000);
  ASSERT_TRUE(store_->DecideDeviceLogin(denied.user_code, false, "", 2001).ok());
  EXPECT_EQ(store_->PollDeviceLogin(denied.device_code, 2010)->state, State::kDenied);

  auto late = *store_->StartDeviceLogin("", 5, 600, 3000);
  EXPECT_EQ(store_->DecideDeviceLogin(late.user_code, true, "ann@example.com", 3600).error().Text(),
            "code \"" + late.user_code + "\" has expired");
  // Decided at 3600 = 3000 + 600, the code counts as expired already at that instant.
  EXPECT_EQ(store_->PollDeviceLogin(late.device_code, 3600)->state, State::kExpired);
  EXPECT_EQ(store_->DecideDeviceLogin("NOPE-NOPE", true, "ann@example.com", 3000).error().Text(),
            "code \"NOPE-NOPE\" not found");
}

// What the registry's deny command does to a code in each state: only a
// pending code can be denied, and a denied one can no longer be decided.
TEST_F(StoreTest, DenyingDecidesOnlyPendingCodes) {
  using State = DevicePoll::State;
  ASSERT_TRUE(store_->PutUser("ann@example.com").ok());
  auto denied = *store_->StartDeviceLogin("", 5, 600, 1000);
  std::string lower = denied.user_code;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  ASSERT_TRUE(store_->DecideDeviceLogin(lower, false, "", 1001).ok());
  // Polled too soon it still says slow down; after that it says denied, every
  // time, and never hands out a key.
  EXPECT_EQ(store_->PollDeviceLogin(denied.device_code, 1002)->state, State::kSlowDown);
  EXPECT_EQ(store_->PollDeviceLogin(denied.device_code, 1010)->state, State::kDenied);
  EXPECT_EQ(store_->PollDeviceLogin(denied.device_code, 1020)->state, State::kDenied);

  auto approved = *store_->StartDeviceLogin("", 5, 600, 1000);
  ASSERT_TRUE(store_->DecideDeviceLogin(approved.user_code, true, "ann@example.com", 1001).ok());
  // Started at 400, its lifetime ends at 400 + 600 = 1000, before the decisions at 1100.
  auto expired = *store_->StartDeviceLogin("", 5, 600, 400);

  struct Case {
    const char* name;
    std::string code;
    bool approve;
    std::string error;
  };
  const Case cases[] = {
      {"deny a denied code", denied.user_code, false, "code \"" + denied.user_code + "\" was already denied"},
      {"approve a denied code", denied.user_code, true, "code \"" + denied.user_code + "\" was already denied"},
      {"deny an approved code", approved.user_code, false,
       "code \"" + approved.user_code + "\" was already approved"},
      {"deny an expired code", expired.user_code, false, "code \"" + expired.user_code + "\" has expired"},
      {"deny an unknown code", "NOPE-NOPE", false, "code \"NOPE-NOPE\" not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An approver email is given only when approving; denials pass an empty one.
    auto st = store_->DecideDeviceLogin(c.code, c.approve, c.approve ? "ann@example.com" : "", 1100);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().Text(), c.error);
  }
  // The refused decisions changed nothing: the denied code stays denied and the approved code
  // still issues its key.
  EXPECT_EQ(store_->PollDeviceLogin(denied.device_code, 1030)->state, State::kDenied);
  EXPECT_EQ(store_->PollDeviceLogin(approved.device_code, 1030)->state, State::kIssued);
}

}  // namespace
}  // namespace cuecard::registry::store
