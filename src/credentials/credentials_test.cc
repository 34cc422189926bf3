/*
 * Tests the credentials functions with the environment injected through envOf rather than read
 * from the process. PathTest checks the folder choice and path cleaning without touching disk.
 * CredentialsFileTest points XDG_CONFIG_HOME at a per-test temporary root, so Save, Load, Exists
 * and Delete all act on file_ beneath it. The checks cover file modes, the exact saved text and
 * full error texts.
 */
#include "credentials/credentials.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "base/fs.h"

namespace cuecard::credentials {
namespace {

using base::ErrorKind;

// A missing name reads as unset, while a name mapped to "" reads as set but empty; the
// empty-variable cases depend on that.
base::EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The trailing slash of "/home/u/" and the "." of "./conf" are removed by cleaning. "/a//b/../c/"
// becomes "/a/c". When both variables are empty, the result is the same error as when neither is
// set.
TEST(PathTest, ConfigDirectoryChoice) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    // An empty path marks an error row, whose expected text is in error.
    std::string path;  // empty: the error below
    std::string error{};
  } cases[] = {
      {"XDG_CONFIG_HOME wins", {{"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/xdg/cuecard/credentials.yaml"},
      {"empty XDG_CONFIG_HOME is unset", {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}},
       "/home/u/.config/cuecard/credentials.yaml"},
      {"HOME alone", {{"HOME", "/home/u/"}}, "/home/u/.config/cuecard/credentials.yaml"},
      {"joined path cleaned", {{"XDG_CONFIG_HOME", "/a//b/../c/"}}, "/a/c/cuecard/credentials.yaml"},
      {"relative XDG_CONFIG_HOME kept relative", {{"XDG_CONFIG_HOME", "./conf"}}, "conf/cuecard/credentials.yaml"},
      {"no home", {}, "", "resolving home directory: $HOME is not defined"},
      {"empty home", {{"HOME", ""}, {"XDG_CONFIG_HOME", ""}}, "", "resolving home directory: $HOME is not defined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = Path(envOf(c.env));
    if (c.path.empty()) {
      ASSERT_FALSE(path.ok());
      EXPECT_EQ(path.error().Text(), c.error);
      continue;
    }
    ASSERT_TRUE(path.ok()) << path.error().Text();
    EXPECT_EQ(*path, c.path);
  }
}

class CredentialsFileTest : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so each test has its own root.
  // remove_all first clears anything left behind by an earlier run under the same name.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("credentials_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    env_ = envOf({{"XDG_CONFIG_HOME", (root_ / "config").string()}});
    // file_ is the path Path must give for env_; the tests check Save's output there directly.
    file_ = (root_ / "config" / "cuecard" / "credentials.yaml").string();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // info starts zeroed, so a failed stat is reported and yields mode 0.
  mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
  }

  std::filesystem::path root_;
  base::EnvLookup env_;
  std::string file_;
};

// The key holds ": " and " #", so Save has to quote it as 'sk-abc: #1' for Load to read it back
// unchanged. The new folder gets 0700 and the file 0600.
TEST_F(CredentialsFileTest, SaveWritesOwnerOnlyFileInKeyOrderAndLoadReadsItBack) {
  Credentials saved{"https://api.example.com", "sk-abc: #1", "user-1", "key-1"};
  ASSERT_TRUE(Save(saved, env_).ok());
  EXPECT_EQ(modeOf((root_ / "config" / "cuecard").string()), 0700u);
  EXPECT_EQ(modeOf(file_), 0600u);
  EXPECT_EQ(base::ReadFile(file_).value(),
            "api_base: https://api.example.com\napi_key: 'sk-abc: #1'\nuser_id: user-1\nkey_id: key-1\n");
  auto loaded = Load(env_);
  ASSERT_TRUE(loaded.ok()) << loaded.error().Text();
  EXPECT_EQ(loaded->APIBase, saved.APIBase);
  EXPECT_EQ(loaded->APIKey, saved.APIKey);
  EXPECT_EQ(loaded->UserID, saved.UserID);
  EXPECT_EQ(loaded->KeyID, saved.KeyID);
  EXPECT_EQ(Exists(env_).value(), true);
}

