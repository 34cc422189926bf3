/*
 * Table tests check how AlignColumns pads the tab-separated cells of consecutive rows into aligned
 * columns. A stream test checks that ColumnWriter holds back rows until their column block can no
 * longer change. Each Case pairs an input text with the exact expected output, and SCOPED_TRACE
 * labels any failure with the case name.
 */
#include "base/columns.h"

#include <gtest/gtest.h>

#include <sstream>

namespace cuecard::base {
namespace {

TEST(AlignColumnsTest, Layout) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  // Worked example from the first case: column one holds "a" and "ccc", so its widest cell is 3
  // wide and each cell is padded to 3 plus two spaces. That gives "a" four trailing spaces and
  // "ccc" two.
  const std::vector<Case> cases = {
      {"widest cell plus two", "a\tbb\tc\nccc\td\te\n", "a    bb  c\nccc  d   e\n"},
      {"text after the last tab is neither padded nor measured", "a\tlong trailing text\nbbbb\tx\n",
       "a     long trailing text\nbbbb  x\n"},
      {"a row with fewer cells ends the blocks of the missing columns",
       "a\tb\tc\naaaa\tbbbbbbb\nx\tyyyy\tz\n", "a     b  c\naaaa  bbbbbbb\nx     yyyy  z\n"},
      {"a row without cells ends every block", "a\tb\nlong line\naaaaaa\tb\n",
       "a  b\nlong line\naaaaaa  b\n"},
      {"empty cells are padded", "\tx\nabc\ty\n", "     x\nabc  y\n"},
      {"a trailing tab makes the last text a cell", "a\t\nbbb\t\n", "a    \nbbb  \n"},
      {"widths count code points", "\xc3\xa9t\xc3\xa9\tx\nab\ty\n\xc3\tz\n",
       "\xc3\xa9t\xc3\xa9  x\nab   y\n\xc3    z\n"},
      {"unterminated last row", "a\tb\ncc\td", "a   b\ncc  d"},
      {"vertical tab ends a cell", "a\vb\nccc\vd\n", "a    b\nccc  d\n"},
      {"form feed ends the row and all blocks", "a\tb\fbbbb\tc\n", "a  b\nbbbb  c\n"},
      {"escaped text is literal and its 0xff bytes take no room",
       "\xff"
       "a\tb\xff\tc\nxx\td\n",
       "\xff"
       "a\tb\xff  c\nxx   d\n"},
      {"header row aligns with the rows below", "NAME\tLAST4\tCREATED\nopenai\t1234\t2026-01-02T03:04:05Z\n",
       "NAME    LAST4  CREATED\nopenai  1234   2026-01-02T03:04:05Z\n"},
      {"no text", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AlignColumns(c.text), c.want);
  }
}

TEST(ColumnWriterTest, PiecesOfRowsAcrossWrites) {
  std::ostringstream out;
  ColumnWriter writer(out);
  writer.Write("\xc3");
  writer.Write("\xa9\tx\n");
  writer.Write("abc");
  writer.Write("\ty\n");
  EXPECT_EQ(out.str(), "") << "rows that may still align stay buffered";
  // A row without a tab ends every open block, so this write lets the writer release the two
  // buffered rows together with it.
  writer.Write("plain\n");
  EXPECT_EQ(out.str(), "\xc3\xa9    x\nabc  y\nplain\n");
  writer.Write("a\tb");
  writer.Flush();
  EXPECT_EQ(out.str(), "\xc3\xa9    x\nabc  y\nplain\na  b");
}

}  // namespace
}  // namespace cuecard::base
