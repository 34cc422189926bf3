#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/json_scanner.h"
#include "base/number_format.h"
#include "base/utf8.h"

namespace cuecard::base {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Marks the binary values that hold raw JSON text.
constexpr std::uint64_t kRawJSONSubtype = 0x6a736f6e;

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimLeftSpace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(static_cast<unsigned char>(text[i]))) ++i;
  return text.substr(i);
}

// --- Reading -----------------------------------------------------------------

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The code unit of a \uXXXX escape at the start of `text`, or -1.
int escapedUnit(std::string_view text) {
  if (text.size() < 6 || text[0] != '\\' || text[1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = 2; i < 6; ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return -1;
    unit = unit * 16 + hexValue(c);
  }
  return unit;
}

// The text of a string literal the scanner accepted (quotes included).
std::string unquote(std::string_view literal) {
  const std::string_view s = literal.substr(1, literal.size() - 2);
  std::string out;
  out.reserve(s.size());
  for (std::size_t r = 0; r < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[r]);
    if (c >= 0x80) {
      const Rune rune = DecodeRune(s, r);
      AppendRune(out, rune.value);
      r += rune.size;
      continue;
    }
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      ++r;
      continue;
    }
    const char e = s[r + 1];
    if (e != 'u') {
      switch (e) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        default: out.push_back(e); break;  // " \ /
      }
      r += 2;
      continue;
    }
    char32_t unit = static_cast<char32_t>(escapedUnit(s.substr(r)));
    r += 6;
    if (unit >= 0xD800 && unit < 0xE000) {
      // Only a high surrogate followed by a low one makes a code point; any
      // other surrogate stands for U+FFFD and the next escape is read on
      // its own.
      const int low = escapedUnit(s.substr(r));
      if (unit < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        r += 6;
      } else {
        unit = kReplacementChar;
      }
    }
    AppendRune(out, unit);
  }
  return out;
}

// For a number literal outside the double range: whether it is too large
// (rather than too small, which reads as zero).
bool overflows(std::string_view literal) {
  const std::size_t e = literal.find_first_of("eE");
  const std::string_view mantissa = literal.substr(0, e);
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp_text = literal.substr(e + 1);
    const bool negative = !exp_text.empty() && exp_text[0] == '-';
    if (!exp_text.empty() && (exp_text[0] == '-' || exp_text[0] == '+')) exp_text.remove_prefix(1);
    while (exp_text.size() > 1 && exp_text[0] == '0') exp_text.remove_prefix(1);
    // Seven digits are far beyond any double; cap there to stay in range.
    exponent = exp_text.size() > 7 ? 10000000 : std::stol(std::string(exp_text));
    if (negative) exponent = -exponent;
  }
  // The decimal exponent of the leading non-zero digit.
  long lead = 0;
  bool in_fraction = false;
  long int_digits = 0;
  long fraction_zeros = 0;
  bool seen_nonzero = false;
  for (char c : mantissa) {
    if (c == '-') continue;
    if (c == '.') {
      in_fraction = true;
      continue;
    }
    if (!in_fraction) {
      if (seen_nonzero || c != '0') {
        seen_nonzero = true;
        ++int_digits;
      }
      continue;
    }
    if (seen_nonzero) break;
    if (c != '0') {
      seen_nonzero = true;
      break;
    }
    ++fraction_zeros;
  }
  lead = int_digits > 0 ? int_digits - 1 : -(fraction_zeros + 1);
  return lead + exponent > 0;
}

Error numberRangeError(std::string_view literal) {
  return Error("json: cannot unmarshal number " + std::string(literal) + " into Go value of type float64");
}

Result<JSONValue> parseNumber(std::string_view literal, JSONNumbers numbers) {
  const char* first = literal.data();
  const char* last = literal.data() + literal.size();
  const bool integral = literal.find_first_of(".eE") == std::string_view::npos;
  if (numbers == JSONNumbers::kIntegers && integral && literal != "-0") {
    std::int64_t i = 0;
    if (std::from_chars(first, last, i).ec == std::errc()) return JSONValue(i);
    std::uint64_t u = 0;
    if (literal[0] != '-' && std::from_chars(first, last, u).ec == std::errc()) return JSONValue(u);
  }
  double d = 0;
  const auto res = std::from_chars(first, last, d);
  if (res.ec == std::errc::result_out_of_range) {
    if (overflows(literal)) return numberRangeError(literal);
    d = literal[0] == '-' ? -0.0 : 0.0;
  }
  return JSONValue(d);
}