// The existing file has mode 0644 and an extra key. Save replaces it whole, dropping the extra key
// and setting 0600. ReadDir shows the atomic write leaves no temporary file behind.
TEST_F(CredentialsFileTest, SaveReplacesAnExistingFileWholeWithOwnerOnlyMode) {
  std::filesystem::create_directories(root_ / "config" / "cuecard");
  ASSERT_TRUE(base::WriteFileAtomic(file_, "api_key: old\nextra: stays?\n", 0644).ok());
  ASSERT_TRUE(Save({"b", "new", "u", "k"}, env_).ok());
  EXPECT_EQ(modeOf(file_), 0600u);
  EXPECT_EQ(base::ReadFile(file_).value(), "api_base: b\napi_key: new\nuser_id: u\nkey_id: k\n");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(base::ReadDir((root_ / "config" / "cuecard").string()).value(),
            std::vector<std::string>{"credentials.yaml"});
}

TEST_F(CredentialsFileTest, LoadOutcomes) {
  struct Case {
    std::string name;
    std::optional<std::string> content;  // nullopt: no file
    std::string error;                   // empty: success
    std::string key{};
  } cases[] = {
      {"unknown keys ignored", "api_key: sk-1\nfavourite: blue\nkey_id: k\n", "", "sk-1"},
      {"empty file", "", "", ""},
      {"missing file", std::nullopt, ""},
      {"not YAML", "api_key: [\n", "parsing credentials: yaml: line 1: did not find expected node content"},
      {"not a mapping", "- a\n",
       "parsing credentials: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into "
       "credentials.Credentials"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts without the config folder, so the missing-file row has neither folder nor
    // file.
    std::filesystem::remove_all(root_ / "config");
    if (c.content) {
      std::filesystem::create_directories(root_ / "config" / "cuecard");
      std::ofstream(file_) << *c.content;
    }
    auto loaded = Load(env_);
    // A missing file is the only failure with kind kNotFound, and Exists reports it as false
    // rather than as an error.
    if (!c.content) {
      ASSERT_FALSE(loaded.ok());
      EXPECT_EQ(loaded.error().Text(), "reading credentials: open " + file_ + ": no such file or directory");
      EXPECT_TRUE(loaded.error().Is(ErrorKind::kNotFound));
      EXPECT_EQ(Exists(env_).value(), false);
      continue;
    }
    if (!c.error.empty()) {
      ASSERT_FALSE(loaded.ok());
      EXPECT_EQ(loaded.error().Text(), c.error);
      EXPECT_FALSE(loaded.error().Is(ErrorKind::kNotFound));
      continue;
    }
    ASSERT_TRUE(loaded.ok()) << loaded.error().Text();
    EXPECT_EQ(loaded->APIKey, c.key);
  }
}

// A second Delete on the missing file succeeds. A plain file named cuecard then stands where the
// folder belongs, so mkdir fails, and stat and unlink of the file beneath it fail with "not a
// directory".
TEST_F(CredentialsFileTest, DeleteAndFailures) {
  ASSERT_TRUE(Save({"b", "k", "u", "id"}, env_).ok());
  ASSERT_TRUE(Delete(env_).ok());
  EXPECT_EQ(Exists(env_).value(), false);
  EXPECT_TRUE(Delete(env_).ok()) << "deleting a missing file is fine";

  // A file where the folder should be.
  std::filesystem::remove_all(root_ / "config");
  std::filesystem::create_directories(root_ / "config");
  std::ofstream((root_ / "config" / "cuecard").string()) << "x";
  auto saved = Save({"b", "k", "u", "id"}, env_);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().Text(), "creating config dir: mkdir " + (root_ / "config" / "cuecard").string() +
                                      ": not a directory");
  // Exists returns this failure as an error, not as false, because it is not ENOENT.
  auto exists = Exists(env_);
  ASSERT_FALSE(exists.ok());
  EXPECT_EQ(exists.error().Text(), "stat " + file_ + ": not a directory");
  auto deleted = Delete(env_);
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error().Text(), "removing credentials: remove " + file_ + ": not a directory");
}

}  // namespace
}  // namespace cuecard::credentials
