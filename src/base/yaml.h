#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace cuecard::base::yaml {

enum class NodeKind { kScalar, kMapping, kSequence };

enum class ScalarStyle { kPlain, kSingleQuoted, kDoubleQuoted, kLiteral, kFolded };

/// Resolved tags of the core schema. A plain scalar resolves the way a YAML
/// 1.2 core-schema reader does: `10` is an int, `1.5`, `.inf` and `.nan`
/// floats, `true`/`false` bools, `~`, `null` and the empty scalar null,
/// everything else (`2024-01-01`, `yes`, `off`) a string. Quoted and block
/// scalars are strings unless explicitly tagged.
inline constexpr std::string_view kStrTag = "!!str";
inline constexpr std::string_view kIntTag = "!!int";
inline constexpr std::string_view kFloatTag = "!!float";
inline constexpr std::string_view kBoolTag = "!!bool";
inline constexpr std::string_view kNullTag = "!!null";
inline constexpr std::string_view kMapTag = "!!map";
inline constexpr std::string_view kSeqTag = "!!seq";

/// One node of a document. Mappings keep their keys in document order as
/// alternating key and value nodes in `content`; sequences hold their items.
/// Aliases are expanded into copies of their anchored node.
struct Node {
  NodeKind kind = NodeKind::kScalar;
  std::string tag;    ///< resolved tag ("!!str", ...) or an explicit custom tag
  std::string value;  ///< scalar text, as written after unquoting/folding
  ScalarStyle style = ScalarStyle::kPlain;
  std::string anchor;
  std::vector<Node> content;
  int line = 0;    ///< 1-based position of the node's start
  int column = 0;  ///< 1-based

  bool IsMapping() const { return kind == NodeKind::kMapping; }
  bool IsSequence() const { return kind == NodeKind::kSequence; }
  bool IsScalar() const { return kind == NodeKind::kScalar; }
  bool IsNull() const { return kind == NodeKind::kScalar && tag == kNullTag; }

  /// The value node under a scalar key of a mapping, or null when absent.
  const Node* Get(std::string_view key) const;

  /// Builders for documents that are written, not read.
  static Node String(std::string text);
  static Node Int(long long number);
  static Node Float(double number);
  static Node Bool(bool value);
  static Node Null();
  static Node Mapping();
  static Node Sequence();
  /// Appends key and value to a mapping.
  Node& Add(std::string key, Node value);
};

/// Parses one document. An empty document gives a null scalar. Errors name
/// the line: "yaml: line 3: mapping values are not allowed in this context".
/// Duplicate keys in a mapping are an error:
/// "yaml: line 4: mapping key \"a\" already defined at line 2".
Result<Node> Parse(std::string_view text);

/// Options of the block emitter.
struct EmitOptions {
  int indent = 4;  ///< spaces per nesting level (2 for decision.yaml)
};

/// Writes a node tree as a block-style document ending in a newline. Mapping
/// keys are written in the given order. Strings are plain when they read back
/// unchanged, double-quoted when plain would read back as another type
/// ("2", "1.0", "true", "null", "yes", "off"), single-quoted when the first
/// character or a ": " forbids plain ('@acme/greeting', '*'), literal blocks
/// (|, |-) for multi-line text; empty mappings and sequences are {} and [] on
/// the key's line; sequences inside mappings are indented under their key; no
/// line wrapping.
std::string Emit(const Node& root, const EmitOptions& options = {});

/// Orders strings with runs of digits compared by numeric value
/// ("a2" < "a10"), the order of sorted keys in the project file.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace cuecard::base::yaml
