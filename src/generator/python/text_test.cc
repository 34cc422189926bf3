/*
 * Checks the Python text helpers against fixed expectations and, when python3 can run, against
 * Python itself. One shared table gives each input with its expected escape, single-quoted literal
 * and docstring body. The round-trip test puts all three, plus PyMetadataValue, into one generated
 * script and compares them with the inputs. Those inputs reach the script as a JSON file, so the
 * expectations never pass through the escapers under test.
 */
#include "generator/python/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "generator/python/pycheck_testutil.h"

namespace cuecard::generator::python {
namespace {

using base::JSONValue;

// One input with the expected output of each of three escapers; both escaping tests walk this
// table, so Python also reads every expectation back.
struct EscapeCase {
  const char* name;
  std::string in;
  std::string escaped;    // EscapeForPythonString
  std::string literal;    // PyStringLiteral
  std::string docstring;  // PyDocstring
};

const std::vector<EscapeCase>& escapeCases() {
  // The control-character input uses the length constructor because a plain literal would end at
  // its leading zero byte. In the line-break case only the literal writes a tab as \x09, and only
  // the docstring keeps a raw newline and tab while still escaping the carriage return.
  static const std::vector<EscapeCase> cases = {
      {"plain with braces", "Hi {name} %s", "Hi {name} %s", "'Hi {name} %s'", "Hi {name} %s"},
      {"quotes and backslash", R"(a"b\c'd)", R"(a\"b\\c'd)", R"('a"b\\c\'d')", R"(a\"b\\c'd)"},
      {"line breaks and tab", "a\nb\rc\td", R"(a\nb\rc\td)", R"('a\nb\rc\x09d')", "a\nb\\x0dc\td"},
      {"other control characters", std::string("\0\x1b\x7f\f", 4), R"(\x00\x1b\x7f\x0c)",
       R"('\x00\x1b\x7f\x0c')", R"(\x00\x1b\x7f\x0c)"},
      {"triple quote and trailing backslash", R"(x"""\)", R"(x\"\"\"\\)", R"('x"""\\')", R"(x\"\"\"\\)"},
      {"non-ASCII kept", "\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80",
       "'\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80'", "\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80"},
      {"invalid byte becomes U+FFFD", "a\xff", "a\xef\xbf\xbd", "'a\xef\xbf\xbd'", "a\xef\xbf\xbd"},
  };
  return cases;
}

TEST(PythonTextTest, Escaping) {
  for (const auto& c : escapeCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeForPythonString(c.in), c.escaped);
    EXPECT_EQ(PyStringLiteral(c.in), c.literal);
    EXPECT_EQ(PyDocstring(c.in), c.docstring);
  }
}

// Python reads every escaped form back as the original text, whatever it
// holds; a docstring is checked where it would stand, in a class body.
TEST(PythonTextTest, PythonReadsTheTextBack) {
  // Skips rather than fails when PythonHas reports that `import json` cannot run.
  if (!testutil::PythonHas("import json")) GTEST_SKIP() << "python3 is not available";
  JSONValue want = JSONValue::array();
  std::string script = "import json\nvalues = []\n";
  int i = 0;
  for (const auto& c : escapeCases()) {
    // The expected text is the input made valid UTF-8, because the escapers turn a bad byte into
    // U+FFFD; the raw input would fail the last case.
    const std::string in = base::ToValidUTF8(c.in);
    want.push_back(in);
    // Each docstring needs its own class, C0, C1 and so on, whose __doc__ is read back in case
    // order.
    const std::string cls = "C" + std::to_string(i++);
    script += "class " + cls + ":\n    \"\"\"" + PyDocstring(c.in) + "\"\"\"\n";
    // One tuple per case holds the escaped text in double quotes, the literal, the class docstring
    // and the metadata value, and all four must equal the same expected string.
    script += "values.append((\"" + EscapeForPythonString(c.in) + "\", " + PyStringLiteral(c.in) + ", " +
              cls + ".__doc__, " + PyMetadataValue(JSONValue(in)) + "))\n";
  }
  script += R"(
want = json.load(open("want.json", encoding="utf-8"))
assert len(values) == len(want)
for got, w in zip(values, want):
    for g in got:
        assert g == w, (g, w)
print("ok")
)";
  auto encoded = base::EncodeJSON(want);
  ASSERT_TRUE(encoded.ok());
  const auto run = testutil::RunPython(script, {{"want.json", *encoded}});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "ok\n");
}

