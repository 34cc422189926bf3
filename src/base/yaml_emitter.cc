// The block writer. Its scalar analysis, style choice and layout follow
// libyaml's emitter with the changes of the Go port this program's files
// must match byte for byte: nested blocks align to multiples of the chosen
// indentation, sequences inside mappings are indented under their key, the
// first level inside a sequence item only skips the "- ", and lines are
// never wrapped. Where that port writes text that no reader takes back (a
// literal block opening with a tab, an indentation indicator that does not
// match the block's indentation), this writer does not follow it: every
// document it writes reads back to the same data.

#include <string>
#include <vector>

#include "base/utf8.h"
#include "base/yaml.h"
#include "base/yaml_resolve.h"

namespace cuecard::base::yaml {
namespace {

// Keys longer than this are written in the explicit "? key" form.
constexpr std::size_t kMaxSimpleKeyLength = 128;

// Byte-level character classes of the writer; `i` may point at the end.
bool at(std::string_view s, std::size_t i, char c) { return i < s.size() && s[i] == c; }
unsigned char byte(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}
bool isSpace(std::string_view s, std::size_t i) { return at(s, i, ' '); }
bool isBlank(std::string_view s, std::size_t i) { return at(s, i, ' ') || at(s, i, '\t'); }
bool isBreak(std::string_view s, std::size_t i) {
  const unsigned char b = byte(s, i);
  return b == '\r' || b == '\n' || (b == 0xC2 && byte(s, i + 1) == 0x85) ||
         (b == 0xE2 && byte(s, i + 1) == 0x80 && (byte(s, i + 2) == 0xA8 || byte(s, i + 2) == 0xA9));
}
bool isBreakOrEnd(std::string_view s, std::size_t i) { return i >= s.size() || s[i] == '\0' || isBreak(s, i); }
bool isBlankOrEnd(std::string_view s, std::size_t i) { return isBlank(s, i) || isBreakOrEnd(s, i); }

// Characters written as they are. Four-byte sequences, C1 controls (NEL
// included), surrogates, U+FEFF, U+FFFE and U+FFFF are not.
bool isPrintable(std::string_view s, std::size_t i) {
  const unsigned char b = byte(s, i);
  const unsigned char b1 = byte(s, i + 1);
  const unsigned char b2 = byte(s, i + 2);
  return b == 0x0A || (b >= 0x20 && b <= 0x7E) || (b == 0xC2 && b1 >= 0xA0) || (b > 0xC2 && b < 0xED) ||
         (b == 0xED && b1 < 0xA0) || b == 0xEE ||
         (b == 0xEF && !(b1 == 0xBB && b2 == 0xBF) && !(b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF)));
}

bool isBOM(std::string_view s, std::size_t i) {
  return byte(s, i) == 0xEF && byte(s, i + 1) == 0xBB && byte(s, i + 2) == 0xBF;
}

std::size_t width(std::string_view s, std::size_t i) {
  const unsigned char b = byte(s, i);
  if ((b & 0x80) == 0x00) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

// Texts that older readers take for booleans; written quoted so that they
// read back as strings everywhere.
bool isOldBool(std::string_view s) {
  static constexpr std::string_view kForms[] = {"y",  "Y",  "yes", "Yes", "YES", "on",  "On",  "ON",
                                                "n",  "N",  "no",  "No",  "NO",  "off", "Off", "OFF"};
  for (std::string_view f : kForms) {
    if (s == f) return true;
  }
  return false;
}

// [-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+(?:\.[0-9_]*)?, the sexagesimal numbers
// of older readers.
bool isBase60Float(std::string_view s) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  if (i >= s.size() || !digit(s[i])) return false;
  while (i < s.size() && (digit(s[i]) || s[i] == '_')) ++i;
  int groups = 0;
  while (i < s.size() && s[i] == ':') {
    ++i;
    if (i < s.size() && s[i] >= '0' && s[i] <= '5' && i + 1 < s.size() && digit(s[i + 1])) {
      i += 2;
    } else if (i < s.size() && digit(s[i])) {
      ++i;
    } else {
      return false;
    }
    ++groups;
  }
  if (groups == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && (digit(s[i]) || s[i] == '_')) ++i;
  }
  return i == s.size();
}

