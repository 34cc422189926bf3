/*
 * Parses semantic versions and version constraints, and checks versions against constraints. One
 * scanner reads all three spellings: strict, lenient and constraint. It also counts how many
 * numbers were written before a wildcard or the end. ParseStrict and ParseLenient place its errors
 * behind the quoted input, while the constraint parser keeps that count as each condition's depth.
 * ParseConstraint splits the text at "||" and gives each part to one Parser, which breaks the part
 * into words and builds conditions from operators, bare versions and hyphen ranges. Check accepts
 * a version when any alternative has all of its conditions matching, and Highest picks the best
 * match from a list.
 */
#include "base/semver.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace cuecard::base {
namespace {

// Which spelling of a version a text may use.
enum class Form {
  kStrict,      // exactly major.minor.patch, no "v"
  kLenient,     // "v" and missing numbers allowed
  kConstraint,  // lenient, and x, X or * in place of a number
};

// This is what scan produces: the parsed version plus the depth, which a Condition later uses to
// decide how many numbers to compare.
struct Scanned {
  Version version;
  int depth = 0;  // numbers given before the first wildcard or the end
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// These are the characters that pre-release and build identifiers may use: ASCII letters, digits
// and hyphen, tested by character range.
bool isIdentifierChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool isWildcard(char c) { return c == 'x' || c == 'X' || c == '*'; }

// An empty text is not numeric, so only identifiers made entirely of digits get numeric ordering.
bool isNumeric(std::string_view identifier) {
  return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), isDigit);
}

// Accumulates decimal digits with an overflow check before each step; scan passes only non-empty
// runs of digits.
Result<std::uint64_t> readNumber(std::string_view digits, bool zeros_ok) {
  // A single "0" passes even when zeros are rejected; only a longer run that starts with 0, such
  // as "01", is an error.
  if (!zeros_ok && digits.size() > 1 && digits[0] == '0') {
    return Error("number " + Quote(digits) + " has a leading zero");
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // This rejects a step whose result would exceed UINT64_MAX. For example, with value
    // 1844674407370955161 and digit 6, (UINT64_MAX - 6) / 10 is 1844674407370955160, so the check
    // fails before the multiplication can wrap; digit 5 still passes.
    if (value > (UINT64_MAX - digit) / 10) {
      return Error("number " + Quote(digits) + " does not fit in 64 bits");
    }
    value = value * 10 + digit;
  }
  return value;
}

// Splits dot-separated identifiers; `what` names the part in messages.
Result<std::vector<std::string>> readIdentifiers(std::string_view text, std::string_view what,
                                                 bool numeric_zeros_ok) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    // When no dot remains, find returns npos; min turns that into text.size(), so the last
    // identifier runs to the end.
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view identifier = text.substr(start, dot - start);
    // An empty text, a leading or trailing dot, or two dots in a row all give an empty identifier
    // and fail, so "1.2.3-" fails here.
    if (identifier.empty()) return Error("empty " + std::string(what) + " identifier");
    for (char c : identifier) {
      if (!isIdentifierChar(c)) {
        return Error("invalid character " + Quote(std::string_view(&c, 1)) + " in " + std::string(what) +
                     " identifier " + Quote(identifier));
      }
    }
    // Only numeric identifiers are checked for leading zeros: "0a" passes, and build metadata
    // passes true so that "001" is allowed there.
    if (!numeric_zeros_ok && isNumeric(identifier) && identifier.size() > 1 && identifier[0] == '0') {
      return Error(std::string(what) + " identifier " + Quote(identifier) + " has a leading zero");
    }
    out.emplace_back(identifier);
    if (dot == text.size()) return out;
    start = dot + 1;
  }
}

