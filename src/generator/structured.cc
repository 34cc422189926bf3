/*
 * Reads YAML or JSON text into an immutable TreeNode tree in which strings stay Mustache templates
 * and other scalars become JSON literal text. Rendering walks that tree against a JSON view: a
 * string that is exactly one variable tag takes the view's value as JSON, and any other string
 * goes through the caller's render function. MarshalJSON writes the result as compact JSON. A
 * separate path converts JSON text to block YAML, splitting arrays and objects as raw text so that
 * member order follows the document.
 */
#include "generator/structured.h"

#include <cmath>
#include <set>
#include <utility>

#include "base/json_scanner.h"
#include "base/number_format.h"
#include "base/text.h"
#include "base/utf8.h"
#include "base/yaml.h"

namespace cuecard::generator {
namespace {

using base::Error;
using base::JSONValue;
using base::Result;
using base::Status;
namespace yaml = base::yaml;

// Text for YAML null scalars, view names that are missing and tree children that are null.
constexpr std::string_view kNullJSON = "null";
constexpr std::string_view kQuoteTagsMessage =
    R"(invalid YAML: Mustache tags must be quoted in YAML, e.g. ticket: "{{ticket}}")";

// ---- Reading ----

std::string shownPath(const std::string& path) {
  return path.empty() ? "(root)" : path;
}

// The error a decoder gives for a scalar whose explicit tag does not fit its
// text, such as `!!int abc`.
Error tagMismatch(const yaml::Node& node) {
  // For example, `!!int abc` reports the tag the text would resolve to, the text and the declared
  // int tag.
  return Error("yaml: cannot decode " + std::string(yaml::ResolveTag(node.value)) + " `" + node.value +
               "` as a " + node.tag);
}

// Int and float tags both go through FloatValue, so every number is stored in FormatFloatJSON
// form. Infinities and NaN are refused because JSON cannot hold them.
Result<TreeRef> scalarNode(const yaml::Node& node, const std::string& path) {
  if (node.tag == yaml::kBoolTag) {
    auto flag = yaml::BoolValue(node);
    if (!flag) return tagMismatch(node);
    return TreeNode::NewLiteral(*flag ? "true" : "false");
  }
  if (node.tag == yaml::kNullTag) return TreeNode::NewLiteral(std::string(kNullJSON));
  if (node.tag == yaml::kIntTag || node.tag == yaml::kFloatTag) {
    auto number = yaml::FloatValue(node);
    if (!number) return tagMismatch(node);
    if (!std::isfinite(*number)) return Error("unsupported non-finite number at " + shownPath(path));
    return TreeNode::NewLiteral(base::FormatFloatJSON(*number));
  }
  // Strings, timestamps, binary data and custom tags all keep their text.
  return TreeNode::NewString(node.value);
}

// The path grows as the recursion descends, for example "a", then "a.b", then "a.b[0]", so errors
// can name where they occurred.
Result<TreeRef> fromYAML(const yaml::Node& node, const std::string& path) {
  switch (node.kind) {
    case yaml::NodeKind::kScalar:
      return scalarNode(node, path);
    case yaml::NodeKind::kSequence: {
      std::vector<TreeRef> items;
      items.reserve(node.content.size());
      for (std::size_t i = 0; i < node.content.size(); ++i) {
        auto item = fromYAML(node.content[i], path + "[" + std::to_string(i) + "]");
        if (!item.ok()) return item.error();
        items.push_back(std::move(*item));
      }
      return TreeNode::NewList(std::move(items));
    }
    case yaml::NodeKind::kMapping: {
      std::vector<std::string> keys;
      std::vector<TreeRef> values;
      std::set<std::string, std::less<>> seen;
      // Content alternates key and value; the i + 1 bound ignores a final key without a value.
      for (std::size_t i = 0; i + 1 < node.content.size(); i += 2) {
        const yaml::Node& key = node.content[i];
        // An unquoted {{name}} reads as a flow mapping, so a key that is not
        // a scalar almost always means a tag that lacks quotes.
        if (!key.IsScalar()) return Error(std::string(kQuoteTagsMessage));
        // Duplicates are caught here because the parser was told not to check them.
        if (!seen.insert(key.value).second)
          return Error("invalid YAML: duplicate key " + base::Quote(key.value));
        // A key at the root has no path to join, so it gets no leading dot.
        auto value = fromYAML(node.content[i + 1], path.empty() ? key.value : path + "." + key.value);
        if (!value.ok()) return value.error();
        keys.push_back(key.value);
        values.push_back(std::move(*value));
      }
      return TreeNode::NewMap(std::move(keys), std::move(values));
    }
  }
  // Reached for any node kind outside the three cases handled above.
  return Error("unsupported YAML node at " + shownPath(path));
}

// ---- JSON form ----

void writeJSON(const TreeNode* node, std::string& out) {
  // A null child prints as null, which covers a Values list shorter than Keys.
  if (node == nullptr) {
    out += kNullJSON;
    return;
  }
  switch (node->Kind) {
    case TreeKind::TreeString:
      out += base::MarshalUnescaped(node->Str);
      return;
    case TreeKind::TreeLiteral:
      out += node->Literal;
      return;
    case TreeKind::TreeList:
      out += '[';
      for (std::size_t i = 0; i < node->Items.size(); ++i) {
        if (i > 0) out += ',';
        writeJSON(node->Items[i].get(), out);
      }
      out += ']';
      return;
    case TreeKind::TreeMap:
      out += '{';
      for (std::size_t i = 0; i < node->Keys.size(); ++i) {
        if (i > 0) out += ',';
        out += base::MarshalUnescaped(node->Keys[i]);
        out += ':';
        writeJSON(i < node->Values.size() ? node->Values[i].get() : nullptr, out);
      }
      out += '}';
      return;
  }
}

// ---- Whole-value tags ----

// The white space of the tag pattern's \s class.
bool isPatternSpace(char c) {
  // Only these five bytes, unlike isUnicodeSpace, which also accepts \v.
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view trimPatternSpace(std::string_view s) {
  while (!s.empty() && isPatternSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isPatternSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool isUnicodeSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The cases above cover the scattered code points; this range covers the block of spaces
      // from 0x2000 to 0x200A.
      return r >= 0x2000 && r <= 0x200A;
  }
}

// The text without leading and trailing Unicode white space. The name a tag
// captures can still end in spaces the pattern does not know, such as a
// no-break space, and those are not part of the name.
std::string trimUnicodeSpace(std::string_view s) {
  // begin starts past the end, so text made only of spaces ends with begin >= end and yields an
  // empty string. end moves past each non-space rune, so trailing spaces are left out.
  std::size_t begin = s.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    const base::Rune r = base::DecodeRune(s, pos);
    if (!isUnicodeSpace(r.value)) {
      if (begin == s.size()) begin = pos;
      end = pos + r.size;
    }
    pos += r.size;
  }
  if (begin >= end) return {};
  return std::string(s.substr(begin, end - begin));
}

bool hasBrace(std::string_view s) {
  return s.find_first_of("{}") != std::string_view::npos;
}

// Whether a double-brace variable name may start with this byte: section,
// inverted, closing, comment, partial, delimiter and directive tags may not.
bool isVariableStart(char c) {
  // These are the bytes that the pattern's second alternative forbids as a first character.
  return !isPatternSpace(c) && std::string_view("{}#^/!>=@").find(c) == std::string_view::npos;
}

// ---- JSON to YAML ----

// The elements of a JSON array as raw text, trimmed of white space.
Result<std::vector<std::string_view>> rawArrayItems(std::string_view text) {
  // CheckJSON runs first, so the scanner only ever walks well-formed text.
  CUECARD_TRY(base::CheckJSON(text));
  std::vector<std::string_view> items;
  base::JSONScanner scan;
  std::size_t depth = 0;
  std::size_t start = std::string_view::npos;
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const base::JSONScanOp op = scan.Step(static_cast<unsigned char>(text[i]));
    if (op == base::JSONScanOp::kSkipSpace || op == base::JSONScanOp::kEnd) continue;
    // top is taken before depth changes, so the outer ] (depth 1 to 0) and each comma at depth 1
    // end an item. Other bytes at depth 1, including the opening bracket of a nested value, start
    // or extend one. For "[1, [2,3]]" the items are "1" and "[2,3]". For "[]" the ] arrives while
    // no item is open, so nothing is pushed.
    const bool top = depth == 1;
    if (op == base::JSONScanOp::kBeginArray || op == base::JSONScanOp::kBeginObject) ++depth;
    if (op == base::JSONScanOp::kEndArray || op == base::JSONScanOp::kEndObject) --depth;
    if (top && (op == base::JSONScanOp::kArrayValue || depth == 0)) {
      if (start != std::string_view::npos) items.push_back(text.substr(start, end - start));
      start = std::string_view::npos;
      continue;
    }
    if (top && start == std::string_view::npos) start = i;
    // end is updated at every depth, so a nested value's closing bracket is part of its item,
    // while skipped spaces never are.
    end = i + 1;
  }
  return items;
}

Result<yaml::Node> jsonToYAMLNode(std::string_view raw) {
  raw = base::TrimSpace(raw);
  // Empty or all-space text becomes a YAML null, matching a JSON null.
  if (raw.empty()) return yaml::Node::Null();
  if (raw.front() == '[') {
    auto items = rawArrayItems(raw);
    if (!items.ok()) return items.error();
    yaml::Node seq = yaml::Node::Sequence();
    for (std::string_view item : *items) {
      auto node = jsonToYAMLNode(item);
      if (!node.ok()) return node.error();
      seq.Append(std::move(*node));
    }
    return seq;
  }
  if (raw.front() == '{') {
    yaml::Node map = yaml::Node::Mapping();
    // OrderedObject passes members in document order, so the YAML mapping keeps the JSON order at
    // every level.
    CUECARD_TRY(base::OrderedObject(raw, [&map](std::string_view key, std::string_view value) -> Status {
      auto node = jsonToYAMLNode(value);
      if (!node.ok()) return node.error();
      map.Add(std::string(key), std::move(*node));
      return {};
    }));
    return map;
  }
  // Numbers are read as doubles, so every JSON number, integers included, becomes a YAML float
  // node.
  auto value = base::ParseJSON(raw, base::JSONNumbers::kDoubles);
  if (!value.ok()) return value.error();
  if (value->is_string()) return yaml::Node::String(value->get<std::string>());
  if (value->is_boolean()) return yaml::Node::Bool(value->get<bool>());
  if (value->is_number()) return yaml::Node::Float(value->get<double>());
  return yaml::Node::Null();
}

}  // namespace