std::string base64Lines(std::string_view data) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) v |= static_cast<unsigned char>(data[i + 2]);
    encoded.push_back(kAlphabet[(v >> 18) & 63]);
    encoded.push_back(kAlphabet[(v >> 12) & 63]);
    encoded.push_back(i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=');
    encoded.push_back(i + 2 < data.size() ? kAlphabet[v & 63] : '=');
  }
  // Long data is broken into lines of 70 characters, each ending in a break.
  constexpr std::size_t kLine = 70;
  if (encoded.size() < kLine) return encoded;
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); i += kLine) {
    out += encoded.substr(i, kLine);
    out.push_back('\n');
  }
  return out;
}

// What the writer may do with one scalar text.
struct Analysis {
  bool multiline = false;
  bool block_plain_allowed = true;
  bool single_quoted_allowed = true;
  bool block_allowed = true;
};

Analysis analyze(std::string_view value) {
  Analysis a;
  if (value.empty()) {
    a.block_allowed = false;
    return a;
  }
  bool indicators = false;
  if (value.substr(0, 3) == "---" || value.substr(0, 3) == "...") indicators = true;
  bool line_breaks = false, special = false, tabs = false;
  bool leading_space = false, leading_break = false, trailing_space = false, trailing_break = false;
  bool leading_tab = false, break_space = false, space_break = false;
  bool previous_space = false, previous_break = false;
  bool preceded_by_whitespace = true;
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t w = width(value, i);
    const bool followed_by_whitespace = i + w >= value.size() || isBlank(value, i + w);
    const char c = value[i];
    if (i == 0) {
      switch (c) {
        case '#': case ',': case '[': case ']': case '{': case '}': case '&': case '*':
        case '!': case '|': case '>': case '\'': case '"': case '%': case '@': case '`':
          indicators = true;
          break;
        case '?': case ':': case '-':
          if (followed_by_whitespace) indicators = true;
          break;
        default:
          break;
      }
    } else if ((c == ':' && followed_by_whitespace) || (c == '#' && preceded_by_whitespace)) {
      indicators = true;
    }
    if (c == '\t') {
      tabs = true;
      if (i == 0) leading_tab = true;
    } else if (!isPrintable(value, i)) {
      special = true;
    }
    if (isSpace(value, i)) {
      if (i == 0) leading_space = true;
      if (i + w == value.size()) trailing_space = true;
      if (previous_break) break_space = true;
      previous_space = true;
      previous_break = false;
    } else if (isBreak(value, i)) {
      line_breaks = true;
      if (i == 0) leading_break = true;
      if (i + w == value.size()) trailing_break = true;
      if (previous_space) space_break = true;
      previous_space = false;
      previous_break = true;
    } else {
      previous_space = false;
      previous_break = false;
    }
    preceded_by_whitespace = isBlankOrEnd(value, i);
    i += w;
  }
  a.multiline = line_breaks;
  if (leading_space || leading_break || trailing_space || trailing_break) a.block_plain_allowed = false;
  if (trailing_space) a.block_allowed = false;
  if (break_space) {
    a.block_plain_allowed = false;
    a.single_quoted_allowed = false;
  }
  if (space_break || tabs || special) {
    a.block_plain_allowed = false;
    a.single_quoted_allowed = false;
  }
  if (space_break || special) a.block_allowed = false;
  // A block without an indentation indicator takes its indentation from its
  // first line, where a tab cannot stand.
  if (leading_tab) a.block_allowed = false;
  if (line_breaks) a.block_plain_allowed = false;
  if (indicators) a.block_plain_allowed = false;
  return a;
}

// A scalar as it will be written: its text, the tag to show and the style
// asked for before the writer's own constraints apply.
struct Scalar {
  std::string value;
  std::string tag_handle;
  std::string tag_suffix;
  ScalarStyle style = ScalarStyle::kPlain;
  Analysis analysis;
};

