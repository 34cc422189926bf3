#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace cuecard::generator {

/// The text of a generated module, built line by line.
class CodeWriter {
 public:
  /// Appends the parts and a line feed.
  template <typename... Parts>
  void Line(const Parts&... parts) {
    (text_.append(std::string_view(parts)), ...);
    text_ += '\n';
  }
  /// Appends text as it is.
  void Raw(std::string_view text) { text_.append(text); }
  /// The text written so far; the writer is left empty.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

/// A section comment line: the comment marker, " ─── ", the title, a space and
/// "─" characters up to column 80 (at least three), then a line feed.
std::string SectionRule(std::string_view marker, std::string_view title);

}  // namespace cuecard::generator