// Reads the whole text as a version of the given form.
Result<Scanned> scan(std::string_view text, Form form, LeadingZeros zeros) {
  if (text.empty()) return Error("empty version");
  Scanned out;
  std::size_t i = 0;
  // Only a lower-case v is skipped; "V1" then fails as "expected a number".
  if (text[0] == 'v') {
    if (form == Form::kStrict) return Error("leading \"v\" is not allowed");
    i = 1;
  }
  // Constraint versions always accept leading zeros and strict ones never do; lenient versions
  // follow the caller's choice.
  const bool zeros_ok = form == Form::kConstraint || (form == Form::kLenient && zeros == LeadingZeros::kAccept);
  const std::array<std::uint64_t*, 3> numbers = {&out.version.major, &out.version.minor, &out.version.patch};
  bool wildcard = false;
  for (std::size_t n = 0; n < numbers.size(); ++n) {
    if (n > 0) {
      // In the lenient and constraint forms, a missing dot ends the numbers early and leaves the
      // rest 0. For example, "1.2-beta" stops at '-' with depth 2.
      if (i == text.size() || text[i] != '.') {
        if (form == Form::kStrict) return Error("expected major.minor.patch");
        break;
      }
      ++i;
    }
    // A wildcard leaves its number 0 and stops depth from growing, so "1.x" and "1.x.x" both have
    // depth 1.
    if (form == Form::kConstraint && i < text.size() && isWildcard(text[i])) {
      wildcard = true;
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (start == i) {
      if (i == text.size()) return Error("expected a number at the end");
      return Error("expected a number, found " + Quote(text.substr(i)));
    }
    auto value = readNumber(text.substr(start, i - start), zeros_ok);
    if (!value.ok()) return value.error();
    // Numbers after a wildcard ("1.x.3") are checked but stand for nothing.
    if (wildcard) continue;
    *numbers[n] = *value;
    ++out.depth;
  }
  if (i < text.size() && text[i] == '.') return Error("more than three version numbers");
  // plus marks where build metadata starts, or else the end. For example, "1.0.0-rc.1+b7" gives
  // the pre-release identifiers rc and 1 and the build identifier b7.
  const std::size_t plus = std::min(text.find('+', i), text.size());
  if (i < text.size() && text[i] == '-') {
    auto pre = readIdentifiers(text.substr(i + 1, plus - i - 1), "pre-release", false);
    if (!pre.ok()) return pre.error();
    out.version.prerelease = std::move(*pre);
    i = plus;
  }
  // A '-' after the '+' belongs to the build identifiers, because the pre-release is read only
  // when '-' comes first: "1.0.0+a-b" has build a-b.
  if (i < text.size() && text[i] == '+') {
    auto build = readIdentifiers(text.substr(i + 1), "build", true);
    if (!build.ok()) return build.error();
    out.version.build = std::move(*build);
    i = text.size();
  }
  // Anything still left is rejected by its first character, such as the space in "1.2.3 x".
  if (i < text.size()) return Error("unexpected " + Quote(text.substr(i, 1)));
  // original keeps the text as written, including any v, wildcard or leading zero that String
  // drops.
  out.version.original = std::string(text);
  return out;
}

Result<Version> parseVersion(std::string_view text, Form form, LeadingZeros zeros) {
  auto scanned = scan(text, form, zeros);
  if (!scanned.ok()) return scanned.error().Wrap("invalid semantic version " + Quote(text));
  return std::move(scanned->version);
}

// sign collapses the arbitrary magnitude of std::string::compare to -1, 0 or 1.
int sign(int value) { return (value > 0) - (value < 0); }

template <typename T>
int compareValues(const T& a, const T& b) {
  return (a > b) - (a < b);
}

// Numeric identifiers have no leading zeros, so a longer one is larger and
// equal lengths compare as text, whatever the size of the number.
int compareIdentifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = isNumeric(a);
  const bool b_numeric = isNumeric(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return compareValues(a.size(), b.size());
    return sign(a.compare(b));
  }
  // A numeric identifier ranks below an alphanumeric one, so 1.0.0-1 comes before 1.0.0-alpha.
  if (a_numeric) return -1;
  if (b_numeric) return 1;
  // Alphanumeric identifiers compare byte by byte, so upper-case letters come first: "Beta" sorts
  // before "alpha".
  return sign(a.compare(b));
}

// Compares only the first `count` numbers of two versions.
int compareNumbers(const Version& a, const Version& b, int count) {
  const std::array<std::uint64_t, 3> x = {a.major, a.minor, a.patch};
  const std::array<std::uint64_t, 3> y = {b.major, b.minor, b.patch};
  // count is at most 3 at every call here; a count of 0 compares nothing and yields 0.
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    if (x[i] != y[i]) return compareValues(x[i], y[i]);
  }
  return 0;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isOperatorChar(char c) {
  return c == '=' || c == '!' || c == '<' || c == '>' || c == '~' || c == '^';
}

}  // namespace