bool isImplicitTag(std::string_view tag) {
  return tag == kIntTag || tag == kFloatTag || tag == kBoolTag || tag == kNullTag || tag == kTimestampTag ||
         tag == kMergeTag;
}

Scalar prepare(const Node& n) {
  Scalar s;
  s.value = n.value;
  const std::string_view tag = n.tag;
  if (tag.empty() || tag == kStrTag) {
    if (!ValidUTF8(n.value)) {
      // Bytes that are not text travel as base64 data.
      s.tag_handle = "!!";
      s.tag_suffix = "binary";
      s.value = base64Lines(n.value);
      s.style = s.value.find('\n') != std::string::npos ? ScalarStyle::kLiteral : ScalarStyle::kPlain;
    } else if (n.style != ScalarStyle::kPlain) {
      s.style = n.style;
    } else if (n.value.find('\n') != std::string::npos) {
      s.style = ScalarStyle::kLiteral;
    } else {
      const bool plain = ResolveTag(n.value) == kStrTag && !isBase60Float(n.value) && !isOldBool(n.value);
      s.style = plain ? ScalarStyle::kPlain : ScalarStyle::kDoubleQuoted;
    }
  } else if (!isImplicitTag(tag)) {
    if (tag.substr(0, 2) == "!!") {
      s.tag_handle = "!!";
      s.tag_suffix = std::string(tag.substr(2));
    } else if (tag.substr(0, 1) == "!") {
      s.tag_handle = "!";
      s.tag_suffix = std::string(tag.substr(1));
    } else {
      s.tag_suffix = std::string(tag);
    }
    if (n.style != ScalarStyle::kPlain) s.style = n.style;
  }
  s.analysis = analyze(s.value);
  return s;
}

class Emitter {
 public:
  explicit Emitter(int indent) : best_indent_(indent < 2 || indent > 9 ? 2 : indent) {}

  std::string Run(const Node& root) {
    emitNode(root, false, false);
    // The document ends on a line of its own, without an end marker even
    // after a block that keeps its trailing line breaks.
    writeIndent();
    return std::move(out_);
  }

 private:
  void emitNode(const Node& n, bool in_seq_item, bool simple_key) {
    switch (n.kind) {
      case NodeKind::kScalar: emitScalar(n, in_seq_item, simple_key); return;
      case NodeKind::kSequence:
        if (n.content.empty()) return emitEmpty("[", "]");
        return emitSequence(n, in_seq_item);
      case NodeKind::kMapping:
        if (n.content.empty()) return emitEmpty("{", "}");
        return emitMapping(n, in_seq_item);
    }
  }

  void emitEmpty(std::string_view open, std::string_view close) {
    writeIndicator(open, true, true, false);
    writeIndicator(close, false, false, false);
  }

  void emitSequence(const Node& n, bool in_seq_item) {
    increaseIndent(false, in_seq_item);
    for (const Node& item : n.content) {
      writeIndent();
      writeIndicator("-", true, false, true);
      emitNode(item, true, false);
    }
    popIndent();
  }

  void emitMapping(const Node& n, bool in_seq_item) {
    increaseIndent(false, in_seq_item);
    for (std::size_t i = 0; i + 1 < n.content.size(); i += 2) {
      const Node& key = n.content[i];
      const Node& value = n.content[i + 1];
      writeIndent();
      if (isSimpleKey(key)) {
        emitNode(key, false, true);
        writeIndicator(":", false, false, false);
      } else {
        writeIndicator("?", true, false, true);
        emitNode(key, false, false);
        writeIndent();
        writeIndicator(":", true, false, true);
      }
      emitNode(value, false, false);
    }
    popIndent();
  }

  static bool isSimpleKey(const Node& key) {
    if (!key.IsScalar()) return key.content.empty();
    const Scalar s = prepare(key);
    if (s.analysis.multiline) return false;
    return s.tag_handle.size() + s.tag_suffix.size() + s.value.size() <= kMaxSimpleKeyLength;
  }