// Builds the value of a text the scanner already accepted, so it only needs
// to find where each token ends.
class Builder {
 public:
  Builder(std::string_view text, JSONNumbers numbers) : text_(text), numbers_(numbers) {}

  JSONValue Value() {
    skipSpace();
    switch (text_[pos_]) {
      case '{': return object();
      case '[': return array();
      case '"': return unquote(stringLiteral());
      case 't': pos_ += 4; return true;
      case 'f': pos_ += 5; return false;
      case 'n': pos_ += 4; return nullptr;
      default: return number();
    }
  }

  // The first number that did not fit a double; reading goes on past it
  // and the whole read fails.
  const std::optional<Error>& error() const { return error_; }

 private:
  void skipSpace() {
    while (pos_ < text_.size() && isSpace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  JSONValue object() {
    JSONValue out = JSONValue::object();
    ++pos_;
    for (;;) {
      skipSpace();
      if (text_[pos_] == '}') break;
      if (text_[pos_] == ',') {
        ++pos_;
        skipSpace();
      }
      std::string key = unquote(stringLiteral());
      skipSpace();
      ++pos_;  // ':'
      out[std::move(key)] = Value();
    }
    ++pos_;
    return out;
  }

  JSONValue array() {
    JSONValue out = JSONValue::array();
    ++pos_;
    for (;;) {
      skipSpace();
      if (text_[pos_] == ']') break;
      if (text_[pos_] == ',') ++pos_;
      out.push_back(Value());
    }
    ++pos_;
    return out;
  }

  std::string_view stringLiteral() {
    const std::size_t start = pos_++;
    while (text_[pos_] != '"') pos_ += text_[pos_] == '\\' ? 2 : 1;
    ++pos_;
    return text_.substr(start, pos_ - start);
  }

  JSONValue number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && std::string_view("+-.eE0123456789").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    auto value = parseNumber(text_.substr(start, pos_ - start), numbers_);
    if (value.ok()) return std::move(value).value();
    if (!error_) error_ = value.error();
    return nullptr;
  }

  std::string_view text_;
  JSONNumbers numbers_;
  std::size_t pos_ = 0;
  std::optional<Error> error_;
};

// --- Writing -----------------------------------------------------------------

void appendString(std::string& out, std::string_view s, bool escape_html) {
  out.push_back('"');
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      const bool html = b == '<' || b == '>' || b == '&';
      if (b >= 0x20 && b != '"' && b != '\\' && !(escape_html && html)) {
        ++i;
        continue;
      }
      out.append(s, start, i - start);
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out.push_back(kHex[b >> 4]);
          out.push_back(kHex[b & 0xF]);
      }
      start = ++i;
      continue;
    }
    const Rune r = DecodeRune(s, i);
    if (r.value == kReplacementChar && r.size == 1) {
      out.append(s, start, i - start);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    // The separators end lines in JavaScript source, where JSON is often
    // embedded.
    if (r.value == 0x2028 || r.value == 0x2029) {
      out.append(s, start, i - start);
      out += "\\u202";
      out.push_back(kHex[r.value & 0xF]);
      i += r.size;
      start = i;
      continue;
    }
    i += r.size;
  }
  out.append(s, start);
  out.push_back('"');
}

class Encoder {
 public:
  Encoder(bool escape_html, bool sort_keys) : escape_html_(escape_html), sort_keys_(sort_keys) {}

  Status Write(const JSONValue& v) {
    switch (v.type()) {
      case JSONValue::value_t::null:
      case JSONValue::value_t::discarded:
        out_ += "null";
        return {};
      case JSONValue::value_t::boolean:
        out_ += v.get<bool>() ? "true" : "false";
        return {};
      case JSONValue::value_t::number_integer:
        out_ += std::to_string(v.get<std::int64_t>());
        return {};
      case JSONValue::value_t::number_unsigned:
        out_ += std::to_string(v.get<std::uint64_t>());
        return {};
      case JSONValue::value_t::number_float: {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return Error("json: unsupported value: " + FormatFloatG(d));
        out_ += FormatFloatJSON(d);
        return {};
      }
      case JSONValue::value_t::string:
        appendString(out_, v.get_ref<const std::string&>(), escape_html_);
        return {};
      case JSONValue::value_t::array:
        return writeArray(v);
      case JSONValue::value_t::object:
        return writeObject(v);
      case JSONValue::value_t::binary:
        return writeRaw(v);
    }
    return {};
  }

  std::string Take() { return std::move(out_); }