// Integral doubles inside the signed 64-bit range print as ints, so 2^63 falls to exponent form
// while -2^63 and -0.0 print as integers. Other doubles may take exponent form: 1e-5 gives 1e-05
// and 1234567.5 gives 1.2345675e+06, while 0.0001 stays plain. Strings are double-quoted, objects
// and lists become a quoted string of compact JSON with sorted keys, and NaN and infinity use
// float().
TEST(PyMetadataValueTest, Cases) {
  struct Case {
    const char* name;
    JSONValue value;
    std::string want;
  };
  const Case cases[] = {
      {"null", nullptr, "None"},
      {"true", true, "True"},
      {"false", false, "False"},
      {"integral double", 5.0, "5"},
      {"fraction", 2.5, "2.5"},
      {"negative fraction", -0.1, "-0.1"},
      {"small, exponent form", 1e-5, "1e-05"},
      {"smallest plain", 0.0001, "0.0001"},
      {"large fraction, exponent form", 1234567.5, "1.2345675e+06"},
      {"integral million", 1e6, "1000000"},
      {"beyond 64 bits", 1e21, "1e+21"},
      {"2^63 does not fit", 9223372036854775808.0, "9.223372036854776e+18"},
      {"-2^63 fits", -9223372036854775808.0, "-9223372036854775808"},
      {"negative zero", -0.0, "0"},
      {"integer value", 7, "7"},
      {"large unsigned value", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {"string", "say \"hi\"\\\n", R"("say \"hi\"\\\n")"},
      {"object as sorted compact JSON", JSONValue::parse(R"({"b":[1,2.5],"a":"<x>"})"),
       R"("{\"a\":\"<x>\",\"b\":[1,2.5]}")"},
      {"list", JSONValue::parse(R"(["q\"",null])"), R"("[\"q\\\"\",null]")"},
      {"NaN cannot reach here from JSON, but stays Python", std::nan(""), "float(\"nan\")"},
      {"infinity", -std::numeric_limits<double>::infinity(), "-float(\"inf\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PyMetadataValue(c.value), c.want);
  }
}

// Every double, written as a metadata value, is a Python literal holding that
// same double (an int exactly when it is integral and fits 64 bits).
TEST(PyMetadataValueTest, NumbersReadBackInPython) {
  if (!testutil::PythonHas("import json")) GTEST_SKIP() << "python3 is not available";
  // Hand-picked edge values: the smallest subnormal double, fractions with long expansions, and
  // large integral values both inside 64 bits (1e16) and outside them (1e22).
  std::vector<double> numbers = {0.1,    1.0 / 3, 1e-7, 123456.789, 1e15 + 0.5, 4503599627370497.0, 1e300,
                                 5e-324, -2.5e-5, 1e22, 0.5,        -1e6,       999999.9999999999,  1e16};
  // A deterministic spread of magnitudes and digit counts.
  std::uint64_t x = 88172645463325252ULL;
  // Each step shifts and xors x, so the fixed seed yields the same 200 values on every run.
  for (int i = 0; i < 200; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The mantissa is x modulo 100000007 divided by 1000, so it has at most three decimals; ldexp
    // then scales it by 2 raised to a power from -60 to 59.
    const double mantissa = static_cast<double>(x % 100000007) / 1000.0;
    numbers.push_back(std::ldexp(mantissa, static_cast<int>(x % 120) - 60));
  }
  JSONValue want = JSONValue::array();
  std::string script = "import json\nvalues = [\n";
  for (double n : numbers) {
    want.push_back(n);
    script += "    " + PyMetadataValue(JSONValue(n)) + ",\n";
  }
  // parse_int=float makes every expected value a float, so == compares by value; the second assert
  // demands an int exactly for integral values in [-2^63, 2^63).
  script += R"(]
want = json.load(open("want.json"), parse_int=float)
for got, w in zip(values, want):
    assert got == w, (got, w)
    assert isinstance(got, int) == (w == int(w) and -2**63 <= w < 2**63), (got, w)
print(len(values))
)";
  auto encoded = base::EncodeJSON(want);
  ASSERT_TRUE(encoded.ok());
  const auto run = testutil::RunPython(script, {{"want.json", *encoded}});
  EXPECT_EQ(run.status, 0) << run.output;
  // zip stops at the shorter list, so checking the printed count shows that the script held a
  // value for every number.
  EXPECT_EQ(run.output, std::to_string(numbers.size()) + "\n");
}

// SafePyIdent turns each invalid character, a leading digit included, into _, gives _tool for
// empty text and leaves keywords alone. SanitizeIdentifier instead puts _ before a leading digit,
// gives _ for empty text and appends _ to keywords. Soft keywords such as match are identifiers
// but not keywords, and a two-byte non-ASCII character becomes one _.
TEST(PythonIdentifierTest, Cases) {
  struct Case {
    std::string in;
    bool identifier;
    bool keyword;
    std::string safe;       // SafePyIdent
    std::string sanitized;  // SanitizeIdentifier
  };
  const Case cases[] = {
      {"get_weather", true, false, "get_weather", "get_weather"},
      {"get-weather", false, false, "get_weather", "get_weather"},
      {"1st", false, false, "_st", "_1st"},
      {"", false, false, "_tool", "_"},
      {"class", true, true, "class", "class_"},
      {"None", true, true, "None", "None_"},
      {"none", true, false, "none", "none"},
      {"match", true, false, "match", "match"},
      {"_", true, false, "_", "_"},
      {"A.b c", false, false, "A_b_c", "A_b_c"},
      {"caf\xc3\xa9", false, false, "caf_", "caf_"},
      {"x9", true, false, "x9", "x9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(IsPythonIdentifier(c.in), c.identifier);
    EXPECT_EQ(IsPythonKeyword(c.in), c.keyword);
    EXPECT_EQ(SafePyIdent(c.in), c.safe);
    EXPECT_EQ(SanitizeIdentifier(c.in), c.sanitized);
  }
}

TEST(PythonIdentifierTest, KeywordsAreExactlyPythons) {
  if (!testutil::PythonHas("import keyword")) GTEST_SKIP() << "python3 is not available";
  std::string words;
  for (const char* w :
       {"False",    "None",   "True",  "and",  "as",     "assert",   "async",   "await", "break", "class",
        "continue", "def",    "del",   "elif", "else",   "except",   "finally", "for",   "from",  "global",
        "if",       "import", "in",    "is",   "lambda", "nonlocal", "not",     "or",    "pass",  "raise",
        "return",   "try",    "while", "with", "yield",  "print",    "match",   "case",  "type",  "_"}) {
    // Only the candidates IsPythonKeyword accepts are written, so soft keywords and print test its
    // refusals. Python prints the symmetric difference with keyword.kwlist, which is empty only
    // when both sets agree.
    if (IsPythonKeyword(w)) words += std::string(w) + "\n";
  }
  const auto run = testutil::RunPython(
      "import keyword\nours = open('words.txt').read().split()\nprint(sorted(set(keyword.kwlist) ^ "
      "set(ours)))\n",
      {{"words.txt", words}});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "[]\n");
}

}  // namespace
}  // namespace cuecard::generator::python