// Numbers print without leading zeros or the v, and missing numbers print as 0, so "v01.2" prints
// as "1.2.0".
std::string Version::String() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!prerelease.empty()) out += "-" + Join(prerelease, ".");
  if (!build.empty()) out += "+" + Join(build, ".");
  return out;
}

int Version::Compare(const Version& other) const {
  if (int c = compareNumbers(*this, other, 3); c != 0) return c;
  // A pre-release comes before its release.
  if (prerelease.empty() || other.prerelease.empty()) {
    // At most one side has a pre-release here. Comparing the two "empty" flags ranks a release
    // (true) above a pre-release (false), and gives 0 when both are empty.
    return compareValues(prerelease.empty(), other.prerelease.empty());
  }
  const std::size_t common = std::min(prerelease.size(), other.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (int c = compareIdentifiers(prerelease[i], other.prerelease[i]); c != 0) return c;
  }
  // When one list is a prefix of the other, the longer list ranks higher, so alpha sorts before
  // alpha.1.
  return compareValues(prerelease.size(), other.prerelease.size());
}

Result<Version> ParseStrict(std::string_view text) {
  return parseVersion(text, Form::kStrict, LeadingZeros::kReject);
}

Result<Version> ParseLenient(std::string_view text, LeadingZeros zeros) {
  return parseVersion(text, Form::kLenient, zeros);
}

// A condition with missing numbers covers every version that starts with
// the numbers given: "=1.2" is any 1.2.z, ">1.2" starts at 1.3, "<=1" ends
// before 2. The operators follow the registry's reading of such ranges,
// including its odd corners ("~0.0.0" admits every version, "!=1.2-beta"
// excludes only the 1.2.z with that very pre-release).
bool Constraint::Condition::Matches(const Version& version) const {
  // c is full precedence, pre-release included, while compareNumbers looks only at the first depth
  // numbers; the cases below combine the two.
  const int c = version.Compare(base);
  switch (op) {
    case Op::kEqual:
      if (depth == 3) return c == 0;
      // For "=1.2" (depth 2), the condition matches 1.2.0 through any 1.2.z: c >= 0 excludes
      // everything below 1.2.0, including 1.2.0 pre-releases, and the number check excludes 1.3.0.
      return c >= 0 && compareNumbers(version, base, depth) == 0;
    case Op::kNotEqual:
      if (depth == 3) return c != 0;
      // "!=*" excludes every version.
      if (depth == 0) return false;
      if (compareNumbers(version, base, depth) != 0) return true;
      // When the given numbers match, the version is excluded only if its pre-release list equals
      // the base's; build metadata is not compared.
      return version.prerelease != base.prerelease;
    case Op::kGreater:
      // For ">1.2", the first two numbers must exceed 1.2, so 1.2.9 fails and 1.3.0 passes; ">*"
      // falls through to c > 0 against 0.0.0.
      if (depth == 1 || depth == 2) return compareNumbers(version, base, depth) > 0;
      return c > 0;
    case Op::kLess:
      // "<1.2" compares against 1.2.0, so 1.1.9 matches, and so does 1.2.0-rc, because it ranks
      // below its release.
      return c < 0;
    case Op::kGreaterEqual:
      return c >= 0;
    case Op::kLessEqual:
      if (depth == 3) return c <= 0;
      // "<=1" admits every 1.y.z because only the major number is compared; "<=*" compares no
      // numbers and admits everything.
      return compareNumbers(version, base, depth) <= 0;
    case Op::kTilde:
      if (c < 0) return false;
      if (depth == 3 && base.major == 0 && base.minor == 0 && base.patch == 0) return true;
      // Tilde compares at most two numbers. "~1.2.3" allows any 1.2.z from 1.2.3 up, and "~1"
      // allows any 1.y.z.
      return compareNumbers(version, base, std::min(depth, 2)) == 0;
    case Op::kCaret:
      // Caret keeps the leftmost non-zero number that was given. "^1.2.3" allows 1.y.z from 1.2.3
      // up, "^0.2.3" allows 0.2.z from 0.2.3 up, "^0.0.3" allows only 0.0.3 apart from its
      // pre-releases and builds, and "^0.0" allows 0.0.z.
      if (c < 0) return false;
      if (depth == 0) return true;
      if (base.major > 0 || depth == 1) return version.major == base.major;
      if (version.major != 0) return false;
      if (base.minor > 0 || depth == 2) return version.minor == base.minor;
      return version.minor == 0 && version.patch == base.patch;
  }
  return false;
}

