/*
 * Exercises Key and the Cache made by New against a fresh directory under the system temp path. It
 * covers directory creation and modes, storing and loading records, refusing keys that would leave
 * the directory, removing entries and pruning to a keep set. The fixture sets the umask to 022 so
 * the mode checks are predictable, then restores it and deletes the tree afterwards. Errors are
 * compared by their full text, so wrapping prefixes and Quote's escaping are part of what is
 * checked.
 */
#include "cache/cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/fs.h"
#include "base/text.h"

namespace cuecard::cache {
namespace {

using generator::PromptData;

// Builds a record with one entrypoint file; only Ref, Name and Version vary, so they alone decide
// the cache key.
PromptData record(std::string ref, std::string name, std::string version) {
  PromptData data;
  data.Ref = std::move(ref);
  data.Name = std::move(name);
  data.Version = std::move(version);
  data.Description = "Says <hi>";
  data.Status = "PUBLISHED";
  data.Files = std::vector<generator::PromptFile>{{.Name = "main",
                                                   .Content = "Hi {{name}}\n",
                                                   .IsEntrypoint = true,
                                                   .InputSchema = std::nullopt,
                                                   .SchemaWarnings = std::nullopt,
                                                   .Format = "",
                                                   .OptionInputSchema = std::nullopt}};
  return data;
}

// A failed marshal is reported and becomes an empty string, so the comparison that follows fails
// instead of reading an error as a value.
std::string marshal(const PromptData& data) {
  auto text = generator::MarshalPromptData(data);
  EXPECT_TRUE(text.ok()) << text.error().Text();
  return text.ok() ? *text : std::string();
}

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time from sharing a tree.
    root_ = (std::filesystem::temp_directory_path() / ("cache_test_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(root_);
    // With umask 022, the 0755 and 0644 modes requested by New and Store survive unchanged; the
    // old mask is restored in TearDown.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    std::filesystem::remove_all(root_);
  }

  Cache open(const std::string& dir) {
    auto cache = New(dir);
    EXPECT_TRUE(cache.ok()) << cache.error().Text();
    return std::move(cache).value();
  }

  void touch(const std::string& path, const std::string& text = "{}") const {
    std::ofstream(path, std::ios::binary) << text;
  }

  // The tests compare this listing against vectors written in name order.
  std::vector<std::string> list(const std::string& dir) const {
    auto names = base::ReadDir(dir);
    EXPECT_TRUE(names.ok()) << names.error().Text();
    return names.ok() ? *names : std::vector<std::string>();
  }

  std::string root_;
  mode_t old_umask_ = 0;
};

TEST(KeyTest, Forms) {
  struct Case {
    std::string ref, name, version, want;
  };
  // Every '/' of the reference becomes "__"; an empty reference falls back to the name, whose
  // slashes are replaced the same way.
  const std::vector<Case> cases = {
      {"@acme/greeting", "greeting", "1.2.0", "@acme__greeting@1.2.0"},
      {"@acme/team/x", "team/x", "2.0.0", "@acme__team__x@2.0.0"},
      {"", "greeting", "1.0.0", "greeting@1.0.0"},
      {"", "a/b", "1.0.0-rc.1", "a__b@1.0.0-rc.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Key(c.ref, c.name, c.version), c.want);
  }
}

TEST_F(CacheTest, NewCreatesTheDirectory) {
  // Two missing parents must be created along with the cache directory itself.
  const std::string dir = root_ + "/a/b/.cuecard";
  Cache cache = open(dir);
  EXPECT_EQ(cache.Dir(), dir);
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // Opening a directory that already exists succeeds.
  EXPECT_TRUE(New(dir).ok());  // an existing directory is fine

  touch(root_ + "/file");
  auto failed = New(root_ + "/file/.cuecard");
  ASSERT_FALSE(failed.ok());
  // A regular file in the middle of the path makes the directory creation fail, and New adds its
  // "creating cache dir" prefix.
  EXPECT_EQ(failed.error().Text(), "creating cache dir: mkdir " + root_ + "/file: not a directory");
}

TEST_F(CacheTest, StoreThenLoad) {
  Cache cache = open(root_ + "/.cuecard");
  const PromptData data = record("@acme/greeting", "greeting", "1.2.0");
  ASSERT_TRUE(cache.Store(data).ok());

  const std::string file = root_ + "/.cuecard/@acme__greeting@1.2.0.json";
  auto text = base::ReadFile(file);
  ASSERT_TRUE(text.ok()) << text.error().Text();
  // The file holds exactly the marshaled record, with no trailing newline added.
  EXPECT_EQ(*text, marshal(data));
  EXPECT_NE(text->back(), '\n');
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Load takes the key, not the file name; the cache adds the ".json" suffix.
  auto loaded = cache.Load("@acme__greeting@1.2.0");
  ASSERT_TRUE(loaded.ok()) << loaded.error().Text();
  EXPECT_EQ(marshal(*loaded), marshal(data));

  // A second store of the same version replaces the file.
  PromptData changed = data;
  changed.Description = "Says bye";
  ASSERT_TRUE(cache.Store(changed).ok());
  EXPECT_EQ(*base::ReadFile(file), marshal(changed));
  // Replacing the entry leaves no extra file beside it.
  EXPECT_EQ(list(cache.Dir()), std::vector<std::string>{"@acme__greeting@1.2.0.json"});
}

TEST_F(CacheTest, StoreRefusesBeforeWriting) {
  struct Case {
    std::string name;
    PromptData data;
    std::string want;
  };
  // Each case must fail validation. The strings holding NUL are built with explicit lengths
  // because a literal would end at the NUL, and Quote shows NUL as \x00 and a backslash doubled.
  // In the reference case the version is valid, so the key check is what catches the backslash.
  const std::vector<Case> cases = {
      {"empty version", record("@acme/x", "x", ""), "cache: cannot store prompt \"x\" with empty version"},
      {"version climbing out", record("@acme/x", "x", "../../outside"),
       "cache: invalid version \"../../outside\""},
      {"version with backslash", record("@acme/x", "x", "1.0\\..\\.."),
       "cache: invalid version \"1.0\\\\..\\\\..\""},
      {"version dot dot", record("@acme/x", "x", ".."), "cache: invalid version \"..\""},
      {"version dot", record("@acme/x", "x", "."), "cache: invalid version \".\""},
      {"version with NUL", record("@acme/x", "x", std::string("1.0\0/x", 6)),
       "cache: invalid version \"1.0\\x00/x\""},
      {"reference with backslash", record("@acme\\..\\x", "x", "1.0.0"),
       "cache: invalid reference \"@acme\\\\..\\\\x\""},
      {"name with NUL", record("", std::string("x\0y", 3), "1.0.0"), "cache: invalid reference \"x\\x00y\""},
  };
  Cache cache = open(root_ + "/.cuecard");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto status = cache.Store(c.data);
    ASSERT_FALSE(status.ok());
    // Validation errors are plain errors, not system errors with a kind of their own.
    EXPECT_EQ(status.error().Kind(), base::ErrorKind::kGeneric);
    EXPECT_EQ(status.error().Text(), c.want);
  }
  // Nothing was written inside the cache directory or beside it.
  EXPECT_TRUE(list(cache.Dir()).empty());
  EXPECT_EQ(list(root_), std::vector<std::string>{".cuecard"});
}

TEST_F(CacheTest, StoreWriteFailureIsReturnedUnchanged) {
  Cache cache = open(root_ + "/.cuecard");
  // Deleting the directory makes the atomic write fail; the error keeps kNotFound and gets no
  // prefix from Store.
  std::filesystem::remove_all(cache.Dir());
  auto status = cache.Store(record("@acme/x", "x", "1.0.0"));
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().Is(base::ErrorKind::kNotFound));
  EXPECT_EQ(status.error().Text(),
            "open " + root_ + "/.cuecard/@acme__x@1.0.0.json: no such file or directory");
}

TEST_F(CacheTest, LoadErrors) {
  Cache cache = open(root_ + "/.cuecard");
  // A truncated JSON document, so the file exists but cannot be parsed.
  touch(root_ + "/.cuecard/@acme__broken@1.0.0.json", "{\"Name\": ");

  auto missing = cache.Load("@acme__x@1.0.0");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().Is(base::ErrorKind::kNotFound));
  EXPECT_EQ(missing.error().Text(), "reading cached prompt \"@acme__x@1.0.0\": open " + root_ +
                                        "/.cuecard/@acme__x@1.0.0.json: no such file or directory");

