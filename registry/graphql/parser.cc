// Lexer and recursive-descent parser of executable GraphQL documents.
#include "registry/graphql/graphql.h"

#include <cstdint>

#include "base/text.h"

namespace cuecard::registry::graphql {
namespace {

// Token kinds; kEOF comes first, so a default-constructed Token, which Next returns once input is
// exhausted, reads as end of input.
enum class Tok { kEOF, kPunct, kName, kInt, kFloat, kString, kBlockString };

struct Token {
  Tok kind = Tok::kEOF;
  std::string text{};  // punctuator, name, number as written, decoded string
  // Set by Next before any byte is consumed, so it is the 1-based line and column of the token's
  // first character.
  Location location{};
};

// Thrown inside the parser only; Parse turns it into a GraphQLError.
struct SyntaxError {
  std::string message;
  Location location;
};

// Renders a token for error messages; string kinds go through base::Quote because their text is
// the decoded value, while other kinds get plain double quotes.
std::string describe(const Token& t) {
  switch (t.kind) {
    case Tok::kEOF: return "<EOF>";
    case Tok::kPunct: return "\"" + t.text + "\"";
    case Tok::kName: return "Name \"" + t.text + "\"";
    case Tok::kInt: return "Int \"" + t.text + "\"";
    case Tok::kFloat: return "Float \"" + t.text + "\"";
    case Tok::kString: return "String " + base::Quote(t.text);
    case Tok::kBlockString: return "BlockString " + base::Quote(t.text);
  }
  return "";
}

// ASCII only, so a non-ASCII letter never starts a name and Next reports it as an unexpected
// character.
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameContinue(char c) { return isNameStart(c) || isDigit(c); }

// Encodes one code point as 1 to 4 UTF-8 bytes; 0xE9 gives 0xC0|0x03 and 0x80|0x29, that is C3 A9.
// The string lexer passes values up to 0x10FFFF and never a lone surrogate.
void appendUTF8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string printable(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return c == '"' ? "\"\\\"\"" : std::string("\"") + c + "\"";
  static const char* hex = "0123456789ABCDEF";
  return std::string("\"\\u00") + hex[u >> 4] + hex[u & 15] + "\"";
}

// Removes the common indentation and the blank first and last lines of a
// block string, as GraphQL defines its value.
std::string blockStringValue(std::string_view raw) {
  // Splits on \n, \r and \r\n; the loop runs to i == size so the last line is pushed even when
  // empty. The test input "\n    first\n      second\n    " yields an empty line, two indented
  // lines and a whitespace-only line.
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= raw.size(); ++i) {
    if (i == raw.size() || raw[i] == '\n' || raw[i] == '\r') {
      lines.push_back(raw.substr(start, i - start));
      if (i < raw.size() && raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  auto indentOf = [](std::string_view l) {
    size_t n = 0;
    while (n < l.size() && (l[n] == ' ' || l[n] == '\t')) ++n;
    return n;
  };
  size_t common = std::string_view::npos;
  // The first line and whitespace-only lines are left out, so in the example common becomes 4 and
  // the second line keeps two spaces.
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t n = indentOf(lines[i]);
    if (n < lines[i].size() && n < common) common = n;
  }
  if (common != std::string_view::npos) {
    // min is needed because whitespace-only lines may be shorter than common.
    for (size_t i = 1; i < lines.size(); ++i) lines[i].remove_prefix(std::min(common, lines[i].size()));
  }
  auto blank = [&](std::string_view l) { return indentOf(l) == l.size(); };
  // Only leading and trailing whitespace-only lines are dropped; blank lines between them survive,
  // and the example ends as "first\n  second".
  size_t first = 0, last = lines.size();
  while (first < last && blank(lines[first])) ++first;
  while (last > first && blank(lines[last - 1])) --last;
  std::string out;
  for (size_t i = first; i < last; ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  return out;
}

// Produces tokens one at a time on demand, tracking line and column while it skips ignored text
// and counting tokens against max_tokens.
class Lexer {
 public:
  Lexer(std::string_view src, size_t max_tokens) : src_(src), max_tokens_(max_tokens) {}

  // "..." is tested before single punctuators and three quotes before one, so a block string is
  // not read as an empty string. End of input returns kEOF without being counted.
  Token Next() {
    skipIgnored();
    Token t;
    t.location = here();
    if (pos_ >= src_.size()) return t;
    // Counted before the token is read, so with a limit of 12 the thirteenth token fails as it
    // starts.
    if (++count_ > max_tokens_) {
      fail("Document contains more than " + std::to_string(max_tokens_) + " tokens. Parsing aborted.", t.location);
    }
    char c = src_[pos_];
    if (src_.substr(pos_, 3) == "...") {
      pos_ += 3;
      t.kind = Tok::kPunct;
      t.text = "...";
      return t;
    }
    // '.' is not in this set, so a lone "." or ".." fails as an unexpected character.
    if (std::string_view("!$&():=@[]{}|").find(c) != std::string_view::npos) {
      ++pos_;
      t.kind = Tok::kPunct;
      t.text = std::string(1, c);
      return t;
    }
    if (isNameStart(c)) {
      size_t b = pos_;
      while (pos_ < src_.size() && isNameContinue(src_[pos_])) ++pos_;
      t.kind = Tok::kName;
      t.text = std::string(src_.substr(b, pos_ - b));
      return t;
    }
    // A '-' not followed by a digit fails inside number through digits.
    if (c == '-' || isDigit(c)) return number(t);
    if (src_.substr(pos_, 3) == "\"\"\"") return blockString(t);
    if (c == '"') return string(t);
    fail("Unexpected character: " + printable(c) + ".", t.location);
    return t;
  }

  [[noreturn]] static void fail(std::string message, Location at) { throw SyntaxError{std::move(message), at}; }

 private:
  // Columns count bytes from the line start, 1-based: in "{ a%" the '%' at offset 3 gets column 4.
  Location here() const { return {line_, static_cast<int>(pos_ - line_start_) + 1}; }

  // Callers move pos_ past the line break first, so line_start_ points at the first byte of the
  // new line.
  void newline() {
    ++line_;
    line_start_ = pos_;
  }

  // Commas count as whitespace, \r\n as one line break, and a byte order mark is skipped wherever
  // it appears between tokens. A comment stops before its line break so the next pass counts that
  // line.
  void skipIgnored() {
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (c == ' ' || c == '\t' || c == ',') {
        ++pos_;
      } else if (c == '\n') {
        ++pos_;
        newline();
      } else if (c == '\r') {
        ++pos_;
        if (pos_ < src_.size() && src_[pos_] == '\n') ++pos_;
        newline();
      } else if (src_.substr(pos_, 3) == "\xEF\xBB\xBF") {
        pos_ += 3;
      } else if (c == '#') {
        while (pos_ < src_.size() && src_[pos_] != '\n' && src_[pos_] != '\r') ++pos_;
      } else {
        return;
      }
    }
  }

  // Requires at least one digit; the error points at the offending byte, or at the end of input.
  void digits() {
    if (pos_ >= src_.size() || !isDigit(src_[pos_])) {
      std::string got = pos_ >= src_.size() ? "<EOF>" : printable(src_[pos_]);
      fail("Invalid number, expected digit but got: " + got + ".", here());
    }
    while (pos_ < src_.size() && isDigit(src_[pos_])) ++pos_;
  }

  // Reads an optional '-', then a single 0 or a digit run, then an optional fraction and exponent;
  // either of those makes a Float ("1.5e3"), otherwise Int ("-12"). The text is kept as written.
  Token number(Token t) {
    size_t b = pos_;
    bool is_float = false;
    if (src_[pos_] == '-') ++pos_;
    if (pos_ < src_.size() && src_[pos_] == '0') {
      ++pos_;
      // In "012" the error points at the '1'.
      if (pos_ < src_.size() && isDigit(src_[pos_])) {
        fail("Invalid number, unexpected digit after 0: " + printable(src_[pos_]) + ".", here());
      }
    } else {
      digits();
    }
    if (pos_ < src_.size() && src_[pos_] == '.') {
      is_float = true;
      ++pos_;
      digits();
    }
    if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) ++pos_;
      digits();
    }
    // A number may not run into a name or another dot, so "1x" fails at 'x' and "1.2.3" at the
    // second '.'.
    if (pos_ < src_.size() && (src_[pos_] == '.' || isNameStart(src_[pos_]))) {
      fail("Invalid number, expected digit but got: " + printable(src_[pos_]) + ".", here());
    }
    t.kind = is_float ? Tok::kFloat : Tok::kInt;
    t.text = std::string(src_.substr(b, pos_ - b));
    return t;
  }

