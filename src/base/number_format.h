#pragma once

#include <string>

namespace cuecard::base {

/// The JSON form of a double: the shortest digits that read back to the same
/// value, in plain decimal for 1e-6 <= |x| < 1e21 and in exponent form
/// otherwise, with the exponent's leading zero dropped ("1e+21", "1e-7",
/// "1.5e-7"). Zero keeps its sign ("-0"). Callers reject NaN and infinities
/// first; for them this gives the FormatFloatG text.
std::string FormatFloatJSON(double value);

/// The default text form of a double (messages, YAML): the shortest digits
/// that read back to the same value, in exponent form when the decimal
/// exponent is below -4 or at least 6, with a sign and at least two exponent
/// digits ("1e+06", "1.234567e+06", "1e-05"); "+Inf", "-Inf" and "NaN".
std::string FormatFloatG(double value);

}  // namespace cuecard::base
