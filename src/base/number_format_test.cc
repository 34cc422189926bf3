/*
 * Checks FormatFloatJSON and FormatFloatG side by side on a table of doubles, and FormatFloatG
 * alone on NaN and the infinities.
 */
#include "base/number_format.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace cuecard::base {
namespace {

struct FloatCase {
  double value;
  const char* json;
  const char* g;
};

// The forms part at the edges: 1e-5 and 1e-6 are plain in JSON but exponent form in G (decimal
// exponent below -4), 1e6 up to 9.999999999999999e20 are plain in JSON but exponent form in G
// (exponent at least 6), and from 1e21 both use exponents. JSON drops the exponent's leading zero
// (1e-7) where G keeps two digits (1e-07); both use shortest round-trip digits, so 0.1 + 0.2 shows
// all 17.
TEST(NumberFormatTest, JSONAndDefaultForms) {
  const FloatCase cases[] = {
      {0.0, "0", "0"},
      {-0.0, "-0", "-0"},
      {1, "1", "1"},
      {-1, "-1", "-1"},
      {0.1, "0.1", "0.1"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {1.5, "1.5", "1.5"},
      {123.456, "123.456", "123.456"},
      {1e-4, "0.0001", "0.0001"},
      {0.00012345, "0.00012345", "0.00012345"},
      {1e-5, "0.00001", "1e-05"},
      {1e-6, "0.000001", "1e-06"},
      {1.234e-6, "0.000001234", "1.234e-06"},
      {1e-7, "1e-7", "1e-07"},
      {1.5e-7, "1.5e-7", "1.5e-07"},
      {-2.5e-8, "-2.5e-8", "-2.5e-08"},
      {1e-10, "1e-10", "1e-10"},
      {1e-300, "1e-300", "1e-300"},
      {5e-324, "5e-324", "5e-324"},
      {99999, "99999", "99999"},
      {1e5, "100000", "100000"},
      {999999, "999999", "999999"},
      {1e6, "1000000", "1e+06"},
      {1234567, "1234567", "1.234567e+06"},
      {123456789012345678.0, "123456789012345680", "1.2345678901234568e+17"},
      {1e20, "100000000000000000000", "1e+20"},
      {9.999999999999999e20, "999999999999999900000", "9.999999999999999e+20"},
      {1e21, "1e+21", "1e+21"},
      {-1.5e21, "-1.5e+21", "-1.5e+21"},
      {1e100, "1e+100", "1e+100"},
      {1.7976931348623157e308, "1.7976931348623157e+308", "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(FormatFloatJSON(c.value), c.json);
    EXPECT_EQ(FormatFloatG(c.value), c.g);
  }
}

// Only FormatFloatG is checked for these, since JSON callers reject them first.
TEST(NumberFormatTest, NonFiniteValues) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FormatFloatG(inf), "+Inf");
  EXPECT_EQ(FormatFloatG(-inf), "-Inf");
  EXPECT_EQ(FormatFloatG(std::nan("")), "NaN");
}

}  // namespace
}  // namespace cuecard::base
