/*
 * Tests the dataset helpers with tables of inputs. It covers how the upload file name is chosen,
 * how values are shown to people, and how a schema is encoded for its file.
 */
#include "cli/dataset_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/json.h"
#include "cli/dataset_ref.h"

namespace cuecard::cli {
namespace {

// Numbers are parsed as doubles, as valueText reads them. A parse failure fails the test and
// yields a null value.
base::JSONValue parsed(const std::string& text) {
  auto value = base::ParseJSON(text, base::JSONNumbers::kDoubles);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : base::JSONValue();
}

TEST(CasesUploadFilename, FormatThenStandardInputThenBaseName) {
  struct Case {
    std::string path, format, want;
    bool ok;
  };
  // --format beats the path ("cases.txt" with csv gives cases.csv), and it is trimmed and
  // lowercased ("\tJSON\n" gives cases.json). A trailing slash is ignored ("dir/sub/" gives
  // "sub"). "-" needs a format.
  const Case cases[] = {
      {"data/Train.CSV", "", "Train.CSV", true},
      {"/abs/dir/cases.jsonl", "", "cases.jsonl", true},
      {"dir/sub/", "", "sub", true},
      {"plain", "", "plain", true},
      {"/", "", "/", true},
      {"cases.txt", "csv", "cases.csv", true},
      {"-", "\tJSON\n", "cases.json", true},
      {"-", "", "--format is required when reading cases from stdin (jsonl|json|csv)", false},
      {"cases.jsonl", "xml", "--format must be jsonl, json, or csv", false},
      {"-", "ndjson", "--format must be jsonl, json, or csv", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " / " + c.format);
    auto got = casesUploadFilename(c.path, c.format);
    ASSERT_EQ(got.ok(), c.ok);
    EXPECT_EQ(c.ok ? *got : got.error().Text(), c.want);
  }
}

TEST(FormatValueList, ShowsValuesAsPeopleReadThem) {
  struct Case {
    std::string values, want;
  };
  const Case cases[] = {
      {R"([])", "[]"},
      {R"(["en", "fr fr"])", "[en fr fr]"},
      {R"([1, 2.5, 1000000, 123456, 0.00001, -0])", "[1 2.5 1e+06 123456 1e-05 -0]"},
      {R"([true, false, null])", "[true false <nil>]"},
      {R"([{"b": 1, "a": "x"}, [1, "y"]])", "[map[a:x b:1] [1 y]]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    EXPECT_EQ(formatValueList(parsed(c.values)), c.want);
  }
  // A null value, not an array, prints as an empty list.
  EXPECT_EQ(formatValueList(base::JSONValue()), "[]");
}

TEST(EncodeDatasetSchema, SortedIndentedWithNewline) {
  auto none = encodeDatasetSchema(base::JSONValue());
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, "{}\n");
  auto schema = encodeDatasetSchema(parsed(R"({"type":"object","enum":["<a>"],"minimum":1})"));
  ASSERT_TRUE(schema.ok());
  EXPECT_EQ(
      *schema,
      "{\n  \"enum\": [\n    \"\\u003ca\\u003e\"\n  ],\n  \"minimum\": 1,\n  \"type\": \"object\"\n}\n");
}

}  // namespace
}  // namespace cuecard::cli