TreeRef TreeNode::NewString(std::string text) {
  // Each factory sets Kind and only the field that kind uses; the other fields stay empty.
  auto node = std::make_shared<TreeNode>();
  node->Kind = TreeKind::TreeString;
  node->Str = std::move(text);
  return node;
}

TreeRef TreeNode::NewLiteral(std::string raw_json) {
  auto node = std::make_shared<TreeNode>();
  node->Kind = TreeKind::TreeLiteral;
  node->Literal = std::move(raw_json);
  return node;
}

TreeRef TreeNode::NewList(std::vector<TreeRef> items) {
  auto node = std::make_shared<TreeNode>();
  node->Kind = TreeKind::TreeList;
  node->Items = std::move(items);
  return node;
}

TreeRef TreeNode::NewMap(std::vector<std::string> keys, std::vector<TreeRef> values) {
  auto node = std::make_shared<TreeNode>();
  node->Kind = TreeKind::TreeMap;
  node->Keys = std::move(keys);
  node->Values = std::move(values);
  return node;
}

std::string TreeNode::MarshalJSON() const {
  std::string out;
  writeJSON(this, out);
  return out;
}

Result<TreeRef> ParseStructured(std::string_view text) {
  // Repeated keys are reported below in this reader's own words.
  auto doc = yaml::Parse(text, yaml::ParseOptions{.unique_keys = false});
  // Syntax errors are wrapped under "invalid YAML".
  if (!doc.ok()) return doc.error().Wrap("invalid YAML");
  return fromYAML(*doc, "");
}

