/*
 * Tests the file helpers in base/fs (ReadFile, ReadDir, MkdirAll, WriteFileAtomic and Exists)
 * against a scratch directory that each test gets fresh from the fixture. The fixture pins the
 * umask so expected permission bits are predictable. TearDown puts back the umask and the
 * fs_internal::write_call hook, which some tests replace to make writes fail or come up short. The
 * error cases check both the exact message text and the ErrorKind.
 */
#include "base/fs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace cuecard::base {
namespace {

using ::testing::ElementsAre;

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test binaries running at the same time from sharing a
    // directory.
    dir_ = (std::filesystem::temp_directory_path() / ("fs_test_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir_);
    // With umask 022, a requested 0777 becomes 0755 and 0666 becomes 0644, which is what the mode
    // tests expect.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    // Resetting the hook here keeps a failing or short-write stub from reaching the next test.
    fs_internal::write_call = ::write;
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  static mode_t modeOf(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // Masking with 07777 drops the file-type bits, so the result compares directly with literals
    // such as 0755.
    return st.st_mode & 07777;
  }

  std::string dir_;
  mode_t old_umask_ = 0;
};

TEST_F(FsTest, ReadFile) {
  // The explicit length 12 keeps the embedded NUL and the bytes after it, so the test shows
  // ReadFile does not stop at a zero byte.
  put("a.txt", std::string("line\n\0binary", 12));
  auto data = ReadFile(path("a.txt"));
  ASSERT_TRUE(data.ok()) << data.error().Text();
  EXPECT_EQ(*data, std::string("line\n\0binary", 12));
}

TEST_F(FsTest, Errors) {
  put("file", "x");
  struct Case {
    std::string name;
    Status status;
    std::string want;
    ErrorKind kind;
  };
  // Turns a Result of any value type into a Status, so ReadFile, ReadDir and MkdirAll cases fit in
  // one table.
  auto status = [](auto result) -> Status {
    if (result.ok()) return {};
    return result.error();
  };
  // Every call runs while the table is built, before any assertion; "mkdir below a file" expects
  // the error to name the blocking component, not the full path.
  const std::vector<Case> cases = {
      {"read missing", status(ReadFile(path("absent"))),
       "open " + path("absent") + ": no such file or directory", ErrorKind::kNotFound},
      {"read directory", status(ReadFile(dir_)), "read " + dir_ + ": is a directory", ErrorKind::kGeneric},
      {"list missing", status(ReadDir(path("absent"))),
       "open " + path("absent") + ": no such file or directory", ErrorKind::kNotFound},
      {"list a file", status(ReadDir(path("file"))), "readdirent " + path("file") + ": not a directory",
       ErrorKind::kGeneric},
      {"mkdir over a file", MkdirAll(path("file"), 0755), "mkdir " + path("file") + ": not a directory",
       ErrorKind::kGeneric},
      {"mkdir below a file", MkdirAll(path("file/sub/dir"), 0755),
       "mkdir " + path("file") + ": not a directory", ErrorKind::kGeneric},
      {"write into missing directory", WriteFileAtomic(path("absent/x.yaml"), "x", 0644),
       "open " + path("absent/x.yaml") + ": no such file or directory", ErrorKind::kNotFound},
      {"write over a directory", WriteFileAtomic(dir_, "x", 0644), "open " + dir_ + ": is a directory",
       ErrorKind::kGeneric},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.status.ok());
    EXPECT_EQ(c.status.error().Text(), c.want);
    EXPECT_EQ(c.status.error().Kind(), c.kind);
  }
}

TEST_F(FsTest, ReadDirSortsByByteOrder) {
  // In byte order '.' (0x2E) comes before 'B' (0x42), which comes before lowercase letters, and
  // "a10" comes before "a2" because '1' is less than '2'.
  for (const char* name : {"b", "a10", "a2", "B", ".hidden"}) put(name, "");
  ASSERT_TRUE(MkdirAll(path("sub"), 0755).ok());
  auto names = ReadDir(dir_);
  ASSERT_TRUE(names.ok()) << names.error().Text();
  EXPECT_THAT(*names, ElementsAre(".hidden", "B", "a10", "a2", "b", "sub"));
}

TEST_F(FsTest, MkdirAllCreatesParentsWithModeLessUmask) {
  ASSERT_TRUE(MkdirAll(path("a/b/c/"), 0777).ok());
  EXPECT_TRUE(std::filesystem::is_directory(path("a/b/c")));
  EXPECT_EQ(modeOf(path("a")), 0755u);
  EXPECT_EQ(modeOf(path("a/b/c")), 0755u);
  // Directories that already exist succeed whatever mode is passed, including a path ending in
  // ".".
  EXPECT_TRUE(MkdirAll(path("a/b"), 0700).ok());
  EXPECT_TRUE(MkdirAll(path("a/b/."), 0700).ok());
}

TEST_F(FsTest, WriteFileAtomicCreatesAndReplaces) {
  struct Case {
    std::string name;
    bool existing;
    mode_t mode;
    mode_t want_mode;
  };
  const std::vector<Case> cases = {
      {"new file", false, 0644, 0644},
      {"umask applies", false, 0666, 0644},
      {"private file", false, 0600, 0600},
      {"replaces content and mode", true, 0600, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = path("out.yaml");
    std::filesystem::remove(target);
    if (c.existing) {
      // The old content is longer than the new, so leftover bytes would show if the file were not
      // fully replaced; mode 0664 differs from every requested mode.
      put("out.yaml", "old content that is longer than the new one");
      ::chmod(target.c_str(), 0664);
    }
    ASSERT_TRUE(WriteFileAtomic(target, "new\n", c.mode).ok());
    EXPECT_EQ(*ReadFile(target), "new\n");
    EXPECT_EQ(modeOf(target), c.want_mode);
    // Only the target remains, so no temporary file is left behind.
    EXPECT_THAT(*ReadDir(dir_), ElementsAre("out.yaml"));
  }
}

TEST_F(FsTest, WriteFileAtomicFollowsSymlink) {
  put("real.yaml", "old");
  std::filesystem::create_symlink("real.yaml", path("link.yaml"));
  ASSERT_TRUE(WriteFileAtomic(path("link.yaml"), "new", 0644).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.yaml")));
  EXPECT_EQ(*ReadFile(path("real.yaml")), "new");
}

TEST_F(FsTest, FailedWriteLeavesTargetAndNoTemporary) {
  put("out.yaml", "old");
  // Every write fails with ENOSPC; the message names the target path and the old content must
  // survive.
  fs_internal::write_call = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  auto status = WriteFileAtomic(path("out.yaml"), "new", 0644);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "write " + path("out.yaml") + ": no space left on device");
  EXPECT_EQ(*ReadFile(path("out.yaml")), "old");
  EXPECT_THAT(*ReadDir(dir_), ElementsAre("out.yaml"));
}

TEST_F(FsTest, ShortWritesAreContinued) {
  fs_internal::write_call = [](int fd, const void* buf, size_t count) -> ssize_t {
    // Each call writes at most 3 bytes, so 10 bytes take four calls (3, 3, 3, 1).
    return ::write(fd, buf, count < 3 ? count : 3);
  };
  ASSERT_TRUE(WriteFileAtomic(path("out.yaml"), "0123456789", 0644).ok());
  EXPECT_EQ(*ReadFile(path("out.yaml")), "0123456789");
}

TEST_F(FsTest, Exists) {
  put("file", "");
  EXPECT_TRUE(Exists(path("file")));
  EXPECT_TRUE(Exists(dir_));
  EXPECT_FALSE(Exists(path("absent")));
  std::filesystem::create_symlink("absent", path("dangling"));
  // A symlink whose target is missing counts as absent.
  EXPECT_FALSE(Exists(path("dangling")));
}

}  // namespace
}  // namespace cuecard::base