 private:
  Status writeArray(const JSONValue& v) {
    out_.push_back('[');
    bool first = true;
    for (const auto& item : v) {
      if (!first) out_.push_back(',');
      first = false;
      CUECARD_TRY(Write(item));
    }
    out_.push_back(']');
    return {};
  }

  Status writeObject(const JSONValue& v) {
    const auto& members = v.get_ref<const JSONValue::object_t&>();
    std::vector<const JSONValue::object_t::value_type*> order;
    order.reserve(members.size());
    for (const auto& m : members) order.push_back(&m);
    if (sort_keys_) {
      std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    }
    out_.push_back('{');
    bool first = true;
    for (const auto* m : order) {
      if (!first) out_.push_back(',');
      first = false;
      appendString(out_, m->first, escape_html_);
      out_.push_back(':');
      CUECARD_TRY(Write(m->second));
    }
    out_.push_back('}');
    return {};
  }

  Status writeRaw(const JSONValue& v) {
    if (!IsRawJSON(v)) return Error("json: unsupported type: binary data");
    const std::string_view text = RawJSONText(v);
    if (text.empty()) {
      out_ += "null";
      return {};
    }
    auto compact = CompactJSON(text, escape_html_);
    if (!compact.ok()) {
      return compact.error().WrapText("json: error calling MarshalJSON for type json.RawMessage: " +
                                      compact.error().Text());
    }
    out_ += *compact;
    return {};
  }

  bool escape_html_;
  bool sort_keys_;
  std::string out_;
};

// --- Walking tokens ----------------------------------------------------------

// Reads a JSON text token by token the way a streaming decoder does: the
// object walker depends on its exact errors.
class TokenReader {
 public:
  explicit TokenReader(std::string_view buf) : buf_(buf) {}

  struct Token {
    enum Kind { kDelim, kKey, kValue } kind;
    char delim = 0;
    std::string key;
  };

  Result<Token> Next() {
    for (;;) {
      const std::optional<unsigned char> c = peek();
      if (!c) return Error("EOF");
      switch (*c) {
        case '[':
        case '{':
          if (!valueAllowed()) return tokenError(*c);
          ++pos_;
          stack_.push_back(state_);
          state_ = *c == '[' ? State::kArrayStart : State::kObjectStart;
          return Token{Token::kDelim, static_cast<char>(*c), {}};
        case ']':
        case '}': {
          const bool ok = *c == ']' ? state_ == State::kArrayStart || state_ == State::kArrayComma
                                    : state_ == State::kObjectStart || state_ == State::kObjectComma;
          if (!ok) return tokenError(*c);
          ++pos_;
          state_ = stack_.back();
          stack_.pop_back();
          valueEnd();
          return Token{Token::kDelim, static_cast<char>(*c), {}};
        }
        case ':':
          if (state_ != State::kObjectColon) return tokenError(*c);
          ++pos_;
          state_ = State::kObjectValue;
          continue;
        case ',':
          if (state_ == State::kArrayComma) {
            ++pos_;
            state_ = State::kArrayValue;
            continue;
          }
          if (state_ == State::kObjectComma) {
            ++pos_;
            state_ = State::kObjectKey;
            continue;
          }
          return tokenError(*c);
        case '"':
          if (state_ == State::kObjectStart || state_ == State::kObjectKey) {
            auto literal = readValue();
            if (!literal.ok()) return literal.error();
            state_ = State::kObjectColon;
            return Token{Token::kKey, 0, unquote(*literal)};
          }
          [[fallthrough]];
        default: {
          if (!valueAllowed()) return tokenError(*c);
          auto value = readValue();
          if (!value.ok()) return value.error();
          auto decoded = ParseJSON(*value, JSONNumbers::kDoubles);
          if (!decoded.ok()) return decoded.error();
          valueEnd();
          return Token{Token::kValue, 0, {}};
        }
      }
    }
  }

  // Whether another element or member follows.
  bool More() {
    const std::optional<unsigned char> c = peek();
    return c && *c != ']' && *c != '}';
  }

  // The next value as raw text, without the white space before it.
  Result<std::string_view> NextRaw() {
    if (state_ == State::kArrayComma || state_ == State::kObjectColon) {
      const std::optional<unsigned char> c = peek();
      if (!c) return Error("EOF");
      if (state_ == State::kArrayComma) {
        if (*c != ',') return Error("expected comma after array element");
        state_ = State::kArrayValue;
      } else {
        if (*c != ':') return Error("expected colon after object key");
        state_ = State::kObjectValue;
      }
      ++pos_;
    }
    if (!valueAllowed()) return Error("not at beginning of value");
    auto value = readValue();
    if (!value.ok()) return value.error();
    valueEnd();
    return trimLeftSpace(*value);
  }