  int hexDigit(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads the four hex digits after "\u" at pos_; -1 when they are not.
  int32_t hex4(size_t at) {
    // Returns -1 when fewer than four bytes remain; otherwise the result is in 0..0xFFFF.
    if (at + 4 > src_.size()) return -1;
    int32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) {
      int d = hexDigit(src_[i]);
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  }

  // Decodes a quoted string into the token's text. A raw line break, end of input or a final
  // backslash leaves the loop and reports an unterminated string at the current position.
  Token string(Token t) {
    ++pos_;
    std::string out;
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (c == '"') {
        ++pos_;
        t.kind = Tok::kString;
        t.text = std::move(out);
        return t;
      }
      if (c == '\n' || c == '\r') break;
      // Control bytes other than tab are rejected; bytes 0x80 and above pass through unchanged.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
        fail("Invalid character within String: " + printable(c) + ".", here());
      }
      if (c != '\\') {
        out += c;
        ++pos_;
        continue;
      }
      // Captured before the escape is consumed, so errors point at the backslash.
      Location at = here();
      if (pos_ + 1 >= src_.size()) break;
      char e = src_[pos_ + 1];
      // Parallel tables: the index of e in kFrom picks its replacement, so 'n' at index 5 gives a
      // newline.
      static const std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
      if (auto k = kFrom.find(e); k != std::string_view::npos) {
        out += kTo[k];
        pos_ += 2;
        continue;
      }
      int32_t cp = e == 'u' ? hex4(pos_ + 2) : -1;
      if (e == 'u' && cp >= 0) {
        size_t len = 6;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          int32_t lo = src_.substr(pos_ + 6, 2) == "\\u" ? hex4(pos_ + 8) : -1;
          if (lo < 0xDC00 || lo > 0xDFFF) cp = -1;
          else {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            len = 12;
          }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          cp = -1;
        }
        if (cp >= 0) {
          appendUTF8(out, static_cast<uint32_t>(cp));
          pos_ += len;
          continue;
        }
        // Quotes the six bytes from the backslash, so a bad pair shows only its first escape.
        fail("Invalid Unicode escape sequence: \"" + std::string(src_.substr(pos_, 6)) + "\".", at);
      }
      if (e == 'u') {
        fail("Invalid Unicode escape sequence: \"" + std::string(src_.substr(pos_, 6)) + "\".", at);
      }
      fail("Invalid character escape sequence: \"\\" + std::string(1, e) + "\".", at);
    }
    fail("Unterminated string.", here());
  }

  // Collects raw text up to the closing three quotes and then normalises it with blockStringValue;
  // \""" is the only escape, and other backslashes stay as written.
  Token blockString(Token t) {
    pos_ += 3;
    std::string raw;
    while (pos_ < src_.size()) {
      if (src_.substr(pos_, 3) == "\"\"\"") {
        pos_ += 3;
        t.kind = Tok::kBlockString;
        t.text = blockStringValue(raw);
        return t;
      }
      if (src_.substr(pos_, 4) == "\\\"\"\"") {
        raw += "\"\"\"";
        pos_ += 4;
        continue;
      }
      char c = src_[pos_++];
      raw += c;
      // Counts \n and a \r not followed by \n, so \r\n counts once and tokens after the block
      // string keep correct locations.
      if (c == '\n' || (c == '\r' && (pos_ >= src_.size() || src_[pos_] != '\n'))) newline();
    }
    fail("Unterminated string.", here());
  }

  // A view: the source text must outlive the lexer.
  std::string_view src_;
  size_t max_tokens_;
  size_t pos_ = 0;
  size_t line_start_ = 0;
  int line_ = 1;
  size_t count_ = 0;
};