  void emitScalar(const Node& n, bool in_seq_item, bool simple_key) {
    const Scalar s = prepare(n);
    const Analysis& a = s.analysis;
    const bool tagged = !s.tag_handle.empty() || !s.tag_suffix.empty();
    ScalarStyle style = s.style;
    if (simple_key && a.multiline) style = ScalarStyle::kDoubleQuoted;
    if (style == ScalarStyle::kPlain && (!a.block_plain_allowed || (s.value.empty() && simple_key))) {
      style = ScalarStyle::kSingleQuoted;
    }
    if (style == ScalarStyle::kSingleQuoted && !a.single_quoted_allowed) style = ScalarStyle::kDoubleQuoted;
    if ((style == ScalarStyle::kLiteral || style == ScalarStyle::kFolded) && (!a.block_allowed || simple_key)) {
      style = ScalarStyle::kDoubleQuoted;
    }
    if (tagged) writeTag(s);
    increaseIndent(true, in_seq_item);
    switch (style) {
      case ScalarStyle::kPlain: writePlain(s.value); break;
      case ScalarStyle::kSingleQuoted: writeSingleQuoted(s.value); break;
      case ScalarStyle::kDoubleQuoted: writeDoubleQuoted(s.value); break;
      // Folding could change how the text reads back, so both block
      // styles are written literally.
      case ScalarStyle::kLiteral:
      case ScalarStyle::kFolded: writeLiteral(s.value); break;
    }
    popIndent();
  }

  // The first level inside a sequence item only skips the "- "; every other
  // level aligns to the next multiple of the indentation.
  void increaseIndent(bool flow, bool in_seq_item) {
    indents_.push_back(indent_);
    if (indent_ < 0) {
      indent_ = flow ? best_indent_ : 0;
    } else if (in_seq_item) {
      indent_ += 2;
    } else {
      indent_ = best_indent_ * ((indent_ + best_indent_) / best_indent_);
    }
  }

  void popIndent() {
    indent_ = indents_.back();
    indents_.pop_back();
  }

  void put(char c) {
    out_.push_back(c);
    ++column_;
  }

  void putBreak() {
    out_.push_back('\n');
    column_ = 0;
    indention_ = true;
  }

  // Copies one character.
  void write(std::string_view value, std::size_t& i) {
    const std::size_t w = width(value, i);
    out_.append(value.substr(i, w));
    i += w;
    ++column_;
  }

  void writeBreak(std::string_view value, std::size_t& i) {
    if (value[i] == '\n') {
      putBreak();
      ++i;
      return;
    }
    write(value, i);
    column_ = 0;
    indention_ = true;
  }

  void writeIndent() {
    const int indent = indent_ < 0 ? 0 : indent_;
    if (!indention_ || column_ > indent || (column_ == indent && !whitespace_)) putBreak();
    while (column_ < indent) put(' ');
    whitespace_ = true;
  }

  void writeIndicator(std::string_view indicator, bool need_whitespace, bool is_whitespace, bool is_indention) {
    if (need_whitespace && !whitespace_) put(' ');
    for (std::size_t i = 0; i < indicator.size();) write(indicator, i);
    whitespace_ = is_whitespace;
    indention_ = indention_ && is_indention;
  }

  void writeTag(const Scalar& s) {
    if (s.tag_handle.empty()) {
      writeIndicator("!<", true, false, false);
      writeRaw(s.tag_suffix);
      writeIndicator(">", false, false, false);
      return;
    }
    if (!whitespace_) put(' ');
    writeRaw(s.tag_handle);
    writeRaw(s.tag_suffix);
    whitespace_ = false;
    indention_ = false;
  }

