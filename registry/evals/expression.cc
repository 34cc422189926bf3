/*
 * Turns an expression's text into a tree and evaluates it over JSON values. ParseExpression splits
 * the text into tokens, each with a 1-based column. A recursive-descent Parser then builds
 * immutable shared Nodes and collects the distinct free names the text uses, and both go into the
 * Expression. Evaluate walks that tree against a JSON object mapping those names to values. An
 * unknown top-level name, a wrong operand type or an unknown function fails, but a missing member
 * or index yields null.
 */
#include "registry/evals/expression.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "base/utf8.h"

namespace cuecard::registry::evals {

using base::Error;
using base::JSONValue;
using base::Result;

// Which fields matter depends on kind. kLiteral uses literal; kMember has the member name in text
// and its object as the one child. kIndex has the object and the index as children, and kCall has
// the function name and its arguments. kNot and kNegate have one child, and kBinary has the
// operator in text and two children. Children are shared and const, so a built tree is never
// changed.
struct Expression::Node {
  enum class Kind { kLiteral, kName, kMember, kIndex, kCall, kNot, kNegate, kBinary };
  Kind kind = Kind::kLiteral;
  JSONValue literal{};
  std::string text{};  // name, member, function or operator
  std::vector<std::shared_ptr<const Node>> children{};
};

namespace {

using Node = Expression::Node;
using NodePtr = std::shared_ptr<const Node>;

struct Token {
  enum class Kind { kEnd, kNumber, kString, kName, kSymbol };
  Kind kind = Kind::kEnd;
  std::string text{};
  JSONValue value{};
  std::size_t column = 0;  // 1-based
};

Error at(std::size_t column, const std::string& message) {
  return Error("column " + std::to_string(column) + ": " + message);
}

// Columns are byte offsets plus one, so a character after a multi-byte UTF-8 one gets a column
// above its character count. Whitespace only separates tokens.
Result<std::vector<Token>> tokenize(std::string_view text) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    std::size_t column = i + 1;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    // A number starts with a digit, since a leading minus is the unary operator. It runs over
    // letters, digits, dots and a sign right after e or E, and the whole run must then parse as a
    // JSON number, so 1.5e-3 passes while 1.2.3 and 12abc are rejected.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t start = i;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.' ||
                                 ((text[i] == '+' || text[i] == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E')))) {
        ++i;
      }
      auto number = base::ParseJSON(text.substr(start, i - start));
      if (!number.ok() || !number->is_number()) {
        return at(column, "invalid number " + base::Quote(std::string(text.substr(start, i - start))));
      }
      out.push_back({Token::Kind::kNumber, std::string(text.substr(start, i - start)), *number, column});
      continue;
    }
    // The scan skips the character after each backslash, so an escaped quote does not end the
    // string. The quoted run is then decoded as a JSON string. A lone trailing backslash steps
    // past the end and is reported as unterminated.
    if (c == '"') {
      std::size_t start = i++;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      if (i >= text.size()) return at(column, "unterminated string");
      ++i;
      auto value = base::ParseJSON(text.substr(start, i - start));
      if (!value.ok()) return at(column, "invalid string: " + value.error().Text());
      out.push_back({Token::Kind::kString, std::string(text.substr(start, i - start)), *value, column});
      continue;
    }
    // Names may contain hyphens after the first character, so a-b is one name, not a subtraction.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t start = i;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '-')) {
        ++i;
      }
      out.push_back({Token::Kind::kName, std::string(text.substr(start, i - start)), {}, column});
      continue;
    }
    // Two-character operators are tried first, so <= is not split into < and =. A lone = or &
    // falls through to the unexpected-character error.
    static constexpr std::string_view kTwo[] = {"==", "!=", "<=", ">=", "&&", "||"};
    std::string_view rest = text.substr(i);
    auto two = std::find_if(std::begin(kTwo), std::end(kTwo), [&](std::string_view op) { return rest.starts_with(op); });
    if (two != std::end(kTwo)) {
      out.push_back({Token::Kind::kSymbol, std::string(*two), {}, column});
      i += 2;
      continue;
    }
    if (std::string_view("<>!-.()[],").find(c) != std::string_view::npos) {
      out.push_back({Token::Kind::kSymbol, std::string(1, c), {}, column});
      ++i;
      continue;
    }
    return at(column, "unexpected character " + base::Quote(std::string(1, c)));
  }
  // The end token sits one past the text, so an operand missing at the end of "a ==" is reported
  // at column 5.
  out.push_back({Token::Kind::kEnd, "", {}, text.size() + 1});
  return out;
}

