#include "base/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace cuecard::base {
namespace {

// The shortest decimal digits of |value| and the position of the decimal
// point relative to them: value = 0.DIGITS * 10^point.
struct Digits {
  std::string digits;
  int point = 0;
};

Digits shortestDigits(double value) {
  char buf[64];
  // Scientific notation from to_chars carries exactly the shortest
  // round-trip digits; the layout is done here.
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  Digits d;
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  int exponent = 0;
  const std::string_view exp_text = text.substr(e + 1);
  const char* first = exp_text.data();
  if (*first == '+') ++first;
  std::from_chars(first, exp_text.data() + exp_text.size(), exponent);
  d.point = exponent + 1;
  return d;
}

// Plain decimal with every digit shown.
void appendFixed(std::string& out, const Digits& d) {
  const int n = static_cast<int>(d.digits.size());
  if (d.point <= 0) {
    out += "0";
  } else {
    for (int i = 0; i < d.point; ++i) out.push_back(i < n ? d.digits[static_cast<std::size_t>(i)] : '0');
  }
  const int fraction = n - d.point;
  if (fraction <= 0) return;
  out.push_back('.');
  for (int i = 0; i < fraction; ++i) {
    const int j = d.point + i;
    out.push_back(j < 0 ? '0' : d.digits[static_cast<std::size_t>(j)]);
  }
}

// d.ddde±XX with at least two exponent digits.
void appendExponent(std::string& out, const Digits& d) {
  out.push_back(d.digits[0]);
  if (d.digits.size() > 1) {
    out.push_back('.');
    out.append(d.digits, 1);
  }
  int exponent = d.point - 1;
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  exponent = std::abs(exponent);
  if (exponent < 10) out.push_back('0');
  out += std::to_string(exponent);
}

}  // namespace

std::string FormatFloatG(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  std::string out;
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) return out + "0";
  const Digits d = shortestDigits(value);
  const int exponent = d.point - 1;
  if (exponent < -4 || exponent >= 6) {
    appendExponent(out, d);
  } else {
    appendFixed(out, d);
  }
  return out;
}

std::string FormatFloatJSON(double value) {
  if (!std::isfinite(value)) return FormatFloatG(value);
  std::string out;
  if (std::signbit(value)) out.push_back('-');
  const double abs = std::fabs(value);
  if (abs == 0) return out + "0";
  const Digits d = shortestDigits(value);
  if (abs >= 1e-6 && abs < 1e21) {
    appendFixed(out, d);
    return out;
  }
  appendExponent(out, d);
  // "1e-07" reads "1e-7" in JSON; positive exponents here are never below 21.
  const std::size_t n = out.size();
  if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') out.erase(n - 2, 1);
  return out;
}

}  // namespace cuecard::base
