/*
 * Exercises the JSON layer end to end: parsing keeps document order and number kinds and repairs
 * bad UTF-8; encoding covers HTML escaping, indentation, key sorting, embedded raw text and the
 * values it refuses; CompactJSON and IndentJSON reformat text; OrderedObject walks an object's
 * members as text. The encode and parse helpers record a failed expectation and still hand back a
 * value, so one bad case does not stop the table it sits in. The syntax-error table is shared, so
 * ParseJSON, CompactJSON and IndentJSON are held to the same messages.
 */
#include "base/json.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cuecard::base {
namespace {

// Returns the empty string on failure, so the comparison that follows fails too while the loop
// goes on to the next case.
std::string encode(const JSONValue& value, const JSONOptions& options = {}) {
  auto text = EncodeJSON(value, options);
  EXPECT_TRUE(text.ok()) << text.error().Text();
  return text.ok() ? *text : "";
}

// Integer mode is the default here; on failure the test gets a default-constructed JSONValue
// instead of stopping.
JSONValue parse(std::string_view text, JSONNumbers numbers = JSONNumbers::kIntegers) {
  auto value = ParseJSON(text, numbers);
  EXPECT_TRUE(value.ok()) << value.error().Text();
  return value.ok() ? *value : JSONValue();
}

TEST(ParseJSONTest, KeepsDocumentOrderAndNumberKinds) {
  // The unsorted output shows members in the order written (b, a, c) with all outer white space
  // dropped; 1 stays an integer while 2.5 is a float.
  const JSONValue v = parse(R"( {"b": 1, "a": [true, null, "x", -7, 2.5], "c": {"z": {}, "y": []}} )");
  EXPECT_EQ(encode(v), R"({"b":1,"a":[true,null,"x",-7,2.5],"c":{"z":{},"y":[]}})");
  EXPECT_TRUE(v["b"].is_number_integer());
  EXPECT_TRUE(v["a"][4].is_number_float());
}

TEST(ParseJSONTest, RepeatedKeyTakesTheLastValueInItsFirstPlace) {
  // The second "a" replaces the value of the first but keeps its slot ahead of "b", so the object
  // does not grow and the order does not change.
  EXPECT_EQ(encode(parse(R"({"a":1,"b":2,"a":{"c":3}})")), R"({"a":{"c":3},"b":2})");
}

TEST(ParseJSONTest, Strings) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"simple escapes", R"("q\" b\\ s\/ \b\f\n\r\t")", "q\" b\\ s/ \b\f\n\r\t"},
      {"unicode escapes", R"("\u00e9\u0000\u20AC")", std::string("\xc3\xa9\0\xe2\x82\xac", 6)},
      {"surrogate pair", R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {"lone high surrogate", R"("\ud800x")", "\xef\xbf\xbdx"},
      {"lone low surrogate", R"("\udc00")", "\xef\xbf\xbd"},
      {"high surrogate before a plain escape", R"("\ud800\u0041")", "\xef\xbf\xbd" "A"},
      {"raw UTF-8 kept", "\"\xc3\xa9\xf0\x9f\x98\x80\"", "\xc3\xa9\xf0\x9f\x98\x80"},
      {"invalid byte", "\"a\xff" "b\"", "a\xef\xbf\xbd" "b"},
      {"truncated sequence", "\"\xe2\x82\"", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"encoded surrogate", "\"\xed\xa0\x80\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JSONValue v = parse(c.text);
    // ASSERT so that get<std::string>() is never called on a value that is not a string.
    ASSERT_TRUE(v.is_string());
    EXPECT_EQ(v.get<std::string>(), c.want);
  }
}

TEST(ParseJSONTest, InvalidUTF8InKeysIsRepaired) {
  // Keys go through the same repair as values, so the 0xFF byte comes back as U+FFFD inside the
  // key.
  const JSONValue v = parse("{\"k\xff\":1}");
  EXPECT_TRUE(v.contains("k\xef\xbf\xbd"));
}