// Recursive descent from lowest to highest precedence: ||, &&, a single comparison, prefix ! and
// -, postfix member and index, then operands. names gets each free name once, in order of first
// use. true, false, null, function names and member names after a dot are left out.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Result<NodePtr> Parse() {
    auto root = parseOr();
    if (!root.ok()) return root;
    // Tokens left over after a whole expression are an error: "a b" fails with unexpected "b" at
    // column 3.
    if (peek().kind != Token::Kind::kEnd) return at(peek().column, "unexpected " + base::Quote(peek().text));
    return root;
  }
  std::vector<std::string> names;

 private:
  // Stays in range because tokenize always appends a kEnd token and nothing consumes it.
  const Token& peek() const { return tokens_[pos_]; }
  bool accept(std::string_view symbol) {
    if (peek().kind != Token::Kind::kSymbol || peek().text != symbol) return false;
    ++pos_;
    return true;
  }
  static NodePtr make(Node::Kind kind, std::string text, std::vector<NodePtr> children, JSONValue literal = {}) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->text = std::move(text);
    node->children = std::move(children);
    node->literal = std::move(literal);
    return node;
  }

  Result<NodePtr> parseOr() { return parseChain("||", &Parser::parseAnd); }
  Result<NodePtr> parseAnd() { return parseChain("&&", &Parser::parseCompare); }

  // Left-associative: a || b || c builds ((a || b) || c), each side coming from the next-higher
  // level passed as next.
  Result<NodePtr> parseChain(std::string_view op, Result<NodePtr> (Parser::*next)()) {
    auto left = (this->*next)();
    if (!left.ok()) return left;
    while (accept(op)) {
      auto right = (this->*next)();
      if (!right.ok()) return right;
      left = make(Node::Kind::kBinary, std::string(op), {*left, *right});
    }
    return left;
  }

  // Only one comparison is taken, so in a < b < c the second < is left unread and Parse reports
  // it.
  Result<NodePtr> parseCompare() {
    auto left = parseUnary();
    if (!left.ok()) return left;
    for (std::string_view op : {"==", "!=", "<=", ">=", "<", ">"}) {
      if (!accept(op)) continue;
      auto right = parseUnary();
      if (!right.ok()) return right;
      return make(Node::Kind::kBinary, std::string(op), {*left, *right});
    }
    return left;
  }

  // Prefix operators nest and bind looser than postfix ones: -a.b negates a.b.
  Result<NodePtr> parseUnary() {
    if (accept("!")) {
      auto operand = parseUnary();
      if (!operand.ok()) return operand;
      return make(Node::Kind::kNot, "!", {*operand});
    }
    if (accept("-")) {
      auto operand = parseUnary();
      if (!operand.ok()) return operand;
      return make(Node::Kind::kNegate, "-", {*operand});
    }
    return parsePostfix();
  }

  Result<NodePtr> parsePostfix() {
    auto value = parsePrimary();
    if (!value.ok()) return value;
    while (true) {
      if (accept(".")) {
        // A dot must be followed by a name, so a.1 and a.(b) are errors; an index, by contrast,
        // may hold any full expression.
        if (peek().kind != Token::Kind::kName) return at(peek().column, "expected a member name after \".\"");
        value = make(Node::Kind::kMember, tokens_[pos_++].text, {*value});
        continue;
      }
      if (accept("[")) {
        auto index = parseOr();
        if (!index.ok()) return index;
        if (!accept("]")) return at(peek().column, "expected \"]\"");
        value = make(Node::Kind::kIndex, "[]", {*value, *index});
        continue;
      }
      return value;
    }
  }

  // Parentheses only group and leave no node of their own.
  Result<NodePtr> parsePrimary() {
    const Token& token = peek();
    switch (token.kind) {
      case Token::Kind::kNumber:
      case Token::Kind::kString:
        ++pos_;
        return make(Node::Kind::kLiteral, token.text, {}, token.value);
      case Token::Kind::kName: {
        ++pos_;
        if (token.text == "true") return make(Node::Kind::kLiteral, token.text, {}, true);
        if (token.text == "false") return make(Node::Kind::kLiteral, token.text, {}, false);
        if (token.text == "null") return make(Node::Kind::kLiteral, token.text, {}, JSONValue());
        // Any name directly followed by ( becomes a call; unknown functions are rejected only at
        // evaluation.
        if (accept("(")) return parseCall(token.text);
        if (std::find(names.begin(), names.end(), token.text) == names.end()) names.push_back(token.text);
        return make(Node::Kind::kName, token.text, {});
      }
      case Token::Kind::kSymbol:
        if (token.text == "(") {
          ++pos_;
          auto inner = parseOr();
          if (!inner.ok()) return inner;
          if (!accept(")")) return at(peek().column, "expected \")\"");
          return inner;
        }
        return at(token.column, "unexpected " + base::Quote(token.text));
      case Token::Kind::kEnd:
        break;
    }
    return at(token.column, "expected an operand");
  }

  Result<NodePtr> parseCall(const std::string& function) {
    std::vector<NodePtr> args;
    // An empty list f() is allowed, but a trailing comma, as in f(a,), fails with expected an
    // operand.
    if (!accept(")")) {
      while (true) {
        auto arg = parseOr();
        if (!arg.ok()) return arg;
        args.push_back(*arg);
        if (accept(")")) break;
        if (!accept(",")) return at(peek().column, "expected \",\" or \")\"");
      }
    }
    return make(Node::Kind::kCall, function, std::move(args));
  }

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

