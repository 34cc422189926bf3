/*
 * A byte-at-a-time JSON syntax checker. Step hands each byte to the state function that step_
 * points at; that function returns an op classifying the byte and chooses the next state. The
 * parse_state_ stack records, for each open object or array, whether a key, an object value or an
 * array element comes next. When the stack empties, the scanner switches to endTop. Any failure
 * stores its message in error_ and parks step_ on error, which then returns kError for every later
 * byte. EndOfInput closes a scan, and Reset readies the scanner for another text.
 */
#include "base/text.h"
#include "base/json_scanner.h"

#include <cstdio>

#include "base/utf8.h"

namespace cuecard::base {
namespace {

// Nesting deeper than this is refused so that the recursive reader and
// writer stay within the stack.
constexpr std::size_t kMaxDepth = 10000;

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHex(unsigned char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string QuoteJSONChar(unsigned char c) {
  // A byte stands for the Latin-1 code point of that number.
  return QuoteRune(c);
}

// Clearing the stack, the error and the end flag lets one scanner check several texts in turn.
void JSONScanner::Reset() {
  step_ = &JSONScanner::beginValue;
  parse_state_.clear();
  error_.clear();
  end_top_ = false;
}

JSONScanOp JSONScanner::Step(unsigned char c) { return (this->*step_)(c); }

// Feeding a space ends a trailing number. For "12", digits1 passes the space to zero and then to
// endValue; with an empty stack that sets end_top_. For "[1", the space is only skipped, so
// "unexpected end of JSON input" follows. For "tru", the space itself fails in literal, and that
// error is kept.
JSONScanOp JSONScanner::EndOfInput() {
  if (!error_.empty()) return JSONScanOp::kError;
  if (end_top_) return JSONScanOp::kEnd;
  // A space completes a number at the end of the input.
  Step(' ');
  if (end_top_) return JSONScanOp::kEnd;
  if (error_.empty()) {
    step_ = &JSONScanner::error;
    error_ = "unexpected end of JSON input";
  }
  return JSONScanOp::kError;
}

// Produces messages such as "invalid character 'x' looking for beginning of value".
JSONScanOp JSONScanner::fail(unsigned char c, const char* context) {
  step_ = &JSONScanner::error;
  error_ = "invalid character " + QuoteJSONChar(c) + " " + context;
  return JSONScanOp::kError;
}

// The frame is pushed before the check, so opening the 10001st level fails on that bracket. The
// step_ the caller already set is overridden by fail.
JSONScanOp JSONScanner::push(unsigned char c, Parse p, JSONScanOp op) {
  parse_state_.push_back(p);
  if (parse_state_.size() <= kMaxDepth) return op;
  return fail(c, "exceeded max depth");
}

// Closing the outermost container completes the top-level value. Otherwise a comma or the close of
// the enclosing container comes next.
void JSONScanner::pop() {
  parse_state_.pop_back();
  if (parse_state_.empty()) {
    step_ = &JSONScanner::endTop;
    end_top_ = true;
    return;
  }
  step_ = &JSONScanner::endValue;
}

// Right after '[', a ']' goes to endValue in the kArrayValue state, which pops the frame and
// reports kEndArray for an empty array.
JSONScanOp JSONScanner::beginValueOrEmpty(unsigned char c) {
  if (isSpace(c)) return JSONScanOp::kSkipSpace;
  if (c == ']') return endValue(c);
  return beginValue(c);
}

// A number starts with '-', '0' or 1-9; a '0' start goes to zero, so no digit may follow it. true,
// false and null are matched byte by byte against literal_name_.
JSONScanOp JSONScanner::beginValue(unsigned char c) {
  if (isSpace(c)) return JSONScanOp::kSkipSpace;
  switch (c) {
    case '{':
      step_ = &JSONScanner::beginStringOrEmpty;
      return push(c, Parse::kObjectKey, JSONScanOp::kBeginObject);
    case '[':
      step_ = &JSONScanner::beginValueOrEmpty;
      return push(c, Parse::kArrayValue, JSONScanOp::kBeginArray);
    case '"':
      step_ = &JSONScanner::inString;
      return JSONScanOp::kBeginLiteral;
    case '-':
      step_ = &JSONScanner::neg;
      return JSONScanOp::kBeginLiteral;
    case '0':
      step_ = &JSONScanner::zero;
      return JSONScanOp::kBeginLiteral;
    case 't':
      literal_name_ = "true";
      break;
    case 'f':
      literal_name_ = "false";
      break;
    case 'n':
      literal_name_ = "null";
      break;
    default:
      if (c >= '1' && c <= '9') {
        step_ = &JSONScanner::digits1;
        return JSONScanOp::kBeginLiteral;
      }
      return fail(c, "looking for beginning of value");
  }
  // The first letter has already matched, so matching resumes at the second.
  literal_rest_ = literal_name_ + 1;
  step_ = &JSONScanner::literal;
  return JSONScanOp::kBeginLiteral;
}

JSONScanOp JSONScanner::beginStringOrEmpty(unsigned char c) {
  if (isSpace(c)) return JSONScanOp::kSkipSpace;
  if (c == '}') {
    // Marking the frame as holding a value lets endValue accept '}' for "{}"; in kObjectKey it
    // would fail "after object key".
    parse_state_.back() = Parse::kObjectValue;
    return endValue(c);
  }
  return beginString(c);
}

// After a comma inside an object only a key may follow, so "{\"a\":1,}" fails here.
JSONScanOp JSONScanner::beginString(unsigned char c) {
  if (isSpace(c)) return JSONScanOp::kSkipSpace;
  if (c == '"') {
    step_ = &JSONScanner::inString;
    return JSONScanOp::kBeginLiteral;
  }
  return fail(c, "looking for beginning of object key string");
}

// Reached after a complete string or literal, and by number states with the byte that ended the
// number. In "[1,2]", the ',' that stops digits1 is handled here as the array separator.
JSONScanOp JSONScanner::endValue(unsigned char c) {
  if (parse_state_.empty()) {
    step_ = &JSONScanner::endTop;
    end_top_ = true;
    return endTop(c);
  }
  // step_ is set explicitly because a number state may still be current when it falls through to
  // here.
  if (isSpace(c)) {
    step_ = &JSONScanner::endValue;
    return JSONScanOp::kSkipSpace;
  }
  switch (parse_state_.back()) {
    case Parse::kObjectKey:
      if (c == ':') {
        parse_state_.back() = Parse::kObjectValue;
        step_ = &JSONScanner::beginValue;
        return JSONScanOp::kObjectKey;
      }
      return fail(c, "after object key");
    case Parse::kObjectValue:
      if (c == ',') {
        parse_state_.back() = Parse::kObjectKey;
        step_ = &JSONScanner::beginString;
        return JSONScanOp::kObjectValue;
      }
      if (c == '}') {
        pop();
        return JSONScanOp::kEndObject;
      }
      return fail(c, "after object key:value pair");
    case Parse::kArrayValue:
      if (c == ',') {
        step_ = &JSONScanner::beginValue;
        return JSONScanOp::kArrayValue;
      }
      if (c == ']') {
        pop();
        return JSONScanOp::kEndArray;
      }
      return fail(c, "after array element");
  }
  return fail(c, "");
}

// Because error_ is set here, a later EndOfInput reports kError even though kEnd was returned for
// this byte.
JSONScanOp JSONScanner::endTop(unsigned char c) {
  // The value is complete either way; anything but space is reported by
  // the next byte.
  if (!isSpace(c)) fail(c, "after top-level value");
  return JSONScanOp::kEnd;
}

// Bytes of 0x80 and above are accepted unchecked; only control bytes below 0x20 are refused.
JSONScanOp JSONScanner::inString(unsigned char c) {
  if (c == '"') {
    step_ = &JSONScanner::endValue;
    return JSONScanOp::kContinue;
  }
  if (c == '\\') {
    step_ = &JSONScanner::inStringEsc;
    return JSONScanOp::kContinue;
  }
  if (c < 0x20) return fail(c, "in string literal");
  return JSONScanOp::kContinue;
}

JSONScanOp JSONScanner::inStringEsc(unsigned char c) {
  switch (c) {
    case 'b': case 'f': case 'n': case 'r': case 't': case '\\': case '/': case '"':
      step_ = &JSONScanner::inString;
      return JSONScanOp::kContinue;
    case 'u':
      step_ = &JSONScanner::inStringEscU;
      return JSONScanOp::kContinue;
    default:
      return fail(c, "in string escape code");
  }
}

// Four states take exactly four hex digits. Surrogate pairing is not checked.
JSONScanOp JSONScanner::inStringEscU(unsigned char c) {
  if (!isHex(c)) return fail(c, "in \\u hexadecimal character escape");
  step_ = &JSONScanner::inStringEscU1;
  return JSONScanOp::kContinue;
}

JSONScanOp JSONScanner::inStringEscU1(unsigned char c) {
  if (!isHex(c)) return fail(c, "in \\u hexadecimal character escape");
  step_ = &JSONScanner::inStringEscU12;
  return JSONScanOp::kContinue;
}

JSONScanOp JSONScanner::inStringEscU12(unsigned char c) {
  if (!isHex(c)) return fail(c, "in \\u hexadecimal character escape");
  step_ = &JSONScanner::inStringEscU123;
  return JSONScanOp::kContinue;
}

JSONScanOp JSONScanner::inStringEscU123(unsigned char c) {
  if (!isHex(c)) return fail(c, "in \\u hexadecimal character escape");
  step_ = &JSONScanner::inString;
  return JSONScanOp::kContinue;
}

// "-" must be followed by a digit, so "-.5" and "-x" fail.
JSONScanOp JSONScanner::neg(unsigned char c) {
  if (c == '0') {
    step_ = &JSONScanner::zero;
    return JSONScanOp::kContinue;
  }
  if (c >= '1' && c <= '9') {
    step_ = &JSONScanner::digits1;
    return JSONScanOp::kContinue;
  }
  return fail(c, "in numeric literal");
}

JSONScanOp JSONScanner::digits1(unsigned char c) {
  if (isDigit(c)) return JSONScanOp::kContinue;
  return zero(c);
}

// For "01", the '1' reaches endValue: at the top level it fails "after top-level value", and
// inside an array it fails "after array element".
JSONScanOp JSONScanner::zero(unsigned char c) {
  if (c == '.') {
    step_ = &JSONScanner::dot;
    return JSONScanOp::kContinue;
  }
  if (c == 'e' || c == 'E') {
    step_ = &JSONScanner::exp;
    return JSONScanOp::kContinue;
  }
  return endValue(c);
}

// At least one digit must follow the point, so "1.]" fails.
JSONScanOp JSONScanner::dot(unsigned char c) {
  if (isDigit(c)) {
    step_ = &JSONScanner::dot0;
    return JSONScanOp::kContinue;
  }
  return fail(c, "after decimal point in numeric literal");
}

JSONScanOp JSONScanner::dot0(unsigned char c) {
  if (isDigit(c)) return JSONScanOp::kContinue;
  if (c == 'e' || c == 'E') {
    step_ = &JSONScanner::exp;
    return JSONScanOp::kContinue;
  }
  return endValue(c);
}

// The exponent takes an optional sign and then at least one digit; "1e" at the end of input fails
// "in exponent of numeric literal" once EndOfInput feeds its space.
JSONScanOp JSONScanner::exp(unsigned char c) {
  if (c == '+' || c == '-') {
    step_ = &JSONScanner::expSign;
    return JSONScanOp::kContinue;
  }
  return expSign(c);
}

JSONScanOp JSONScanner::expSign(unsigned char c) {
  if (isDigit(c)) {
    step_ = &JSONScanner::exp0;
    return JSONScanOp::kContinue;
  }
  return fail(c, "in exponent of numeric literal");
}

JSONScanOp JSONScanner::exp0(unsigned char c) {
  if (isDigit(c)) return JSONScanOp::kContinue;
  return endValue(c);
}

// For "nux", the message reads "in literal null (expecting 'l')". context outlives the fail call
// that copies it.
JSONScanOp JSONScanner::literal(unsigned char c) {
  if (c == static_cast<unsigned char>(*literal_rest_)) {
    ++literal_rest_;
    if (*literal_rest_ == '\0') step_ = &JSONScanner::endValue;
    return JSONScanOp::kContinue;
  }
  const std::string context =
      std::string("in literal ") + literal_name_ + " (expecting '" + *literal_rest_ + "')";
  return fail(c, context.c_str());
}

// Once an error is recorded, every later byte reports kError.
JSONScanOp JSONScanner::error(unsigned char) { return JSONScanOp::kError; }

}  // namespace cuecard::base