Result<TreeRef> RenderStructured(const TreeRef& tree, const JSONValue& view, const TreeRenderFunc& render) {
  // A null tree comes back as it is. Literal nodes are returned rather than copied, which sharing
  // is safe because trees never change.
  if (tree == nullptr) return tree;
  switch (tree->Kind) {
    case TreeKind::TreeString: {
      // A whole-value tag keeps the JSON type of the view's value. For example, "{{ user.id }}"
      // with the view {"user":{"id":7}} becomes the literal 7, not the string "7".
      if (const std::string name = WholeValueVariable(tree->Str); !name.empty()) {
        const JSONValue* value = LookupView(view, name);
        // A name missing from the view renders as null, not as an empty string.
        if (value == nullptr) return TreeNode::NewLiteral(std::string(kNullJSON));
        auto json = base::MarshalValueUnescaped(*value);
        if (!json.ok()) return json.error();
        return TreeNode::NewLiteral(std::move(*json));
      }
      auto text = render(tree->Str);
      if (!text.ok()) return text.error();
      return TreeNode::NewString(std::move(*text));
    }
    case TreeKind::TreeLiteral:
      return tree;
    case TreeKind::TreeList: {
      std::vector<TreeRef> items;
      items.reserve(tree->Items.size());
      for (const TreeRef& item : tree->Items) {
        auto rendered = RenderStructured(item, view, render);
        if (!rendered.ok()) return rendered.error();
        items.push_back(std::move(*rendered));
      }
      return TreeNode::NewList(std::move(items));
    }
    case TreeKind::TreeMap: {
      std::vector<TreeRef> values;
      values.reserve(tree->Values.size());
      for (const TreeRef& value : tree->Values) {
        auto rendered = RenderStructured(value, view, render);
        if (!rendered.ok()) return rendered.error();
        values.push_back(std::move(*rendered));
      }
      // Keys are copied as they are; only the values are rendered.
      return TreeNode::NewMap(tree->Keys, std::move(values));
    }
  }
  return tree;
}