// Numbers of every JSON kind (integer, unsigned, floating) fall to the default as "number".
const char* typeName(const JSONValue& value) {
  switch (value.type()) {
    case JSONValue::value_t::null: return "null";
    case JSONValue::value_t::boolean: return "boolean";
    case JSONValue::value_t::string: return "string";
    case JSONValue::value_t::array: return "list";
    case JSONValue::value_t::object: return "object";
    default: return "number";
  }
}

// Numbers compare by their double value, so 1 == 1.0, and this holds inside lists and objects
// because the comparison recurses. Lists match element by element in order, and objects match key
// by key in any order.
bool equal(const JSONValue& a, const JSONValue& b) {
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!equal(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      auto it = b.find(key);
      if (it == b.end() || !equal(value, *it)) return false;
    }
    return true;
  }
  return a == b;
}

Result<JSONValue> evaluate(const Node& node, const JSONValue& names);

Result<JSONValue> call(const Node& node, const JSONValue& names) {
  std::vector<JSONValue> args;
  // All arguments are evaluated first, left to right, so an error in any argument wins over a
  // wrong argument count.
  for (const auto& child : node.children) {
    auto value = evaluate(*child, names);
    if (!value.ok()) return value;
    args.push_back(std::move(*value));
  }
  auto arity = [&](std::size_t want) -> base::Status {
    if (args.size() == want) return {};
    return Error(node.text + " takes " + std::to_string(want) + " argument(s), got " + std::to_string(args.size()));
  };
  if (node.text == "len") {
    CUECARD_TRY(arity(1));
    const JSONValue& x = args[0];
    if (x.is_string()) {
      const std::string& s = x.get_ref<const std::string&>();
      std::int64_t count = 0;
      // Counts UTF-8 code points, not bytes: "héllo" is six bytes and gives 5.
      for (std::size_t pos = 0; pos < s.size(); pos += base::DecodeRune(s, pos).size) ++count;
      return JSONValue(count);
    }
    if (x.is_array() || x.is_object()) return JSONValue(static_cast<std::int64_t>(x.size()));
    return Error(std::string("len needs a string, list or object, got ") + typeName(x));
  }
  // Tests for a substring, for list membership under equal (so 2.0 finds 2) or for an object key;
  // any other pairing is an error.
  if (node.text == "contains") {
    CUECARD_TRY(arity(2));
    const JSONValue& hay = args[0];
    const JSONValue& needle = args[1];
    if (hay.is_string() && needle.is_string()) {
      return JSONValue(hay.get_ref<const std::string&>().find(needle.get_ref<const std::string&>()) !=
                       std::string::npos);
    }
    if (hay.is_array()) {
      return JSONValue(std::any_of(hay.begin(), hay.end(), [&](const JSONValue& item) { return equal(item, needle); }));
    }
    if (hay.is_object() && needle.is_string()) return JSONValue(hay.contains(needle.get<std::string>()));
    return Error(std::string("contains needs a string, list or object, got ") + typeName(hay));
  }
  return Error("unknown function " + base::Quote(node.text));
}

