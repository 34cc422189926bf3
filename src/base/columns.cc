/*
 * Implements ColumnWriter, which keeps cell bytes in buf_ and each row's cell sizes and widths in
 * lines_, then prints aligned sections. Write scans its input for cell and row terminators and
 * escape bytes, appending text and counting widths as it goes. A form feed or a one-cell row
 * flushes the section. format recursively finds blocks of consecutive rows that share a column,
 * pushes each block's width onto widths_ and lets writeLines pad the cells. reset then clears
 * everything for the next section.
 */
#include "base/columns.h"

#include <algorithm>
#include <sstream>

#include "base/utf8.h"

namespace cuecard::base {

namespace {

constexpr int kPadding = 2;
constexpr char kEscape = '\xff';

// Steps over each decoded rune's byte size, so a multi-byte character counts once.
int codePoints(std::string_view text) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); i += DecodeRune(text, i).size) ++count;
  return count;
}

}  // namespace

ColumnWriter::ColumnWriter(std::ostream& out) : out_(out) {
  reset();
}

void ColumnWriter::reset() {
  buf_.clear();
  pos_ = 0;
  cell_ = Cell{};
  in_escape_ = false;
  // A section always starts with one empty row, so terminateCell has a row to add to.
  lines_.assign(1, {});
  widths_.clear();
}

void ColumnWriter::append(std::string_view text) {
  buf_.append(text);
  cell_.size += text.size();
}

// Counts only the text appended since the last count, so a width builds up in pieces across Write
// calls and escape boundaries.
void ColumnWriter::updateWidth() {
  cell_.width += codePoints(std::string_view(buf_).substr(pos_));
  pos_ = buf_.size();
}

std::size_t ColumnWriter::terminateCell() {
  auto& line = lines_.back();
  line.push_back(cell_);
  cell_ = Cell{};
  return line.size();
}

void ColumnWriter::endEscape() {
  updateWidth();
  // The two escape bytes stay in the output but take no room.
  cell_.width -= 2;
  in_escape_ = false;
}

void ColumnWriter::Write(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (in_escape_) {
      if (ch == kEscape) {
        // Inside an escape only another escape byte matters. The closing byte is included in the
        // appended text.
        append(text.substr(n, i + 1 - n));
        n = i + 1;
        endEscape();
      }
      continue;
    }
    if (ch == kEscape) {
      append(text.substr(n, i - n));
      updateWidth();
      // n stays on the escape byte so that the byte is written out along with the literal text.
      n = i;
      in_escape_ = true;
      continue;
    }
    if (ch != '\t' && ch != '\v' && ch != '\n' && ch != '\f') continue;
    append(text.substr(n, i - n));
    updateWidth();
    n = i + 1;
    const std::size_t cells = terminateCell();
    if (ch != '\n' && ch != '\f') continue;
    lines_.emplace_back();
    // A row with a single cell has no column that could align with the
    // following rows, so everything up to it can be printed now.
    if (ch == '\f' || cells == 1) flushSection();
  }
  // Text after the last terminator stays in buf_ as the open cell, so one cell may span several
  // Write calls.
  append(text.substr(n));
}

void ColumnWriter::Flush() {
  // Only a non-empty pending cell becomes a final cell. An open escape is closed first so that its
  // width is corrected.
  if (cell_.size > 0) {
    if (in_escape_) endEscape();
    terminateCell();
  }
  flushSection();
  out_.flush();
}

void ColumnWriter::flushSection() {
  format(0, 0, lines_.size());
  reset();
}

std::size_t ColumnWriter::format(std::size_t pos, std::size_t line0, std::size_t line1) {
  const std::size_t column = widths_.size();
  for (std::size_t row = line0; row < line1; ++row) {
    // The last cell of a row is not part of any column.
    if (column + 1 >= lines_[row].size()) continue;

    pos = writeLines(pos, line0, row);
    line0 = row;

    int width = 0;
    for (; row < line1; ++row) {
      const auto& line = lines_[row];
      if (column + 1 >= line.size()) break;
      // A block's width is its widest cell plus kPadding. For example, cells 3 and 5 wide give 7.
      width = std::max(width, line[column].width + kPadding);
    }

    widths_.push_back(width);
    // The recursion formats the next column within this block only, so an inner block never spans
    // a row where this column ends.
    pos = format(pos, line0, row);
    widths_.pop_back();
    line0 = row;
  }
  return writeLines(pos, line0, line1);
}

std::size_t ColumnWriter::writeLines(std::size_t pos, std::size_t line0, std::size_t line1) {
  for (std::size_t i = line0; i < line1; ++i) {
    const auto& line = lines_[i];
    for (std::size_t j = 0; j < line.size(); ++j) {
      const Cell& cell = line[j];
      out_.write(buf_.data() + pos, static_cast<std::streamsize>(cell.size));
      pos += cell.size;
      if (j < widths_.size()) {
        // Cells at or to the right of the current depth get no padding. Within a block the padding
        // is never negative, because the block width is the maximum.
        const int padding = widths_[j] - cell.width;
        if (padding > 0) out_ << std::string(static_cast<std::size_t>(padding), ' ');
      }
    }
    // The last row of a section is the unterminated one: it gets no newline.
    if (i + 1 < lines_.size()) out_ << '\n';
  }
  return pos;
}

std::string AlignColumns(std::string_view text) {
  std::ostringstream out;
  ColumnWriter writer(out);
  writer.Write(text);
  writer.Flush();
  return out.str();
}

}  // namespace cuecard::base