  auto broken = cache.Load("@acme__broken@1.0.0");
  ASSERT_FALSE(broken.ok());
  // A parse failure must not look like a missing entry.
  EXPECT_FALSE(broken.error().Is(base::ErrorKind::kNotFound));
  // The expected text comes from UnmarshalPromptData itself, so the test does not depend on the
  // parser's wording.
  EXPECT_EQ(broken.error().Text(), "parsing cached prompt \"@acme__broken@1.0.0\": " +
                                       generator::UnmarshalPromptData("{\"Name\": ").error().Text());
}

TEST_F(CacheTest, KeysOutsideTheDirectoryAreRefused) {
  Cache cache = open(root_ + "/.cuecard");
  // A file the bad keys would name if they were followed.
  touch(root_ + "/victim.json");
  // This is the file the key ".." would name if it were accepted; it must survive.
  touch(root_ + "/.cuecard/..json");
  // Load and Remove both refuse slashes, backslashes, NUL, ".", ".." and the empty key before any
  // path is built.
  const std::vector<std::string> keys = {"../victim", "sub/../../victim",    "..", ".", "",
                                         "a\\b",      std::string("x\0y", 3)};
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    const std::string want = "cache: invalid key " + base::Quote(key);
    auto loaded = cache.Load(key);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().Text(), want);
    auto removed = cache.Remove(key);
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().Text(), want);
  }
  EXPECT_TRUE(base::Exists(root_ + "/victim.json"));
  EXPECT_TRUE(base::Exists(root_ + "/.cuecard/..json"));
}

