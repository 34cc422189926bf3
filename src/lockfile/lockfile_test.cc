/*
 * Tests how the lock file is encoded, how Save and Load round-trip it on disk, and which YAML
 * inputs Load accepts or rejects. The Encode cases compare whole text, including full.yaml in the
 * test-data directory, whose entries fullLock builds in code. The file tests run in a per-process
 * temporary directory that the fixture creates and removes. The fixture also sets the umask to
 * 022, so the saved mode can be checked as 0644. Each Load case writes its input to the same file
 * name through write, so cases within one test overwrite each other in turn.
 */
#include "lockfile/lockfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/fs.h"

namespace cuecard::lockfile {
namespace {

// Builds the path of a file under the lockfile test-data directory; CUECARD_TESTDATA must be
// defined when this file is compiled.
std::string testdata(const std::string& name) {
  return std::string(CUECARD_TESTDATA) + "/lockfile/" + name;
}

// Returns the file's text, or an empty string after a non-fatal failure, so a missing file fails
// both this expectation and the comparison that uses the result.
std::string golden(const std::string& name) {
  auto text = base::ReadFile(testdata(name));
  EXPECT_TRUE(text.ok()) << text.error().Text();
  return text.ok() ? *text : std::string();
}

// The entries of full.yaml.
Lockfile fullLock() {
  // The keys sort differently by natural order and by byte order: p2 comes before p10 naturally,
  // but "@acme/p10" comes before "@acme/p2" byte by byte, so the comparison with full.yaml depends
  // on the key order Save uses.
  Lockfile lock = NewLockfile();
  // A plain entry, with no package; its 481130000 ns fraction is written trimmed of zeros, as
  // .48113.
  lock.Resolved["@acme/greeting"] = {
      .Package = "",
      .Version = "1.4.2",
      .IntegritySHA = "sha256-0b7f1c4d2e9a8b3c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4",
      .Constraint = "^1.0.0",
      .Status = "PUBLISHED",
      .ResolvedAt = base::MakeTime(2025, 3, 1, 9, 15, 2, 481130000)};
  // A whole-second time, written with no fraction at all.
  lock.Resolved["@acme/p2"] = {
      .Package = "",
      .Version = "1.0",
      .IntegritySHA = "sha256-1111111111111111111111111111111111111111111111111111111111111111",
      .Constraint = "draft",
      .Status = "DRAFT",
      .ResolvedAt = base::MakeTime(2025, 3, 1, 9, 15, 2)};
  // An alias entry, whose key differs from the referenced package, so package is written; its
  // 500000000 ns fraction prints as .5.
  lock.Resolved["@acme/p10"] = {
      .Package = "@acme/greeting",
      .Version = "2.0.0",
      .IntegritySHA = "sha256-2222222222222222222222222222222222222222222222222222222222222222",
      .Constraint = "~2.0",
      .Status = "PUBLISHED",
      .ResolvedAt = base::MakeTime(2024, 12, 31, 23, 0, 0, 500000000)};
  return lock;
}

// Gives each test a scratch directory named after the process id and a fixed umask, and restores
// both afterwards.
class LockfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        (std::filesystem::temp_directory_path() / ("lockfile_test_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir_);
    // A umask of 022 leaves 0644 unchanged, so the mode check sees what Save asked for rather than
    // whatever umask the test runner had.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    std::filesystem::remove_all(dir_);
  }

  // Writes the text byte for byte under the lock file name and returns its path; the temporary
  // stream closes at the end of the statement, so the file is complete before Load reads it.
  std::string write(const std::string& text) const {
    const std::string path = dir_ + "/cuecard-lock.yaml";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string dir_;
  mode_t old_umask_ = 0;
};

TEST(EncodeTest, Layout) {
  struct Case {
    std::string name;
    Lockfile lock;
    std::string want;
  };
  // The last two MakeTime arguments are 100 ns and an offset of 3600 seconds: 10:15:02 at +01:00
  // is 09:15:02Z, and 100 ns becomes the fraction .0000001.
  Lockfile offset = NewLockfile();
  // Written at UTC whatever offset the time carries.
  offset.Resolved["@a/b"] = {.Package = "",
                             .Version = "1.0.0",
                             .IntegritySHA = "sha256-x",
                             .Constraint = "1.0.0",
                             .Status = "PUBLISHED",
                             .ResolvedAt = base::MakeTime(2025, 3, 1, 10, 15, 2, 100, 3600)};
  // An entry left at all defaults: empty strings are written quoted as "", the empty package is
  // left out, and the time is the year-one value.
  Lockfile unset = NewLockfile();
  unset.Resolved["@a/b"] = {};
  const std::vector<Case> cases = {
      {"golden", fullLock(), golden("full.yaml")},
      {"empty", NewLockfile(), "resolved: {}\n"},
      {"offset", offset,
       "resolved:\n    '@a/b':\n        version: 1.0.0\n        integrity_sha: sha256-x\n        constraint: "
       "1.0.0\n"
       "        status: PUBLISHED\n        resolved_at: 2025-03-01T09:15:02.0000001Z\n"},
      {"zero values", unset,
       "resolved:\n    '@a/b':\n        version: \"\"\n        integrity_sha: \"\"\n        constraint: "
       "\"\"\n"
       "        status: \"\"\n        resolved_at: 0001-01-01T00:00:00Z\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.lock), c.want);
  }
}

TEST_F(LockfileFileTest, SaveThenLoadRoundTrips) {
  const std::string path = dir_ + "/cuecard-lock.yaml";
  // A file is already present, so Save must replace it; any leftover of the old content would
  // break the text comparison below.
  write("old content that is longer than nothing\n");
  ASSERT_TRUE(Save(path, fullLock()).ok());

  EXPECT_EQ(*base::ReadFile(path), golden("full.yaml"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the permission bits are compared; with the umask at 022 they must be exactly 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  auto loaded = Load(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error().Text();
  EXPECT_EQ(*loaded, fullLock());
  // The equality check above already proved that this key exists, so operator[] cannot insert an
  // empty entry here.
  EXPECT_TRUE(loaded->Resolved["@acme/greeting"].Package.empty());
  // Nothing but the lock file is left in the directory.
  EXPECT_EQ(*base::ReadDir(dir_), std::vector<std::string>{"cuecard-lock.yaml"});
}

// Load keeps the offset it read, while Encode writes the same instant at UTC.
TEST_F(LockfileFileTest, LoadKeepsOffsetAndSaveWritesUTC) {
  auto loaded = Load(testdata("offsets.yaml"));
  ASSERT_TRUE(loaded.ok()) << loaded.error().Text();
  ASSERT_EQ(loaded->Resolved.size(), 1u);
  const ResolvedPrompt& got = loaded->Resolved.at("@acme/greeting");
  // 10:15:02.48113 at +01:00 is the instant 09:15:02.48113Z, the time of the golden @acme/greeting
  // entry.
  EXPECT_EQ(got.ResolvedAt, base::MakeTime(2025, 3, 1, 10, 15, 2, 481130000, 3600));
  EXPECT_EQ(got.Package, "");

  Lockfile want = NewLockfile();
  want.Resolved["@acme/greeting"] = fullLock().Resolved["@acme/greeting"];
  // Comparing encodings rather than entries checks only what is written, so the stored offset
  // cannot affect the result.
  EXPECT_EQ(Encode(*loaded), Encode(want));
}

// Lists inputs that Load accepts: an absent, null or empty map gives no entries, and an entry
// without a usable time keeps the year-one default.
TEST_F(LockfileFileTest, LoadForms) {
  struct Case {
    std::string name;
    std::string text;
    std::size_t entries;
    // Defaults to the time a fresh ResolvedPrompt starts with, which is what an entry without a
    // time is expected to hold.
    base::Time resolved_at = ResolvedPrompt().ResolvedAt;  // of @a/b when present
  };
  // A mapping as resolved_at is accepted and leaves the default time, while a list is an error in
  // LoadErrors; a date alone reads as midnight UTC.
  const std::vector<Case> cases = {
      {"empty file", "", 0},
      {"no resolved key", "other: 1\n", 0},
      {"null resolved", "resolved:\n", 0},
      {"empty resolved", "resolved: {}\n", 0},
      {"null entry", "resolved:\n  '@a/b':\n", 1},
      {"no time", "resolved:\n  '@a/b': {version: 1.0.0}\n", 1},
      {"null time", "resolved:\n  '@a/b': {resolved_at: null}\n", 1},
      {"time as mapping", "resolved:\n  '@a/b': {resolved_at: {x: 1}}\n", 1},
      {"space separated time", "resolved:\n  '@a/b': {resolved_at: 2025-03-01 09:15:02.5}\n", 1,
       base::MakeTime(2025, 3, 1, 9, 15, 2, 500000000)},
      {"date alone", "resolved:\n  '@a/b': {resolved_at: 2025-03-01}\n", 1,
       base::MakeTime(2025, 3, 1, 0, 0, 0)},
      {"quoted time", "resolved:\n  '@a/b': {resolved_at: '2025-03-01T09:15:02Z'}\n", 1,
       base::MakeTime(2025, 3, 1, 9, 15, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Load(write(c.text));
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->Resolved.size(), c.entries);
    // at() would throw on a missing key, so the time is checked only when an entry is expected.
    if (c.entries > 0) {
      EXPECT_EQ(got->Resolved.at("@a/b").ResolvedAt, c.resolved_at);
    }
  }
}

// Scalars of other types are read as their text: 1.0 stays "1.0" rather than a number, 2 becomes
// "2", and the null ~ gives an empty string.
TEST_F(LockfileFileTest, LoadScalarsAsText) {
  auto got = Load(write("resolved:\n  '@a/b':\n    version: 1.0\n    constraint: 2\n    status: ~\n"));
  ASSERT_TRUE(got.ok()) << got.error().Text();
  const ResolvedPrompt& entry = got->Resolved.at("@a/b");
  EXPECT_EQ(entry.Version, "1.0");
  EXPECT_EQ(entry.Constraint, "2");
  EXPECT_EQ(entry.Status, "");
}

TEST_F(LockfileFileTest, LoadErrors) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  // Each message carries the "parsing lockfile: " prefix and 1-based source lines. All type
  // mismatches in a document are reported together, one line each, and repeated keys or fields are
  // errors rather than letting the last one win.
  const std::vector<Case> cases = {
      {"syntax", "resolved: [\n", "parsing lockfile: yaml: line 1: did not find expected node content"},
      {"root is a list", "- a\n",
       "parsing lockfile: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into lockfile.Lockfile"},
      {"resolved is text", "resolved: everything else\n",
       "parsing lockfile: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `everyth...` into "
       "map[string]lockfile.ResolvedPrompt"},
      {"entry is a list", "resolved:\n  '@a/b': [1]\n",
       "parsing lockfile: yaml: unmarshal errors:\n  line 2: cannot unmarshal !!seq into "
       "lockfile.ResolvedPrompt"},
      {"field is a list", "resolved:\n  '@a/b':\n    version: [1]\n    status: {}\n",
       "parsing lockfile: yaml: unmarshal errors:\n  line 3: cannot unmarshal !!seq into string\n"
       "  line 4: cannot unmarshal !!map into string"},
      {"repeated key", "resolved:\n  '@a/b': {}\n  '@a/b': {}\n",
       "parsing lockfile: yaml: unmarshal errors:\n  line 3: mapping key \"@a/b\" already defined at line 2"},
      {"repeated field", "resolved:\n  '@a/b':\n    version: 1.0.0\n    version: 2.0.0\n",
       "parsing lockfile: yaml: unmarshal errors:\n  line 4: field version already set in type "
       "lockfile.ResolvedPrompt"},
      {"time is a list", "resolved:\n  '@a/b': {resolved_at: []}\n",
       "parsing lockfile: yaml: unmarshal errors:\n  line 2: cannot unmarshal !!seq into time.Time"},
      {"time is not a time", "resolved:\n  '@a/b': {resolved_at: yesterday}\n",
       "parsing lockfile: parsing time \"yesterday\" as \"2006-01-02T15:04:05Z07:00\": cannot parse "
       "\"yesterday\" as \"2006\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Load(write(c.text));
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), c.want);
    // Only a missing file carries kNotFound; a file that exists but fails to parse must not.
    EXPECT_FALSE(got.error().Is(base::ErrorKind::kNotFound));
  }
}

// The read error keeps its kind through the "reading lockfile: " wrapping, and its text names the
// path.
TEST_F(LockfileFileTest, MissingFileKeepsKind) {
  const std::string path = dir_ + "/absent.yaml";
  auto got = Load(path);
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(got.error().Is(base::ErrorKind::kNotFound));
  EXPECT_EQ(got.error().Text(), "reading lockfile: open " + path + ": no such file or directory");
}

// A missing parent directory makes Save fail with the write error exactly as it came, with no
// prefix, unlike Load's errors.
TEST_F(LockfileFileTest, SaveFailureIsReturnedUnchanged) {
  const std::string path = dir_ + "/missing/cuecard-lock.yaml";
  auto status = Save(path, fullLock());
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().Is(base::ErrorKind::kNotFound));
  EXPECT_EQ(status.error().Text(), "open " + path + ": no such file or directory");
}

}  // namespace
}  // namespace cuecard::lockfile
