/*
 * Checks the text helpers in two ways: tables of exact expected output, and, when
 * testutil::NodeAvailable reports node, scripts that node runs to confirm the emitted text reads
 * back as intended. Each case table is a function-local static shared by its table test and its
 * node test. Each node test builds one script, passes the expected values as want.json and
 * requires exit status 0 with output "ok\n".
 */
#include "generator/typescript/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "generator/typescript/nodecheck_testutil.h"

namespace cuecard::generator::typescript {
namespace {

using base::JSONValue;

// One input with the expected output of each of the three escapers; the node test reads the same
// inputs back.
struct EscapeCase {
  const char* name;
  std::string in;
  std::string templ;    // EscapeForTSTemplateLiteral
  std::string literal;  // TSStringLiteral
  std::string doc;      // JSDocComment
};

// Built once on first call and returned by reference, so both escaping tests walk the same cases.
const std::vector<EscapeCase>& escapeCases() {
  static const std::vector<EscapeCase> cases = {
      {"plain with mustache", "Hi {{name}} $x {a}", "Hi {{name}} $x {a}", "'Hi {{name}} $x {a}'",
       "Hi {{name}} $x {a}"},
      {"backslash before backtick and placeholder", R"(a\`b${c}\${d})", R"(a\\\`b\${c}\\\${d})",
       R"('a\\`b${c}\\${d}')", R"(a\`b${c}\${d})"},
      {"quotes", R"(it's "x")", R"(it's "x")", R"('it\'s "x"')", R"(it's "x")"},
      {"line breaks and tab", "a\nb\r\nc\td", "a\nb\\r\nc\td", R"('a\nb\r\nc\x09d')", "a\nb\r\nc\td"},
      {"other control characters", std::string("\0\x1b\x7f", 3), R"(\x00\x1b\x7f)", R"('\x00\x1b\x7f')",
       std::string("\0\x1b\x7f", 3)},
      {"comment closers", "a*/b**/c/*d*", "a*/b**/c/*d*", "'a*/b**/c/*d*'", R"(a*\/b**\/c/*d*)"},
      {"trailing backslash and dollar", "x$\\", "x$\\\\", R"('x$\\')", "x$\\"},
      {"line separators",
       "a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       R"('a\u2028b\u2029')",
       "a\xe2\x80\xa8"
       "b\xe2\x80\xa9"},
      {"non-ASCII kept", "\xc3\xa9\xf0\x9f\x98\x80", "\xc3\xa9\xf0\x9f\x98\x80", "'\xc3\xa9\xf0\x9f\x98\x80'",
       "\xc3\xa9\xf0\x9f\x98\x80"},
      {"invalid byte becomes U+FFFD", "a\xff*/", "a\xef\xbf\xbd*/", "'a\xef\xbf\xbd*/'", "a\xef\xbf\xbd*\\/"},
  };
  return cases;
}

TEST(TSTextTest, Escaping) {
  for (const auto& c : escapeCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeForTSTemplateLiteral(c.in), c.templ);
    EXPECT_EQ(TSStringLiteral(c.in), c.literal);
    EXPECT_EQ(JSDocComment(c.in), c.doc);
  }
}

// JavaScript reads the template and string literals back as the original
// text, and no doc comment ends before its own closer: the statement after
// each comment still runs.
TEST(TSTextTest, NodeReadsTheTextBack) {
  if (!testutil::NodeAvailable()) GTEST_SKIP() << "node is not available";
  JSONValue want = JSONValue::array();
  std::string script = "const values = [];\nlet docs = 0;\n";
  for (const auto& c : escapeCases()) {
    const std::string in = base::ToValidUTF8(c.in);
    want.push_back(in);
    // A docs++ follows every comment; if a comment closed early, its leftover text would be parsed
    // as code, and the final check also compares docs with want.length.
    script += "/** " + JSDocComment(c.in) + " */ docs++;\n";
    // Three readings of one text per case: template literal, string literal, and TSMetadataValue
    // of a JSON string, which returns TSStringLiteral of it.
    script += "values.push([`" + EscapeForTSTemplateLiteral(c.in) + "`, " + TSStringLiteral(c.in) + ", " +
              TSMetadataValue(JSONValue(in)) + "]);\n";
  }
  script += R"(
const want = JSON.parse(require('fs').readFileSync('want.json', 'utf8'));
if (docs !== want.length || values.length !== want.length) throw new Error('count ' + docs + ' ' + values.length);
values.forEach((got, i) => got.forEach((g) => {
  if (g !== want[i]) throw new Error(i + ': ' + JSON.stringify(g) + ' != ' + JSON.stringify(want[i]));
}));
console.log('ok');
)";
  // Expected values reach node through a file written by base::EncodeJSON, not through the
  // escapers being tested.
  auto encoded = base::EncodeJSON(want);
  ASSERT_TRUE(encoded.ok());
  const auto run = testutil::RunNode(script, {{"want.json", *encoded}});
  EXPECT_EQ(run.status, 0) << run.output;
  // Only an exact "ok\n" passes; a thrown mismatch also shows up in run.output.
  EXPECT_EQ(run.output, "ok\n");
}