const JSONValue* LookupView(const JSONValue& view, std::string_view name) {
  // For example, "a.b" over {"a":{"b":1}} yields 1, and over {"a":5} yields nullptr because 5 is
  // not an object. A trailing dot, as in "a.", looks up an empty key inside a.
  if (name == ".") return &view;
  const JSONValue* current = &view;
  for (;;) {
    const std::size_t dot = name.find('.');
    const std::string part(name.substr(0, dot));
    if (!current->is_object()) return nullptr;
    auto it = current->find(part);
    if (it == current->end()) return nullptr;
    current = &*it;
    if (dot == std::string_view::npos) return current;
    name.remove_prefix(dot + 1);
  }
}

std::string WholeValueVariable(std::string_view tmpl) {
  // Mirrors kWholeValueTagPattern without a regex engine. For example, " {{ &name }} " gives
  // "name", while "{{#s}}" and "{{a}} {{b}}" give empty text (the latter because its inner text
  // holds braces).
  const std::string_view core = trimPatternSpace(tmpl);
  auto starts = [&core](std::string_view p) { return core.substr(0, p.size()) == p; };
  auto ends = [&core](std::string_view p) {
    return core.size() >= p.size() && core.substr(core.size() - p.size()) == p;
  };

  // The length of at least 6 keeps the opening and closing triple braces from overlapping.
  if (core.size() >= 6 && starts("{{{") && ends("}}}")) {
    // {{{ name }}}: any name without braces. Read as a double-brace tag
    // instead, the name would start with a brace, so nothing else matches.
    const std::string_view inner = core.substr(3, core.size() - 6);
    if (hasBrace(inner)) return {};
    return trimUnicodeSpace(trimPatternSpace(inner));
  }
  // Likewise, the length of at least 4 keeps the double braces from overlapping.
  if (core.size() < 4 || !starts("{{") || !ends("}}")) return {};
  const std::string_view inner = core.substr(2, core.size() - 4);
  if (hasBrace(inner)) return {};
  std::string_view name = trimPatternSpace(inner);
  if (name.empty()) return {};
  if (name.front() == '&') {
    // {{& name}}. When no valid name follows, the & itself is taken as the
    // start of the name, as the pattern's optional & allows.
    const std::string_view after = trimPatternSpace(name.substr(1));
    // For "{{&#x}}" the text after & starts with #, so the whole "&#x" is the name; "{{& }}" gives
    // "&".
    if (!after.empty() && isVariableStart(after.front())) return trimUnicodeSpace(after);
    return trimUnicodeSpace(name);
  }
  if (!isVariableStart(name.front())) return {};
  return trimUnicodeSpace(name);
}

Result<std::string> JSONToYAML(std::string_view json_text) {
  auto node = jsonToYAMLNode(json_text);
  if (!node.ok()) return node.error();
  // Block YAML with two spaces per level.
  return yaml::Emit(*node, yaml::EmitOptions{.indent = 2});
}

}  // namespace cuecard::generator
