#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

// The small expression language of eval definitions: expression assertions
// (`judges.quality.score >= 0.7`) and input mappings (`case.question`).
//
//   expr    := or
//   or      := and ("||" and)*
//   and     := compare ("&&" compare)*
//   compare := unary (("==" | "!=" | "<" | "<=" | ">" | ">=") unary)?
//   unary   := "!" unary | "-" unary | postfix
//   postfix := primary ("." name | "[" expr "]")*
//   primary := number | string | true | false | null | name
//            | name "(" (expr ("," expr)*)? ")" | "(" expr ")"
//
// Strings are written in double quotes with JSON escapes. Member access on
// a missing member, on null or outside a list gives null, so that
// `output.label == "yes"` is simply false for an output without a label.
// == and != compare any two values (numbers by value); < <= > >= compare two
// numbers or two strings; && || ! take booleans; - takes a number.
// Functions: len(x) (characters of a string, items of a list, members of an
// object), contains(haystack, needle) (substring of a string, item of a
// list, member name of an object).
namespace cuecard::registry::evals {

/// A parsed expression; cheap to copy.
class Expression {
 public:
  struct Node;
  Expression() = default;
  explicit Expression(std::shared_ptr<const Node> root, std::vector<std::string> names)
      : root_(std::move(root)), names_(std::move(names)) {}

  /// The top-level names the expression reads, in order of first use.
  const std::vector<std::string>& Names() const { return names_; }
  /// Evaluates against an object of top-level names. Errors: "unknown name
  /// \"x\"", "cannot compare string with number", "&& needs booleans, got
  /// number", "unknown function \"f\"", "len needs a string, list or object".
  [[nodiscard]] base::Result<base::JSONValue> Evaluate(const base::JSONValue& names) const;

 private:
  std::shared_ptr<const Node> root_;
  std::vector<std::string> names_;
};

/// Parses an expression. Errors name the 1-based column: "column 9:
/// expected an operand", "column 3: unterminated string", "column 12:
/// unexpected \")\"", "empty expression".
[[nodiscard]] base::Result<Expression> ParseExpression(std::string_view text);

}  // namespace cuecard::registry::evals
