/*
 * Table tests pin the text form of the time functions. Each RFC 3339 input must parse to exact
 * seconds, nanoseconds and offset and print back through both formatters, and malformed inputs
 * must fail with the exact message. The YAML forms must parse or be refused, MakeTime must carry
 * overflowing fields, and Now must report the offset set through the TZ environment variable.
 * Expected seconds count the instant itself, so a wall clock in a positive offset maps to a
 * smaller number than the same wall clock in UTC.
 */
#include "base/timefmt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace cuecard::base {
namespace {

TEST(TimeFormatTest, ParseAndFormat) {
  struct Case {
    std::string text;
    Time want;
    std::string seconds;  // FormatRFC3339
    std::string nano;     // FormatRFC3339Nano
  };
  // The instant moves against the offset: 03:04:05 at +02:00 is 01:04:05Z, 7200 seconds before
  // 1767323045, giving 1767315845, while -00:30 adds 1800 to give 1767324845. Formatting keeps the
  // parsed offset, but +00:00 prints as Z. The twelve-digit fraction is cut to nine digits. Half a
  // second before the epoch is seconds -1 with a non-negative fraction of 500000000.
  const std::vector<Case> cases = {
      {"2026-01-02T03:04:05Z", {1767323045, 0, 0}, "2026-01-02T03:04:05Z", "2026-01-02T03:04:05Z"},
      {"2026-01-02T03:04:05.120+02:00",
       {1767315845, 120000000, 7200},
       "2026-01-02T03:04:05+02:00",
       "2026-01-02T03:04:05.12+02:00"},
      {"2026-01-02T03:04:05-00:30",
       {1767324845, 0, -1800},
       "2026-01-02T03:04:05-00:30",
       "2026-01-02T03:04:05-00:30"},
      {"2026-01-02T03:04:05+00:00", {1767323045, 0, 0}, "2026-01-02T03:04:05Z", "2026-01-02T03:04:05Z"},
      {"2024-02-29T23:59:59.999999999999Z",
       {1709251199, 999999999, 0},
       "2024-02-29T23:59:59Z",
       "2024-02-29T23:59:59.999999999Z"},
      {"2026-01-02T3:04:05,5Z", {1767323045, 500000000, 0}, "2026-01-02T03:04:05Z", "2026-01-02T03:04:05.5Z"},
      {"1969-12-31T23:59:59.5Z", {-1, 500000000, 0}, "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.5Z"},
      {"0001-01-01T00:00:00Z", {-62135596800, 0, 0}, "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = ParseRFC3339(c.text);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->seconds, c.want.seconds);
    EXPECT_EQ(got->nanos, c.want.nanos);
    EXPECT_EQ(got->offset, c.want.offset);
    EXPECT_EQ(FormatRFC3339(*got), c.seconds);
    EXPECT_EQ(FormatRFC3339Nano(*got), c.nano);
  }
}

TEST(TimeFormatTest, ParseErrors) {
  // Layout errors quote the whole input, then the unparsed remainder and the layout element it
  // failed against.
  const std::string as = " as \"2006-01-02T15:04:05Z07:00\": cannot parse ";
  struct Case {
    std::string text;
    std::string want;
  };
  // Range failures name only the field. The one-digit month fails at the layout step, while a
  // one-digit hour parses in the table above, since only the hour may be short.
  const std::vector<Case> cases = {
      {"x", "parsing time \"x\"" + as + "\"x\" as \"2006\""},
      {"", "parsing time \"\"" + as + "\"\" as \"2006\""},
      {"2026-1-02T03:04:05Z", "parsing time \"2026-1-02T03:04:05Z\"" + as + "\"1-02T03:04:05Z\" as \"01\""},
      {"2026-01-02 03:04:05Z", "parsing time \"2026-01-02 03:04:05Z\"" + as + "\" 03:04:05Z\" as \"T\""},
      {"2026-01-02T03:04:05", "parsing time \"2026-01-02T03:04:05\"" + as + "\"\" as \"Z07:00\""},
      {"2026-01-02T03:04:05+0200",
       "parsing time \"2026-01-02T03:04:05+0200\"" + as + "\"+0200\" as \"Z07:00\""},
      {"2026-13-02T03:04:05Z", "parsing time \"2026-13-02T03:04:05Z\": month out of range"},
      {"2025-02-29T03:04:05Z", "parsing time \"2025-02-29T03:04:05Z\": day out of range"},
      {"2026-01-02T24:00:00Z", "parsing time \"2026-01-02T24:00:00Z\": hour out of range"},
      {"2026-01-02T03:04:60Z", "parsing time \"2026-01-02T03:04:60Z\": second out of range"},
      {"2026-01-02T03:04:05Zjunk", "parsing time \"2026-01-02T03:04:05Zjunk\": extra text: \"junk\""},
      {"\xc3\xa9\"", "parsing time \"\\xc3\\xa9\\\"\"" + as + "\"\\xc3\\xa9\\\"\" as \"2006\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = ParseRFC3339(c.text);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

TEST(TimeFormatTest, YAMLTimestamps) {
  struct Case {
    std::string text;
    std::optional<Time> want;
  };
  // Unlike ParseRFC3339, a space separator and a date alone are accepted. A T-form date and time
  // without an offset is refused, as are an impossible date and a five-digit year.
  const std::vector<Case> cases = {
      {"2025-03-01T09:15:02.48113Z", MakeTime(2025, 3, 1, 9, 15, 2, 481130000)},
      {"2025-3-1t9:15:2+01:00", MakeTime(2025, 3, 1, 9, 15, 2, 0, 3600)},
      {"2025-03-01 09:15:02.5", MakeTime(2025, 3, 1, 9, 15, 2, 500000000)},
      {"2025-03-01", MakeTime(2025, 3, 1, 0, 0, 0)},
      {"2025-03-01T09:15:02", std::nullopt},
      {"2025-02-30", std::nullopt},
      {"20250-03-01", std::nullopt},
      {"hello", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseYAMLTimestamp(c.text), c.want);
  }
}

TEST(TimeFormatTest, MakeTimeCarriesOverflow) {
  // Month 13 of 2025 carries into January 2026, so both calls give the same instant and offset.
  EXPECT_EQ(MakeTime(2025, 13, 1, 0, 0, 0), MakeTime(2026, 1, 1, 0, 0, 0));
  EXPECT_EQ(MakeTime(2026, 1, 2, 3, 4, 5, 0, 7200).seconds, 1767315845);
  EXPECT_EQ(FormatRFC3339Nano(MakeTime(2026, 1, 2, 3, 4, 5, 0, 7200).UTC()), "2026-01-02T01:04:05Z");
  // Years outside 0 to 9999 print with a sign or extra digits rather than being clamped.
  EXPECT_EQ(FormatRFC3339(MakeTime(-1, 1, 1, 0, 0, 0)), "-0001-01-01T00:00:00Z");
  EXPECT_EQ(FormatRFC3339(MakeTime(12345, 1, 1, 0, 0, 0)), "12345-01-01T00:00:00Z");
}

TEST(TimeFormatTest, NowIsInTheLocalOffset) {
  // TZ is saved here and restored after the call, and unset again when it was absent, so later
  // tests in the process see their original zone. tzset makes the C library reread the variable
  // each time.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "XYZ-2", 1);  // two hours east of UTC
  ::tzset();
  const Time now = Now();
  const std::time_t wall = std::time(nullptr);
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  EXPECT_EQ(now.offset, 7200);
  // Now and time() are read one after the other, so the seconds may differ by one across a second
  // boundary.
  EXPECT_LE(std::abs(now.seconds - static_cast<std::int64_t>(wall)), 1);
}

}  // namespace
}  // namespace cuecard::base