// Recursive-descent parser with one token of lookahead in tok_; each grammar method consumes
// exactly its construct and leaves tok_ on the token after it.
class Parser {
 public:
  Parser(std::string_view src, const Limits& limits) : lexer_(src, limits.max_tokens), max_depth_(limits.max_depth) {
    // Priming the lookahead can already throw, so construction must happen inside the caller's
    // try.
    tok_ = lexer_.Next();
  }

  // The do-while makes an empty document fail with Unexpected <EOF>. Only fragment, query,
  // mutation or a bare '{' start a definition; other tokens, such as the name type, fail here.
  Document ParseDocument() {
    Document doc;
    do {
      if (peekName("fragment")) {
        doc.fragments.push_back(fragment());
      } else if (peek("{") || peekName("query") || peekName("mutation")) {
        doc.operations.push_back(operation());
      } else {
        unexpected();
      }
    } while (tok_.kind != Tok::kEOF);
    return doc;
  }

  // The whole input must be one type; trailing tokens are rejected.
  TypeRef ParseWholeType() {
    TypeRef t = type();
    if (tok_.kind != Tok::kEOF) unexpected();
    return t;
  }

 private:
  bool peek(std::string_view punct) const { return tok_.kind == Tok::kPunct && tok_.text == punct; }
  bool peekName(std::string_view name) const { return tok_.kind == Tok::kName && tok_.text == name; }
  void advance() { tok_ = lexer_.Next(); }