  void writeRaw(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) write(text, i);
  }

  // Plain text never holds line breaks and is never wrapped.
  void writePlain(std::string_view value) {
    if (!value.empty() && !whitespace_) put(' ');
    writeRaw(value);
    whitespace_ = false;
    indention_ = false;
  }

  void writeSingleQuoted(std::string_view value) {
    writeIndicator("'", true, false, false);
    bool breaks = false;
    for (std::size_t i = 0; i < value.size();) {
      if (isSpace(value, i)) {
        write(value, i);
      } else if (isBreak(value, i)) {
        // A line break inside single quotes reads back only when doubled.
        if (!breaks && value[i] == '\n') putBreak();
        writeBreak(value, i);
        indention_ = true;
        breaks = true;
      } else {
        if (breaks) writeIndent();
        if (value[i] == '\'') put('\'');
        write(value, i);
        indention_ = false;
        breaks = false;
      }
    }
    writeIndicator("'", false, false, false);
    whitespace_ = false;
    indention_ = false;
  }

  void writeDoubleQuoted(std::string_view value) {
    writeIndicator("\"", true, false, false);
    for (std::size_t i = 0; i < value.size();) {
      if (!isPrintable(value, i) || isBOM(value, i) || isBreak(value, i) || value[i] == '"' || value[i] == '\\') {
        const Rune r = DecodeRune(value, i);
        i += r.size;
        put('\\');
        switch (r.value) {
          case 0x00: put('0'); break;
          case 0x07: put('a'); break;
          case 0x08: put('b'); break;
          case 0x09: put('t'); break;
          case 0x0A: put('n'); break;
          case 0x0B: put('v'); break;
          case 0x0C: put('f'); break;
          case 0x0D: put('r'); break;
          case 0x1B: put('e'); break;
          case 0x22: put('"'); break;
          case 0x5C: put('\\'); break;
          case 0x85: put('N'); break;
          case 0xA0: put('_'); break;
          case 0x2028: put('L'); break;
          case 0x2029: put('P'); break;
          default: {
            int digits = 8;
            if (r.value <= 0xFF) {
              put('x');
              digits = 2;
            } else if (r.value <= 0xFFFF) {
              put('u');
              digits = 4;
            } else {
              put('U');
            }
            for (int k = (digits - 1) * 4; k >= 0; k -= 4) put("0123456789ABCDEF"[(r.value >> k) & 0x0F]);
          }
        }
        continue;
      }
      write(value, i);
    }
    writeIndicator("\"", false, false, false);
    whitespace_ = false;
    indention_ = false;
  }

  void writeLiteral(std::string_view value) {
    writeIndicator("|", true, false, false);
    writeBlockHints(value);
    putBreak();
    whitespace_ = true;
    bool breaks = true;
    for (std::size_t i = 0; i < value.size();) {
      if (isBreak(value, i)) {
        writeBreak(value, i);
        breaks = true;
      } else {
        if (breaks) writeIndent();
        write(value, i);
        indention_ = false;
        breaks = false;
      }
    }
  }

  // An indentation indicator when the text starts with a space or a break,
  // and the chomping indicator: "-" without a final break, "+" with more
  // than one. A reader counts the indicator from the enclosing mapping or
  // sequence, which inside a sequence item is closer than the chosen
  // indentation, so it is the distance between the two.
  void writeBlockHints(std::string_view value) {
    if (isSpace(value, 0) || isBreak(value, 0)) {
      const int enclosing = indents_.back() < 0 ? 0 : indents_.back();
      const char hint[] = {static_cast<char>('0' + indent_ - enclosing), '\0'};
      writeIndicator(std::string_view(hint, 1), false, false, false);
    }
    const char* chomp = nullptr;
    if (value.empty()) {
      chomp = "-";
    } else {
      std::size_t i = value.size() - 1;
      while (i > 0 && (byte(value, i) & 0xC0) == 0x80) --i;
      if (!isBreak(value, i)) {
        chomp = "-";
      } else if (i == 0) {
        chomp = "+";
      } else {
        --i;
        while (i > 0 && (byte(value, i) & 0xC0) == 0x80) --i;
        if (isBreak(value, i)) chomp = "+";
      }
    }
    if (chomp != nullptr) writeIndicator(chomp, false, false, false);
  }

  const int best_indent_;
  std::string out_;
  int indent_ = -1;
  std::vector<int> indents_;
  int column_ = 0;
  bool whitespace_ = true;
  bool indention_ = true;
};

}  // namespace

std::string Emit(const Node& root, const EmitOptions& options) { return Emitter(options.indent).Run(root); }

}  // namespace cuecard::base::yaml
