/*
 * Checks the parser by rendering each parsed selection tree with shape and literal and comparing
 * it with an expected string, so one line covers structure, aliases, arguments and decoded values.
 * Table-driven cases cover accepted documents, operation headers, syntax errors with exact
 * messages and 1-based locations, size, token and depth limits, and type-reference round trips.
 * Each row runs under SCOPED_TRACE so a failure names its case.
 */
#include <gtest/gtest.h>

#include <string>

#include "registry/graphql/graphql.h"

namespace cuecard::registry::graphql {
namespace {

// The request the fetcher sends for one prompt version, byte for byte.
constexpr const char* kPromptVersionQuery =
    "query ($constraint:String!$promptName:ID!$status:PromptVersionStatus){prompt(promptName: "
    "$promptName){description,kind,version(constraint: $constraint, status: "
    "$status){version,status,metadata,outputSchema,modelConfig{provider,model,parameters},files{name,content,"
    "isEntrypoint,format,inputSchema,optionInputSchema,schemaWarnings},tools{alias,toolVersion{version,status,"
    "modelDescription,inputSchema,outputSchema,metadata,tool{name,workspace{name}}}},decisionSpec}}}";

// A compact rendering of a selection tree: key(args){children}.
std::string shape(const std::vector<Selection>& sels);

// Strings are shown in single quotes so decoded double quotes stay readable; every list item and
// object field is followed by ';', so [1 "x"] renders as [1;'x';]. Int, float, boolean and enum
// literals reach default and print their raw text.
std::string literal(const Literal& v) {
  switch (v.kind) {
    case Literal::Kind::kVariable: return "$" + v.text;
    case Literal::Kind::kString: return "'" + v.text + "'";
    case Literal::Kind::kNull: return "null";
    case Literal::Kind::kList: {
      std::string s = "[";
      for (const auto& i : v.items) s += literal(i) + ";";
      return s + "]";
    }
    case Literal::Kind::kObject: {
      std::string s = "{";
      for (const auto& [k, i] : v.fields) s += k + "=" + literal(i) + ";";
      return s + "}";
    }
    default: return v.text;
  }
}

// Selections are separated by spaces; a field shows alias:name, arguments in parentheses,
// directive names only and children in braces. An inline fragment without a type condition renders
// as "...on " with a trailing space, as the directives case expects.
std::string shape(const std::vector<Selection>& sels) {
  std::string s;
  for (const auto& sel : sels) {
    if (!s.empty()) s += " ";
    if (sel.kind == Selection::Kind::kFragmentSpread) s += "..." + sel.name;
    if (sel.kind == Selection::Kind::kInlineFragment) s += "...on " + sel.type_condition;
    if (sel.kind == Selection::Kind::kField) s += sel.alias.empty() ? sel.name : sel.alias + ":" + sel.name;
    if (!sel.arguments.empty()) {
      s += "(";
      for (const auto& a : sel.arguments) s += a.name + "=" + literal(a.value) + ";";
      s += ")";
    }
    for (const auto& d : sel.directives) s += "@" + d.name;
    if (!sel.selections.empty()) s += "{" + shape(sel.selections) + "}";
  }
  return s;
}

// Only the first operation is compared, so trailing fragment definitions are parsed but not
// inspected.
TEST(ParseTest, Documents) {
  struct Case {
    const char* name;
    std::string source;
    std::string want;  // shape of the first operation's selections
  };
  const Case cases[] = {
      {"bare selection set", "{ a b }", "a b"},
      {"prompt version query", kPromptVersionQuery,
       "prompt(promptName=$promptName;){description kind version(constraint=$constraint;status=$status;){version "
       "status metadata outputSchema modelConfig{provider model parameters} files{name content isEntrypoint format "
       "inputSchema optionInputSchema schemaWarnings} tools{alias toolVersion{version status modelDescription "
       "inputSchema outputSchema metadata tool{name workspace{name}}}} decisionSpec}}"},
      {"aliased validation query",
       R"(query ValidatePrompts { prompt_greeting: prompt(promptName: "greeting") { name } prompt_a_b: prompt(promptName: "a\"b") { name } })",
       "prompt_greeting:prompt(promptName='greeting';){name} prompt_a_b:prompt(promptName='a\"b';){name}"},
      {"collection query", "query ($name:ID!){promptCollection(name: $name){prompts{name}}}",
       "promptCollection(name=$name;){prompts{name}}"},
      {"literals", R"({ f(i: -12, f: 1.5e3, b: true, n: null, e: DRAFT, l: [1 "x"], o: {a: {b: []}}) })",
       "f(i=-12;f=1.5e3;b=true;n=null;e=DRAFT;l=[1;'x';];o={a={b=[];};};)"},
      {"string escapes", R"({ f(s: "a\n\t\"\\\/\u00e9\uD83D\uDE00") })", "f(s='a\n\t\"\\/\xC3\xA9\xF0\x9F\x98\x80';)"},
      {"block string", "{ f(s: \"\"\"\n    first\n      second \\\"\"\"\n    \"\"\") }", "f(s='first\n  second \"\"\"';)"},
      {"fragments and directives",
       "query Q { ...F ... on Query { x } ... @include(if: true) { y } z @skip(if: $v) } fragment F on Query { w }",
       "...F ...on Query{x} ...on @include{y} z@skip"},
      {"comments, commas and BOM", "\xEF\xBB\xBF# leading\n{ a, b # trailing\n,c }", "a b c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParseResult r = Parse(c.source);
    // The streamed message is evaluated only when the assertion fails, that is when error is set.
    ASSERT_TRUE(r.ok()) << r.error->message;
    ASSERT_FALSE(r.document.operations.empty());
    EXPECT_EQ(shape(r.document.operations[0].selections), c.want);
  }
}