  [[noreturn]] void unexpected() { Lexer::fail("Unexpected " + describe(tok_) + ".", tok_.location); }

  void expect(std::string_view punct) {
    if (!peek(punct)) Lexer::fail("Expected \"" + std::string(punct) + "\", found " + describe(tok_) + ".", tok_.location);
    advance();
  }

  bool skip(std::string_view punct) {
    if (!peek(punct)) return false;
    advance();
    return true;
  }

  std::string name() {
    if (tok_.kind != Tok::kName) Lexer::fail("Expected Name, found " + describe(tok_) + ".", tok_.location);
    std::string n = std::move(tok_.text);
    advance();
    return n;
  }

  void expectKeyword(std::string_view word) {
    if (!peekName(word)) Lexer::fail("Expected \"" + std::string(word) + "\", found " + describe(tok_) + ".", tok_.location);
    advance();
  }

  // Guards every recursive construct so deep nesting cannot exhaust the stack.
  struct Depth {
    Parser& p;
    // Selection sets, type list levels, list values and object values share one count; with
    // max_depth 3, "{a{b{c}}}" passes while "{a{b{c{d}}}}" and "{a(x:[[[1]]])}" fail at the fourth
    // level.
    explicit Depth(Parser& parser) : p(parser) {
      if (++p.depth_ > p.max_depth_) {
        Lexer::fail("Document exceeds the maximum nesting depth of " + std::to_string(p.max_depth_) + ".",
                    p.tok_.location);
      }
    }
    ~Depth() { --p.depth_; }
  };

  // A bare '{' is the query shorthand with no name, variables or directives; otherwise the
  // keyword, query or mutation, picks the kind.
  Operation operation() {
    Operation op;
    op.location = tok_.location;
    if (!peek("{")) {
      op.kind = tok_.text == "mutation" ? Operation::Kind::kMutation : Operation::Kind::kQuery;
      advance();
      if (tok_.kind == Tok::kName) op.name = name();
      if (skip("(")) {
        // At least one variable is required, so "()" fails expecting "$".
        do op.variables.push_back(variableDefinition());
        while (!skip(")"));
      }
      op.directives = directives(true);
    }
    op.selections = selectionSet();
    return op;
  }

  // Default values are parsed as constants, so a variable there fails; directives are consumed but
  // not stored.
  VariableDefinition variableDefinition() {
    VariableDefinition def;
    def.location = tok_.location;
    expect("$");
    def.name = name();
    expect(":");
    def.type = type();
    if (skip("=")) def.default_value = value(true);
    (void)directives(true);
    return def;
  }

  // Each list level recurses and counts toward depth; "[[Int]!]!" yields a non-null list whose
  // single item is a non-null list of Int.
  TypeRef type() {
    Depth guard(*this);
    TypeRef t;
    if (skip("[")) {
      t.item.push_back(type());
      expect("]");
    } else {
      t.name = name();
    }
    t.non_null = skip("!");
    return t;
  }

  std::vector<Directive> directives(bool is_const) {
    std::vector<Directive> out;
    while (peek("@")) {
      Directive d;
      d.location = tok_.location;
      advance();
      d.name = name();
      d.arguments = arguments(is_const);
      out.push_back(std::move(d));
    }
    return out;
  }

  // No parentheses gives an empty list, but "()" fails because at least one argument is required.
  std::vector<Argument> arguments(bool is_const) {
    std::vector<Argument> out;
    if (!skip("(")) return out;
    do {
      Argument a;
      a.location = tok_.location;
      a.name = name();
      expect(":");
      a.value = value(is_const);
      out.push_back(std::move(a));
    } while (!skip(")"));
    return out;
  }

  // At least one selection is required: "{ a { } }" fails with Expected Name at the "}".
  std::vector<Selection> selectionSet() {
    Depth guard(*this);
    std::vector<Selection> out;
    expect("{");
    do out.push_back(selection());
    while (!skip("}"));
    return out;
  }

