/*
 * Tests ParseDotEnv through tables of inputs and their wanted maps or error texts, using fakeEnv
 * as the lookup. LoadDotEnv is tested against real files and the real process environment. The
 * fixture gives each run a temporary directory named after the process id. On teardown it removes
 * that directory and unsets the three variables the tests may set, so no case leaks state into
 * another.
 */
#include "base/dotenv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace cuecard::base {
namespace {

using Vars = std::map<std::string, std::string>;

// Knows two names, one set to a value and one set to the empty string, so tests can tell an empty
// variable from a missing one.
std::optional<std::string> fakeEnv(const std::string& name) {
  if (name == "FROM_ENV") return std::string("env-value");
  if (name == "EMPTY_ENV") return std::string();
  return std::nullopt;
}

TEST(ParseDotEnvTest, Values) {
  struct Case {
    std::string name;
    std::string text;
    Vars want;
  };
  // Worked expansion for B: "$-" keeps a bare dollar, "${UNSET}" and "$EMPTY_ENV" become empty,
  // and "\$A" stays "$A". The result is "one-one-$A-${lower}-$--env-value-[]".
  const std::vector<Case> cases = {
      {"forms of assignment",
       "# comment\n\nA=1\nexport B=2\nC: 3\n  D  =  spaced value  \nexport=5\nE=",
       {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "spaced value"}, {"export", "5"}, {"E", ""}}},
      {"crlf line ends", "A=1\r\nB=\"x\r\ny\"\r\n", {{"A", "1"}, {"B", "x\ny"}}},
      {"inline comments need white space before #",
       "A=abc # comment\nB=abc#def\nC=a\t# tab\nD= # only\nE=http://x/#frag",
       {{"A", "abc"}, {"B", "abc#def"}, {"C", "a"}, {"D", "# only"}, {"E", "http://x/#frag"}}},
      {"single quotes are literal",
       "A='x $FROM_ENV \\n \"q\" # no comment'\nB='two\nlines'\nC=''",
       {{"A", "x $FROM_ENV \\n \"q\" # no comment"}, {"B", "two\nlines"}, {"C", ""}}},
      {"double quotes unescape",
       "A=\"a\\nb \\\"q\\\" \\\\ \\t \\r\"\nB=\"multi\nline\" # comment\nC=\"ends with \\\"\"",
       {{"A", "a\nb \"q\" \\ t \r"}, {"B", "multi\nline"}, {"C", "ends with \""}}},
      {"expansion",
       "A=one\nB=$A-${A}-\\$A-${lower}-$-${UNSET}-$FROM_ENV-[$EMPTY_ENV]\nC=\"${A}\\${A}\"\nD='$A'",
       {{"A", "one"}, {"B", "one-one-$A-${lower}-$--env-value-[]"}, {"C", "one${A}"}, {"D", "$A"}}},
      {"file value beats environment in expansion",
       "FROM_ENV=file\nB=$FROM_ENV",
       {{"FROM_ENV", "file"}, {"B", "file"}}},
      {"later assignment wins", "A=1\nA=2", {{"A", "2"}}},
      {"unquoted backslashes stay", "A=C:\\dir\\n", {{"A", "C:\\dir\\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ParseDotEnv(c.text, fakeEnv);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(ParseDotEnvTest, Errors) {
  struct Case {
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"A-B=1", "line 1: unexpected character \"-\" in variable name"},
      {"=1", "line 1: unexpected character \"=\" in variable name"},
      {"A=1\nFOO\nB=2", "line 2: expected = after \"FOO\""},
      {"A=1\n\nB=\"abc\nC=2", "line 3: unterminated quoted value"},
      {"A='abc", "line 1: unterminated quoted value"},
      {"A=1\nB=\"x\" y", "line 2: unexpected text after quoted value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = ParseDotEnv(c.text, fakeEnv);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), c.want);
    // Parse errors carry the generic kind, not kNotFound.
    EXPECT_EQ(got.error().Kind(), ErrorKind::kGeneric);
  }
}

class LoadDotEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps this directory apart from those of other test processes running at the
    // same time.
    dir_ = std::filesystem::temp_directory_path() / ("dotenv_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    for (const char* name : {"CUECARD_DOTENV_SET", "CUECARD_DOTENV_EMPTY", "CUECARD_DOTENV_NEW"})
      ::unsetenv(name);
  }
  std::string write(const std::string& text) {
    const auto path = dir_ / ".env";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::filesystem::path dir_;
};

TEST_F(LoadDotEnvTest, KeepsVariablesAlreadySet) {
  ::setenv("CUECARD_DOTENV_SET", "real", 1);
  ::setenv("CUECARD_DOTENV_EMPTY", "", 1);
  // Both pre-set names, including the one set to the empty string, must survive; only the new name
  // takes the file's value.
  const auto path = write("CUECARD_DOTENV_SET=file\nCUECARD_DOTENV_EMPTY=file\nCUECARD_DOTENV_NEW=file\n");
  ASSERT_TRUE(LoadDotEnv(path).ok());
  EXPECT_STREQ(std::getenv("CUECARD_DOTENV_SET"), "real");
  EXPECT_STREQ(std::getenv("CUECARD_DOTENV_EMPTY"), "");
  EXPECT_STREQ(std::getenv("CUECARD_DOTENV_NEW"), "file");
}

TEST_F(LoadDotEnvTest, MissingOrUnreadableFileIsIgnored) {
  EXPECT_TRUE(LoadDotEnv((dir_ / "absent").string()).ok());
  // A directory opens as a stream but reads nothing, and LoadDotEnv treats that like a missing
  // file.
  EXPECT_TRUE(LoadDotEnv(dir_.string()).ok());  // a directory
}

TEST_F(LoadDotEnvTest, MalformedFileSetsNothing) {
  const auto path = write("CUECARD_DOTENV_NEW=file\nnot an assignment\n");
  auto status = LoadDotEnv(path);
  ASSERT_FALSE(status.ok());
  // The first line is valid, yet nothing is set, because the whole file fails to parse before any
  // setenv runs.
  EXPECT_EQ(status.error().Text(), path + ": line 2: unexpected character \"a\" in variable name");
  EXPECT_EQ(std::getenv("CUECARD_DOTENV_NEW"), nullptr);
}

}  // namespace
}  // namespace cuecard::base