bool Constraint::Check(const Version& version) const {
  return std::any_of(alternatives_.begin(), alternatives_.end(), [&](const Alternative& alternative) {
    if (!version.prerelease.empty() && !alternative.admits_prerelease) return false;
    return std::all_of(alternative.conditions.begin(), alternative.conditions.end(),
                       [&](const Condition& condition) { return condition.Matches(version); });
  });
}

const Version* Constraint::Highest(std::span<const Version> versions) const {
  const Version* best = nullptr;
  for (const Version& version : versions) {
    if (!Check(version)) continue;
    // Only a strictly greater version replaces best, so the earliest of equals wins; the pointer
    // refers into the caller's span.
    if (best == nullptr || version.Compare(*best) > 0) best = &version;
  }
  return best;
}

// Reads one alternative word by word: a word is a run of characters other
// than white space and commas, and a comma is a word of its own.
class Constraint::Parser {
 public:
  // whole_ is the trimmed full constraint; versionCondition compares against it to decide whether
  // to name the failing version.
  explicit Parser(std::string_view whole) : whole_(TrimSpace(whole)) {}

  Result<Alternative> ParseAlternative(std::string_view text) {
    // split clears words_ first because one Parser serves every alternative; the words are views
    // into text.
    split(text);
    Alternative alternative;
    std::string_view operator_term;  // the previous condition, when it had an operator
    std::size_t i = 0;
    while (i < words_.size()) {
      const std::string_view word = words_[i];
      // A comma can reach this point only at the start or after another comma, as in ",1" or
      // "1,,2", because a comma after a condition is consumed below.
      if (word == ",") return Error(kCommaMessage);
      // A hyphen that appendRange did not consume either follows an operator condition, as in ">1
      // - 2", or has no version on its left.
      if (word == "-") {
        if (!operator_term.empty()) return boundHasOperator(operator_term);
        return Error(kHyphenMessage);
      }
      operator_term = {};
      // A word that starts with an operator character is an operator condition; a plain word
      // followed by "-" starts a range; any other word is an exact version.
      if (isOperatorChar(word[0])) {
        auto condition = operatorCondition(i);
        if (!condition.ok()) return condition.error();
        alternative.conditions.push_back(std::move(*condition));
        // The operator and its version, which may stand in the next word.
        operator_term = {word.data(), static_cast<std::size_t>(words_[i].data() + words_[i].size() - word.data())};
      } else if (i + 1 < words_.size() && words_[i + 1] == "-") {
        CUECARD_TRY(appendRange(i, alternative));
      } else {
        auto condition = versionCondition(Op::kEqual, word);
        if (!condition.ok()) return condition.error();
        alternative.conditions.push_back(std::move(*condition));
      }
      ++i;
      // A single comma may follow a condition; a comma at the very end fails.
      if (i < words_.size() && words_[i] == ",") {
        ++i;
        if (i == words_.size()) return Error(kCommaMessage);
      }
    }
    // This is decided after all conditions are read, so a pre-release on any condition, range
    // bounds included, admits pre-release versions to the whole alternative.
    alternative.admits_prerelease =
        std::any_of(alternative.conditions.begin(), alternative.conditions.end(),
                    [](const Condition& condition) { return !condition.base.prerelease.empty(); });
    return alternative;
  }

 private:
  static constexpr const char* kCommaMessage = "\",\" needs a condition on each side";
  static constexpr const char* kHyphenMessage = "\"-\" needs a version on each side";

  // For example, "1.2,>3" becomes "1.2", ",", ">3": a comma is always a word of its own, even
  // without spaces around it.
  void split(std::string_view text) {
    words_.clear();
    std::size_t i = 0;
    while (i < text.size()) {
      if (isSpace(text[i])) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      if (text[i] == ',') {
        ++i;
      } else {
        while (i < text.size() && !isSpace(text[i]) && text[i] != ',') ++i;
      }
      words_.push_back(text.substr(start, i - start));
    }
  }

  static Error boundHasOperator(std::string_view bound) {
    return Error("hyphen range bound " + Quote(bound) + " takes no operator");
  }

