#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace cuecard::generator {

/// What a node of a structured template holds.
enum class TreeKind : int {
  TreeString = 0,   ///< a Mustache template (Str)
  TreeLiteral = 1,  ///< any other JSON value, or any value after rendering (Literal)
  TreeList = 2,     ///< Items
  TreeMap = 3,      ///< Keys and Values, pairwise, in document order
};

struct TreeNode;
/// Trees are immutable once built, so rendered trees share untouched
/// literals with their input.
using TreeRef = std::shared_ptr<const TreeNode>;

/// One node of a structured template: a YAML document whose strings are
/// Mustache templates.
struct TreeNode {
  TreeKind Kind = TreeKind::TreeLiteral;
  std::string Str;
  std::string Literal;  ///< raw JSON text
  std::vector<TreeRef> Items;
  std::vector<std::string> Keys;
  std::vector<TreeRef> Values;  ///< same length and order as Keys

  static TreeRef NewString(std::string text);
  static TreeRef NewLiteral(std::string raw_json);
  static TreeRef NewList(std::vector<TreeRef> items);
  static TreeRef NewMap(std::vector<std::string> keys, std::vector<TreeRef> values);

  /// The JSON form without white space: strings with <, > and & as
  /// themselves, literals exactly as stored, map members in stored order.
  std::string MarshalJSON() const;
};

/// The pattern of a string that is nothing but one variable tag, apart from
/// surrounding white space. Generated clients embed this text;
/// WholeValueVariable matches the same strings.
inline constexpr std::string_view kWholeValueTagPattern =
    R"(^\s*(?:\{\{\{\s*([^{}\s][^{}]*?)\s*\}\}\}|\{\{\s*&?\s*([^{}#^/!>=@\s][^{}]*?)\s*\}\})\s*$)";

/// Reads a structured template from YAML (or JSON) text. An empty document
/// is a null literal; booleans, nulls and finite numbers become literals
/// (numbers in JSON form); every other scalar, dates included, is a string
/// holding its text as written; aliases are expanded. Fails with
/// "invalid YAML: ..." for syntax errors, non-scalar keys and keys repeated
/// in one mapping, and with "unsupported non-finite number at PATH", where
/// PATH is "(root)", "n", "a.b[0]" and the like.
base::Result<TreeRef> ParseStructured(std::string_view text);

/// Renders one Mustache template text of a tree.
using TreeRenderFunc = std::function<base::Result<std::string>(std::string_view tmpl)>;

/// A copy of the tree with every string rendered: a string that is one
/// variable tag becomes a literal holding the view's value for that name
/// (null when missing); any other string is passed to `render` and stays a
/// string. Keys are never rendered. Stops at the first render error.
base::Result<TreeRef> RenderStructured(const TreeRef& tree, const base::JSONValue& view,
                                       const TreeRenderFunc& render);

/// The value a dotted name reaches through nested objects of the view, or
/// null when a part is missing or meets a non-object; "." is the view.
const base::JSONValue* LookupView(const base::JSONValue& view, std::string_view name);

/// The variable name of a text that is one triple-brace tag or one
/// double-brace variable tag (optionally with &), apart from white space;
/// empty for any other text, section, comment, partial and delimiter tags
/// included.
std::string WholeValueVariable(std::string_view tmpl);

/// Writes JSON text as a block-style YAML document with two spaces per
/// level: object members in document order, strings plain where they read
/// back unchanged and quoted or as literal blocks otherwise, numbers in the
/// shortest %g form (1000000 is 1e+06), {} for an empty object. Empty text
/// is null. JSON errors are returned as they are.
base::Result<std::string> JSONToYAML(std::string_view json_text);

}  // namespace cuecard::generator