TEST(ParseJSONTest, Numbers) {
  struct Case {
    const char* text;
    JSONNumbers numbers;
    std::string want;  // the value written back
    JSONValue::value_t type;
  };
  using T = JSONValue::value_t;
  const auto kInt = JSONNumbers::kIntegers;
  const auto kDouble = JSONNumbers::kDoubles;
  // The digits alone, 1e-331, are below the smallest double, yet the whole literal is 1e-331 times
  // 1e300 = 1e-31; the case passes only if the exponent is applied to the digits before the value
  // is rounded to a double.
  const std::string kTinyTimesHuge = "0." + std::string(330, '0') + "1e300";
  // In integer mode a literal without fraction or exponent stays an integer while it fits: int64
  // down to its minimum, then uint64 up to its maximum; one past either end becomes a float
  // written with shortest digits. -0, 1.0 and 1E2 are floats in either mode. Double mode makes
  // every number a float, so 123456789012345678 comes back rounded, and 1e-400 underflows to a
  // zero that keeps its sign.
  const Case cases[] = {
      {"42", kInt, "42", T::number_integer},
      {"-9223372036854775808", kInt, "-9223372036854775808", T::number_integer},
      {"18446744073709551615", kInt, "18446744073709551615", T::number_unsigned},
      {"18446744073709551616", kInt, "18446744073709552000", T::number_float},
      {"-9223372036854775809", kInt, "-9223372036854776000", T::number_float},
      {"-0", kInt, "-0", T::number_float},
      {"1.0", kInt, "1", T::number_float},
      {"1E2", kInt, "100", T::number_float},
      {"42", kDouble, "42", T::number_float},
      {"123456789012345678", kDouble, "123456789012345680", T::number_float},
      {"1e21", kDouble, "1e+21", T::number_float},
      {"0.0000001", kDouble, "1e-7", T::number_float},
      {"1e-400", kDouble, "0", T::number_float},
      {"-1e-400", kDouble, "-0", T::number_float},
      {kTinyTimesHuge.c_str(), kDouble, "1e-31", T::number_float},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const JSONValue v = parse(c.text, c.numbers);
    // The type is checked as well as the text because 42 prints the same as an integer or a float.
    EXPECT_EQ(v.type(), c.type);
    EXPECT_EQ(encode(v), c.want);
  }
}

// A literal whose value overflows a double is an error in both number modes, and the message
// quotes the literal exactly as written.
TEST(ParseJSONTest, NumberBeyondDoubleRange) {
  struct Case {
    const char* text;
    const char* error;
  };
  // In the third case only 123e99999999999999999999 is named; the later 2e400 is never reported,
  // so the first overflowing member ends the parse.
  const Case cases[] = {
      {"1e400", "json: cannot unmarshal number 1e400 into Go value of type float64"},
      {"[1, -1.5e309]", "json: cannot unmarshal number -1.5e309 into Go value of type float64"},
      {R"({"a": 123e99999999999999999999, "b": 2e400})",
       "json: cannot unmarshal number 123e99999999999999999999 into Go value of type float64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (auto numbers : {JSONNumbers::kIntegers, JSONNumbers::kDoubles}) {
      auto v = ParseJSON(c.text, numbers);
      ASSERT_FALSE(v.ok());
      EXPECT_EQ(v.error().Kind(), ErrorKind::kGeneric);
      EXPECT_EQ(v.error().Text(), c.error);
    }
  }
}

struct SyntaxCase {
  const char* name;
  std::string text;
  const char* error;
};

