/*
 * Table-driven tests for ParseCases: one table of inputs that parse, compared as a single compact
 * JSON array text, and one table of inputs that fail, compared by exact error text. A last test
 * encodes parsed cases back to JSON Lines.
 */
#include "registry/datasets/formats.h"

#include <gtest/gtest.h>

namespace cuecard::registry::datasets {
namespace {

using base::JSONValue;

// The cases as one JSON array text, so a table can state them compactly.
std::string asArray(const std::vector<JSONValue>& cases) {
  JSONValue array = JSONValue::array();
  for (const auto& item : cases) array.push_back(item);
  // HTML escaping is off so the expected strings in the tables can hold < and > as they are.
  return base::EncodeJSON(array, {.escape_html = false}).value();
}

TEST(ParseCases, ReadsEachFormat) {
  struct Case {
    const char* name;
    const char* filename;
    std::string bytes;
    const char* want;
  };
  // The CSV rows show the typing rules: 1e3 becomes 1000, while 007, a quoted "12", an empty field
  // and True (not lowercase) stay strings. A CRLF inside a quoted field is kept.
  std::vector<Case> cases = {
      {"jsonl keeps member order, skips blank lines", "cases.jsonl",
       "{\"b\":1,\"a\":\"x\"}\n\n  \r\n{\"c\":[true,null]}\r\n", R"([{"b":1,"a":"x"},{"c":[true,null]}])"},
      {"jsonl without final newline", "c.jsonl", "{}\n{\"a\":2.5}", R"([{},{"a":2.5}])"},
      {"empty jsonl", "c.jsonl", "", "[]"},
      {"json array", "cases.json", "[{\"q\":\"hi\"}, {\"q\":\"yo\",\"n\":3}]", R"([{"q":"hi"},{"q":"yo","n":3}])"},
      {"extension ignores case", "Train.CSV", "a\n1\n", R"([{"a":1}])"},
      {"byte order mark", "c.json", "\xEF\xBB\xBF[{}]", "[{}]"},
      {"csv values", "c.csv", "s,i,f,e,t,f2,z,lead,quoted,empty\nx,12,-0.5,1e3,true,false,0,007,\"12\",\n",
       R"([{"s":"x","i":12,"f":-0.5,"e":1000,"t":true,"f2":false,"z":0,"lead":"007","quoted":"12","empty":""}])"},
      {"csv quoting and CRLF", "c.csv", "name,text\r\n\"Doe, J\",\"say \"\"hi\"\"\r\nbye\"\r\n\r\nx,True\r\n",
       R"([{"name":"Doe, J","text":"say \"hi\"\r\nbye"},{"name":"x","text":"True"}])"},
      {"csv header only", "c.csv", "a,b\n", "[]"},
      {"csv without final newline", "c.csv", "a,b\n1,\"\"", R"([{"a":1,"b":""}])"},
  };
  for (const auto& c : cases) {
    // The trace names the failing row of the table in any assertion message.
    SCOPED_TRACE(c.name);
    auto got = ParseCases(c.filename, c.bytes);
    // A failed parse stops this test at that row instead of reading an empty result.
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(asArray(*got), c.want);
  }
}

TEST(ParseCases, ReportsWhereTheInputIsWrong) {
  struct Case {
    const char* name;
    const char* filename;
    std::string bytes;
    const char* want;
  };
  // The field-count case puts a quoted line break in the third row, which shows that a row is
  // reported at the line where it starts.
  std::vector<Case> cases = {
      {"unknown extension", "cases.txt", "{}", R"(cannot read "cases.txt": the file name must end in .jsonl, .json or .csv)"},
      {"no extension", "cases", "{}", R"(cannot read "cases": the file name must end in .jsonl, .json or .csv)"},
      {"jsonl not an object", "c.jsonl", "{}\n\n[1]\n", "line 3: expected a JSON object, got array"},
      {"jsonl syntax", "c.jsonl", "{}\n{\"a\":}\n", "line 2: invalid character '}' looking for beginning of value"},
      {"json not an array", "c.json", "{\"a\":1}", "expected a JSON array of case objects, got object"},
      {"json element not an object", "c.json", "[{}, 3]", "element 1: expected a JSON object, got number"},
      {"json syntax", "c.json", "[\n{},\n{\"a\" 1}\n]", "line 3: invalid character '1' after object key"},
      {"json empty", "c.json", "", "line 1: unexpected end of JSON input"},
      {"csv empty", "c.csv", "", "CSV text has no header row"},
      {"csv field count", "c.csv", "a,b\n1,2\n\"x\ny\"\n", "line 3: 1 fields, the header has 2"},
      {"csv unclosed quote", "c.csv", "a\n1\n\"open\n", "line 3: quoted field is not closed"},
      {"csv bare quote", "c.csv", "a\nx\"y\n", "line 2: quote inside an unquoted field"},
      {"csv text after quotes", "c.csv", "a\n\"x\"y\n", "line 2: unexpected text after a quoted field"},
      {"csv repeated column", "c.csv", "a,b,a\n", "line 1: repeated column name \"a\""},
      {"csv empty column", "c.csv", "a,,b\n", "line 1: empty column name"},
      {"csv invalid UTF-8", "c.csv", "a\n\xff\n", "CSV text is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ParseCases(c.filename, c.bytes);
    ASSERT_FALSE(got.ok());
    // Every one of these failures is a generic error, not a more specific kind.
    EXPECT_EQ(got.error().Kind(), base::ErrorKind::kGeneric);
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

TEST(EncodeCasesJSONL, OneCompactObjectPerLine) {
  // Parsing and then encoding drops the whitespace, keeps member order and leaves < unescaped.
  auto cases = ParseCases("c.json", R"([{"b":"<x>","a":[1, 2]},{}])");
  ASSERT_TRUE(cases.ok());
  EXPECT_EQ(EncodeCasesJSONL(*cases).value(), "{\"b\":\"<x>\",\"a\":[1,2]}\n{}\n");
  // An empty list of cases encodes to an empty string, with no line feed.
  EXPECT_EQ(EncodeCasesJSONL({}).value(), "");
}

}  // namespace
}  // namespace cuecard::registry::datasets