  // The operator at the start of words_[i]; its version is the rest of the
  // word or, after white space, the next word (then i moves to it).
  Result<Condition> operatorCondition(std::size_t& i) {
    const std::string_view word = words_[i];
    std::size_t length = 0;
    while (length < word.size() && isOperatorChar(word[length])) ++length;
    const std::string_view symbol = word.substr(0, length);
    struct Spelling {
      std::string_view symbol;
      Op op;
    };
    // Some operators have several spellings: "=>" and "=<" are read as >= and <=, and "~>" as ~.
    static constexpr Spelling kSpellings[] = {
        {"=", Op::kEqual},         {"!=", Op::kNotEqual},     {">", Op::kGreater},
        {"<", Op::kLess},          {">=", Op::kGreaterEqual}, {"=>", Op::kGreaterEqual},
        {"<=", Op::kLessEqual},    {"=<", Op::kLessEqual},    {"~", Op::kTilde},
        {"~>", Op::kTilde},        {"^", Op::kCaret},
    };
    const auto* spelling = std::find_if(std::begin(kSpellings), std::end(kSpellings),
                                        [&](const Spelling& s) { return s.symbol == symbol; });
    if (spelling == std::end(kSpellings)) return Error("unknown operator " + Quote(symbol));
    // The operator and its version are in one word, as in ">=1.2".
    if (length < word.size()) return versionCondition(spelling->op, word.substr(length));
    // The next word cannot be the version if it is absent, a separator or another operator, so ">=
    // <2" fails here.
    if (i + 1 == words_.size() || words_[i + 1] == "," || words_[i + 1] == "-" ||
        isOperatorChar(words_[i + 1][0])) {
      return Error("operator " + Quote(symbol) + " has no version");
    }
    ++i;
    return versionCondition(spelling->op, words_[i]);
  }

  // "A - B" at words_[i]: at least A and at most B. Moves i to B.
  Status appendRange(std::size_t& i, Alternative& alternative) {
    auto lower = versionCondition(Op::kGreaterEqual, words_[i]);
    if (!lower.ok()) return lower.error();
    i += 2;
    if (i == words_.size() || words_[i] == "," || words_[i] == "-") return Error(kHyphenMessage);
    if (isOperatorChar(words_[i][0])) return boundHasOperator(words_[i]);
    // For example, "1.0 - 2.0" gives >=1.0 and <=2.0; at depth 2 the upper bound admits every
    // 2.0.z.
    auto upper = versionCondition(Op::kLessEqual, words_[i]);
    if (!upper.ok()) return upper.error();
    alternative.conditions.push_back(std::move(*lower));
    alternative.conditions.push_back(std::move(*upper));
    return {};
  }

  Result<Condition> versionCondition(Op op, std::string_view text) const {
    auto scanned = scan(text, Form::kConstraint, LeadingZeros::kAccept);
    if (!scanned.ok()) {
      // A constraint that is a single version needs no pointer to the culprit.
      if (text == whole_) return scanned.error();
      return scanned.error().Wrap("version " + Quote(text));
    }
    // depth carries into the Condition how many numbers were written, which Matches needs in order
    // to handle partial versions.
    return Condition{op, std::move(scanned->version), scanned->depth};
  }

  std::string_view whole_;
  std::vector<std::string_view> words_;
};

Result<Constraint> ParseConstraint(std::string_view text) {
  Constraint constraint;
  constraint.text_ = std::string(text);
  if (TrimSpace(text).empty()) {
    // Nothing written means any version, as "*".
    constraint.alternatives_.push_back({{Constraint::Condition{Constraint::Op::kEqual, Version{}, 0}}, false});
    return constraint;
  }
  // The parser holds views into text, which lives for the whole call.
  Constraint::Parser parser(text);
  std::size_t start = 0;
  while (true) {
    // "||" is found by plain search, so a single '|' stays inside a part and then fails as a
    // version.
    const std::size_t bar = std::min(text.find("||", start), text.size());
    const std::string_view part = text.substr(start, bar - start);
    // An empty part comes from a leading, trailing or doubled "||".
    if (TrimSpace(part).empty()) return Error("\"||\" needs a condition on each side");
    auto alternative = parser.ParseAlternative(part);
    if (!alternative.ok()) return alternative.error();
    constraint.alternatives_.push_back(std::move(*alternative));
    if (bar == text.size()) return constraint;
    start = bar + 2;
  }
}

}  // namespace cuecard::base