 private:
  enum class State {
    kTopValue,
    kArrayStart,
    kArrayValue,
    kArrayComma,
    kObjectStart,
    kObjectKey,
    kObjectColon,
    kObjectValue,
    kObjectComma,
  };

  // The next byte that is not white space, left unread.
  std::optional<unsigned char> peek() {
    while (pos_ < buf_.size() && isSpace(static_cast<unsigned char>(buf_[pos_]))) ++pos_;
    if (pos_ == buf_.size()) return std::nullopt;
    return static_cast<unsigned char>(buf_[pos_]);
  }

  bool valueAllowed() const {
    return state_ == State::kTopValue || state_ == State::kArrayStart || state_ == State::kArrayValue ||
           state_ == State::kObjectValue;
  }

  void valueEnd() {
    if (state_ == State::kArrayStart || state_ == State::kArrayValue) state_ = State::kArrayComma;
    if (state_ == State::kObjectValue) state_ = State::kObjectComma;
  }

  Error tokenError(unsigned char c) const {
    std::string context;
    switch (state_) {
      case State::kTopValue:
      case State::kArrayStart:
      case State::kArrayValue:
      case State::kObjectValue:
        context = " looking for beginning of value";
        break;
      case State::kArrayComma:
        context = " after array element";
        break;
      case State::kObjectKey:
        context = " looking for beginning of object key string";
        break;
      case State::kObjectColon:
        context = " after object key";
        break;
      case State::kObjectComma:
        context = " after object key:value pair";
        break;
      case State::kObjectStart:
        break;
    }
    return Error("invalid character " + QuoteJSONChar(c) + context);
  }

  // One complete value from the current position; the byte that ends a
  // number or literal is left unread.
  Result<std::string_view> readValue() {
    JSONScanner scan;
    std::size_t i = pos_;
    bool complete = false;
    for (; i < buf_.size(); ++i) {
      const JSONScanOp op = scan.Step(static_cast<unsigned char>(buf_[i]));
      if (op == JSONScanOp::kEnd) {
        complete = true;
        break;
      }
      if ((op == JSONScanOp::kEndObject || op == JSONScanOp::kEndArray) && scan.Depth() == 0) {
        ++i;
        complete = true;
        break;
      }
      if (op == JSONScanOp::kError) return Error(scan.ErrorText());
    }
    if (!complete && scan.Step(' ') != JSONScanOp::kEnd) return Error("unexpected EOF");
    const std::string_view value = buf_.substr(pos_, i - pos_);
    pos_ = i;
    return value;
  }

  std::string_view buf_;
  std::size_t pos_ = 0;
  State state_ = State::kTopValue;
  std::vector<State> stack_;
};

}  // namespace

Status CheckJSON(std::string_view text) {
  JSONScanner scan;
  for (char c : text) {
    if (scan.Step(static_cast<unsigned char>(c)) == JSONScanOp::kError) return Error(scan.ErrorText());
  }
  if (scan.EndOfInput() == JSONScanOp::kError) return Error(scan.ErrorText());
  return {};
}

Result<JSONValue> ParseJSON(std::string_view text, JSONNumbers numbers) {
  CUECARD_TRY(CheckJSON(text));
  Builder builder(text, numbers);
  JSONValue value = builder.Value();
  if (builder.error()) return *builder.error();
  return value;
}

JSONValue RawJSON(std::string text) {
  return JSONValue::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kRawJSONSubtype);
}

bool IsRawJSON(const JSONValue& value) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kRawJSONSubtype;
}

