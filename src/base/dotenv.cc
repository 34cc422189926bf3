/*
 * Parses .env text into a name-to-value map and loads it into the process environment. ParseDotEnv
 * first turns CRLF pairs into LF. A single-use Parser then walks the text with one cursor and
 * treats each non-comment line as a statement: an optional export prefix, a key, '=' or ':', and a
 * quoted or unquoted value. Expansion reads earlier keys from vars_ before the env lookup, so
 * assignment order matters. LoadDotEnv parses the whole file before touching the environment, and
 * only then sets names not already present.
 */
#include "base/dotenv.h"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/text.h"

namespace cuecard::base {

namespace {

// Blanks exclude '\n', which is the only statement separator; '\r' counts as blank, so a lone
// carriage return left after normalization is trimmed like a space.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// Names may hold any non-ASCII byte so that keys in other scripts pass.
bool isKeyChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         u >= 0x80;
}

// Only upper-case letters, digits and '_' can form a reference, so "${lower}" is not expanded and
// stays literal.
bool isRefChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

class Parser {
 public:
  Parser(std::string text, const EnvLookup& env) : text_(std::move(text)), env_(env) {}

  Result<std::map<std::string, std::string>> Run() {
    while (true) {
      skipSpaceAndNewlines();
      if (atEnd()) break;
      if (peek() == '#') {
        skipToLineEnd();
        continue;
      }
      auto status = statement();
      if (!status.ok()) return status.error();
    }
    return std::move(vars_);
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  // Only advance() counts lines. The helpers that use ++pos_ directly never step over a '\n', so
  // line_ stays right.
  void advance() {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }

  void skipSpaceAndNewlines() {
    while (!atEnd() && (isBlank(peek()) || peek() == '\n')) advance();
  }

  void skipBlanks() {
    while (!atEnd() && isBlank(peek())) ++pos_;
  }

  void skipToLineEnd() {
    while (!atEnd() && peek() != '\n') ++pos_;
  }

  Error errorAt(int line, std::string_view message) const {
    return Error(fmt::format("line {}: {}", line, message));
  }

  Status statement() {
    // The line is taken before the value is read because a quoted value may span lines, and errors
    // must name the line where the statement began.
    const int start_line = line_;
    static constexpr std::string_view kExport = "export";
    // "export" counts as a prefix only when a blank follows it, so "export=5" assigns the key
    // "export" itself.
    if (std::string_view(text_).substr(pos_, kExport.size()) == kExport &&
        pos_ + kExport.size() < text_.size() && isBlank(text_[pos_ + kExport.size()])) {
      pos_ += kExport.size();
      skipBlanks();
    }
    const std::size_t key_start = pos_;
    while (!atEnd() && isKeyChar(peek())) ++pos_;
    std::string key = text_.substr(key_start, pos_ - key_start);
    skipBlanks();
    // Example: "FOO\n" reads the key FOO, then meets the newline and reports that = was expected
    // after FOO.
    if (atEnd() || peek() == '\n') return errorAt(start_line, fmt::format("expected = after {}", Quote(key)));
    // An empty key, or any other stopping character such as '-' in "A-B=1", is reported by showing
    // that character.
    if (key.empty() || (peek() != '=' && peek() != ':')) {
      return errorAt(start_line,
                     fmt::format("unexpected character {} in variable name", Quote(std::string(1, peek()))));
    }
    ++pos_;
    skipBlanks();
    auto value = this->value(start_line);
    if (!value.ok()) return value.error();
    vars_[std::move(key)] = std::move(*value);
    return {};
  }

  Result<std::string> value(int start_line) {
    if (atEnd() || peek() == '\n') return std::string();
    if (peek() == '"' || peek() == '\'') {
      auto quoted = peek() == '"' ? doubleQuoted(start_line) : singleQuoted(start_line);
      if (!quoted.ok()) return quoted;
      skipBlanks();
      if (atEnd() || peek() == '\n') return quoted;
      if (peek() == '#') {
        skipToLineEnd();
        return quoted;
      }
      return errorAt(start_line, "unexpected text after quoted value");
    }
    return unquoted();
  }

  Result<std::string> singleQuoted(int start_line) {
    ++pos_;
    const std::size_t start = pos_;
    while (!atEnd() && peek() != '\'') advance();
    if (atEnd()) return errorAt(start_line, "unterminated quoted value");
    std::string out = text_.substr(start, pos_ - start);
    ++pos_;
    return out;
  }

  Result<std::string> doubleQuoted(int start_line) {
    ++pos_;
    std::string out;
    while (!atEnd() && peek() != '"') {
      const char c = peek();
      if (c == '\\' && pos_ + 1 < text_.size()) {
        advance();
        const char escaped = peek();
        advance();
        switch (escaped) {
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          default:
            out += escaped;
            break;
        }
        continue;
      }
      if (c == '$') {
        expandAt(text_, pos_, out);
        continue;
      }
      out += c;
      advance();
    }
    if (atEnd()) return errorAt(start_line, "unterminated quoted value");
    ++pos_;
    return out;
  }

  std::string unquoted() {
    const std::size_t start = pos_;
    skipToLineEnd();
    std::string_view raw = std::string_view(text_).substr(start, pos_ - start);
    // A '#' starts a comment only after white space, so values like
    // "abc#def" or URLs with fragments survive.
    for (std::size_t i = 1; i < raw.size(); ++i) {
      // The scan starts at index 1, so a value that begins with '#' once its leading blanks are
      // skipped, as in "D= # only", stays "# only".
      if (raw[i] == '#' && isBlank(raw[i - 1])) {
        raw = raw.substr(0, i);
        break;
      }
    }
    while (!raw.empty() && isBlank(raw.back())) raw.remove_suffix(1);
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
      // Only a backslash before '$' is an escape here; other backslashes stay, so "C:\dir\n" is
      // kept as written.
      if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '$') {
        out += '$';
        i += 2;
        continue;
      }
      if (raw[i] == '$') {
        expandAt(raw, i, out);
        continue;
      }
      out += raw[i++];
    }
    return out;
  }

