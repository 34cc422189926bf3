/*
 * Checks the block writer's output byte for byte, against fixture files and against expected text
 * for single values, and checks that written documents parse back to the same data. Most cases
 * wrap one node under the key k in a root mapping and cut the result down with valueForm, so each
 * expectation shows only the value's written form. The round-trip tests feed Emit's output to
 * Parse and compare either the read text or a style-free dump of whole trees, across indentations
 * 2 and 4.
 */
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/yaml.h"

namespace cuecard::base::yaml {
namespace {

// Opens the fixture in binary mode so line endings compare byte for byte; a missing file fails the
// test without stopping it.
std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(CUECARD_TESTDATA) + "/yaml/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << name;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The writer's output for one string under the key k, without "k: " and the
// final newline.
std::string valueForm(const Node& value, int indent = 4) {
  Node root = Node::Mapping();
  root.Add("k", value);
  const std::string out = Emit(root, {indent});
  // The written document is "k: " plus the value plus "\n", so dropping three leading characters
  // and the last one leaves the value: "k: hello\n" becomes "hello", and a block scalar keeps its
  // inner breaks.
  return out.substr(3, out.size() - 4);
}

TEST(YAMLEmitTest, ProjectFileLayout) {
  Node api_keys = Node::Mapping();
  api_keys.Add("acme", Node::String("${ACME_API_KEY}"));
  Node output = Node::Mapping();
  output.Add("language", Node::String("typescript")).Add("file", Node::String("./generated/prompts.ts"));
  Node root = Node::Mapping();
  // The empty prompts mapping has no block form, so it is written as "{}" after its key.
  root.Add("api_keys", api_keys).Add("prompts", Node::Mapping()).Add("output", output);

  EXPECT_EQ(Emit(root), readFixture("project.yaml"));
}

// Mappings, sequences, empty containers and block scalars nested in one
// another, written at both indentations the program uses.
TEST(YAMLEmitTest, NestedLayoutAtIndentFourAndTwo) {
  // The timestamp node is written as its own text, and the version and constraint strings resolve
  // as strings, so they stay unquoted.
  Node entry = Node::Mapping();
  entry.Add("version", Node::String("1.4.2"))
      .Add("integrity_sha", Node::String("sha256-ab"))
      .Add("constraint", Node::String("^1.2.0"))
      .Add("status", Node::String("PUBLISHED"))
      .Add("resolved_at", Node::Timestamp("2025-03-01T09:15:02.48113Z"));
  Node tool = Node::Mapping();
  tool.Add("alias", Node::String("search"))
      .Add("ref", Node::String("@acme/search"))
      .Add("tags", Node::Sequence())
      .Add("limits", Node::Mapping().Add("max", Node::Int(3)).Add("ratio", Node::Float(0.5)));
  Node items = Node::Sequence();
  // This sequence holds a mapping, a nested sequence, an empty mapping, a block scalar and a null,
  // so every kind of node appears as a sequence item, where the first level only skips "- ".
  items.Append(tool)
      .Append(Node::Sequence().Append(Node::String("x")).Append(Node::Mapping().Add("deep", Node::Bool(true))))
      .Append(Node::Mapping())
      .Append(Node::String("text\nblock\n"))
      .Append(Node::Null());
  Node notes = Node::Mapping();
  // "a: b" holds a colon followed by a space, so it is single-quoted in the list.
  notes.Add("body", Node::String("first\n\nthird")).Add("list", Node::Sequence().Append(Node::String("a: b")));
  Node root = Node::Mapping();
  root.Add("resolved", Node::Mapping().Add("@acme/greeting", entry)).Add("items", items).Add("notes", notes);

  EXPECT_EQ(Emit(root), readFixture("nested_indent4.yaml"));
  // The same tree at indentation 2 moves every nested level to multiples of 2, so it needs its own
  // fixture.
  EXPECT_EQ(Emit(root, {2}), readFixture("nested_indent2.yaml"));
}

TEST(YAMLEmitTest, DecisionSpecAtIndentTwo) {
  Node urgent = Node::Mapping();
  urgent.Add("type", Node::String("noul"))
      .Add("criteria", Node::Mapping()
                           .Add("true", Node::String("The ticket {{ticket}} blocks a release."))
                           .Add("false", Node::String("Anything else.")));
  Node team = Node::Mapping();
  team.Add("type", Node::String("choice"))
      .Add("criteria",
           Node::Mapping()
               .Add("billing", Node::String("Invoices, refunds\nand payment methods."))
               .Add("support", Node::Sequence().Append(Node::String("Log-in problems")).Append(Node::String("@mentions"))))
      .Add("optionCriteria", Node::Null());
  Node severity = Node::Mapping();
  severity.Add("type", Node::String("score"))
      .Add("criteria", Node::Sequence().Append(Node::String("1")).Append(Node::String("Critical:\n  data loss.\n")));
  Node questions = Node::Mapping();
  questions.Add("urgent", urgent).Add("team", team).Add("severity", severity);
  Node root = Node::Mapping();
  root.Add("questions", questions);

  EXPECT_EQ(Emit(root, {2}), readFixture("decision_indent2.yaml"));
}

TEST(YAMLEmitTest, StringForms) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  // The plain form is kept only when the text resolves to a string, is not a base-60 number or one
  // of the older booleans, and has no indicator, edge space, break or special character. Texts
  // that would read as another type are double-quoted, texts with indicators or edge spaces are
  // single-quoted, and tabs, controls, CR, NEL, the byte order mark and four-byte characters force
  // double quotes with escapes. The line separator is a printable break, so it stays inside single
  // quotes and the next line is indented to 4.
  const std::vector<Case> cases = {
      {"word", "hello", "hello"},
      {"constraint", "^1.2.0", "^1.2.0"},
      {"tilde constraint", "~1.2", "~1.2"},
      {"env reference", "${ACME_API_KEY}", "${ACME_API_KEY}"},
      {"inner colon", "a:b", "a:b"},
      {"inner hash", "a#b", "a#b"},
      {"apostrophe", "it's", "it's"},
      {"dotted path", "./generated/prompts.ts", "./generated/prompts.ts"},
      {"version", "1.4.2", "1.4.2"},
      {"leading dash", "-a", "-a"},
      {"unicode", "é ✓", "é ✓"},
      {"empty", "", "\"\""},
      {"int", "2", "\"2\""},
      {"float", "1.0", "\"1.0\""},
      {"exponent", "1e3", "\"1e3\""},
      {"leading dot float", ".5", "\".5\""},
      {"hex", "0x10", "\"0x10\""},
      {"underscored int", "1_000", "\"1_000\""},
      {"true", "true", "\"true\""},
      {"True", "True", "\"True\""},
      {"null", "null", "\"null\""},
      {"tilde", "~", "\"~\""},
      {"infinity", ".inf", "\".inf\""},
      {"date", "2024-01-01", "\"2024-01-01\""},
      {"sexagesimal", "1:20", "\"1:20\""},
      {"yes", "yes", "\"yes\""},
      {"Off", "Off", "\"Off\""},
      {"y", "y", "\"y\""},
      {"mixed-case yes stays plain", "yEs", "yEs"},
      {"reference", "@acme/greeting", "'@acme/greeting'"},
      {"star", "*", "'*'"},
      {"alias value", "@acme/greeting@^1.0.0", "'@acme/greeting@^1.0.0'"},
      {"comparison", ">=1.0.0 <2.0.0", "'>=1.0.0 <2.0.0'"},
      {"bang", "!x", "'!x'"},
      {"ampersand", "&x", "'&x'"},
      {"pipe", "|x", "'|x'"},
      {"percent", "%x", "'%x'"},
      {"backquote", "`x`", "'`x`'"},
      {"bracket", "[x", "'[x'"},
      {"brace", "{x", "'{x'"},
      {"comma", ",x", "',x'"},
      {"quote", "\"x", "'\"x'"},
      {"single quote first", "'x", "'''x'"},
      {"dash alone", "-", "'-'"},
      {"dash space", "- a", "'- a'"},
      {"question space", "? a", "'? a'"},
      {"colon space first", ": a", "': a'"},
      {"colon space inside", "a: b", "'a: b'"},
      {"colon at end", "a:", "'a:'"},
      {"space hash", "a #b", "'a #b'"},
      {"hash first", "#x", "'#x'"},
      {"document start", "---x", "'---x'"},
      {"document end", "...", "'...'"},
      {"leading space", " lead", "' lead'"},
      {"trailing space", "trail ", "'trail '"},
      {"tab", "a\tb", "\"a\\tb\""},
      {"control", "\x01", "\"\\x01\""},
      {"nul", std::string("a\0b", 3), "\"a\\0b\""},
      {"escape", "\x1b", "\"\\e\""},
      {"carriage return", "a\rb", "\"a\\rb\""},
      {"crlf", "a\r\nb", "\"a\\r\\nb\""},
      {"next line", "a\xc2\x85" "b", "\"a\\Nb\""},
      {"byte order mark", "\xef\xbb\xbf", "\"\\uFEFF\""},
      {"emoji", "\xf0\x9f\x98\x80", "\"\\U0001F600\""},
      {"line separator", "a\xe2\x80\xa8" "b", "'a\xe2\x80\xa8    b'"},
      {"quote and backslash", "\"\\\t", "\"\\\"\\\\\\t\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(valueForm(Node::String(c.text)), c.want);
  }
}

TEST(YAMLEmitTest, BlockScalars) {
  struct Case {
    std::string name;
    std::string text;
    int indent;
    std::string want;
  };
  // Chomping follows the final breaks: none gives "-", one gives no indicator, more than one gives
  // "+". A text opening with a space or break gets an indentation indicator equal to the value's
  // indentation minus its mapping's, 4 - 0 = 4 here and 2 at indentation 2. A leading tab, a space
  // before a break or at the end, a control character or CR rules the block style out, and the
  // value falls back to double quotes.
  const std::vector<Case> cases = {
      {"clip", "line1\nline2\n", 4, "|\n    line1\n    line2"},
      {"strip", "line1\nline2", 4, "|-\n    line1\n    line2"},
      {"keep", "x\n\n", 4, "|+\n    x\n"},
      {"only newlines", "\n\n", 4, "|4+\n\n"},
      {"leading space", " indented\nnext", 4, "|4-\n     indented\n    next"},
      {"indent two", " a\nb\n", 2, "|2\n   a\n  b"},
      {"empty lines have no spaces", "a\n\n\nb", 4, "|-\n    a\n\n\n    b"},
      {"tabs stay in the block", "x\n\ty\n", 4, "|\n    x\n    \ty"},
      {"tab after a leading break", "\n\tx", 4, "|4-\n\n    \tx"},
      {"leading tab", "\tx\ny\n", 4, "\"\\tx\\ny\\n\""},
      {"leading tab at indent two", "\t\n", 2, "\"\\t\\n\""},
      {"trailing space on a line", "a \nb", 4, "\"a \\nb\""},
      {"space at the end", "a\nb ", 4, "\"a\\nb \""},
      {"control character", "a\nb\x01", 4, "\"a\\nb\\x01\""},
      {"crlf", "a\r\nb\n", 4, "\"a\\r\\nb\\n\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(valueForm(Node::String(c.text), c.indent), c.want);
  }
}

// The indentation indicator counts from the enclosing mapping or sequence,
// which inside a sequence item is closer than the chosen indentation.
TEST(YAMLEmitTest, IndentationHintCountsFromTheEnclosingCollection) {
  struct Case {
    std::string name;
    Node root;
    int indent;
    std::string want;
  };
  const Node text = Node::String(" a\nb\n");
  // Worked through: a root sequence sits at 0 and an item scalar at 0 + 2, so the hint is 2 at
  // either indentation. A mapping in that item sits at 2 and its value moves to the next multiple
  // of the indentation, 4 at indentation 4 and 3 at indentation 3, giving hints 2 and 1. Under
  // "list" the sequence is at 4, its mapping at 6 and the value at 8, so the hint is again 2.
  const std::vector<Case> cases = {
      {"mapping value", Node::Mapping().Add("k", text), 4, "k: |4\n     a\n    b\n"},
      {"sequence item", Node::Sequence().Append(text), 4, "- |2\n   a\n  b\n"},
      {"sequence item at indent two", Node::Sequence().Append(text), 2, "- |2\n   a\n  b\n"},
      {"item of an inner sequence", Node::Sequence().Append(Node::Sequence().Append(text)), 4,
       "- - |2\n     a\n    b\n"},
      {"value of a mapping in a sequence item", Node::Sequence().Append(Node::Mapping().Add("k", text)), 4,
       "- k: |2\n     a\n    b\n"},
      {"value of a mapping in a sequence under a key",
       Node::Mapping().Add("list", Node::Sequence().Append(Node::Mapping().Add("k", Node::String("\nx")))), 4,
       "list:\n    - k: |2-\n\n        x\n"},
      {"value of a mapping in a sequence item at indent three", Node::Sequence().Append(Node::Mapping().Add("k", text)), 3,
       "- k: |1\n    a\n   b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Emit(c.root, {c.indent}), c.want);
  }
}

TEST(YAMLEmitTest, OtherScalarsArePlain) {
  struct Case {
    std::string name;
    Node node;
    std::string want;
  };
  // Int, float, bool, null and timestamp tags are implicit, so no tag is shown and the text the
  // factory produced is written plain.
  const std::vector<Case> cases = {
      {"int", Node::Int(-42), "-42"},
      {"float", Node::Float(1.5), "1.5"},
      {"whole float", Node::Float(1), "1"},
      {"large float", Node::Float(1e6), "1e+06"},
      {"float with seven digits", Node::Float(1234567), "1.234567e+06"},
      {"small float", Node::Float(0.00001), "1e-05"},
      {"infinity", Node::Float(std::numeric_limits<double>::infinity()), ".inf"},
      {"negative infinity", Node::Float(-std::numeric_limits<double>::infinity()), "-.inf"},
      {"not a number", Node::Float(std::numeric_limits<double>::quiet_NaN()), ".nan"},
      {"bool", Node::Bool(false), "false"},
      {"null", Node::Null(), "null"},
      {"timestamp", Node::Timestamp("2025-03-01T09:15:02Z"), "2025-03-01T09:15:02Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(valueForm(c.node), c.want);
  }
}

TEST(YAMLEmitTest, RequestedStylesAreKeptWhereTheTextAllows) {
  struct Case {
    std::string name;
    std::string text;
    ScalarStyle style;
    std::string want;
  };
  // Requested styles give way where the text forbids them: a tab rules out single quotes, a
  // trailing space or leading tab rules out a block, and folded comes out literal; a literal
  // without a final break gets the "-" indicator.
  const std::vector<Case> cases = {
      {"double quoted", "plain", ScalarStyle::kDoubleQuoted, "\"plain\""},
      {"single quoted", "plain", ScalarStyle::kSingleQuoted, "'plain'"},
      {"literal without a break", "one line", ScalarStyle::kLiteral, "|-\n    one line"},
      {"single quoted tab", "a\tb", ScalarStyle::kSingleQuoted, "\"a\\tb\""},
      {"literal with a trailing space", "a\nb ", ScalarStyle::kLiteral, "\"a\\nb \""},
      {"literal with a leading tab", "\tx", ScalarStyle::kLiteral, "\"\\tx\""},
      {"folded is written literally", "a\nb", ScalarStyle::kFolded, "|-\n    a\n    b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node n = Node::String(c.text);
    n.style = c.style;
    EXPECT_EQ(valueForm(n), c.want);
  }
}

TEST(YAMLEmitTest, BytesThatAreNotTextAreWrittenAsBase64) {
  // Two bytes that are not UTF-8 encode to the four characters "//4=", fewer than 70, so they stay
  // on one plain line after the tag.
  EXPECT_EQ(valueForm(Node::String("\xff\xfe")), "!!binary //4=");
  // 60 bytes give 60 / 3 * 4 = 80 base64 characters, and every broken line ends in a break, so the
  // literal block takes no chomping indicator.
  const std::string long_bytes(60, '\xff');
  // 80 characters of base64, broken after 70.
  EXPECT_EQ(valueForm(Node::String(long_bytes)),
            "!!binary |\n    " + std::string(70, '/') + "\n    " + std::string(10, '/'));
}

TEST(YAMLEmitTest, Keys) {
  struct Case {
    std::string name;
    Node root;
    std::string want;
  };
  const std::string long_key(129, 'k');
  // "123" and "" would not read back as strings and are double-quoted, while "@a/b" is
  // single-quoted for its leading "@". Keys up to 128 bytes are simple and 129 forces the "? key"
  // form. After an explicit ":" the line still counts as indentation, so the nested mapping starts
  // on that line, padded from column 1 to 4.
  const std::vector<Case> cases = {
      {"quoted keys", Node::Mapping().Add("123", Node::Int(1)).Add("@a/b", Node::Int(2)).Add("", Node::Int(3)),
       "\"123\": 1\n'@a/b': 2\n\"\": 3\n"},
      {"key of 128 bytes stays simple", Node::Mapping().Add(std::string(128, 'k'), Node::Int(1)),
       std::string(128, 'k') + ": 1\n"},
      {"longer key is explicit", Node::Mapping().Add(long_key, Node::Int(1)), "? " + long_key + "\n: 1\n"},
      {"multi-line key is explicit", Node::Mapping().Add("a\nb", Node::String("v")), "? |-\n    a\n    b\n: v\n"},
      {"explicit key with a mapping value",
       Node::Mapping().Add(long_key, Node::Mapping().Add("w", Node::Int(1)).Add("x", Node::Int(2))),
       "? " + long_key + "\n:   w: 1\n    x: 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Emit(c.root), c.want);
  }
}

TEST(YAMLEmitTest, RootNodes) {
  struct Case {
    std::string name;
    Node root;
    std::string want;
  };
  // A root scalar sits at the chosen indentation, so the block scalar here is indented by 4 at the
  // default options; each case ends with one line break.
  const std::vector<Case> cases = {
      {"empty mapping", Node::Mapping(), "{}\n"},
      {"empty sequence", Node::Sequence(), "[]\n"},
      {"scalar", Node::String("hello"), "hello\n"},
      {"null", Node::Null(), "null\n"},
      {"block scalar", Node::String("a\nb"), "|-\n    a\n    b\n"},
      {"sequence", Node::Sequence().Append(Node::Int(1)).Append(Node::Sequence()), "- 1\n- []\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Emit(c.root), c.want);
  }
}

TEST(YAMLEmitTest, IndentOutsideTwoToNineFallsBackToTwo) {
  Node root = Node::Mapping().Add("a", Node::Mapping().Add("b", Node::Int(1)));
  // 1 and 12 are both outside 2 to 9, so the nested key is indented by 2.
  EXPECT_EQ(Emit(root, {1}), "a:\n  b: 1\n");
  EXPECT_EQ(Emit(root, {12}), "a:\n  b: 1\n");
}

// Writes the text as a value, as a key and as a sequence item, and reads
// each document back.
void expectReadsBack(const std::string& text, int indent) {
  const std::string as_value = Emit(Node::Mapping().Add("k", Node::String(text)), {indent});
  auto read = Parse(as_value);
  ASSERT_TRUE(read.ok()) << read.error().Text() << "\n" << as_value;
  ASSERT_NE(read->Get("k"), nullptr);
  EXPECT_EQ(read->Get("k")->value, text) << as_value;
  // A plain "<<" reads back as a merge key's text.
  EXPECT_EQ(read->Get("k")->tag, text == "<<" ? kMergeTag : kStrTag) << as_value;

  const std::string as_key = Emit(Node::Mapping().Add(text, Node::Int(1)), {indent});
  read = Parse(as_key);
  ASSERT_TRUE(read.ok()) << read.error().Text() << "\n" << as_key;
  // In the key case the root's first content node is the key itself.
  EXPECT_EQ(read->content.at(0).value, text) << as_key;

  const std::string as_item = Emit(Node::Sequence().Append(Node::String(text)), {indent});
  read = Parse(as_item);
  ASSERT_TRUE(read.ok()) << read.error().Text() << "\n" << as_item;
  EXPECT_EQ(read->content.at(0).value, text) << as_item;
}

// Whatever a string holds, writing it and reading it back gives the same
// string, as a value, as a key and as a sequence item.
TEST(YAMLEmitTest, StringsReadBackUnchanged) {
  const std::vector<std::string> texts = {
      "yes", "Off", "ON", "n", "0x10", "0o17", "017", "1e3", ".5", "-.inf", ".NaN", "1_000", "+1", "-", "- a",
      "a: b", "a #b", "#x", "? x", "!tag", "&anchor", "*alias", "<<", "@x", "%x", "'", "\"", "''", "\\",
      " leading", "trailing ", "  both  ", " ", "a\tb", "\t", "é ✓ 漢字", "\xf0\x9f\x98\x80",
      "a\xe2\x80\xa8" "b", "a\xe2\x80\xa9", "\xc2\x85", std::string("\0", 1), "a\r\nb", "\r", "", "\n",
      "\n\n", "\n\nx", "x\n", "x\n\n\n", " x\ny", "a\n b\n", "line1\nline2", "--- x", "...", "2024-01-01",
      "2001-12-14t21:59:43.10-05:00", "1:20", "null", "~", "true", "FALSE", "{a: 1}", "[1, 2]", "a, b",
      "k: v\n- item\n", "#!/bin/sh\necho hi\n", std::string(200, 'x'), "\tx\ny", "\t\n", "\t\tx\n\ty\n",
      " x\n", "  x\n\n", "\n x",
  };
  for (const std::string& text : texts) {
    // Both indentations are tried because the indentation indicators and the indent of continued
    // lines depend on them.
    for (int indent : {2, 4}) {
      SCOPED_TRACE(testing::PrintToString(text) + " at indent " + std::to_string(indent));
      expectReadsBack(text, indent);
    }
  }
}

// The data of a tree: kinds, tags and texts, without styles or positions.
std::string dataOf(const Node& n) {
  // Styles are left out because the writer may choose another style than the node asked for; both
  // trees pass through this function, so the ", " after the last child appears on each side alike.
  if (n.IsScalar()) return n.tag + " " + testing::PrintToString(n.value);
  std::string out = n.IsMapping() ? "{" : "[";
  for (const Node& child : n.content) out += dataOf(child) + ", ";
  return out + (n.IsMapping() ? "}" : "]");
}

// Multi-line texts built from lines that are empty, blank, indented by
// spaces or tabs, or end in spaces, joined by one or more breaks (CR and
// CRLF among them) and followed by any number of final breaks.
std::vector<std::string> awkwardMultiLineTexts() {
  const std::vector<std::string> lines = {"", "x", " x", "   x", "\tx", "\t", " ", "x ", "a\tb", "- x", "#x"};
  const std::vector<std::string> breaks = {"\n", "\n\n", "\r\n", "\r"};
  const std::vector<std::string> ends = {"", "\n", "\n\n", "\n\n\n"};
  std::vector<std::string> texts;
  for (const std::string& first : lines) {
    for (const std::string& line_break : breaks) {
      for (const std::string& second : lines) {
        // 11 lines, 4 breaks, 11 lines and 4 endings give 11 * 4 * 11 * 4 = 1936 texts.
        for (const std::string& end : ends) texts.push_back(first + line_break + second + end);
      }
    }
  }
  return texts;
}

TEST(YAMLEmitTest, AwkwardMultiLineStringsReadBackInEveryPosition) {
  for (const std::string& text : awkwardMultiLineTexts()) {
    const Node s = Node::String(text);
    // The text is both a value and a key of a mapping inside a sequence item, where block
    // indicators count from a closer collection.
    Node records = Node::Sequence().Append(Node::Mapping().Add("k", s).Add(text, s));
    Node in_mapping = Node::Mapping();
    in_mapping.Add("k", s)
        .Add(text, Node::Int(1))
        .Add("items", Node::Sequence().Append(s).Append(Node::Sequence().Append(s)))
        .Add("records", records);
    Node in_sequence = Node::Sequence();
    // The same record mapping is reused directly as an item of the root sequence.
    in_sequence.Append(s).Append(Node::Sequence().Append(s)).Append(records.content.at(0));
    for (const Node* root : {&in_mapping, &in_sequence}) {
      for (int indent : {2, 4}) {
        const std::string doc = Emit(*root, {indent});
        SCOPED_TRACE(testing::PrintToString(text) + " at indent " + std::to_string(indent) + ":\n" + doc);
        auto read = Parse(doc);
        ASSERT_TRUE(read.ok()) << read.error().Text();
        // Each text yields four documents, two roots at two indentations, and the whole read-back
        // tree must match the written one in kinds, tags and texts.
        EXPECT_EQ(dataOf(*read), dataOf(*root));
      }
    }
  }
}

}  // namespace
}  // namespace cuecard::base::yaml
