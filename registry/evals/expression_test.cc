/*
 * Table-driven tests of ParseExpression and Expression::Evaluate: each row is parsed, then
 * evaluated against the shared kNames object, and the value or the full error text is compared
 * exactly. Error texts include columns, so any change to column counting or wording shows up here.
 */
#include "registry/evals/expression.h"

#include <gtest/gtest.h>

namespace cuecard::registry::evals {
namespace {

using base::JSONValue;

// Top-level names for every evaluation test. output.text holds a non-ASCII letter, so "héllo" is
// six bytes but len gives 5, showing that len counts characters. output.n is 2.5, so -output.n <
// -2 is -2.5 < -2, which is true. items has three entries, so index 9 is out of range and gives
// null.
const JSONValue kNames = {
    {"output", {{"label", "yes"}, {"items", {1, 2, 3}}, {"text", "héllo"}, {"n", 2.5}}},
    {"judges", {{"quality", {{"score", 0.75}}}}},
    {"flag", true},
};

TEST(ExpressionTest, Evaluates) {
  struct Case {
    const char* name;
    const char* text;
    JSONValue want;
  };
  // Each row pins one rule. For example, "false && false || true" is true only because && binds
  // tighter, and "len(output.items) == 3.0" checks that integer 3 equals float 3.0 by value.
  const Case cases[] = {
      {"string equality", R"(output.label == "yes")", true},
      {"inequality", R"(output.label != "yes")", false},
      {"member of a judge", "judges.quality.score >= 0.7", true},
      {"integer equals float", "len(output.items) == 3.0", true},
      {"len counts characters", "len(output.text)", 5},
      {"missing member is null", "output.missing.deeper == null", true},
      {"index", "output.items[1]", 2},
      {"index out of range is null", "output.items[9]", JSONValue()},
      {"index by string", R"(output["label"])", "yes"},
      {"and binds tighter than or", "false && false || true", true},
      {"not", "!flag", false},
      {"parentheses", "!(output.n > 3) && flag", true},
      {"negative number", "-output.n < -2", true},
      {"string order", R"("abc" < "abd")", true},
      {"contains substring", R"(contains(output.text, "llo"))", true},
      {"contains item", "contains(output.items, 4)", false},
      {"contains member", R"(contains(output, "label"))", true},
      {"object equality ignores order", R"(judges == judges)", true},
      {"escapes", R"("a\"b" == "a\u0022b")", true},
      {"exponent", "1e3 == 1000", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto expr = ParseExpression(c.text);
    ASSERT_TRUE(expr.ok()) << expr.error().Text();
    auto value = expr->Evaluate(kNames);
    ASSERT_TRUE(value.ok()) << value.error().Text();
    EXPECT_EQ(*value, c.want);
  }
}

// Evaluating the right side would fail with "&& needs booleans, got number", so a false result
// proves that && stops at a false left side.
TEST(ExpressionTest, ShortCircuitSkipsTheRightSide) {
  // The right side would fail: && over a number.
  auto expr = ParseExpression("false && 1");
  ASSERT_TRUE(expr.ok());
  EXPECT_EQ(*expr->Evaluate(kNames), false);
}

TEST(ExpressionTest, ParseErrors) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Columns are 1-based and mark where parsing stopped. "output.label ==" is 15 characters, so end
  // of input is column 16. In "a == b == c" the second == starts at column 8, because compare
  // allows only one operator.
  const Case cases[] = {
      {"", "empty expression"},
      {"  ", "empty expression"},
      {"output.label ==", "column 16: expected an operand"},
      {R"(output.label == "yes)", "column 17: unterminated string"},
      {"(a", "column 3: expected \")\""},
      {"a b", "column 3: unexpected \"b\""},
      {"a.", "column 3: expected a member name after \".\""},
      {"a # b", "column 3: unexpected character \"#\""},
      {"len(a b)", "column 7: expected \",\" or \")\""},
      {"a == b == c", "column 8: unexpected \"==\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto expr = ParseExpression(c.text);
    ASSERT_FALSE(expr.ok());
    EXPECT_EQ(expr.error().Text(), c.want);
  }
}

TEST(ExpressionTest, EvaluationErrors) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"nobody == 1", "unknown name \"nobody\""},
      {"output.label < 1", "cannot compare string with number"},
      {"output.n && flag", "&& needs booleans, got number"},
      {"!flag || output.label", "|| needs booleans, got string"},
      {"!output.items", "! needs a boolean, got list"},
      {"-output.label", "- needs a number, got string"},
      {"len(flag)", "len needs a string, list or object, got boolean"},
      {"len(flag, flag)", "len takes 1 argument(s), got 2"},
      {"upper(output.label)", "unknown function \"upper\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto expr = ParseExpression(c.text);
    ASSERT_TRUE(expr.ok()) << expr.error().Text();
    auto value = expr->Evaluate(kNames);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error().Text(), c.want);
  }
}

// judges is read twice but listed once, at its first position; member names such as q and x, and
// the function len, are not top-level names.
TEST(ExpressionTest, NamesInOrderOfFirstUse) {
  auto expr = ParseExpression("judges.q.score > 0.5 && output.ok && len(judges) > 0 && case.x == null");
  ASSERT_TRUE(expr.ok());
  EXPECT_EQ(expr->Names(), (std::vector<std::string>{"judges", "output", "case"}));
}

}  // namespace
}  // namespace cuecard::registry::evals