  // Expands the reference starting at text[pos] == '$' into `out` and moves
  // pos past it; a '$' that starts no reference is copied as it is.
  void expandAt(std::string_view text, std::size_t& pos, std::string& out) {
    std::size_t name_start = pos + 1;
    const bool braced = name_start < text.size() && text[name_start] == '{';
    if (braced) ++name_start;
    std::size_t name_end = name_start;
    while (name_end < text.size() && isRefChar(text[name_end])) ++name_end;
    const bool closed = !braced || (name_end < text.size() && text[name_end] == '}');
    // Example: "$-" has no name and "${A" has no closing brace, so each emits a lone '$' and
    // scanning goes on with the next character.
    if (name_end == name_start || !closed) {
      out += '$';
      ++pos;
      return;
    }
    out += lookup(std::string(text.substr(name_start, name_end - name_start)));
    pos = braced ? name_end + 1 : name_end;
  }

  std::string lookup(const std::string& name) const {
    // Keys from the file win over the environment, and a name found in neither expands to the
    // empty string.
    if (auto it = vars_.find(name); it != vars_.end()) return it->second;
    if (auto value = env_(name)) return *value;
    return {};
  }

  std::string text_;
  const EnvLookup& env_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::map<std::string, std::string> vars_;
};

std::string normalizeNewlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped, so line counting sees one '\n' per line end; a
    // lone CR survives and is treated as a blank.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

Result<std::map<std::string, std::string>> ParseDotEnv(std::string_view text, const EnvLookup& env) {
  return Parser(normalizeNewlines(text), env).Run();
}

Status LoadDotEnv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // An empty file leaves the buffer failed, and so does a directory, which
  // opens but does not read; neither sets anything.
  if (buffer.fail()) return {};
  auto vars = ParseDotEnv(buffer.str());
  // The parse error gets the path as a "path: " prefix, and no variable has been set at this
  // point.
  if (!vars.ok()) return vars.error().Wrap(path);
  for (const auto& [name, value] : *vars) {
    // A variable that exists, even one set to the empty string, keeps its value; setenv's zero
    // overwrite flag keeps it as well.
    if (std::getenv(name.c_str()) != nullptr) continue;
    ::setenv(name.c_str(), value.c_str(), 0);
  }
  return {};
}

}  // namespace cuecard::base
