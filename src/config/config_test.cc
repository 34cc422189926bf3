/*
 * Tests the project-file module through its public functions, with every environment lookup
 * injected from a map instead of the process environment. ExpandEnv, ParsePromptEntry,
 * FormatPromptValue and PromptEntries are checked on in-memory values. Load and Save go through a
 * real file in the scratch folder that ConfigFileTest prepares. Save output is compared byte for
 * byte with golden files under CUECARD_TESTDATA/config. Table-driven tests name each row with
 * SCOPED_TRACE, so a failure points at the case that caused it.
 */
#include "config/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/fs.h"

namespace cuecard::config {
namespace {

using Env = std::map<std::string, std::string>;

// A name missing from the map reads as unset (nullopt), while a name mapped to "" reads as set and
// empty. The endpoint and ExpandEnv cases depend on telling these two apart.
base::EnvLookup lookupIn(Env env) {
  // The map is moved into the closure, so the returned lookup owns its data and outlives the
  // caller's argument.
  return [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// A read failure is recorded as a non-fatal failure and the empty string is returned. The byte
// comparison that follows then fails too, and the test goes on instead of dereferencing a failed
// Result.
std::string golden(const std::string& name) {
  auto text = base::ReadFile(std::string(CUECARD_TESTDATA) + "/config/" + name);
  EXPECT_TRUE(text.ok()) << text.error().Text();
  return text.ok() ? *text : std::string();
}

// Each test gets a scratch folder and a umask fixed at 022, so the permission bits Save asks for
// are the ones the mode checks see. TearDown restores the earlier umask and deletes the folder.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name holds only the process id, so every test in one run reuses this path. TearDown
    // removing the folder is what keeps one test from seeing another's files.
    dir_ = (std::filesystem::temp_directory_path() / ("config_test_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir_);
    // umask returns the previous mask, which is kept so that TearDown can put it back.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    std::filesystem::remove_all(dir_);
  }

  // The file is written in binary so the text reaches disk byte for byte. The temporary stream
  // closes at the end of the statement, so the file is complete before Load reads it. Each call
  // overwrites the previous project file.
  std::string write(const std::string& text) const {
    const std::string path = dir_ + "/cuecard.yaml";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string dir_;
  mode_t old_umask_ = 0;
};

// Only the braced form is replaced: "$A" stays as written, and "${EMPTY}" (set but empty) gives
// "[]". "${}" has no name and "${A" has no closing brace, so both stay literal.
TEST(ExpandEnvTest, References) {
  const auto env = lookupIn({{"ACME_KEY", "abc"}, {"A", "1"}, {"EMPTY", ""}});
  struct Case {
    std::string value;
    std::string want;  // the expansion, or the error text
    bool fails = false;
  };
  // In "${FIRST}-${A}-${SECOND}" both outer names are unset, and the error names SECOND, the last
  // one. In "${a${A}" the name runs to the first '}', giving "a${A", which is unset.
  const std::vector<Case> cases = {
      {"${ACME_KEY}", "abc"},
      {"sk-literal", "sk-literal"},
      {"prefix${A}suffix${A}", "prefix1suffix1"},
      {"$A and $ACME_KEY", "$A and $ACME_KEY"},
      {"[${EMPTY}]", "[]"},
      {"${}${A}", "${}1"},
      {"${A", "${A"},
      {"${ACME_KEY}${UNSET}", "environment variable UNSET is not set", true},
      {"${FIRST}-${A}-${SECOND}", "environment variable SECOND is not set", true},
      {"${a${A}", "environment variable a${A is not set", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto got = ExpandEnv(c.value, env);
    // ASSERT returns from the whole test, so a row with the wrong outcome stops before the wrong
    // side of the Result is read.
    ASSERT_EQ(got.ok(), !c.fails);
    EXPECT_EQ(got.ok() ? *got : got.error().Text(), c.want);
  }
}

// Load succeeds even though one key fails to expand. Raw keeps the stored text "pre-${MISSING}",
// and the failure surfaces only when APIKeyFor asks for that workspace. No CUECARD_ENDPOINT is in
// the lookup, so the default endpoint is chosen.
TEST_F(ConfigFileTest, LoadExpandsKeysAndKeepsFailuresPerWorkspace) {
  const std::string path = write(
      "api_keys:\n  acme: ${ACME_KEY}\n  literal: sk-123\n  broken: pre-${MISSING}\n"
      "prompts:\n  '@acme/greeting': ^1.2.0\n"
      "output:\n  language: python\n  file: gen/prompts.py\n");
  // Only ACME_KEY is set, so "${MISSING}" fails for workspace broken, while "sk-123" has no
  // reference and passes through unchanged.
  auto config = Load(path, lookupIn({{"ACME_KEY", "abc"}}));
  ASSERT_TRUE(config.ok()) << config.error().Text();
  EXPECT_EQ(config->Raw.APIKeys.at("broken"), "pre-${MISSING}");
  EXPECT_EQ(config->Raw.Prompts, (std::map<std::string, std::string>{{"@acme/greeting", "^1.2.0"}}));
  EXPECT_EQ(config->Raw.Output.Language, "python");
  EXPECT_EQ(config->Raw.Output.File, "gen/prompts.py");
  EXPECT_EQ(config->ResolvedEndpoint, kDefaultEndpoint);

  struct Case {
    std::string workspace;
    std::string want;  // key, or error text
    bool fails = false;
  };
  // "absent" has no api_keys entry and yields the empty string rather than an error. "broken"
  // yields the recorded expansion error, wrapped with the workspace name in quotes.
  const std::vector<Case> cases = {
      {"acme", "abc"},
      {"literal", "sk-123"},
      {"absent", ""},
      {"broken", "resolving API key for workspace \"broken\": environment variable MISSING is not set", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workspace);
    auto key = config->APIKeyFor(c.workspace);
    ASSERT_EQ(key.ok(), !c.fails);
    EXPECT_EQ(key.ok() ? *key : key.error().Text(), c.want);
  }
}

// The empty file loads as an empty configuration, so only the lookup decides the endpoint. A
// CUECARD_ENDPOINT set to "" falls back to the default just as an unset one does.
TEST_F(ConfigFileTest, Endpoint) {
  const std::string path = write("");
  struct Case {
    std::string name;
    Env env;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"unset", {}, std::string(kDefaultEndpoint)},
      {"empty", {{"CUECARD_ENDPOINT", ""}}, std::string(kDefaultEndpoint)},
      {"set", {{"CUECARD_ENDPOINT", "http://127.0.0.1:8080/graphql"}}, "http://127.0.0.1:8080/graphql"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = Load(path, lookupIn(c.env));
    ASSERT_TRUE(config.ok()) << config.error().Text();
    EXPECT_EQ(config->ResolvedEndpoint, c.want);
  }
}

// Scalars keep their source text, so 123, true, 1.0, a date and 0x1F come back as written. A null
// (~ or an empty value) becomes "", while the quoted '~' stays "~". Null sections give empty maps.
// Unknown keys are dropped at the top level and inside output, so colour vanishes and only
// language survives.
TEST_F(ConfigFileTest, LenientDecoding) {
  struct Case {
    std::string name;
    std::string text;
    CuecardConfig want;
  };
  const std::vector<Case> cases = {
      {"empty file", "", {}},
      {"comments only", "# nothing yet\n", {}},
      {"null sections", "api_keys:\nprompts: ~\noutput:\n", {}},
      {"scalars are taken as their text",
       "api_keys:\n  a: 123\n  b: true\n  c: 1.0\n  d: ~\n  e: '~'\noutput:\n  language: 2024-01-01\n  file: "
       "0x1F\n",
       {{{"a", "123"}, {"b", "true"}, {"c", "1.0"}, {"d", ""}, {"e", "~"}}, {}, {"2024-01-01", "0x1F"}}},
      {"unknown keys are ignored",
       "version: 2\nextra: {a: [1]}\noutput: {language: ts, colour: red}\n",
       {{}, {}, {"ts", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row writes over the previous row's file at the same path.
    auto config = Load(write(c.text), lookupIn({}));
    ASSERT_TRUE(config.ok()) << config.error().Text();
    EXPECT_EQ(config->Raw.APIKeys, c.want.APIKeys);
    EXPECT_EQ(config->Raw.Prompts, c.want.Prompts);
    EXPECT_EQ(config->Raw.Output.Language, c.want.Output.Language);
    EXPECT_EQ(config->Raw.Output.File, c.want.Output.File);
  }
}

TEST_F(ConfigFileTest, LoadErrors) {
  // Each collected problem follows this prefix, indented by two spaces, and further problems are
  // joined by a newline and the same indent.
  const std::string unmarshal = "parsing config: yaml: unmarshal errors:\n  ";
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"syntax", "output:\n  a: b: c\n",
       "parsing config: yaml: line 2: mapping values are not allowed in this context"},
      {"root is a scalar", "hello\n",
       unmarshal + "line 1: cannot unmarshal !!str `hello` into config.CuecardConfig"},
      {"prompts is a list", "prompts:\n  - '@acme/a'\n",
       unmarshal + "line 2: cannot unmarshal !!seq into map[string]string"},
      {"long scalars are cut", "api_keys: averyverylongvalue\n",
       unmarshal + "line 1: cannot unmarshal !!str `averyve...` into map[string]string"},
      {"every problem is listed", "output: x\napi_keys:\n  acme: [1]\n",
       unmarshal + "line 1: cannot unmarshal !!str `x` into config.OutputConfig\n  " +
           "line 3: cannot unmarshal !!seq into string"},
      {"repeated map key", "prompts:\n  '@a/b': x\n  '@a/b': y\n",
       unmarshal + "line 3: mapping key \"@a/b\" already defined at line 2"},
      {"repeated field", "output: {}\nprompts: {}\noutput: {}\n",
       unmarshal + "line 3: field output already set in type config.CuecardConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = Load(write(c.text), lookupIn({}));
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error().Text(), c.want);
  }
}

// After the "reading config" wrap, the error still carries kind kNotFound along with the path and
// the system message. Callers can therefore tell a missing file from other failures with Is.
TEST_F(ConfigFileTest, MissingFile) {
  const std::string path = dir_ + "/cuecard.yaml";
  auto config = Load(path, lookupIn({}));
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().Text(), "reading config: open " + path + ": no such file or directory");
  EXPECT_TRUE(config.error().Is(base::ErrorKind::kNotFound));
}

// The init case holds one key and an output section; no prompts appear, so the golden file shows
// the empty map as {}.
TEST_F(ConfigFileTest, SaveLayout) {
  CuecardConfig init;
  init.APIKeys = {{"acme", "${ACME_API_KEY}"}};
  init.Output = {"typescript", "./generated/prompts.ts"};

  CuecardConfig full;
  full.APIKeys = {{"beta", "sk-live"}, {"acme", "${ACME_API_KEY}"}};
  // Entries are given out of order; std::map sorts them by bytes, so "@acme/p10" precedes
  // "@acme/p2" in the file. The alias row stores "@acme/greeting@^1.0.0", and the plain row stores
  // just "draft". The round trip below requires values such as "*", "2", "~1.2" and ">=1.0.0
  // <2.0.0" to load back as the same strings.
  full.Prompts = {
      {"@acme/p10", "^1.0.0"},
      {"@acme/p2", "*"},
      {"@acme/greeting-old", FormatPromptValue("@acme/greeting-old", "@acme/greeting", "^1.0.0")},
      {"@acme/greeting", FormatPromptValue("@acme/greeting", "@acme/greeting", "draft")},
      {"@acme/num", "2"},
      {"@acme/range", ">=1.0.0 <2.0.0"},
      {"@acme/tilde", "~1.2"},
  };
  full.Output = {"python", "./gen/prompts.py"};

  struct Case {
    std::string golden;
    CuecardConfig config;
  };
  const std::vector<Case> cases = {{"init.yaml", init}, {"full.yaml", full}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    // Both rows write the same path, so the second Save replaces the first file.
    const std::string path = dir_ + "/cuecard.yaml";
    ASSERT_TRUE(Save(path, c.config).ok());
    EXPECT_EQ(*base::ReadFile(path), golden(c.golden));

    // What Save writes loads back as the same configuration.
    auto loaded = Load(path, lookupIn({}));
    ASSERT_TRUE(loaded.ok()) << loaded.error().Text();
    EXPECT_EQ(loaded->Raw.APIKeys, c.config.APIKeys);
    EXPECT_EQ(loaded->Raw.Prompts, c.config.Prompts);
  }
}

// A commented file with foreign keys is loaded and saved back. The result must match a golden file
// written in Save's fixed layout, and its permission bits must be 0644 under the fixture's umask.
TEST_F(ConfigFileTest, SaveDropsCommentsAndForeignKeys) {
  const std::string path = write(golden("commented.yaml"));
  auto config = Load(path, lookupIn({}));
  ASSERT_TRUE(config.ok()) << config.error().Text();
  ASSERT_TRUE(Save(path, config->Raw).ok());
  EXPECT_EQ(*base::ReadFile(path), golden("commented.saved.yaml"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits and drops the file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The parent folder does not exist, so opening the file fails. Unlike Load, Save returns that
// error with no wrapping prefix.
TEST_F(ConfigFileTest, SaveFailureIsReturnedUnchanged) {
  const std::string path = dir_ + "/missing/cuecard.yaml";
  auto status = Save(path, CuecardConfig{});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "open " + path + ": no such file or directory");
}

// A value not starting with @ is the constraint for the key itself, and the key is not validated
// ("not a ref"). A value naming the key's own package gives a plain entry with IsAlias false. The
// constraint is taken whole, spaces and "||" included.
TEST(ParsePromptEntryTest, Entries) {
  struct Case {
    std::string key;
    std::string value;
    PromptEntry want;
    bool alias;
  };
  const std::vector<Case> cases = {
      {"@acme/greeting", "^1.0.0", {"@acme/greeting", "@acme/greeting", "^1.0.0"}, false},
      {"@acme/greeting", "draft", {"@acme/greeting", "@acme/greeting", "draft"}, false},
      {"@acme/greeting-old",
       "@acme/greeting@^1.0.0",
       {"@acme/greeting-old", "@acme/greeting", "^1.0.0"},
       true},
      {"@acme/g",
       "@acme/greeting@>=1.0.0 <2.0.0 || 3.x",
       {"@acme/g", "@acme/greeting", ">=1.0.0 <2.0.0 || 3.x"},
       true},
      // The key is not examined, and a value naming the key itself is a plain entry.
      {"not a ref", "*", {"not a ref", "not a ref", "*"}, false},
      {"@acme/greeting", "@acme/greeting@1.0.0", {"@acme/greeting", "@acme/greeting", "1.0.0"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + ": " + c.value);
    auto got = ParsePromptEntry(c.key, c.value);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(*got, c.want);
    EXPECT_EQ(got->IsAlias(), c.alias);
    EXPECT_EQ(FormatPromptValue(got->Alias, got->Package, got->Constraint),
              c.alias ? c.value : got->Constraint);
  }
}

TEST(ParsePromptEntryTest, Errors) {
  struct Case {
    std::string value;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", "prompt \"@acme/k\" has empty value"},
      {"@acme/greeting", "prompt \"@acme/k\" has malformed alias spec \"@acme/greeting\""},
      {"@acme/greeting@",
       "prompt \"@acme/k\" alias spec \"@acme/greeting@\" must be \"@workspace/name@constraint\""},
      {"@acme@1.0",
       "prompt \"@acme/k\" alias package \"@acme\" invalid: prompt key \"@acme\" must contain /"},
      {"@acme/x@y@1.0",
       "prompt \"@acme/k\" alias package \"@acme/x@y\" invalid: prompt key \"@acme/x@y\" has "
       "unexpected version suffix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto got = ParsePromptEntry("@acme/k", c.value);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

// Byte order puts "@acme/B" first because 'B' (0x42) sorts below 'p' (0x70), and "p10" before "p2"
// because '1' < '2'. "@acme/b@draft" differs from its key only in case, yet that still makes it an
// alias.
TEST(PromptEntriesTest, ByteOrderAndFirstFailure) {
  CuecardConfig config;
  config.Prompts = {{"@acme/p2", "*"}, {"@acme/p10", "^1"}, {"@acme/B", "@acme/b@draft"}};
  auto entries = config.PromptEntries();
  ASSERT_TRUE(entries.ok()) << entries.error().Text();
  EXPECT_EQ(*entries, (std::vector<PromptEntry>{{"@acme/B", "@acme/b", "draft"},
                                                {"@acme/p10", "@acme/p10", "^1"},
                                                {"@acme/p2", "@acme/p2", "*"}}));

  // Both "@a/bad" and "@z/bad" fail, but "@a/bad" sorts first, so its error alone is returned.
  config.Prompts = {{"@z/bad", ""}, {"@a/bad", "@a"}, {"@m/good", "^1"}};
  entries = config.PromptEntries();
  ASSERT_FALSE(entries.ok());
  EXPECT_EQ(entries.error().Text(), "prompt \"@a/bad\" has malformed alias spec \"@a\"");
}

}  // namespace
}  // namespace cuecard::config