std::string_view RawJSONText(const JSONValue& value) {
  if (!IsRawJSON(value)) return {};
  const auto& bytes = value.get_binary();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Result<std::string> EncodeJSON(const JSONValue& value, const JSONOptions& options) {
  Encoder encoder(options.escape_html, options.sort_keys);
  CUECARD_TRY(encoder.Write(value));
  std::string compact = encoder.Take();
  if (options.prefix.empty() && options.indent.empty()) return compact;
  return IndentJSON(compact, options.prefix, options.indent);
}

Result<std::string> PrintJSONText(const JSONValue& value) {
  JSONOptions options;
  options.indent = "  ";
  auto text = EncodeJSON(value, options);
  if (!text.ok()) return text.error();
  text->push_back('\n');
  return text;
}

std::string EncodeJSONString(std::string_view text, bool escape_html) {
  std::string out;
  out.reserve(text.size() + 2);
  appendString(out, text, escape_html);
  return out;
}

std::string MarshalUnescaped(std::string_view text) { return EncodeJSONString(text, false); }

Result<std::string> MarshalValueUnescaped(const JSONValue& value) {
  JSONOptions options;
  options.escape_html = false;
  options.sort_keys = true;
  return EncodeJSON(value, options);
}

JSONValue SortedKeys(const JSONValue& value) {
  if (value.is_array()) {
    JSONValue out = JSONValue::array();
    for (const auto& item : value) out.push_back(SortedKeys(item));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<const JSONValue::object_t::value_type*> order;
  for (const auto& m : value.get_ref<const JSONValue::object_t&>()) order.push_back(&m);
  std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  JSONValue out = JSONValue::object();
  for (const auto* m : order) out[m->first] = SortedKeys(m->second);
  return out;
}

Result<std::string> CompactJSON(std::string_view src, bool escape_html) {
  std::string dst;
  dst.reserve(src.size());
  JSONScanner scan;
  std::size_t start = 0;
  for (std::size_t i = 0; i < src.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(src[i]);
    if (escape_html && (c == '<' || c == '>' || c == '&')) {
      if (start < i) dst.append(src, start, i - start);
      dst += "\\u00";
      dst.push_back(kHex[c >> 4]);
      dst.push_back(kHex[c & 0xF]);
      start = i + 1;
    }
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (escape_html && c == 0xE2 && i + 2 < src.size() && static_cast<unsigned char>(src[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(src[i + 2]) & ~1u) == 0xA8) {
      if (start < i) dst.append(src, start, i - start);
      dst += "\\u202";
      dst.push_back(kHex[static_cast<unsigned char>(src[i + 2]) & 0xF]);
      start = i + 3;
    }
    const JSONScanOp op = scan.Step(c);
    if (op == JSONScanOp::kError) break;
    if (op == JSONScanOp::kSkipSpace || op == JSONScanOp::kEnd) {
      if (start < i) dst.append(src, start, i - start);
      start = i + 1;
    }
  }
  if (scan.EndOfInput() == JSONScanOp::kError) return Error(scan.ErrorText());
  if (start < src.size()) dst.append(src, start);
  return dst;
}

Result<std::string> IndentJSON(std::string_view src, std::string_view prefix, std::string_view indent) {
  std::string dst;
  dst.reserve(src.size() * 2);
  const auto newline = [&](int depth) {
    dst.push_back('\n');
    dst += prefix;
    for (int i = 0; i < depth; ++i) dst += indent;
  };
  JSONScanner scan;
  bool need_indent = false;
  int depth = 0;
  for (const char ch : src) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const JSONScanOp op = scan.Step(c);
    if (op == JSONScanOp::kSkipSpace) continue;
    if (op == JSONScanOp::kError) break;
    if (need_indent && op != JSONScanOp::kEndObject && op != JSONScanOp::kEndArray) {
      need_indent = false;
      newline(++depth);
    }
    if (op == JSONScanOp::kContinue) {
      dst.push_back(ch);
      continue;
    }
    switch (c) {
      case '{':
      case '[':
        // The line break waits for the first member so that empty
        // containers stay {} and [].
        need_indent = true;
        dst.push_back(ch);
        break;
      case ',':
        dst.push_back(ch);
        newline(depth);
        break;
      case ':':
        dst += ": ";
        break;
      case '}':
      case ']':
        if (need_indent) {
          need_indent = false;
        } else {
          newline(--depth);
        }
        dst.push_back(ch);
        break;
      default:
        dst.push_back(ch);
    }
  }
  if (scan.EndOfInput() == JSONScanOp::kError) return Error(scan.ErrorText());
  return dst;
}

Status OrderedObject(std::string_view raw,
                     const std::function<Status(std::string_view key, std::string_view raw_value)>& visit) {
  TokenReader reader(raw);
  auto first = reader.Next();
  if (!first.ok()) return first.error();
  if (first->kind != TokenReader::Token::kDelim || first->delim != '{') return Error("expected a JSON object");
  while (reader.More()) {
    auto key = reader.Next();
    if (!key.ok()) return key.error();
    if (key->kind != TokenReader::Token::kKey) return Error("expected an object key");
    auto value = reader.NextRaw();
    if (!value.ok()) return value.error();
    CUECARD_TRY(visit(key->key, *value));
  }
  auto last = reader.Next();
  if (!last.ok()) return last.error();
  return {};
}

}  // namespace cuecard::base
