/*
 * Builds section comment lines padded with rule characters to column 80, counting characters
 * rather than bytes.
 */
#include "generator/code_writer.h"

#include <cstddef>

namespace cuecard::generator {
namespace {

constexpr std::size_t kSectionWidth = 80;

// Columns count characters, not bytes: the rule itself is multi-byte.
std::size_t codePoints(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

std::string SectionRule(std::string_view marker, std::string_view title) {
  std::string line(marker);
  line += " ─── ";
  line += title;
  line += ' ';
  const std::size_t width = codePoints(line);
  // Example: "#" and "Imports" give "# ─── Imports " of 14 characters, so 66 rules follow; from a
  // width of 77 on, only the minimum of 3 is added.
  const std::size_t fill = width + 3 > kSectionWidth ? 3 : kSectionWidth - width;
  for (std::size_t i = 0; i < fill; ++i) line += "─";
  line += '\n';
  return line;
}

}  // namespace cuecard::generator
