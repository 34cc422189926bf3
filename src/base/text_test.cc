/*
 * Table tests pin the exact output of Quote and QuoteRune for escapes, invisible code points and
 * invalid bytes, and check FormatList, TrimSpace, ToLower and HexLower on small cases that include
 * empty input.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace cuecard::base {
namespace {

TEST(Quote, EscapesLikeMessagesShowValues) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"@acme/greeting", R"("@acme/greeting")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"\xc2\x85", R"("\u0085")"},        // C1 control
      {"\xc2\xa0", R"("\u00a0")"},        // no-break space
      {"\xe2\x80\xa8", R"("\u2028")"},    // line separator
      {"\xef\xbb\xbf", R"("\ufeff")"},    // byte order mark
      {"h\xc3\xa9llo \xe2\x9c\x93", "\"h\xc3\xa9llo \xe2\x9c\x93\""},
      {"\xff" "a\xc3", R"("\xffa\xc3")"},  // invalid bytes one by one
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // EXPECT rather than ASSERT, so every mismatching case is reported.
    EXPECT_EQ(Quote(c.in), c.want);
  }
}

TEST(QuoteRune, EscapesLikeQuote) {
  struct Case {
    char32_t in;
    std::string want;
  };
  // The surrogate case expects the UTF-8 encoding of kReplacementChar, since QuoteRune replaces
  // surrogate values.
  const Case cases[] = {
      {'x', "'x'"},       {'\'', R"('\'')"},   {'"', R"('"')"},        {'\n', R"('\n')"},
      {0x00, R"('\x00')"}, {0xA0, R"('\u00a0')"}, {0xE9, "'\xc3\xa9'"}, {0xD800, "'\xef\xbf\xbd'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(QuoteRune(c.in), c.want);
  }
}

TEST(TextHelpers, ListsTrimAndCase) {
  EXPECT_EQ(FormatList({}), "[]");
  EXPECT_EQ(FormatList({"a", "b c"}), "[a b c]");
  EXPECT_EQ(TrimSpace(" \t\nx y\r\n"), "x y");
  EXPECT_EQ(TrimSpace(" \t "), "");
  // Only ASCII letters are lowered; the multibyte sequence after them is unchanged.
  EXPECT_EQ(ToLower("YeS\xc3\x89"), "yes\xc3\x89");
  EXPECT_EQ(HexLower(std::string_view("\x00\x0f\xa5\xff", 4)), "000fa5ff");
  EXPECT_EQ(HexLower(""), "");
}

}  // namespace
}  // namespace cuecard::base
