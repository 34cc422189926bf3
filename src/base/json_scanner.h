#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cuecard::base {

/// What a byte of JSON text is, as the scanner classifies it.
enum class JSONScanOp : unsigned char {
  kContinue,      ///< inside a literal (string, number, true/false/null)
  kBeginLiteral,  ///< first byte of a literal
  kBeginObject,   ///< {
  kObjectKey,     ///< the colon after an object key
  kObjectValue,   ///< the comma after an object member
  kEndObject,     ///< }
  kBeginArray,    ///< [
  kArrayValue,    ///< the comma after an array element
  kEndArray,      ///< ]
  kSkipSpace,     ///< insignificant white space
  kEnd,           ///< the top-level value ended before this byte
  kError,         ///< a syntax error; see ErrorText()
};

/// A byte-at-a-time syntax checker for one JSON value. The JSON reader, the
/// compacting and indenting helpers and the object walker all run on it, so
/// they accept the same texts and report the same errors, such as
/// "invalid character 'x' looking for beginning of value" and
/// "unexpected end of JSON input".
class JSONScanner {
 public:
  JSONScanner() { Reset(); }

  /// Starts over for a new top-level value.
  void Reset();

  /// Classifies the next byte. After kError every further byte is kError.
  JSONScanOp Step(unsigned char c);

  /// Ends the input: kEnd when a complete value was read, kError otherwise.
  JSONScanOp EndOfInput();

  /// The message of the first syntax error.
  const std::string& ErrorText() const { return error_; }

  /// The number of objects and arrays open at this point.
  std::size_t Depth() const { return parse_state_.size(); }

 private:
  enum class Parse : unsigned char { kObjectKey, kObjectValue, kArrayValue };
  using StateFn = JSONScanOp (JSONScanner::*)(unsigned char);

  JSONScanOp fail(unsigned char c, const char* context);
  JSONScanOp push(unsigned char c, Parse p, JSONScanOp op);
  void pop();

  JSONScanOp beginValueOrEmpty(unsigned char c);
  JSONScanOp beginValue(unsigned char c);
  JSONScanOp beginStringOrEmpty(unsigned char c);
  JSONScanOp beginString(unsigned char c);
  JSONScanOp endValue(unsigned char c);
  JSONScanOp endTop(unsigned char c);
  JSONScanOp inString(unsigned char c);
  JSONScanOp inStringEsc(unsigned char c);
  JSONScanOp inStringEscU(unsigned char c);
  JSONScanOp inStringEscU1(unsigned char c);
  JSONScanOp inStringEscU12(unsigned char c);
  JSONScanOp inStringEscU123(unsigned char c);
  JSONScanOp neg(unsigned char c);
  JSONScanOp digits1(unsigned char c);
  JSONScanOp zero(unsigned char c);
  JSONScanOp dot(unsigned char c);
  JSONScanOp dot0(unsigned char c);
  JSONScanOp exp(unsigned char c);
  JSONScanOp expSign(unsigned char c);
  JSONScanOp exp0(unsigned char c);
  JSONScanOp literal(unsigned char c);
  JSONScanOp error(unsigned char c);

  StateFn step_ = nullptr;
  // The rest of a true/false/null literal still expected, and its name for
  // messages.
  const char* literal_rest_ = nullptr;
  const char* literal_name_ = nullptr;
  bool end_top_ = false;
  std::vector<Parse> parse_state_;
  std::string error_;
};

/// The form a byte takes in syntax error messages: 'x', '\n', '\x00', and
/// bytes from 0x80 up as the Latin-1 character of that value ('é').
std::string QuoteJSONChar(unsigned char c);

}  // namespace cuecard::base