struct NumberCase {
  double in;
  const char* text;
};

// -0.0 gives "0" because it converts to integer 0. 9007199254740993.0 is already the double
// 9007199254740992. -2^63 lies inside the integer range, while +2^63 falls outside it and is
// written by FormatFloatG.
const std::vector<NumberCase>& numberCases() {
  static const std::vector<NumberCase> cases = {
      {1, "1"},
      {-42, "-42"},
      {2.5, "2.5"},
      {-0.0, "0"},
      {0.0001, "0.0001"},
      {1e-05, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {123456.7, "123456.7"},
      {1234567.5, "1.2345675e+06"},
      {1234567, "1234567"},
      {0.1 + 0.2, "0.30000000000000004"},
      {9007199254740993.0, "9007199254740992"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {9223372036854775808.0, "9.223372036854776e+18"},
      {1e21, "1e+21"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
  };
  return cases;
}

TEST(FormatNumberLiteralTest, Cases) {
  for (const auto& c : numberCases()) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatNumberLiteral(c.in), c.text);
    // A JSON double goes through the number branch of TSMetadataValue and must give the same text.
    EXPECT_EQ(TSMetadataValue(JSONValue(c.in)), c.text);
  }
  // NaN and infinities are kept out of the table because the node test compares through JSON,
  // which cannot hold them.
  EXPECT_EQ(FormatNumberLiteral(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(FormatNumberLiteral(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(FormatNumberLiteral(-std::numeric_limits<double>::infinity()), "-Infinity");
}

// Every number text is a JavaScript literal of the same double (-0 aside,
// which is written as 0).
TEST(FormatNumberLiteralTest, NodeReadsTheSameDouble) {
  if (!testutil::NodeAvailable()) GTEST_SKIP() << "node is not available";
  std::string script = "const got = [";
  JSONValue want = JSONValue::array();
  for (const auto& c : numberCases()) {
    script += std::string(FormatNumberLiteral(c.in)) + ", ";
    // The -0 case is expected as 0, since its text is "0".
    want.push_back(c.in == 0 ? 0.0 : c.in);
  }
  script += R"(];
const want = JSON.parse(require('fs').readFileSync('want.json', 'utf8'));
got.forEach((g, i) => { if (g !== want[i]) throw new Error(i + ': ' + g + ' != ' + want[i]); });
console.log('ok');
)";
  auto encoded = base::EncodeJSON(want);
  ASSERT_TRUE(encoded.ok());
  const auto run = testutil::RunNode(script, {{"want.json", *encoded}});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "ok\n");
}

// The largest uint64 passes through double, giving 1.8446744073709552e+19. Object keys come out
// sorted, and the single quote inside the JSON text is escaped by TSStringLiteral.
TEST(TSMetadataValueTest, Cases) {
  struct Case {
    const char* name;
    JSONValue in;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"null", JSONValue(), "undefined"},
      {"true", JSONValue(true), "true"},
      {"false", JSONValue(false), "false"},
      {"integer", JSONValue(7), "7"},
      {"large unsigned", JSONValue(std::uint64_t{18446744073709551615u}), "1.8446744073709552e+19"},
      {"string", JSONValue("it's a\\b\nc"), R"('it\'s a\\b\nc')"},
      {"object with sorted keys and HTML characters", JSONValue::parse(R"({"b": [1, 2.5], "a": "<&>'"})"),
       R"('{"a":"<&>\'","b":[1,2.5]}')"},
      {"list", JSONValue::parse(R"([true, null, {"y": 1, "x": {}}])"), R"('[true,null,{"x":{},"y":1}]')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TSMetadataValue(c.in), c.want);
  }
}

// identifier is the IsTSIdentifier result, key the TSPropertyKey text, sanitized the
// SanitizeTSIdentifier text.
TEST(TSIdentifierTest, Cases) {
  struct Case {
    std::string in;
    bool identifier;
    std::string key;
    std::string sanitized;
  };
  // Reserved words stay bare as keys but fail as identifiers; "undefined" and "type" are not in
  // the reserved list. Each non-ASCII code point becomes one underscore, so "café" gives "caf_"
  // and the emoji before x gives "_x".
  const std::vector<Case> cases = {
      {"title", true, "title", "title"},
      {"_a$1", true, "_a$1", "_a$1"},
      {"$", true, "$", "$"},
      {"class", false, "class", "class_"},
      {"let", false, "let", "let_"},
      {"await", false, "await", "await_"},
      {"interface", false, "interface", "interface_"},
      {"eval", false, "eval", "eval_"},
      {"undefined", true, "undefined", "undefined"},
      {"type", true, "type", "type"},
      {"Class", true, "Class", "Class"},
      {"first-name", false, "'first-name'", "first_name"},
      {"a b", false, "'a b'", "a_b"},
      {"1st", false, "'1st'", "_1st"},
      {"", false, "''", "_"},
      {"caf\xc3\xa9", false, "'caf\xc3\xa9'", "caf_"},
      {"\xf0\x9f\x98\x80x", false, "'\xf0\x9f\x98\x80x'", "_x"},
      {"it's\n", false, R"('it\'s\n')", "it_s_"},
      {"__proto__", true, "['__proto__']", "__proto__"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(IsTSIdentifier(c.in), c.identifier);
    EXPECT_EQ(TSPropertyKey(c.in), c.key);
    EXPECT_EQ(SanitizeTSIdentifier(c.in), c.sanitized);
    // Every sanitised result must itself be an identifier, including "_" made from the empty name.
    EXPECT_TRUE(IsTSIdentifier(SanitizeTSIdentifier(c.in)));
  }
}

// Property keys read back as the names in an object literal, and sanitised
// names can be declared in a module.
TEST(TSIdentifierTest, NodeAcceptsKeysAndDeclarations) {
  if (!testutil::NodeAvailable()) GTEST_SKIP() << "node is not available";
  const std::vector<std::string> names = {"title", "class",  "eval",      "first-name",  "",
                                          "1st",   "it's\n", "__proto__", "caf\xc3\xa9", "constructor"};
  JSONValue want = JSONValue::array();
  // Strict mode makes node reject a declared eval or a reserved word, so the sanitised
  // declarations are tested under those rules.
  std::string script = "'use strict';\nconst obj = {\n";
  std::string decls;
  for (const auto& n : names) {
    want.push_back(n);
    script += "  " + TSPropertyKey(n) + ": 1,\n";
    // Each const sits in its own block, so two names that sanitise to the same identifier would
    // not clash.
    decls += "{ const " + SanitizeTSIdentifier(n) + " = 1; }\n";
  }
  script += "};\n" + decls + R"(
const want = JSON.parse(require('fs').readFileSync('want.json', 'utf8'));
const got = Object.keys(obj);
if (JSON.stringify(got.sort()) !== JSON.stringify(want.sort())) throw new Error(JSON.stringify(got));
console.log('ok');
)";
  auto encoded = base::EncodeJSON(want);
  ASSERT_TRUE(encoded.ok());
  const auto run = testutil::RunNode(script, {{"want.json", *encoded}});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "ok\n");
}

}  // namespace
}  // namespace cuecard::generator::typescript
