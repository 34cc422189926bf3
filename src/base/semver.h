#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace cuecard::base {

/// A semantic version: three numbers, pre-release identifiers and build
/// metadata. Versions order by Semantic Versioning 2.0.0 precedence: the
/// numbers first, a pre-release below its release, build metadata ignored.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  ///< identifiers between "-" and "+", split at dots
  std::vector<std::string> build;       ///< identifiers after "+", split at dots
  std::string original;                 ///< the text the version was parsed from

  /// Whether the version has neither a pre-release nor build metadata, as a
  /// published version must.
  bool IsPlain() const { return prerelease.empty() && build.empty(); }

  /// The canonical text "major.minor.patch[-pre][+build]", without the "v"
  /// or the missing numbers a lenient text may have had.
  std::string String() const;

  /// Negative, zero or positive as this version has lower, equal or higher
  /// precedence than `other`.
  int Compare(const Version& other) const;

  /// Equal precedence: versions differing only in build metadata are equal.
  friend bool operator==(const Version& a, const Version& b) { return a.Compare(b) == 0; }
  friend std::weak_ordering operator<=>(const Version& a, const Version& b) {
    return a.Compare(b) <=> 0;
  }
};

/// Parses exactly "major.minor.patch[-pre][+build]": no "v", no missing
/// numbers, no leading zeros in numbers or numeric pre-release identifiers,
/// every number within 64 bits.
[[nodiscard]] Result<Version> ParseStrict(std::string_view text);

/// Whether a lenient version may write its numbers with leading zeros.
enum class LeadingZeros { kAccept, kReject };

/// Parses "[v]major[.minor[.patch]][-pre][+build]"; missing numbers are 0
/// ("v1.2" is 1.2.0). Leading zeros in the numbers are read as decimal
/// ("01.1.1" is 1.1.1) unless `zeros` is kReject; numeric pre-release
/// identifiers never take them.
[[nodiscard]] Result<Version> ParseLenient(std::string_view text,
                                           LeadingZeros zeros = LeadingZeros::kAccept);

/// A set of version ranges: alternatives separated by "||", each a list of
/// conditions that must all hold.
class Constraint {
 public:
  /// Whether the version satisfies at least one alternative. A version with
  /// a pre-release satisfies an alternative only when one of that
  /// alternative's conditions names a pre-release itself.
  bool Check(const Version& version) const;

  /// The version of highest precedence among those that satisfy the
  /// constraint (the first of equals), or nullptr when none does.
  const Version* Highest(std::span<const Version> versions) const;

  /// The text the constraint was parsed from.
  const std::string& String() const { return text_; }

 private:
  friend Result<Constraint> ParseConstraint(std::string_view text);
  class Parser;

  enum class Op { kEqual, kNotEqual, kGreater, kLess, kGreaterEqual, kLessEqual, kTilde, kCaret };

  /// One condition: an operator and a version of which only the first
  /// `depth` numbers were given ("1.x" and "1" have depth 1, "*" depth 0);
  /// the numbers not given are 0 in `base`.
  struct Condition {
    Op op = Op::kEqual;
    Version base;
    int depth = 3;

    bool Matches(const Version& version) const;
  };

  /// Conditions that must all hold.
  struct Alternative {
    std::vector<Condition> conditions;
    bool admits_prerelease = false;  ///< a condition names a pre-release
  };

  std::vector<Alternative> alternatives_;
  std::string text_;
};

/// Parses a constraint: conditions with the operators =, !=, >, <, >=, <=,
/// ~ and ^ (also =>, =< and ~>), no operator meaning =; versions in the
/// lenient form with x, X or * for any number; "A - B" for the range from A
/// to B; conditions separated by commas or white space; "||" between
/// alternatives. An empty text is the same as "*". The error's text is the
/// reason alone, for callers to put behind their own context.
[[nodiscard]] Result<Constraint> ParseConstraint(std::string_view text);

}  // namespace cuecard::base
