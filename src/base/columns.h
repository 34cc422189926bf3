#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cuecard::base {

/// Aligns the cells of text tables, the way every table of the program is
/// printed.
///
/// Text is written row by row; a tab (or vertical tab) ends a cell, a newline
/// ends a row, and the text after the last tab of a row is not a cell: it is
/// printed as it is, never padded. Cells in the same column of consecutive
/// rows form a block; every cell of a block is padded with spaces to the
/// widest cell of the block plus two. A row without a cell in some column
/// ends the blocks of that column and of all columns to its right, so rows
/// with fewer cells split a table into independently aligned parts. Widths
/// count code points (an invalid byte counts as one). A form feed ends a row
/// like a newline (and is printed as one) and also ends all blocks. Text
/// between two 0xFF bytes is taken literally (tabs and newlines inside do not
/// end cells or rows) and its width does not count the two 0xFF bytes.
///
/// Output reaches the stream when a row without cells ends, at a form feed
/// and at Flush(); call Flush() after the last row.
class ColumnWriter {
 public:
  explicit ColumnWriter(std::ostream& out);
  ColumnWriter(const ColumnWriter&) = delete;
  ColumnWriter& operator=(const ColumnWriter&) = delete;

  void Write(std::string_view text);
  void Flush();

 private:
  struct Cell {
    std::size_t size = 0;  // bytes in buf_
    int width = 0;         // code points
  };

  void append(std::string_view text);
  void updateWidth();
  std::size_t terminateCell();
  void endEscape();
  void flushSection();
  std::size_t format(std::size_t pos, std::size_t line0, std::size_t line1);
  std::size_t writeLines(std::size_t pos, std::size_t line0, std::size_t line1);
  void reset();

  std::ostream& out_;
  std::string buf_;         // the text of all cells of the section
  std::size_t pos_ = 0;     // start of the text whose width is not yet counted
  Cell cell_;               // the cell being collected
  bool in_escape_ = false;  // between two 0xFF bytes
  std::vector<std::vector<Cell>> lines_;
  std::vector<int> widths_;  // widths of the columns left of the one being formatted
};

/// The text aligned by a ColumnWriter, flushed.
std::string AlignColumns(std::string_view text);

}  // namespace cuecard::base