// One document holds a named mutation with three variable definitions, a list type and constant
// defaults, then an anonymous query on the second line.
TEST(ParseTest, OperationHeader) {
  ParseResult r = Parse(
      "mutation Publish($name: ID!, $tags: [String!] = [\"a\"], $n: Int = 3) { publish(name: $name) }\n"
      "query { a }");
  ASSERT_TRUE(r.ok()) << r.error->message;
  ASSERT_EQ(r.document.operations.size(), 2u);
  const Operation& op = r.document.operations[0];
  EXPECT_EQ(op.kind, Operation::Kind::kMutation);
  EXPECT_EQ(op.name, "Publish");
  ASSERT_EQ(op.variables.size(), 3u);
  EXPECT_EQ(op.variables[0].type.ToString(), "ID!");
  EXPECT_EQ(op.variables[1].type.ToString(), "[String!]");
  // The default ["a"] renders with the list item's trailing ';'.
  EXPECT_EQ(literal(*op.variables[1].default_value), "['a';]");
  EXPECT_FALSE(op.variables[0].default_value.has_value());
  EXPECT_EQ(r.document.operations[1].kind, Operation::Kind::kQuery);
  EXPECT_EQ(r.document.operations[1].name, "");
  EXPECT_EQ(r.document.operations[1].location.line, 2);
  // Column 85 is the '$' of $name in publish(name: $name): a variable literal's location is its
  // '$' token, counted in bytes from the line start.
  EXPECT_EQ(r.document.operations[0].selections[0].arguments[0].value.location.column, 85);
}

