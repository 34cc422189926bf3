/*
 * Tests the input helpers, together with the publish-version, dump-directory and JSON-printing
 * helpers, using a temporary directory and fake command contexts. Cases are tables of input paired
 * with the exact expected text, so a change to any error message or prompt wording breaks them.
 * Each test that needs a directory creates one and removes it with all its contents when the test
 * ends.
 */
#include "cli/input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/dump_dir.h"
#include "cli/fake_context_test.h"
#include "cli/output.h"
#include "cli/publish.h"

namespace cuecard::cli {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "cuecard-cli-XXXXXX").string();
    // mkdtemp replaces the XXXXXX with a unique suffix and creates the directory, so tests running
    // at the same time do not collide.
    path_ = mkdtemp(tmpl.data());
  }
  // remove_all deletes the whole tree, including files that tests wrote.
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(ParsePublishVersion, AcceptsPlainVersionsOnly) {
  struct Case {
    std::string arg;
    std::string want;  // empty: rejected
  };
  // Rejected inputs include a leading v, two parts, a pre-release, build metadata, leading zeros,
  // an empty string, a part one above the largest 64-bit unsigned value, and a leading space.
  // Every one of them gets the same message.
  const Case cases[] = {
      {"1.2.0", "1.2.0"},  {"0.0.1", "0.0.1"},        {"10.20.30", "10.20.30"},
      {"v1.2.0", ""},      {"1.2", ""},               {"1.2.3-beta.1", ""},
      {"1.2.3+build.5", ""}, {"01.2.3", ""},          {"1.02.3", ""},
      {"", ""},            {"18446744073709551616.0.0", ""}, {" 1.2.3", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    auto got = parsePublishVersion(c.arg);
    if (c.want.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Text(),
                "version \"" + c.arg + "\" must be a plain x.y.z semantic version (for example 1.2.0)");
    } else {
      ASSERT_TRUE(got.ok()) << got.error().Text();
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(ParseWorkspaceRef, AcceptsAtNameAndRejectsTheRest) {
  struct Case {
    std::string arg, want, error;
  };
  // The checks run in order: a missing @, then an empty name, then a slash.
  const Case cases[] = {
      {"@acme", "acme", ""},
      {"acme", "", "workspace reference \"acme\" must start with @ (e.g. @acme)"},
      {"", "", "workspace reference \"\" must start with @ (e.g. @acme)"},
      {"@", "", "workspace name is empty"},
      {"@acme/x", "", "expected a workspace reference like @acme (use `dataset get` for a single dataset)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    auto got = parseWorkspaceRef(c.arg);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Text(), c.error);
    }
  }
}

TEST(Confirm, OnlyYOrYesIsYes) {
  struct Case {
    std::string input;
    bool want;
  };
  // "no\nyes\n" is no because only the first line is read; the 70 KiB line goes past the 64 KiB
  // cap; "yes" without a line break is still yes.
  const Case cases[] = {
      {"Y\n", true},   {"yes\n", true}, {"YES\n", true}, {"  y  \n", true}, {"yes", true},
      {"yep\n", false}, {"\n", false},  {"", false},     {"n\n", false},    {"no\nyes\n", false},
      {std::string(70 * 1024, 'y') + "\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    std::istringstream in(c.input);
    std::ostringstream out;
    EXPECT_EQ(confirm(in, out, "Overwrite?"), c.want);
    // The prompt is written exactly once, whatever the answer was.
    EXPECT_EQ(out.str(), "Overwrite? [y/N]: ");
  }
}

TEST(ReadReadmeInput, ContentFileAndStdin) {
  TempDir dir;
  const auto file = (dir.path() / "README.md").string();
  std::ofstream(file) << "from file\n";

  testing::FakeContext empty_content;
  // An entry with an empty value still counts as given.
  empty_content.flags["content"] = "";
  auto got = readReadmeInput(empty_content);
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->content_set);
  EXPECT_FALSE(got->file_set);
  EXPECT_EQ(got->text, "");

  testing::FakeContext both;
  both.flags["content"] = "inline";
  // With both flags set, the file's text wins and both flags are reported; deciding about the
  // conflict is left to the caller.
  both.flags["file"] = file;
  got = readReadmeInput(both);
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->content_set && got->file_set);
  EXPECT_EQ(got->text, "from file\n");

  testing::FakeContext from_stdin;
  from_stdin.flags["file"] = "-";
  // "-" makes the helper read the context's input stream instead of a file.
  from_stdin.in.str("piped");
  got = readReadmeInput(from_stdin);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->text, "piped");

  testing::FakeContext missing;
  missing.flags["file"] = (dir.path() / "nope.md").string();
  got = readReadmeInput(missing);
  ASSERT_FALSE(got.ok());
  // The not-found kind survives the wrapping, and the message gets the prefix "reading PATH: ".
  EXPECT_TRUE(got.error().Is(base::ErrorKind::kNotFound));
  EXPECT_EQ(got.error().Text(), "reading " + missing.flags["file"] + ": open " + missing.flags["file"] +
                                    ": no such file or directory");
}

TEST(PrepareDumpDir, CreatesMissingRefusesNonEmptyUnlessForced) {
  TempDir dir;
  const auto nested = (dir.path() / "a" / "b").string();
  // Missing parent directories are created; the checked mode is 0755.
  ASSERT_TRUE(prepareDumpDir(nested, false).ok());
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_EQ(fs::status(nested).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);

  std::ofstream(nested + "/keep.txt") << "x";
  auto refused = prepareDumpDir(nested, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().Text(), nested + " is not empty; pass --force to overwrite");
  // --force allows a directory that is not empty and keeps the files already in it.
  ASSERT_TRUE(prepareDumpDir(nested, true).ok());
  EXPECT_TRUE(fs::exists(nested + "/keep.txt"));

  // A path that is a regular file fails even with force, with an error that starts "reading PATH:
  // ".
  auto on_file = prepareDumpDir(nested + "/keep.txt", true);
  ASSERT_FALSE(on_file.ok());
  EXPECT_EQ(on_file.error().Text().rfind("reading " + nested + "/keep.txt: ", 0), 0u) << on_file.error().Text();
}

TEST(PrintJSON, IndentsAndEscapesHTML) {
  testing::FakeContext cmd;
  nlohmann::ordered_json value = {{"name", "a<b>&c"}, {"list", nlohmann::ordered_json::array()}, {"n", 1}};
  ASSERT_TRUE(printJSON(cmd, value).ok());
  EXPECT_EQ(cmd.out.str(), "{\n  \"name\": \"a\\u003cb\\u003e\\u0026c\",\n  \"list\": [],\n  \"n\": 1\n}\n");
}

}  // namespace
}  // namespace cuecard::cli
