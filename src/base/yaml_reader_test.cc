/*
 * Tests Parse end to end through the Node trees and error texts it returns. The tests cover key
 * order, 1-based positions, styles and tag resolution, empty streams, reading only the first
 * document, alias copies, error wording, repeated-key reports, and the aliasing and depth limits.
 * Table tests wrap each case in SCOPED_TRACE so a failure names its case. mustParse records a
 * failure on a parse error but returns an empty Node so the test can go on.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/yaml.h"

namespace cuecard::base::yaml {
namespace {

// Default options reject repeated keys; callers pass unique_keys = false to allow them.
Node mustParse(std::string_view text, ParseOptions options = {}) {
  auto r = Parse(text, options);
  EXPECT_TRUE(r.ok()) << r.error().Text();
  return r.ok() ? *r : Node();
}

TEST(YAMLParseTest, KeepsKeyOrderPositionsStylesAndTags) {
  const Node root = mustParse(
      "zeta: 1\n"
      "alpha:\n"
      "  - 'single'\n"
      "  - \"double\"\n"
      "  - |\n"
      "    literal\n"
      "  - >-\n"
      "    folded\n"
      "    text\n"
      "  - !!str 10\n"
      "  - !custom x\n"
      "  - ! 12\n"
      "mid: {a: [], b: {}}\n");
  ASSERT_TRUE(root.IsMapping());
  // Mapping content alternates key and value nodes, so three pairs give six entries.
  ASSERT_EQ(root.content.size(), 6u);
  EXPECT_EQ(root.content[0].value, "zeta");
  EXPECT_EQ(root.content[2].value, "alpha");
  EXPECT_EQ(root.content[4].value, "mid");
  EXPECT_EQ(root.line, 1);
  EXPECT_EQ(root.column, 1);

  const Node& one = root.content[1];
  EXPECT_EQ(one.tag, kIntTag);
  EXPECT_EQ(one.line, 1);
  // Column 7 is 1-based: "zeta: " takes six characters.
  EXPECT_EQ(one.column, 7);

  const Node& items = root.content[3];
  ASSERT_TRUE(items.IsSequence());
  EXPECT_EQ(items.tag, kSeqTag);
  EXPECT_EQ(items.line, 3);
  EXPECT_EQ(items.column, 3);
  struct Want {
    std::string value;
    std::string_view tag;
    ScalarStyle style;
    int line;
    int column;
  };
  const std::vector<Want> want = {
      {"single", kStrTag, ScalarStyle::kSingleQuoted, 3, 5},
      {"double", kStrTag, ScalarStyle::kDoubleQuoted, 4, 5},
      {"literal\n", kStrTag, ScalarStyle::kLiteral, 5, 5},
      {"folded text", kStrTag, ScalarStyle::kFolded, 7, 5},
      {"10", kStrTag, ScalarStyle::kPlain, 10, 5},
      {"x", "!custom", ScalarStyle::kPlain, 11, 5},
      {"12", kIntTag, ScalarStyle::kPlain, 12, 5},
  };
  ASSERT_EQ(items.content.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].value);
    const Node& n = items.content[i];
    EXPECT_EQ(n.value, want[i].value);
    EXPECT_EQ(n.tag, want[i].tag);
    EXPECT_EQ(n.style, want[i].style);
    EXPECT_EQ(n.line, want[i].line);
    EXPECT_EQ(n.column, want[i].column);
  }

  const Node* mid = root.Get("mid");
  ASSERT_NE(mid, nullptr);
  EXPECT_TRUE(mid->Get("a")->IsSequence());
  EXPECT_TRUE(mid->Get("b")->IsMapping());
  // Get returns null for a missing key and also when called on a scalar.
  EXPECT_EQ(mid->Get("c"), nullptr);
  EXPECT_EQ(one.Get("zeta"), nullptr);
}

TEST(YAMLParseTest, ScalarKindsResolve) {
  // A bare "yes" is expected to stay a string rather than a bool, and a plain << gets the merge
  // tag.
  const Node root = mustParse("[10, 1.5, .inf, true, ~, null, 2024-01-01, yes, '10', <<]");
  const std::vector<std::string_view> tags = {kIntTag,  kFloatTag,     kFloatTag, kBoolTag, kNullTag,
                                              kNullTag, kTimestampTag, kStrTag,   kStrTag,  kMergeTag};
  ASSERT_EQ(root.content.size(), tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(root.content[i].tag, tags[i]);
  }
}

TEST(YAMLParseTest, EmptyDocumentsAreNull) {
  // Streams with no document and documents with no content both yield a null node with an empty
  // value.
  for (std::string_view text : {"", "\n", "# only a comment\n", "---\n", "--- # c\n...\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    const Node root = mustParse(text);
    EXPECT_TRUE(root.IsNull());
    EXPECT_EQ(root.value, "");
  }
}

TEST(YAMLParseTest, ReadsOnlyTheFirstDocument) {
  // The second document is malformed, but reading stops after the first, so no error appears.
  const Node root = mustParse("a: 1\n---\nb: [\n");
  EXPECT_EQ(root.content.size(), 2u);
  EXPECT_EQ(root.content[0].value, "a");
}

TEST(YAMLParseTest, AliasesExpandToCopiesOfTheirAnchor) {
  const Node root = mustParse(
      "base: &b {x: 1, list: [a, b]}\n"
      "copy: *b\n"
      "name: &n text\n"
      "again: *n\n"
      "outer: &o [&o 1, *o]\n"
      "after: *o\n");
  const Node* copy = root.Get("copy");
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->IsMapping());
  EXPECT_EQ(copy->anchor, "b");
  // The copy carries the anchored node's line, 1, not the alias's line, 2.
  EXPECT_EQ(copy->line, 1);
  EXPECT_EQ(copy->Get("list")->content[1].value, "b");
  EXPECT_EQ(root.Get("again")->value, "text");
  // A name defined again inside its own node refers to the newer node,
  // also after the outer node ends.
  EXPECT_EQ(root.Get("outer")->content[1].value, "1");
  EXPECT_EQ(root.Get("after")->value, "1");
}

TEST(YAMLParseTest, Errors) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  // Errors on the first line have no "line N:" prefix because a zero mark is treated as absent.
  const std::vector<Case> cases = {
      {"mapping value on the first line", "a: b: c", "yaml: mapping values are not allowed in this context"},
      {"mapping value on a later line", "x: 1\na: b: c",
       "yaml: line 2: mapping values are not allowed in this context"},
      {"bad indentation", "a: 1\n  b: 2\n", "yaml: line 2: mapping values are not allowed in this context"},
      // Parser errors name the line before the context's one, as the decoder
      // this mirrors does.
      {"missing sequence indicator", "a:\n  - b\n  c: d", "yaml: line 1: did not find expected '-' indicator"},
      {"unclosed flow sequence", "a: [1, 2", "yaml: line 1: did not find expected ',' or ']'"},
      {"unterminated quote", "a: \"abc", "yaml: found unexpected end of stream"},
      {"unterminated quote before a break", "a: \"abc\n", "yaml: line 2: found unexpected end of stream"},
      {"tab indentation", "a:\n\t- b", "yaml: line 2: found character that cannot start any token"},
      {"invalid UTF-8", "a: \xff", "yaml: invalid leading UTF-8 octet"},
      {"unknown anchor", "a: *x", "yaml: unknown anchor 'x' referenced"},
      {"anchor inside itself", "a: &a [*a]", "yaml: anchor 'a' value contains itself"},
      {"incompatible version", "%YAML 2.0\n---\na", "yaml: found incompatible YAML document"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Parse(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), c.want);
    // Syntax, anchor and version failures all have kind kGeneric.
    EXPECT_EQ(r.error().Kind(), ErrorKind::kGeneric);
  }
}

TEST(YAMLParseTest, RepeatedKeys) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  // Each later repetition is reported against every earlier occurrence, so three a keys yield
  // three lines. Keys compare by text, so 1 and "1" clash.
  const std::vector<Case> cases = {
      {"top level", "a: 1\nb: 2\na: 3\n",
       "yaml: unmarshal errors:\n  line 3: mapping key \"a\" already defined at line 1"},
      {"every repetition is listed", "a: 1\na: 2\na: 3\n",
       "yaml: unmarshal errors:\n"
       "  line 2: mapping key \"a\" already defined at line 1\n"
       "  line 3: mapping key \"a\" already defined at line 1\n"
       "  line 3: mapping key \"a\" already defined at line 2"},
      {"nested mappings in document order", "x:\n  k: 1\n  k: 2\ny:\n  - {j: 1, j: 2}\n",
       "yaml: unmarshal errors:\n"
       "  line 3: mapping key \"k\" already defined at line 2\n"
       "  line 5: mapping key \"j\" already defined at line 5"},
      {"keys compare by text", "1: a\n\"1\": b\n",
       "yaml: unmarshal errors:\n  line 2: mapping key \"1\" already defined at line 1"},
      {"inside a repeated mapping nothing more is examined", "a: {x: 1, x: 2}\na: 2\n",
       "yaml: unmarshal errors:\n  line 2: mapping key \"a\" already defined at line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Parse(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), c.want);
    // With unique_keys off, the same texts parse into mappings.
    EXPECT_TRUE(mustParse(c.text, {.unique_keys = false}).IsMapping());
  }
  // The same key in two different mappings is no repetition.
  EXPECT_TRUE(Parse("a: {k: 1}\nb: {k: 2}\n").ok());
}

TEST(YAMLParseTest, ExcessiveAliasingIsRefused) {
  // Ten levels of ten aliases each would expand the last entry to 10^10 scalars. count refuses
  // long before that during copying.
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 10; ++i) {
    const std::string prev = "*a" + std::to_string(i - 1);
    text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) text += (j ? ", " : "") + prev;
    text += "]\n";
  }
  auto r = Parse(text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(), "yaml: document contains excessive aliasing");

  // Moderate reuse is fine.
  std::string reuse = "base: &b {k: v}\nlist:\n";
  // This document decodes about 157 nodes in all, 150 of them aliased, which stays under the
  // 1000-node threshold, so count never refuses.
  for (int i = 0; i < 50; ++i) reuse += "  - *b\n";
  EXPECT_TRUE(Parse(reuse).ok());
}

TEST(YAMLParseTest, NestingDepthIsLimited) {
  const std::string ok_text = std::string(10000, '[') + std::string(10000, ']');
  EXPECT_TRUE(Parse(ok_text).ok());

  const std::string deep = std::string(10001, '[') + std::string(10001, ']');
  auto r = Parse(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(), "yaml: exceeded max depth of 10000");

  // Aliases cannot be used to build deeper trees than that either.
  const std::string nested = "a: &a " + std::string(6000, '[') + std::string(6000, ']') + "\nb: " +
                             std::string(5000, '[') + "*a" + std::string(5000, ']') + "\n";
  r = Parse(nested);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(), "yaml: line 2: exceeded max depth of 10000");
}

}  // namespace
}  // namespace cuecard::base::yaml
