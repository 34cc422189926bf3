/*
 * Table-driven tests of ParseInt, ParseBool, ParseDuration and FormatDuration. Each case gives an
 * input and either the expected value or the exact error text, with an empty error meaning
 * success. FormatDuration cases also feed their output back into ParseDuration, so formatting and
 * parsing must agree on the same nanosecond count at the edges, INT64_MIN included.
 */
#include "cli/values.h"

#include <gtest/gtest.h>

namespace cuecard::cli {
namespace {

using std::chrono::nanoseconds;

TEST(ParseInt, ReadsGoIntegerSyntax) {
  struct Case {
    std::string text;
    std::int64_t want;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {"42", 42, ""},
      {"-7", -7, ""},
      {"+7", 7, ""},
      {"0x1F", 31, ""},
      {"0X1f", 31, ""},
      {"0o17", 15, ""},
      {"017", 15, ""},
      {"0b101", 5, ""},
      {"0", 0, ""},
      {"1_000", 1000, ""},
      {"1_", 0, "strconv.ParseInt: parsing \"1_\": invalid syntax"},
      {"_1", 0, "strconv.ParseInt: parsing \"_1\": invalid syntax"},
      {"0x_1F", 31, ""},
      {"0x1__F", 0, "strconv.ParseInt: parsing \"0x1__F\": invalid syntax"},
      {"9223372036854775807", INT64_MAX, ""},
      {"-9223372036854775808", INT64_MIN, ""},
      {"9223372036854775808", 0, "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
      {"99999999999999999999", 0, "strconv.ParseInt: parsing \"99999999999999999999\": value out of range"},
      {"abc", 0, "strconv.ParseInt: parsing \"abc\": invalid syntax"},
      {"", 0, "strconv.ParseInt: parsing \"\": invalid syntax"},
      {"-", 0, "strconv.ParseInt: parsing \"-\": invalid syntax"},
      {"08", 0, "strconv.ParseInt: parsing \"08\": invalid syntax"},
      {"0x", 0, "strconv.ParseInt: parsing \"0x\": invalid syntax"},
      {"1.5", 0, "strconv.ParseInt: parsing \"1.5\": invalid syntax"},
      {" 1", 0, "strconv.ParseInt: parsing \" 1\": invalid syntax"},
  };
  // A case with an error text must fail with exactly that text; the value in want is then ignored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = ParseInt(c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Text(), c.error);
      // Parse failures carry the generic kind, not a more specific one.
      EXPECT_EQ(got.error().Kind(), base::ErrorKind::kGeneric);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(ParseBool, AcceptsGoSpellingsOnly) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    auto got = ParseBool(yes);
    ASSERT_TRUE(got.ok()) << yes;
    EXPECT_TRUE(*got) << yes;
  }
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    auto got = ParseBool(no);
    ASSERT_TRUE(got.ok()) << no;
    EXPECT_FALSE(*got) << no;
  }
  // Neither mixed case nor other words are accepted, and the empty string fails with the same
  // message shape as any other bad input.
  for (const char* bad : {"maybe", "yes", "tRUE", ""}) {
    auto got = ParseBool(bad);
    ASSERT_FALSE(got.ok()) << bad;
    EXPECT_EQ(got.error().Text(), "strconv.ParseBool: parsing \"" + std::string(bad) + "\": invalid syntax");
  }
}

TEST(ParseDuration, ReadsGoDurations) {
  struct Case {
    std::string text;
    std::int64_t want_ns;
    std::string error;
  };
  // The edge cases cover both ends of int64, a fraction with no integer part or no fraction
  // digits, the three spellings of micro, and errors whose quoted text escapes bytes outside
  // printable ASCII.
  const Case cases[] = {
      {"500ms", 500'000'000, ""},
      {"2s", 2'000'000'000, ""},
      {"1m30s", 90'000'000'000, ""},
      {"1.5h", 5'400'000'000'000, ""},
      {".5s", 500'000'000, ""},
      {"1.s", 1'000'000'000, ""},
      {"-1.5m", -90'000'000'000, ""},
      {"+3ns", 3, ""},
      {"10us", 10'000, ""},
      {"10\u00b5s", 10'000, ""},
      {"10\u03bcs", 10'000, ""},
      {"0", 0, ""},
      {"-0", 0, ""},
      {"1h2m3s4ms5us6ns", 3'723'004'005'006, ""},
      {"9223372036854775807ns", INT64_MAX, ""},
      {"-9223372036854775808ns", INT64_MIN, ""},
      {"9223372036854775808ns", 0, "time: invalid duration \"9223372036854775808ns\""},
      {"", 0, "time: invalid duration \"\""},
      {"x", 0, "time: invalid duration \"x\""},
      {"-", 0, "time: invalid duration \"-\""},
      {".s", 0, "time: invalid duration \".s\""},
      {"1", 0, "time: missing unit in duration \"1\""},
      {"1d", 0, "time: unknown unit \"d\" in duration \"1d\""},
      {"2s3", 0, "time: missing unit in duration \"2s3\""},
      {"1\u00e9", 0, "time: unknown unit \"\\xc3\\xa9\" in duration \"1\\xc3\\xa9\""},
      {"1 s", 0, "time: unknown unit \" s\" in duration \"1 s\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = ParseDuration(c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Text(), c.error);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->count(), c.want_ns);
  }
}

TEST(FormatDuration, WritesShortestGoForm) {
  struct Case {
    std::int64_t ns;
    std::string want;
  };
  const Case cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {1'500, "1.5\u00b5s"},
      {500'000'000, "500ms"},
      {1'250'000, "1.25ms"},
      {2'000'000'000, "2s"},
      {90'000'000'000, "1m30s"},
      {3'600'000'000'000, "1h0m0s"},
      {5'400'000'000'000, "1h30m0s"},
      {3'723'004'005'006, "1h2m3.004005006s"},
      {-90'000'000'000, "-1m30s"},
      {INT64_MIN, "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatDuration(nanoseconds(c.ns)), c.want);
    // Round-trip check: ParseDuration must read each formatted text back to the same count,
    // including the largest negative value.
    auto back = ParseDuration(c.want);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->count(), c.ns);
  }
}

}  // namespace
}  // namespace cuecard::cli
