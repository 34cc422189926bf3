#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace cuecard::base::yaml {

enum class NodeKind { kScalar, kMapping, kSequence };

enum class ScalarStyle { kPlain, kSingleQuoted, kDoubleQuoted, kLiteral, kFolded };

/// Tags of the core schema, in their short form. A plain scalar resolves the
/// way a YAML 1.2 core-schema reader does: `10`, `0x1F`, `0o17`, `1_000` are
/// ints, `1.5`, `1e3`, `.inf` and `.nan` floats, `true`/`True`/`TRUE` and the
/// false forms bools, `~`, `null` and the empty scalar null, `2024-01-01`
/// and `2001-12-14T21:59:43Z` timestamps (which every reader here takes as
/// text), everything else (`yes`, `off`, `0x`) a string. Quoted and block
/// scalars are strings unless explicitly tagged.
inline constexpr std::string_view kStrTag = "!!str";
inline constexpr std::string_view kIntTag = "!!int";
inline constexpr std::string_view kFloatTag = "!!float";
inline constexpr std::string_view kBoolTag = "!!bool";
inline constexpr std::string_view kNullTag = "!!null";
inline constexpr std::string_view kTimestampTag = "!!timestamp";
inline constexpr std::string_view kBinaryTag = "!!binary";
inline constexpr std::string_view kMergeTag = "!!merge";
inline constexpr std::string_view kMapTag = "!!map";
inline constexpr std::string_view kSeqTag = "!!seq";

/// One node of a document. Mappings keep their keys in document order as
/// alternating key and value nodes in `content`; sequences hold their items.
/// Aliases are expanded into copies of their anchored node, which keep the
/// anchor's name and position.
struct Node {
  NodeKind kind = NodeKind::kScalar;
  /// Resolved tag ("!!str", "!!int", ...), an explicit tag in short form
  /// ("!!str" for `!!str 10`, "!custom"), or "!!merge" for a plain `<<` key.
  std::string tag;
  std::string value;  ///< scalar text, as written after unquoting/folding
  /// The style a scalar was read in. When writing, kPlain lets the writer
  /// choose; any other style is kept where the text allows it.
  ScalarStyle style = ScalarStyle::kPlain;
  std::string anchor;
  std::vector<Node> content;
  int line = 0;    ///< 1-based position of the node's start (0 for built nodes)
  int column = 0;  ///< 1-based

  bool IsMapping() const { return kind == NodeKind::kMapping; }
  bool IsSequence() const { return kind == NodeKind::kSequence; }
  bool IsScalar() const { return kind == NodeKind::kScalar; }
  bool IsNull() const { return kind == NodeKind::kScalar && tag == kNullTag; }

  /// The value node under the first scalar key with this text in a mapping,
  /// or null when absent (or when this is not a mapping).
  const Node* Get(std::string_view key) const;

  /// Builders for documents that are written, not read.
  static Node String(std::string text);
  static Node Int(std::int64_t number);
  /// A float in its shortest form ("1.5", "1e+06", "1"), ".inf", "-.inf" or ".nan".
  static Node Float(double number);
  static Node Bool(bool flag);
  /// Written as `null`.
  static Node Null();
  /// A timestamp text written plain, such as 2025-03-01T09:15:02.48113Z.
  static Node Timestamp(std::string text);
  static Node Mapping();
  static Node Sequence();
  /// Appends a string key and its value to a mapping.
  Node& Add(std::string key, Node item);
  /// Appends an item to a sequence.
  Node& Append(Node item);
};

/// The tag a plain scalar with this text resolves to (kStrTag, kIntTag, ...).
std::string_view ResolveTag(std::string_view plain);

/// The integer of an !!int scalar (`0x1F` is 31, `1_000` 1000, `0o17` and
/// `017` 15); nullopt for other nodes and for values beyond int64.
std::optional<std::int64_t> IntValue(const Node& node);

/// The integer of a non-negative !!int scalar up to the uint64 range.
std::optional<std::uint64_t> UintValue(const Node& node);

/// The number of an !!int or !!float scalar (`.inf` is infinite, `.nan`
/// NaN); nullopt for other nodes.
std::optional<double> FloatValue(const Node& node);

/// The value of a !!bool scalar.
std::optional<bool> BoolValue(const Node& node);

/// How a document is read.
struct ParseOptions {
  /// Whether a key repeated in one mapping is an error, as when a document
  /// is decoded into records and maps. Readers that report repeated keys in
  /// their own words turn this off.
  bool unique_keys = true;
};

/// Parses the first document of the text. An empty document gives a null
/// scalar. Syntax errors name the line the way the decoder this program
/// mirrors does: "yaml: line 3: mapping values are not allowed in this
/// context". Repeated keys, with `unique_keys`, fail with every repetition
/// listed: "yaml: unmarshal errors:\n  line 4: mapping key \"a\" already
/// defined at line 2".
Result<Node> Parse(std::string_view text, const ParseOptions& options = {});

/// The repetitions among the keys of one mapping, each as
/// "line 4: mapping key \"a\" already defined at line 2", in document order.
std::vector<std::string> DuplicateKeys(const Node& mapping);

/// The error of a decode that met problems: "yaml: unmarshal errors:\n  "
/// followed by the problems, one per line.
Error UnmarshalError(const std::vector<std::string>& problems);

/// Options of the block writer.
struct EmitOptions {
  int indent = 4;  ///< spaces per nesting level (2 for decision.yaml), 2 to 9
};

/// Writes a node tree as a block-style document ending in a newline. Mapping
/// keys are written in the given order. A string is plain when it reads back
/// unchanged, double-quoted when plain would read back as another type
/// ("2", "1.0", "true", "null", "") or as a boolean of older readers ("yes",
/// "off"), single-quoted when its first character or a ": " or " #" forbids
/// plain ('@acme/greeting', '*'), a literal block (|, |-, |+) when it has
/// line breaks, and double-quoted with escapes when it holds tabs (a
/// literal block keeps tabs except at the very start), control characters
/// or spaces at the end of a line. Every string reads back unchanged, at
/// any indentation and in any position. Empty mappings and sequences
/// are {} and [] on the key's line; sequences inside mappings are indented
/// under their key; lines are never wrapped. Other scalars are written
/// plain as their text.
std::string Emit(const Node& root, const EmitOptions& options = {});

/// The order of sorted mapping keys: runs of digits compare by numeric value
/// ("a2" < "a10"), letters sort after other characters except right after a
/// digit, and equal numbers with different leading zeros order by length.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace cuecard::base::yaml