Result<JSONValue> binary(const Node& node, const JSONValue& names) {
  const std::string& op = node.text;
  auto left = evaluate(*node.children[0], names);
  if (!left.ok()) return left;
  if (op == "&&" || op == "||") {
    if (!left->is_boolean()) return Error(op + " needs booleans, got " + typeName(*left));
    // Short-circuit, so that `len(output.items) > 0 && output.items[0] == 1` is safe.
    if (left->get<bool>() == (op == "||")) return left;
    auto right = evaluate(*node.children[1], names);
    if (!right.ok()) return right;
    if (!right->is_boolean()) return Error(op + " needs booleans, got " + typeName(*right));
    return right;
  }
  auto right = evaluate(*node.children[1], names);
  if (!right.ok()) return right;
  if (op == "==") return JSONValue(equal(*left, *right));
  if (op == "!=") return JSONValue(!equal(*left, *right));
  // == and != accept any two values, but ordering needs two numbers or two strings. Strings order
  // byte by byte, so "B" < "a".
  int order = 0;
  if (left->is_number() && right->is_number()) {
    double a = left->get<double>();
    double b = right->get<double>();
    order = a < b ? -1 : (a > b ? 1 : 0);
  } else if (left->is_string() && right->is_string()) {
    order = left->get_ref<const std::string&>().compare(right->get_ref<const std::string&>());
  } else {
    return Error(std::string("cannot compare ") + typeName(*left) + " with " + typeName(*right));
  }
  if (op == "<") return JSONValue(order < 0);
  if (op == "<=") return JSONValue(order <= 0);
  if (op == ">") return JSONValue(order > 0);
  return JSONValue(order >= 0);
}

Result<JSONValue> evaluate(const Node& node, const JSONValue& names) {
  switch (node.kind) {
    case Node::Kind::kLiteral:
      return node.literal;
    case Node::Kind::kName: {
      auto it = names.find(node.text);
      // An unknown top-level name is an error, but member access on a non-object and a missing
      // member both give null, so output.a.b is null when output has no a.
      if (it == names.end()) return Error("unknown name " + base::Quote(node.text));
      return *it;
    }
    case Node::Kind::kMember: {
      auto object = evaluate(*node.children[0], names);
      if (!object.ok()) return object;
      if (!object->is_object()) return JSONValue();
      auto it = object->find(node.text);
      return it == object->end() ? JSONValue() : *it;
    }
    case Node::Kind::kIndex: {
      auto object = evaluate(*node.children[0], names);
      if (!object.ok()) return object;
      auto index = evaluate(*node.children[1], names);
      if (!index.ok()) return index;
      // A negative, out-of-range or non-integer index gives null, as does any other pairing of
      // object and index types.
      if (object->is_array() && index->is_number_integer()) {
        auto i = index->get<std::int64_t>();
        if (i < 0 || static_cast<std::size_t>(i) >= object->size()) return JSONValue();
        return (*object)[static_cast<std::size_t>(i)];
      }
      if (object->is_object() && index->is_string()) {
        auto it = object->find(index->get<std::string>());
        return it == object->end() ? JSONValue() : *it;
      }
      return JSONValue();
    }
    case Node::Kind::kCall:
      return call(node, names);
    case Node::Kind::kNot: {
      auto operand = evaluate(*node.children[0], names);
      if (!operand.ok()) return operand;
      if (!operand->is_boolean()) return Error(std::string("! needs a boolean, got ") + typeName(*operand));
      return JSONValue(!operand->get<bool>());
    }
    case Node::Kind::kNegate: {
      auto operand = evaluate(*node.children[0], names);
      if (!operand.ok()) return operand;
      if (!operand->is_number()) return Error(std::string("- needs a number, got ") + typeName(*operand));
      // Negation keeps integers integer, giving -3 rather than -3.0.
      if (operand->is_number_integer()) return JSONValue(-operand->get<std::int64_t>());
      return JSONValue(-operand->get<double>());
    }
    case Node::Kind::kBinary:
      return binary(node, names);
  }
  return Error("invalid expression");
}

}  // namespace

Result<JSONValue> Expression::Evaluate(const JSONValue& names) const {
  // A default-constructed Expression has no tree and fails here instead of evaluating.
  if (!root_) return Error("empty expression");
  return evaluate(*root_, names);
}

Result<Expression> ParseExpression(std::string_view text) {
  // Text of only whitespace is refused before tokenizing. Errors from tokenize and Parse already
  // carry the column prefix, and the names gathered during parsing move into the Expression with
  // the root.
  if (base::TrimSpace(text).empty()) return Error("empty expression");
  auto tokens = tokenize(text);
  if (!tokens.ok()) return tokens.error();
  Parser parser(std::move(*tokens));
  auto root = parser.Parse();
  if (!root.ok()) return root.error();
  return Expression(*root, std::move(parser.names));
}

}  // namespace cuecard::registry::evals
