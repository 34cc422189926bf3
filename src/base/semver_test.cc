/*
 * Checks the version and constraint parsers against two sources: a shared JSON file of vectors,
 * loaded once and served to the SemverVectors fixture, and tables written inline. Each test walks
 * a table and parses every entry with ParseStrict, ParseLenient or ParseConstraint. It then
 * compares whether the parse succeeded, the exact error text, the canonical String() output, the
 * Compare ordering, the Check result or the entry Highest picks. SCOPED_TRACE names the current
 * entry, so a failure inside a loop shows which text broke. When the vectors file cannot be
 * opened, only the fixture tests are skipped; the inline tests still run.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cuecard::base {
namespace {

// CUECARD_SHARED_TESTDATA must be defined at build time as a directory path string; the vectors
// file sits in its semver subfolder.
const std::string kVectorsPath = std::string(CUECARD_SHARED_TESTDATA) + "/semver/vectors.json";

// The shared version and constraint vectors, read once.
const std::optional<nlohmann::json>& vectors() {
  // A function-local static, so the file is opened and parsed on the first call only and every
  // later test shares the result. A file that cannot be opened yields nullopt; a file that opens
  // but holds malformed JSON makes nlohmann::json::parse throw instead.
  static const std::optional<nlohmann::json> loaded = []() -> std::optional<nlohmann::json> {
    std::ifstream in(kVectorsPath);
    if (!in) return std::nullopt;
    return nlohmann::json::parse(in);
  }();
  return loaded;
}

class SemverVectors : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp stops the test body from running, so table() is never reached with an
    // empty optional.
    if (!vectors()) GTEST_SKIP() << "semver vectors not found at " << kVectorsPath;
  }
  // at() throws when the named table is absent from the JSON, and the test then fails rather than
  // being skipped.
  const nlohmann::json& table(const char* name) { return vectors()->at(name); }
};

TEST_F(SemverVectors, StrictVersions) {
  for (const auto& entry : table("strict_versions")) {
    const std::string text = entry.at("version");
    SCOPED_TRACE(text);
    auto version = ParseStrict(text);
    // ASSERT rather than EXPECT: the first disagreement ends the whole test, so later entries are
    // not reported.
    ASSERT_EQ(version.ok(), entry.at("valid_strict").get<bool>())
        << (version.ok() ? "accepted" : version.error().Text());
    // A strict text is already canonical.
    if (version.ok()) {
      EXPECT_EQ(version->String(), text);
    }
  }
}

// The list holds two tables one after the other, the same texts read twice:
// first with leading zeros in the numbers taken as decimal, then with them
// rejected.
TEST_F(SemverVectors, LooseVersions) {
  const auto& entries = table("loose_versions");
  // Finds where the second table starts by looking for the first repeat of entry 0's text; with
  // texts a, b, c, a, b, c this stops at 3. Starting at 1 keeps entry 0 from matching itself.
  std::size_t second = 1;
  while (second < entries.size() && entries[second].at("version") != entries[0].at("version")) ++second;
  // Reaching the end means no repeat was found, so the list cannot be split into two tables.
  ASSERT_LT(second, entries.size()) << "second table not found";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string text = entries[i].at("version");
    // Entries before the split are parsed accepting leading zeros, the rest rejecting them, and
    // each is checked against its own valid field.
    const LeadingZeros zeros = i < second ? LeadingZeros::kAccept : LeadingZeros::kReject;
    SCOPED_TRACE(text + (i < second ? " (zeros accepted)" : " (zeros rejected)"));
    auto version = ParseLenient(text, zeros);
    EXPECT_EQ(version.ok(), entries[i].at("valid").get<bool>())
        << (version.ok() ? "accepted" : version.error().Text());
  }
}

// Only checks whether each constraint parses; what it matches is covered by ConstraintChecks.
TEST_F(SemverVectors, ConstraintParse) {
  for (const auto& entry : table("constraint_parse")) {
    const std::string text = entry.at("constraint");
    SCOPED_TRACE(text);
    auto constraint = ParseConstraint(text);
    EXPECT_EQ(constraint.ok(), entry.at("valid").get<bool>())
        << (constraint.ok() ? "accepted" : constraint.error().Text());
  }
}

TEST_F(SemverVectors, ConstraintChecks) {
  for (const auto& entry : table("constraint_checks")) {
    const std::string text = entry.at("constraint");
    const std::string version_text = entry.at("version");
    SCOPED_TRACE("constraint " + text + ", version " + version_text);
    auto constraint = ParseConstraint(text);
    // Every entry in this table is meant to hold a parsable constraint and version, so a parse
    // failure ends the test before the dereference.
    ASSERT_TRUE(constraint.ok()) << constraint.error().Text();
    // Versions are read with the default leading-zero handling, which LenientForms shows accepts
    // such zeros.
    auto version = ParseLenient(version_text);
    ASSERT_TRUE(version.ok()) << version.error().Text();
    EXPECT_EQ(constraint->Check(*version), entry.at("satisfied").get<bool>());
  }
}

// What publishing accepts: a strict version without pre-release or build,
// given back in canonical form.
TEST(Semver, PlainVersionsForPublishing) {
  struct Case {
    const char* text;
    bool plain;
  };
  // 18446744073709551615 is the largest value that fits in 64 unsigned bits; the last case, one
  // more, is rejected.
  const Case cases[] = {
      {"1.2.0", true},
      {"0.0.1", true},
      {"18446744073709551615.0.0", true},
      {"v1.2.0", false},
      {"1.2", false},
      {"1.2.3-beta.1", false},
      {"1.2.3+build.5", false},
      {"01.2.3", false},
      {"18446744073709551616.0.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto version = ParseStrict(c.text);
    // A failed parse counts as not plain, so the rejected cases need no separate error check.
    EXPECT_EQ(version.ok() && version->IsPlain(), c.plain);
    if (c.plain) {
      // Only reached for plain cases, where the parse succeeded, so the dereference holds.
      EXPECT_EQ(version->String(), c.text);
    }
  }
}

TEST(Semver, VersionErrors) {
  // Chooses the parser for each case; kLenientNoZeros is the lenient parser with
  // LeadingZeros::kReject.
  enum Parser { kStrict, kLenient, kLenientNoZeros };
  struct Case {
    Parser parser;
    const char* text;
    const char* error;
  };
  // Every message is 'invalid semantic version', the quoted input, a colon and the reason. The
  // last cases show that '1.2x' and '1.x' fail even under the lenient parser, and that '1.01.1'
  // fails there only once leading zeros are rejected.
  const Case cases[] = {
      {kStrict, "", "invalid semantic version \"\": empty version"},
      {kStrict, "v1.2.0", "invalid semantic version \"v1.2.0\": leading \"v\" is not allowed"},
      {kStrict, "1.2", "invalid semantic version \"1.2\": expected major.minor.patch"},
      {kStrict, "1.2-5", "invalid semantic version \"1.2-5\": expected major.minor.patch"},
      {kStrict, "01.2.3", "invalid semantic version \"01.2.3\": number \"01\" has a leading zero"},
      {kStrict, "18446744073709551616.0.0",
       "invalid semantic version \"18446744073709551616.0.0\": number \"18446744073709551616\" does not fit in 64 "
       "bits"},
      {kStrict, "1.99999999999999999999.0",
       "invalid semantic version \"1.99999999999999999999.0\": number \"99999999999999999999\" does not fit in 64 "
       "bits"},
      {kStrict, "1.2.3.4", "invalid semantic version \"1.2.3.4\": more than three version numbers"},
      {kStrict, "1.2.beta", "invalid semantic version \"1.2.beta\": expected a number, found \"beta\""},
      {kStrict, "1.2.", "invalid semantic version \"1.2.\": expected a number at the end"},
      {kStrict, "1.2.3-beta.01",
       "invalid semantic version \"1.2.3-beta.01\": pre-release identifier \"01\" has a leading zero"},
      {kStrict, "1.0.0-alpha..1", "invalid semantic version \"1.0.0-alpha..1\": empty pre-release identifier"},
      {kStrict, "1.0.0+", "invalid semantic version \"1.0.0+\": empty build identifier"},
      {kStrict, "1.0.0-alpha_beta",
       "invalid semantic version \"1.0.0-alpha_beta\": invalid character \"_\" in pre-release identifier "
       "\"alpha_beta\""},
      {kStrict, "9.8.7+meta+meta",
       "invalid semantic version \"9.8.7+meta+meta\": invalid character \"+\" in build identifier \"meta+meta\""},
      {kLenient, "1.2x", "invalid semantic version \"1.2x\": unexpected \"x\""},
      {kLenient, "1.x", "invalid semantic version \"1.x\": expected a number, found \"x\""},
      {kLenientNoZeros, "1.01.1", "invalid semantic version \"1.01.1\": number \"01\" has a leading zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto version = c.parser == kStrict    ? ParseStrict(c.text)
                   : c.parser == kLenient ? ParseLenient(c.text)
                                          : ParseLenient(c.text, LeadingZeros::kReject);
    ASSERT_FALSE(version.ok());
    // Every version parse failure is reported with the generic error kind.
    EXPECT_EQ(version.error().Kind(), ErrorKind::kGeneric);
    EXPECT_EQ(version.error().Text(), c.error);
  }
}

// Lenient texts fill in what they leave out; the original text is kept.
TEST(Semver, LenientForms) {
  struct Case {
    const char* text;
    const char* canonical;
  };
  // Missing minor and patch become 0 and a leading v is dropped, so 'v1.2' gives 1.2.0. Leading
  // zeros in the numbers are read as decimal, so '01.1.010' gives 1.1.10, while build identifiers
  // keep theirs ('b.01'). A lone leading number followed by a dash makes the rest a pre-release.
  const Case cases[] = {
      {"v1.2", "1.2.0"},
      {"1", "1.0.0"},
      {"01.1.010", "1.1.10"},
      {"v1.2-beta.5+b.01", "1.2.0-beta.5+b.01"},
      {"20221209-update-renovatejson-v4", "20221209.0.0-update-renovatejson-v4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto version = ParseLenient(c.text);
    ASSERT_TRUE(version.ok()) << version.error().Text();
    EXPECT_EQ(version->String(), c.canonical);
    // original keeps the exact input, so callers can show what was written even after the version
    // is put in canonical form.
    EXPECT_EQ(version->original, c.text);
  }
}

// The ascending list pins several rules. Numeric identifiers compare as numbers, so beta.2 <
// beta.11. The 20-digit identifier still counts as numeric: it ranks below '-1', which as plain
// text would sort first because '-' comes before '1'. Any pre-release ranks below its release.
TEST(Semver, Precedence) {
  // Each version has lower precedence than every one after it.
  const std::vector<std::string> ascending = {
      "0.0.0-0",
      "0.9.99",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-beta.18446744073709551616",
      "1.0.0-beta.-1",
      "1.0.0-rc.1",
      "1.0.0",
      "1.2.0",
      "1.10.0",
      "2.0.0",
      "10.0.0",
      "18446744073709551615.0.0",
  };
  std::vector<Version> versions;
  for (const auto& text : ascending) {
    auto version = ParseStrict(text);
    ASSERT_TRUE(version.ok()) << version.error().Text();
    versions.push_back(*version);
  }
  // Every pair is compared in both orders and each version with itself, covering order,
  // antisymmetry and equality.
  for (std::size_t i = 0; i < versions.size(); ++i) {
    for (std::size_t j = 0; j < versions.size(); ++j) {
      SCOPED_TRACE(ascending[i] + " vs " + ascending[j]);
      // The expected sign comes from list position alone.
      const int want = i < j ? -1 : i > j ? 1 : 0;
      const int got = versions[i].Compare(versions[j]);
      // Only the sign of Compare is checked: (got > 0) - (got < 0) maps any positive result to 1
      // and any negative one to -1.
      EXPECT_EQ((got > 0) - (got < 0), want);
    }
  }

  auto with_build = ParseStrict("1.0.0+build.7");
  ASSERT_TRUE(with_build.ok());
  // versions[11] is 1.0.0, so this shows that Compare and == both ignore build metadata.
  EXPECT_EQ(with_build->Compare(versions[11]), 0) << "build metadata must not count";
  EXPECT_TRUE(*with_build == versions[11]);
  // versions[10] is 1.0.0-rc.1, which stays below the release even when the release carries a
  // build tag.
  EXPECT_TRUE(versions[10] < *with_build);
}

// Corners the shared vectors leave open.
TEST(Semver, ConstraintNotation) {
  struct Case {
    const char* constraint;
    const char* version;
    bool satisfied;
  };
  // Covered here: * under ^ and <= matches all but under != matches none; X works as a wildcard
  // like x; ~> acts as a tilde range; =< and => act as <= and >=; build metadata and a leading v
  // are ignored; surrounding white space is allowed and a comma joins conditions. A partial upper
  // bound in a hyphen range covers its whole minor (1.2 - 1.4 takes 1.4.9). 2.0.0-alpha satisfies
  // ^2.0.0-0 but not ^2.0.0.
  const Case cases[] = {
      {"^*", "2.3.4", true},
      {"<=*", "7.0.0", true},
      {"!=*", "1.0.0", false},
      {"X", "3.1.4", true},
      {"1.X", "1.9.0", true},
      {"1.x.3", "1.9.0", true},
      {"~>1.2", "1.2.9", true},
      {"~>1.2", "1.3.0", false},
      {"=<1.2", "1.2.7", true},
      {"=>1.2", "1.1.9", false},
      {"1.2.3+build.1", "1.2.3+build.2", true},
      {"v1.2.3", "1.2.3", true},
      {" \t^1.2 ,>=1.2.5\n", "1.2.4", false},
      {" \t^1.2 ,>=1.2.5\n", "1.2.5", true},
      {"1.2 - 1.4.5", "1.4.5", true},
      {"1.2 - 1.4.5", "1.4.6", false},
      {"1.2 - 1.4", "1.4.9", true},
      {"1.2.0-beta - 1.2.0", "1.2.0-rc.1", true},
      {"^1.2.3 || ^2.0.0-0", "2.0.0-alpha", true},
      {"^1.2.3 || ^2.0.0", "2.0.0-alpha", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.constraint) + " with " + c.version);
    auto constraint = ParseConstraint(c.constraint);
    ASSERT_TRUE(constraint.ok()) << constraint.error().Text();
    auto version = ParseLenient(c.version);
    ASSERT_TRUE(version.ok()) << version.error().Text();
    EXPECT_EQ(constraint->Check(*version), c.satisfied);
  }
}

TEST(Semver, ConstraintErrors) {
  struct Case {
    const char* constraint;
    const char* error;
  };
  // Constraint errors carry no 'invalid semantic version' prefix. A version that fails inside a
  // constraint is named as version plus its quoted text, but a constraint that is one bare word or
  // number, like 'bogus' or '12.3.4.1234', gets the bare reason. A single '|' is read as a
  // version, and '||', ',' and '-' need operands on both sides.
  const Case cases[] = {
      {"bogus", "expected a number, found \"bogus\""},
      {">= bar", "version \"bar\": expected a number, found \"bar\""},
      {"BAR >= 1.2.3", "version \"BAR\": expected a number, found \"BAR\""},
      {"12.3.34~ 1.2.3", "version \"12.3.34~\": unexpected \"~\""},
      {"12.3.4.1234", "more than three version numbers"},
      {"^1.2.3-beta.01", "version \"1.2.3-beta.01\": pre-release identifier \"01\" has a leading zero"},
      {"1 | 2", "version \"|\": expected a number, found \"|\""},
      {"1.0 ||", "\"||\" needs a condition on each side"},
      {"|| 1.0", "\"||\" needs a condition on each side"},
      {"1 || || 2", "\"||\" needs a condition on each side"},
      {">1,,<2", "\",\" needs a condition on each side"},
      {">1,", "\",\" needs a condition on each side"},
      {", >1", "\",\" needs a condition on each side"},
      {">=", "operator \">=\" has no version"},
      {"> = 1", "operator \">\" has no version"},
      {">=, 1", "operator \">=\" has no version"},
      {"==1", "unknown operator \"==\""},
      {"!1", "unknown operator \"!\""},
      {"1 -", "\"-\" needs a version on each side"},
      {"- 2", "\"-\" needs a version on each side"},
      {"1 - 2 - 3", "\"-\" needs a version on each side"},
      {">1 - 2", "hyphen range bound \">1\" takes no operator"},
      {"> 1 - 2", "hyphen range bound \"> 1\" takes no operator"},
      {"1 - <2", "hyphen range bound \"<2\" takes no operator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.constraint);
    auto constraint = ParseConstraint(c.constraint);
    ASSERT_FALSE(constraint.ok());
    // Constraint parse failures also use the generic error kind.
    EXPECT_EQ(constraint.error().Kind(), ErrorKind::kGeneric);
    EXPECT_EQ(constraint.error().Text(), c.error);
  }
}

TEST(Semver, Highest) {
  std::vector<Version> versions;
  for (const char* text : {"1.2.0+a", "1.10.0", "0.9.0", "2.0.0-beta", "1.2.0+b", "1.9.9"}) {
    auto version = ParseStrict(text);
    ASSERT_TRUE(version.ok()) << version.error().Text();
    versions.push_back(*version);
  }
  struct Case {
    const char* constraint;
    const char* want;  // original text, or null for none
  };
  // The pool holds two 1.2.0 builds of equal precedence and one pre-release. '*' and '>=2' skip
  // 2.0.0-beta, which '>=2.0.0-0' does admit. '~1.2' returns the earlier of the two tied 1.2.0
  // entries. '^1.2.0 <1.10' shows that space-separated conditions must all hold.
  const Case cases[] = {
      {"*", "1.10.0"},
      {"^1.2.0 <1.10", "1.9.9"},
      {"~1.2", "1.2.0+a"},
      {">=2.0.0-0", "2.0.0-beta"},
      {">=2", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.constraint);
    auto constraint = ParseConstraint(c.constraint);
    ASSERT_TRUE(constraint.ok()) << constraint.error().Text();
    // Null means no entry satisfies the constraint.
    const Version* got = constraint->Highest(versions);
    if (c.want == nullptr) {
      EXPECT_EQ(got, nullptr);
      continue;
    }
    ASSERT_NE(got, nullptr);
    // Compared by original text, which tells apart the tied 1.2.0+a and 1.2.0+b.
    EXPECT_EQ(got->original, c.want);
  }
}

}  // namespace
}  // namespace cuecard::base
