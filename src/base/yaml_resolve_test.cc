/*
 * Checks the tag ResolveTag gives each text in a table of plain texts, and the values IntValue,
 * UintValue, FloatValue and BoolValue read from nodes that carry explicit tags.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/yaml.h"
#include "base/yaml_resolve.h"

namespace cuecard::base::yaml {
namespace {

TEST(YAMLResolveTest, PlainScalarTags) {
  struct Case {
    std::string text;
    std::string_view tag;
  };
  // These edge cases pin down the resolution order. "08" is a float because 8 is not an octal
  // digit, and "99999999999999999999" is a float because it passes uint64. "1e999" stays a string
  // because it overflows, and "2001-12-14T21:59:43" stays a string because the T form needs a
  // zone.
  const std::vector<Case> cases = {
      {"10", kIntTag},          {"-10", kIntTag},         {"+10", kIntTag},
      {"0", kIntTag},           {"0x1F", kIntTag},        {"0X1f", kIntTag},
      {"-0x1F", kIntTag},       {"0o17", kIntTag},        {"017", kIntTag},
      {"0b101", kIntTag},       {"1_000", kIntTag},       {"0b-1", kIntTag},
      {"18446744073709551615", kIntTag},                  {"99999999999999999999", kFloatTag},
      {"-9223372036854775809", kFloatTag},                {"08", kFloatTag},
      {"1.5", kFloatTag},       {"1e3", kFloatTag},       {"1E+3", kFloatTag},
      {"1.", kFloatTag},        {".5", kFloatTag},        {"+.5", kFloatTag},
      {"-1.5e-3", kFloatTag},   {"1_000.5", kFloatTag},   {"1e-400", kFloatTag},
      {".inf", kFloatTag},      {"-.Inf", kFloatTag},     {"+.INF", kFloatTag},
      {".nan", kFloatTag},      {".NaN", kFloatTag},      {"true", kBoolTag},
      {"True", kBoolTag},       {"TRUE", kBoolTag},       {"false", kBoolTag},
      {"FALSE", kBoolTag},      {"", kNullTag},           {"~", kNullTag},
      {"null", kNullTag},       {"Null", kNullTag},       {"NULL", kNullTag},
      {"2024-01-01", kTimestampTag},                      {"2024-1-1", kTimestampTag},
      {"2024-02-29", kTimestampTag},                      {"2001-12-14T21:59:43.10-05:00", kTimestampTag},
      {"2001-12-14t21:59:43Z", kTimestampTag},            {"2001-12-14  21:59:43.5", kTimestampTag},
      {"2023-02-29", kStrTag},  {"2024-13-01", kStrTag},  {"2001-12-14 21:59:43.10 -5", kStrTag},
      {"2001-12-14T21:59:43", kStrTag},                   {"12024-01-01", kStrTag},
      {"1e999", kStrTag},       {".5e999", kStrTag},      {"yes", kStrTag},
      {"No", kStrTag},          {"on", kStrTag},          {"OFF", kStrTag},
      {"tRUE", kStrTag},        {"nan", kStrTag},         {"inf", kStrTag},
      {".iNf", kStrTag},        {".", kStrTag},           {"._5", kStrTag},
      {"-", kStrTag},           {"+", kStrTag},           {"0x", kStrTag},
      {"0o", kStrTag},          {"0b", kStrTag},          {"0x1G", kStrTag},
      {"1.2.3", kStrTag},       {"1e", kStrTag},          {"_1", kStrTag},
      {"<<", kStrTag},          {"hello", kStrTag},       {"1:20", kStrTag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // ResolveTag resolves the text as untagged, so the timestamp cases apply.
    EXPECT_EQ(ResolveTag(c.text), c.tag);
  }
}

// Turns a string node into an explicitly tagged scalar by overwriting its tag, which is the field
// resolveAs compares.
Node tagged(std::string_view tag, std::string text) {
  Node n = Node::String(std::move(text));
  n.tag = std::string(tag);
  return n;
}

TEST(YAMLResolveTest, IntegerValues) {
  struct Case {
    std::string name;
    Node node;
    std::optional<std::int64_t> want;
  };
  // "beyond int64" resolves as unsigned and "explicit tag on a fraction" resolves as a float, so
  // IntValue refuses both. The plain string node fails the int tag check.
  const std::vector<Case> cases = {
      {"decimal", tagged(kIntTag, "-42"), -42},
      {"hex", tagged(kIntTag, "0x1F"), 31},
      {"octal", tagged(kIntTag, "0o17"), 15},
      {"old octal", tagged(kIntTag, "017"), 15},
      {"binary", tagged(kIntTag, "0b101"), 5},
      {"underscores", tagged(kIntTag, "1_000"), 1000},
      {"signed binary digits", tagged(kIntTag, "0b-1"), -1},
      {"largest", tagged(kIntTag, "9223372036854775807"), std::numeric_limits<std::int64_t>::max()},
      {"smallest", tagged(kIntTag, "-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
      {"beyond int64", tagged(kIntTag, "9223372036854775808"), std::nullopt},
      {"explicit tag on a fraction", tagged(kIntTag, "1.5"), std::nullopt},
      {"string", Node::String("10"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IntValue(c.node), c.want);
  }
  // The uint64 maximum fits only the unsigned field; "-7" is a negative int64 and is refused.
  EXPECT_EQ(UintValue(tagged(kIntTag, "18446744073709551615")), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(UintValue(tagged(kIntTag, "7")), 7u);
  EXPECT_EQ(UintValue(tagged(kIntTag, "-7")), std::nullopt);
}

TEST(YAMLResolveTest, FloatAndBoolValues) {
  struct Case {
    std::string name;
    Node node;
    std::optional<double> want;
  };
  // "float tag on an int" and "int as float" both read the double kept for ints. "underflow"
  // rounds 1e-400 to 0 instead of failing, and a bool-tagged scalar gives nothing.
  const std::vector<Case> cases = {
      {"fraction", tagged(kFloatTag, "1.5"), 1.5},
      {"exponent", tagged(kFloatTag, "1e3"), 1000},
      {"leading dot", tagged(kFloatTag, ".5"), 0.5},
      {"int as float", tagged(kIntTag, "0x10"), 16},
      {"float tag on an int", tagged(kFloatTag, "10"), 10},
      {"infinity", tagged(kFloatTag, "-.inf"), -std::numeric_limits<double>::infinity()},
      {"underflow", tagged(kFloatTag, "1e-400"), 0},
      {"bool", tagged(kBoolTag, "true"), std::nullopt},
      {"string", Node::String("1.5"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FloatValue(c.node), c.want);
  }
  // NaN never compares equal, so it is checked with isnan instead of through the table.
  const auto nan = FloatValue(tagged(kFloatTag, ".NaN"));
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));

  EXPECT_EQ(BoolValue(tagged(kBoolTag, "True")), true);
  EXPECT_EQ(BoolValue(tagged(kBoolTag, "FALSE")), false);
  // Only the table spellings are booleans; "yes" resolves as a string.
  EXPECT_EQ(BoolValue(tagged(kBoolTag, "yes")), std::nullopt);
  EXPECT_EQ(BoolValue(Node::String("true")), std::nullopt);
}

}  // namespace
}  // namespace cuecard::base::yaml