TEST_F(CacheTest, Remove) {
  Cache cache = open(root_ + "/.cuecard");
  ASSERT_TRUE(cache.Store(record("@acme/x", "x", "1.0.0")).ok());
  ASSERT_TRUE(cache.Store(record("@acme/x", "x", "2.0.0")).ok());

  EXPECT_TRUE(cache.Remove("@acme__x@1.0.0").ok());
  // ENOENT counts as success, so removing the same key twice is fine.
  EXPECT_TRUE(cache.Remove("@acme__x@1.0.0").ok());  // already gone
  EXPECT_EQ(list(cache.Dir()), std::vector<std::string>{"@acme__x@2.0.0.json"});

  // A directory in the place of a file cannot be removed while it has content.
  std::filesystem::create_directories(root_ + "/.cuecard/@acme__d@1.0.0.json/inner");
  auto status = cache.Remove("@acme__d@1.0.0");
  ASSERT_FALSE(status.ok());
  // Removing the non-empty directory fails with "directory not empty", and the text carries both
  // the system error and Remove's prefix.
  EXPECT_EQ(status.error().Text(), "removing cached prompt \"@acme__d@1.0.0\": remove " + root_ +
                                       "/.cuecard/@acme__d@1.0.0.json: directory not empty");
}

TEST_F(CacheTest, PruneTo) {
  struct Case {
    std::string name;
    std::set<std::string> keep;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"keeps the set",
       {"@acme__a@1.0.0", "@acme__gone@9.9.9"},
       {"@acme__a@1.0.0.json", "notes.txt", "sub", "sub.json"}},
      {"empty set", {}, {"notes.txt", "sub", "sub.json"}},
      {"keeps all",
       {"@acme__a@1.0.0", "@acme__a@2.0.0", "@acme__b@1.0.0", ""},
       {".json", "@acme__a@1.0.0.json", "@acme__a@2.0.0.json", "@acme__b@1.0.0.json", "notes.txt", "sub",
        "sub.json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directory, so earlier prunes cannot affect later ones.
    const std::string dir = root_ + "/" + c.name;
    Cache cache = open(dir);
    for (const char* version : {"1.0.0", "2.0.0"})
      ASSERT_TRUE(cache.Store(record("@acme/a", "a", version)).ok());
    ASSERT_TRUE(cache.Store(record("@acme/b", "b", "1.0.0")).ok());
    touch(dir + "/.json");
    touch(dir + "/notes.txt");
    std::filesystem::create_directories(dir + "/sub");
    // This file inside sub must survive, because pruning looks only at the top level.
    touch(dir + "/sub/@acme__c@1.0.0.json");
    std::filesystem::create_directories(dir + "/sub.json");

    ASSERT_TRUE(cache.PruneTo(c.keep).ok());
    EXPECT_EQ(list(dir), c.left);
    EXPECT_EQ(list(dir + "/sub"), std::vector<std::string>{"@acme__c@1.0.0.json"});
  }
}

TEST_F(CacheTest, PruneToMissingDirectory) {
  Cache cache = open(root_ + "/.cuecard");
  std::filesystem::remove_all(cache.Dir());
  // With the directory gone, listing fails, and its kNotFound kind survives the "reading cache
  // dir" prefix.
  auto status = cache.PruneTo({});
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().Is(base::ErrorKind::kNotFound));
  EXPECT_EQ(status.error().Text(),
            "reading cache dir: open " + root_ + "/.cuecard: no such file or directory");
}

}  // namespace
}  // namespace cuecard::cache