  Selection selection() {
    Selection s;
    s.location = tok_.location;
    if (skip("...")) {
      // After "...", a Name other than on is a fragment spread; on, a directive or '{' make an
      // inline fragment whose type condition may stay empty.
      if (tok_.kind == Tok::kName && tok_.text != "on") {
        s.kind = Selection::Kind::kFragmentSpread;
        s.name = name();
        s.directives = directives(false);
        return s;
      }
      s.kind = Selection::Kind::kInlineFragment;
      if (peekName("on")) {
        advance();
        s.type_condition = name();
      }
      s.directives = directives(false);
      s.selections = selectionSet();
      return s;
    }
    s.name = name();
    // With a colon, the first name was the alias and the second is the field.
    if (skip(":")) {
      s.alias = std::move(s.name);
      s.name = name();
    }
    s.arguments = arguments(false);
    s.directives = directives(false);
    if (peek("{")) s.selections = selectionSet();
    return s;
  }

  Fragment fragment() {
    Fragment f;
    f.location = tok_.location;
    advance();
    if (peekName("on")) unexpected();
    f.name = name();
    expectKeyword("on");
    f.type_condition = name();
    f.directives = directives(false);
    f.selections = selectionSet();
    return f;
  }

  // Scalar tokens keep their text: strings decoded, numbers as written, true, false and null as
  // keywords, other names as enums. Lists and objects recurse with the same is_const.
  Literal value(bool is_const) {
    Literal v;
    v.location = tok_.location;
    switch (tok_.kind) {
      case Tok::kInt: v.kind = Literal::Kind::kInt; break;
      case Tok::kFloat: v.kind = Literal::Kind::kFloat; break;
      case Tok::kString:
      case Tok::kBlockString: v.kind = Literal::Kind::kString; break;
      case Tok::kName:
        v.kind = tok_.text == "true" || tok_.text == "false" ? Literal::Kind::kBoolean
                 : tok_.text == "null"                      ? Literal::Kind::kNull
                                                            : Literal::Kind::kEnum;
        break;
      case Tok::kPunct:
        if (peek("[")) return list(is_const);
        if (peek("{")) return object(is_const);
        if (peek("$")) {
          advance();
          if (is_const) {
            std::string n = tok_.kind == Tok::kName ? tok_.text : "";
            // The error points at the '$' and names the variable only when a Name follows.
            Lexer::fail("Unexpected variable \"$" + n + "\" in constant value.", v.location);
          }
          v.kind = Literal::Kind::kVariable;
          v.text = name();
          return v;
        }
        unexpected();
      case Tok::kEOF: unexpected();
    }
    v.text = std::move(tok_.text);
    advance();
    return v;
  }

  // Items need no separator since the lexer drops commas; "[]" gives an empty list.
  Literal list(bool is_const) {
    Depth guard(*this);
    Literal v;
    v.kind = Literal::Kind::kList;
    v.location = tok_.location;
    advance();
    while (!skip("]")) v.items.push_back(value(is_const));
    return v;
  }

  Literal object(bool is_const) {
    Depth guard(*this);
    Literal v;
    v.kind = Literal::Kind::kObject;
    v.location = tok_.location;
    advance();
    while (!skip("}")) {
      std::string n = name();
      expect(":");
      v.fields.emplace_back(std::move(n), value(is_const));
    }
    return v;
  }

  Lexer lexer_;
  int max_depth_;
  int depth_ = 0;
  Token tok_{};
};

}  // namespace

// Inverse of type(): a list wraps its single item in brackets and a trailing ! marks non-null, so
// "[[Int]!]!" round trips.
std::string TypeRef::ToString() const {
  std::string text = IsList() ? "[" + item.front().ToString() + "]" : name;
  if (non_null) text += "!";
  return text;
}

// Uses default Limits; a syntax error becomes a base::Error prefixed with the quoted text and
// without a location.
base::Result<TypeRef> ParseTypeRef(std::string_view text) {
  try {
    return Parser(text, Limits{}).ParseWholeType();
  } catch (const SyntaxError& e) {
    return base::Error("invalid type " + base::Quote(text) + ": " + e.message);
  }
}

// The size check runs before any lexing, so an oversized document fails with no location even if
// it is also malformed; a syntax error carries one location. document stays default-constructed on
// either error.
ParseResult Parse(std::string_view source, const Limits& limits) {
  ParseResult result;
  if (source.size() > limits.max_document_bytes) {
    result.error = GraphQLError{"Syntax Error: Document exceeds the maximum size of " +
                                    std::to_string(limits.max_document_bytes) + " bytes.",
                                {}, base::JSONValue::array(), "GRAPHQL_PARSE_FAILED"};
    return result;
  }
  try {
    result.document = Parser(source, limits).ParseDocument();
  } catch (const SyntaxError& e) {
    result.error = GraphQLError{"Syntax Error: " + e.message, {e.location}, base::JSONValue::array(),
                                "GRAPHQL_PARSE_FAILED"};
  }
  return result;
}

}  // namespace cuecard::registry::graphql