// Lexer errors point at the offending byte inside a token, such as the 1 after a leading 0 at
// column 9 or the line break ending an unterminated string at column 12; parser errors point at
// the start of the unexpected token.
TEST(ParseTest, SyntaxErrors) {
  struct Case {
    const char* name;
    std::string source;
    std::string message;
    int line, column;
  };
  const Case cases[] = {
      {"empty selection", "{ a { } }", R"(Syntax Error: Expected Name, found "}".)", 1, 7},
      {"empty document", "  ", "Syntax Error: Unexpected <EOF>.", 1, 3},
      {"unclosed", "{ a", "Syntax Error: Expected Name, found <EOF>.", 1, 4},
      {"missing colon", "query ($x ID) { a }", R"(Syntax Error: Expected ":", found Name "ID".)", 1, 11},
      {"type definition", "type Query { a: Int }", R"(Syntax Error: Unexpected Name "type".)", 1, 1},
      {"bad character", "{ a% }", R"(Syntax Error: Unexpected character: "%".)", 1, 4},
      {"unterminated string", "{ a(s: \"abc\n\") }", "Syntax Error: Unterminated string.", 1, 12},
      {"bad escape", R"({ a(s: "\q") })", R"(Syntax Error: Invalid character escape sequence: "\q".)", 1, 9},
      {"bad unicode", R"({ a(s: "\u12G4") })", R"(Syntax Error: Invalid Unicode escape sequence: "\u12G4".)", 1, 9},
      {"control character", "{ a(s: \"\x01\") }", R"(Syntax Error: Invalid character within String: "\u0001".)", 1,
       9},
      {"leading zero", "{ a(n: 012) }", R"(Syntax Error: Invalid number, unexpected digit after 0: "1".)", 1, 9},
      {"number then name", "{ a(n: 1x) }", R"(Syntax Error: Invalid number, expected digit but got: "x".)", 1, 9},
      {"variable in default", "query ($a: Int = $b) { a }",
       R"(Syntax Error: Unexpected variable "$b" in constant value.)", 1, 18},
      {"fragment named on", "fragment on on Query { a }", R"(Syntax Error: Unexpected Name "on".)", 1, 10},
      {"second line", "{\n  a(x: )\n}", "Syntax Error: Unexpected \")\".", 2, 8},
      {"unterminated block string", "{ a(s: \"\"\"x\n", "Syntax Error: Unterminated string.", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParseResult r = Parse(c.source);
    // Stops the case before error is read if the source was accepted.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->message, c.message);
    // Each of these cases carries exactly one location.
    ASSERT_EQ(r.error->locations.size(), 1u);
    EXPECT_EQ(r.error->locations[0].line, c.line);
    EXPECT_EQ(r.error->locations[0].column, c.column);
    EXPECT_EQ(r.error->code, "GRAPHQL_PARSE_FAILED");
  }
}

// Small limits make the boundaries testable: 41 bytes exceed 40 before any lexing, 13 tokens
// exceed 12, and a fourth nesting level exceeds 3, whether of selection sets or list values.
TEST(ParseTest, Limits) {
  Limits limits;
  limits.max_document_bytes = 40;
  limits.max_tokens = 12;
  limits.max_depth = 3;
  struct Case {
    const char* name;
    std::string source;
    std::string message;
  };
  const Case cases[] = {
      {"size", std::string(41, ' '), "Syntax Error: Document exceeds the maximum size of 40 bytes."},
      {"tokens", "{ a b c d e f g h i j k }", "Syntax Error: Document contains more than 12 tokens. Parsing aborted."},
      {"selection depth", "{a{b{c{d}}}}", "Syntax Error: Document exceeds the maximum nesting depth of 3."},
      {"list depth", "{a(x:[[[1]]])}", "Syntax Error: Document exceeds the maximum nesting depth of 3."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParseResult r = Parse(c.source, limits);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->message, c.message);
  }
  // The passing counterparts sit exactly at the limits: twelve tokens and three nested selection
  // sets.
  EXPECT_TRUE(Parse("{ a b c d e f g h i j }", limits).ok());
  EXPECT_TRUE(Parse("{a{b{c}}}", limits).ok());
}

// ToString reproduces each input exactly because these inputs contain no whitespace; ParseTypeRef
// prefixes the error text with the quoted input.
TEST(ParseTypeRefTest, RoundTripsAndRejects) {
  for (const char* text : {"ID", "ID!", "[String!]", "[[Int]!]!"}) {
    SCOPED_TRACE(text);
    auto t = ParseTypeRef(text);
    ASSERT_TRUE(t.ok()) << t.error().Text();
    EXPECT_EQ(t->ToString(), text);
  }
  auto bad = ParseTypeRef("[ID");
  ASSERT_FALSE(bad.ok());
  // Lexing reaches the end after ID, so expect("]") sees <EOF>.
  EXPECT_EQ(bad.error().Text(), R"(invalid type "[ID": Expected "]", found <EOF>.)");
}

}  // namespace
}  // namespace cuecard::registry::graphql