// Built once on first use and shared by every test that reads it.
const std::vector<SyntaxCase>& syntaxCases() {
  static const std::vector<SyntaxCase> cases = {
      {"empty", "", "unexpected end of JSON input"},
      {"only space", " \n\t ", "unexpected end of JSON input"},
      {"open object", "{", "unexpected end of JSON input"},
      {"key only", R"({"a")", "unexpected end of JSON input"},
      {"open array", "[1,", "unexpected end of JSON input"},
      {"open string", R"("abc)", "unexpected end of JSON input"},
      {"lone minus", "-", "invalid character ' ' in numeric literal"},
      {"cut literal", "tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"bad literal", "nx", "invalid character 'x' in literal null (expecting 'u')"},
      {"cut fraction", "1.", "invalid character ' ' after decimal point in numeric literal"},
      {"cut exponent", "1e+", "invalid character ' ' in exponent of numeric literal"},
      {"word", "hello", "invalid character 'h' looking for beginning of value"},
      {"single quotes", "'a'", R"(invalid character '\'' looking for beginning of value)"},
      {"missing colon", R"({"a" 1})", "invalid character '1' after object key"},
      {"missing comma", R"({"a":1 "b":2})", R"(invalid character '"' after object key:value pair)"},
      {"array without comma", "[1 2]", "invalid character '2' after array element"},
      {"number key", "{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"trailing comma in object", R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
      {"trailing comma in array", "[1,]", "invalid character ']' looking for beginning of value"},
      {"second value", "{} x", "invalid character 'x' after top-level value"},
      {"leading zero", "01", "invalid character '1' after top-level value"},
      {"control in string", "\"a\x01\"", R"(invalid character '\x01' in string literal)"},
      {"tab in string", "\"a\tb\"", R"(invalid character '\t' in string literal)"},
      {"bad escape", R"("\x")", "invalid character 'x' in string escape code"},
      {"bad unicode escape", R"("\u12g4")", R"(invalid character 'g' in \u hexadecimal character escape)"},
      {"control outside string", "\x7f", R"(invalid character '\x7f' looking for beginning of value)"},
      {"latin-1 byte", "\xc3\xa9", "invalid character '\xc3\x83' looking for beginning of value"},
      {"invisible byte", "\xa0", R"(invalid character '\u00a0' looking for beginning of value)"},
  };
  return cases;
}

TEST(ParseJSONTest, SyntaxErrors) {
  // The three entry points must agree on every case, not just fail.
  for (const auto& c : syntaxCases()) {
    SCOPED_TRACE(c.name);
    auto v = ParseJSON(c.text);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().Kind(), ErrorKind::kGeneric);
    EXPECT_EQ(v.error().Text(), c.error);
    // true asks CompactJSON to escape HTML characters; the expected message is the same as for
    // parsing.
    auto compact = CompactJSON(c.text, true);
    ASSERT_FALSE(compact.ok());
    EXPECT_EQ(compact.error().Text(), c.error);
    auto indented = IndentJSON(c.text, "", "  ");
    ASSERT_FALSE(indented.ok());
    EXPECT_EQ(indented.error().Text(), c.error);
  }
}

TEST(ParseJSONTest, NestingDepthLimit) {
  // Deep values are moved, never copied: copying recurses once per level.
  const std::string text = std::string(10000, '[') + std::string(10000, ']');
  // Ten thousand levels still parse and encode back to exactly the same text.
  auto deep = ParseJSON(text);
  ASSERT_TRUE(deep.ok()) << deep.error().Text();
  auto encoded = EncodeJSON(*deep);
  ASSERT_TRUE(encoded.ok()) << encoded.error().Text();
  EXPECT_EQ(*encoded, text);

  // One level more fails at the '[' that opens level 10001, and CompactJSON stops at the same byte
  // with the same message.
  const std::string too_deep = std::string(10001, '[') + std::string(10001, ']');
  auto parsed = ParseJSON(too_deep);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().Text(), "invalid character '[' exceeded max depth");
  auto compact = CompactJSON(too_deep, false);
  ASSERT_FALSE(compact.ok());
  EXPECT_EQ(compact.error().Text(), "invalid character '[' exceeded max depth");
}

TEST(EncodeJSONTest, Strings) {
  struct Case {
    const char* name;
    std::string text;
    const char* escaped;    // with HTML escaping
    const char* unescaped;  // without
  };
  const Case cases[] = {
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {"other controls", std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"",
       "\"\\u0000\\u0001\\u001f\x7f\""},
      {"html", "<a href='x'>&</a>", R"("\u003ca href='x'\u003e\u0026\u003c/a\u003e")", R"("<a href='x'>&</a>")"},
      {"separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", R"("a\u2028b\u2029")", R"("a\u2028b\u2029")"},
      {"invalid UTF-8", "a\xff" "b\xe2\x82", R"("a\ufffdb\ufffd\ufffd")", R"("a\ufffdb\ufffd\ufffd")"},
      {"non-ASCII as is", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
       "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeJSONString(c.text), c.escaped);
    EXPECT_EQ(EncodeJSONString(c.text, false), c.unescaped);
    EXPECT_EQ(MarshalUnescaped(c.text), c.unescaped);
    EXPECT_EQ(encode(JSONValue(c.text)), c.escaped);
  }
  // Object keys get the same HTML escaping as string values.
  EXPECT_EQ(encode(JSONValue{{"<k>", "v"}}), R"({"\u003ck\u003e":"v"})");
}

// With an indent, members go on their own lines with ": " after each key, empty containers stay {}
// and [], and the prefix starts every line after the first. An empty indent with a prefix still
// breaks lines, and a scalar ignores both settings.
TEST(EncodeJSONTest, Layouts) {
  const JSONValue doc = parse(R"({"a":[1,{"b":null}],"c":{},"d":[],"e":{"f":"x:y, z"}})");
  struct Case {
    const char* name;
    JSONValue value;
    std::string prefix;
    std::string indent;
    std::string want;
  };
  const Case cases[] = {
      {"compact", doc, "", "", R"({"a":[1,{"b":null}],"c":{},"d":[],"e":{"f":"x:y, z"}})"},
      {"two spaces", doc, "", "  ",
       "{\n"
       "  \"a\": [\n"
       "    1,\n"
       "    {\n"
       "      \"b\": null\n"
       "    }\n"
       "  ],\n"
       "  \"c\": {},\n"
       "  \"d\": [],\n"
       "  \"e\": {\n"
       "    \"f\": \"x:y, z\"\n"
       "  }\n"
       "}"},
      {"prefix and tab", parse(R"({"a":[1,2],"b":{}})"), "> ", "\t",
       "{\n"
       "> \t\"a\": [\n"
       "> \t\t1,\n"
       "> \t\t2\n"
       "> \t],\n"
       "> \t\"b\": {}\n"
       "> }"},
      {"prefix only", parse("[1]"), "//", "", "[\n//1\n//]"},
      {"empty object", JSONValue::object(), "", "  ", "{}"},
      {"empty array", JSONValue::array(), "", "  ", "[]"},
      {"scalar", JSONValue("a"), "> ", "  ", "\"a\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.value, {.prefix = c.prefix, .indent = c.indent}), c.want);
  }
}

// Sorting compares raw bytes, so "B" (0x42) comes before "a" (0x61), "a" before "aa", and "é",
// whose first UTF-8 byte is 0xC3, comes last; arrays keep their order while the objects inside
// them are sorted.
TEST(EncodeJSONTest, SortKeysAtEveryLevelInByteOrder) {
  const JSONValue v = parse(R"({"b":{"y":1,"x":2},"\u00e9":0,"a":[{"d":1,"c":2}],"B":0,"aa":0})");
  EXPECT_EQ(encode(v, {.sort_keys = true}),
            "{\"B\":0,\"a\":[{\"c\":2,\"d\":1}],\"aa\":0,\"b\":{\"x\":2,\"y\":1},\"\xc3\xa9\":0}");
  // SortedKeys returns a value whose plain encoding equals the sorted encoding of the original.
  EXPECT_EQ(encode(SortedKeys(v)), encode(v, {.sort_keys = true}));
  // Unsorted output keeps the stored order.
  EXPECT_EQ(encode(v), "{\"b\":{\"y\":1,\"x\":2},\"\xc3\xa9\":0,\"a\":[{\"d\":1,\"c\":2}],\"B\":0,\"aa\":0}");
}

// Raw text is checked and compacted but its literals stay as written (1.0, 1E2, -0). HTML escaping
// reaches into it, and U+2028 is escaped only when HTML escaping is on, unlike ordinary strings;
// existing escapes are left alone, sort_keys does not reorder it, indentation reflows it with the
// rest, and an empty raw text is written as null.
TEST(EncodeJSONTest, RawValues) {
  struct Case {
    const char* name;
    std::string raw;
    JSONOptions options;
    std::string want;
  };
  const Case cases[] = {
      {"compacted, literals as written", R"( { "x" : 1.0 , "y" : [ 1E2, -0, "a b" ] } )", {},
       R"({"r":{"x":1.0,"y":[1E2,-0,"a b"]}})"},
      {"html escaped", R"("<b>&")", {}, R"({"r":"\u003cb\u003e\u0026"})"},
      {"html kept", R"("<b>&")", {.escape_html = false}, R"({"r":"<b>&"})"},
      {"separators escaped with html", "\"\xe2\x80\xa8\"", {}, R"({"r":"\u2028"})"},
      {"separators kept without html", "\"\xe2\x80\xa8\"", {.escape_html = false}, "{\"r\":\"\xe2\x80\xa8\"}"},
      {"escapes left alone", R"("\u003c\n")", {.escape_html = false}, R"({"r":"\u003c\n"})"},
      {"not sorted", R"({"b":1,"a":2})", {.sort_keys = true}, R"({"r":{"b":1,"a":2}})"},
      {"indented like the rest", "{\"x\":\n[1,\n\n 2]}", {.indent = "  "},
       "{\n  \"r\": {\n    \"x\": [\n      1,\n      2\n    ]\n  }\n}"},
      {"empty is null", "", {}, R"({"r":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JSONValue v = JSONValue::object();
    v["r"] = RawJSON(c.raw);
    EXPECT_EQ(encode(v, c.options), c.want);
  }
  // A raw value is told apart from other binary data; RawJSONText gives the stored text with its
  // spaces, and the empty string for a value that is not raw.
  EXPECT_TRUE(IsRawJSON(RawJSON("1")));
  EXPECT_EQ(RawJSONText(RawJSON(" 1 ")), " 1 ");
  EXPECT_FALSE(IsRawJSON(JSONValue::binary({1, 2})));
  EXPECT_EQ(RawJSONText(JSONValue("1")), "");
}

// Every case must fail the same way compact and indented. Non-finite numbers use the FormatFloatG
// spellings, invalid raw text carries the scanner's message after a fixed lead-in, and binary data
// that is not raw is refused.
TEST(EncodeJSONTest, Failures) {
  struct Case {
    const char* name;
    JSONValue value;
    const char* error;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"NaN", JSONValue{{"a", std::nan("")}}, "json: unsupported value: NaN"},
      {"infinity", JSONValue::array({1, inf}), "json: unsupported value: +Inf"},
      {"negative infinity", JSONValue(-inf), "json: unsupported value: -Inf"},
      {"invalid raw", JSONValue{{"a", RawJSON(R"({"b":})")}},
       "json: error calling MarshalJSON for type json.RawMessage: invalid character '}' looking for beginning of "
       "value"},
      {"raw with two values", JSONValue::array({RawJSON("1 2")}),
       "json: error calling MarshalJSON for type json.RawMessage: invalid character '2' after top-level value"},
      {"other binary", JSONValue::binary({1, 2}), "json: unsupported type: binary data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& options : {JSONOptions{}, JSONOptions{.indent = "  "}}) {
      auto text = EncodeJSON(c.value, options);
      ASSERT_FALSE(text.ok());
      EXPECT_EQ(text.error().Kind(), ErrorKind::kGeneric);
      EXPECT_EQ(text.error().Text(), c.error);
    }
  }
  // PrintJSONText rejects NaN with the same message as EncodeJSON.
  auto printed = PrintJSONText(JSONValue(std::nan("")));
  ASSERT_FALSE(printed.ok());
  EXPECT_EQ(printed.error().Text(), "json: unsupported value: NaN");
}

TEST(PrintJSONTextTest, Golden) {
  // The expected output lives in a file under the CUECARD_TESTDATA directory; it is read in binary
  // mode so line endings are compared byte for byte.
  const std::string path = std::string(CUECARD_TESTDATA) + "/json/print_json.golden";
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "missing " << path;
  std::stringstream golden;
  golden << file.rdbuf();

  // The record mixes an empty array and object, HTML characters, a nested raw schema holding 1.0,
  // a float and an integer, so the golden text pins down how each of these is printed.
  JSONValue file_record = JSONValue::object();
  file_record["name"] = "main.mustache";
  file_record["isEntrypoint"] = true;
  file_record["inputSchema"] = RawJSON(R"({"type": "object", "properties": {"n": {"minimum": 1.0}}})");
  JSONValue record = JSONValue::object();
  record["name"] = "summarize";
  record["tags"] = JSONValue::array();
  record["meta"] = JSONValue::object();
  record["html"] = "<b> & </b>";
  record["files"] = JSONValue::array({file_record});
  record["score"] = 0.5;
  record["count"] = 3;
  auto text = PrintJSONText(record);
  ASSERT_TRUE(text.ok()) << text.error().Text();
  EXPECT_EQ(*text, golden.str());
}

TEST(MarshalValueUnescapedTest, SortedCompactAndUnescaped) {
  // Parsed in double mode so 1e-7 is a float. The output is compact with keys sorted at every
  // level, leaves <, & and > alone, still escapes U+2028, and writes 1e-7 in exponent form.
  const JSONValue v = parse(R"({"z":{"b":"<a & b>","a":1.5},"a":[3,"\u2028"],"m":1e-7})", JSONNumbers::kDoubles);
  auto text = MarshalValueUnescaped(v);
  ASSERT_TRUE(text.ok()) << text.error().Text();
  EXPECT_EQ(*text, R"({"a":[3,"\u2028"],"m":1e-7,"z":{"a":1.5,"b":"<a & b>"}})");
}

// CompactJSON only drops white space between tokens: literals such as 1.0E+2 and -0.50 keep their
// spelling, white space inside strings stays, and with escape_html U+2028 and U+2029 are escaped
// but U+202A is not. Bytes that are not valid UTF-8 pass through unchanged rather than being
// replaced as EncodeJSONString does.
TEST(CompactJSONTest, KeepsLiteralsAndStrings) {
  struct Case {
    const char* name;
    std::string text;
    bool escape_html;
    std::string want;
  };
  const Case cases[] = {
      {"white space removed", " {\n \"a\" : 1.0E+2 ,\t\"b\" : [ true , null ] }\r\n", false,
       R"({"a":1.0E+2,"b":[true,null]})"},
      {"space inside strings kept", R"([ "a , b" , "{ }" ])", false, R"(["a , b","{ }"])"},
      {"html escaped", R"(["<&>"])", true, R"(["\u003c\u0026\u003e"])"},
      {"html kept", R"(["<&>"])", false, R"(["<&>"])"},
      {"separators", "\"\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaa\"", true, "\"\\u2028\\u2029\xe2\x80\xaa\""},
      {"invalid UTF-8 passes through", "\"\xff\"", true, "\"\xff\""},
      {"scalar", "  -0.50  ", false, "-0.50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = CompactJSON(c.text, c.escape_html);
    ASSERT_TRUE(text.ok()) << text.error().Text();
    EXPECT_EQ(*text, c.want);
  }
}

// IndentJSON drops white space before the value but keeps what follows it, collapses "{ }" to
// "{}", and replaces any existing indentation with its own.
TEST(IndentJSONTest, LayoutOfText) {
  struct Case {
    const char* name;
    std::string text;
    std::string prefix;
    std::string indent;
    std::string want;
  };
  const Case cases[] = {
      {"literals kept", R"({"a":1.0E+2,"b":[ ]})", "", "  ", "{\n  \"a\": 1.0E+2,\n  \"b\": []\n}"},
      {"leading space dropped, trailing kept", "  [1, {} ]\n", "", "\t", "[\n\t1,\n\t{}\n]\n"},
      {"empty object with space inside", "{ }", "", "  ", "{}"},
      {"prefix", R"({"a":{"b":1}})", "#", "  ", "{\n#  \"a\": {\n#    \"b\": 1\n#  }\n#}"},
      {"already indented", "{\n    \"a\": 1\n}", "", "  ", "{\n  \"a\": 1\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = IndentJSON(c.text, c.prefix, c.indent);
    ASSERT_TRUE(text.ok()) << text.error().Text();
    EXPECT_EQ(*text, c.want);
  }
}

// The visitor gets each key decoded (escapes resolved, a lone surrogate turned into U+FFFD) and
// each value as the raw slice of input with its inner spacing kept; repeated keys are each visited
// and text after the closing brace is not examined. Members before an error are still visited;
// "EOF" is reported where a key, comma or brace was due and "unexpected EOF" inside a value.
TEST(OrderedObjectTest, Walks) {
  struct Case {
    const char* name;
    std::string raw;
    std::string visited;  // key=value pairs separated by |
    std::string error;    // empty for success
  };
  const Case cases[] = {
      {"members in order, repeats kept", R"( {"b": 1, "a" : {"x": [1,  2]} , "b":null} )",
       R"(b=1|a={"x": [1,  2]}|b=null)", ""},
      {"empty object", "{}", "", ""},
      {"escaped key", R"({"a\u00e9\ud800\n":"v"})", "a\xc3\xa9\xef\xbf\xbd\n=\"v\"", ""},
      {"text after the object not read", R"({"k":"v"} [)", R"(k="v")", ""},
      {"array", "[1]", "", "expected a JSON object"},
      {"string", R"("s")", "", "expected a JSON object"},
      {"number", " 1 ", "", "expected a JSON object"},
      {"empty", "", "", "EOF"},
      {"open object", "{", "", "EOF"},
      {"missing close", R"({"a":1)", "a=1", "EOF"},
      {"key only", R"({"a")", "", "EOF"},
      {"missing colon", R"({"a" 1})", "", "expected colon after object key"},
      {"missing value", R"({"a":)", "", "unexpected EOF"},
      {"cut value", R"({"a":[1,)", "", "unexpected EOF"},
      {"bad value", R"({"a":tru})", "", "invalid character '}' in literal true (expecting 'e')"},
      {"bad nested value", R"({"a":[1,}})", "", "invalid character '}' looking for beginning of value"},
      {"trailing comma", R"({"a":1,})", "a=1", "invalid character '}' looking for beginning of object key string"},
      {"missing comma", R"({"a":1 "b":2})", "a=1", R"(invalid character '"' after object key:value pair)"},
      {"wrong close", R"({"a":1])", "a=1", "invalid character ']' after object key:value pair"},
      {"number as first key", "{1:2}", "", "invalid character '1'"},
      {"stray close", "]", "", "invalid character ']' looking for beginning of value"},
      {"bad top value", "x", "", "invalid character 'x' looking for beginning of value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> visited;
    // Returning an empty Status lets the walk go on.
    const Status status = OrderedObject(c.raw, [&](std::string_view key, std::string_view value) -> Status {
      visited.push_back(std::string(key) + "=" + std::string(value));
      return {};
    });
    std::string joined;
    // Joins visited pairs with '|' so order and count are compared in one string.
    for (const auto& v : visited) joined += (joined.empty() ? "" : "|") + v;
    EXPECT_EQ(joined, c.visited);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().Text();
      continue;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Kind(), ErrorKind::kGeneric);
    EXPECT_EQ(status.error().Text(), c.error);
  }
}

// An error from the visitor stops the walk at once and comes back unchanged with its own kind, so
// "c" is never visited.
TEST(OrderedObjectTest, StopsAtTheVisitorsError) {
  std::vector<std::string> keys;
  const Status status = OrderedObject(R"({"a":1,"b":2,"c":3})", [&](std::string_view key, std::string_view) -> Status {
    keys.emplace_back(key);
    if (key == "b") return NotFoundError("no b");
    return {};
  });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Kind(), ErrorKind::kNotFound);
  EXPECT_EQ(status.error().Text(), "no b");
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace cuecard::base
