// Reading documents into node trees with libyaml's event parser.

#include <yaml.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/yaml.h"
#include "base/yaml_resolve.h"

namespace cuecard::base::yaml {
namespace {

// Deeper nesting is refused, which also bounds the recursion of every
// walk over a tree.
constexpr std::size_t kMaxDepth = 10000;

// Alias expansion may make up nearly all of a small document but only a
// shrinking share of a large one, which stops "billion laughs" documents
// long before they exhaust memory.
constexpr double kAliasRangeLow = 400000;
constexpr double kAliasRangeHigh = 4000000;

// Interpolates linearly from 0.99 at 400000 decoded nodes down to 0.10 at 4000000. For example,
// 2200000 nodes is halfway between the two, so the allowed share is 0.99 - 0.89 * 0.5 = 0.545.
double allowedAliasRatio(double decoded) {
  if (decoded <= kAliasRangeLow) return 0.99;
  if (decoded >= kAliasRangeHigh) return 0.10;
  return 0.99 - 0.89 * ((decoded - kAliasRangeLow) / (kAliasRangeHigh - kAliasRangeLow));
}

// Rewrites tags in the standard long namespace to the "!!" shorthand, so "tag:yaml.org,2002:str"
// becomes "!!str". Any other tag, such as "!custom", passes through unchanged.
std::string shortTag(std::string_view tag) {
  constexpr std::string_view kLongPrefix = "tag:yaml.org,2002:";
  if (tag.substr(0, kLongPrefix.size()) == kLongPrefix) {
    return "!!" + std::string(tag.substr(kLongPrefix.size()));
  }
  return std::string(tag);
}

// libyaml leaves absent anchors and tags as null pointers. They become empty strings, which is
// what openAnchor and the tag checks test for.
std::string text(const yaml_char_t* chars) {
  return chars == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(chars));
}

// Any style other than the two quoted and two block styles, including libyaml's plain and
// any-style values, maps to kPlain.
ScalarStyle styleOf(yaml_scalar_style_t style) {
  switch (style) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return ScalarStyle::kSingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return ScalarStyle::kDoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE: return ScalarStyle::kLiteral;
    case YAML_FOLDED_SCALAR_STYLE: return ScalarStyle::kFolded;
    default: return ScalarStyle::kPlain;
  }
}

// Counts levels including the node itself, so a scalar is 1 and [[x]] is 3. The recursion stays
// bounded because Read refuses trees deeper than kMaxDepth.
std::size_t depthOf(const Node& node) {
  std::size_t depth = 0;
  for (const Node& child : node.content) depth = std::max(depth, depthOf(child));
  return depth + 1;
}

// Builds one Node tree from libyaml events. Collection starts push a Frame on stack_; ends pop it
// and attach the finished node to its parent or to root_. Aliases become counted deep copies of
// the anchored node. The class owns libyaml state and the current event, so copying is disabled,
// and Read consumes the stream from its start.
class Reader {
 public:
  // The parser reads the input's bytes in place, so the viewed text must outlive the Reader.
  explicit Reader(std::string_view input) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  }
  ~Reader() {
    // has_event_ prevents freeing an event that was never filled or that next already freed.
    if (has_event_) yaml_event_delete(&event_);
    yaml_parser_delete(&parser_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  Result<Node> Read();

 private:
  // id tells successive definitions of one name apart. open stays true from the anchor's start
  // until its node is complete, and until then node and depth are unset.
  struct Anchor {
    int id = 0;
    bool open = true;
    std::shared_ptr<const Node> node;
    std::size_t depth = 0;
  };
  // anchor_id is the id openAnchor returned for this collection, or 0 if it has no anchor.
  struct Frame {
    Node node;
    int anchor_id = 0;
  };

  bool next();
  Error syntaxError() const;
  Error depthError(const yaml_mark_t& mark) const;
  int openAnchor(const std::string& name);
  void closeAnchor(const Node& node, int id);
  Result<Node> expand(const std::string& name, const yaml_mark_t& mark);
  Status count(bool aliased);
  Status copyCounting(const Node& from, Node& to);
  void attach(Node node);
  Node scalarNode() const;
  Node collectionNode(NodeKind kind, const yaml_char_t* tag, std::string_view default_tag) const;

  yaml_parser_t parser_;
  yaml_event_t event_;
  bool has_event_ = false;
  std::vector<Frame> stack_;
  std::optional<Node> root_;
  // Keeps only the latest definition of each name; redefining a name replaces its entry.
  std::map<std::string, Anchor> anchors_;
  int last_anchor_id_ = 0;
  // decoded_ counts every node produced and aliased_ only those copied from aliases. count
  // compares the two as a ratio.
  double decoded_ = 0;
  double aliased_ = 0;
  // The first self-reference found. It is returned only after the root completes, so syntax errors
  // met while reading take precedence.
  std::optional<Error> deferred_;
};

// Frees the previous event before parsing the next, so at most one event is live. On failure
// has_event_ stays false and parser_ keeps the details syntaxError reads.
bool Reader::next() {
  if (has_event_) {
    yaml_event_delete(&event_);
    has_event_ = false;
  }
  if (!yaml_parser_parse(&parser_, &event_)) return false;
  has_event_ = true;
  return true;
}

// The line of a syntax error: the context's line when there is one, else
// the problem's; scanner positions are 0-based and parser positions are
// taken as they are, so both read as the decoder this mirrors reports them.
Error Reader::syntaxError() const {
  const bool scanner = parser_.error == YAML_SCANNER_ERROR;
  std::size_t line = 0;
  if (parser_.context_mark.line != 0) {
    line = parser_.context_mark.line + (scanner ? 1 : 0);
  } else if (parser_.problem_mark.line != 0) {
    line = parser_.problem_mark.line + (scanner ? 1 : 0);
  }
  std::string message = "yaml: ";
  if (line != 0) message += "line " + std::to_string(line) + ": ";
  message += parser_.problem != nullptr ? parser_.problem : "unknown problem parsing YAML content";
  return Error(message);
}

Error Reader::depthError(const yaml_mark_t& mark) const {
  std::string message = "yaml: ";
  if (mark.line != 0) message += "line " + std::to_string(mark.line + 1) + ": ";
  return Error(message + "exceeded max depth of " + std::to_string(kMaxDepth));
}

int Reader::openAnchor(const std::string& name) {
  // Nodes without an anchor get id 0. Otherwise a fresh open definition replaces any earlier one
  // under that name.
  if (name.empty()) return 0;
  Anchor& a = anchors_[name];
  a = Anchor{++last_anchor_id_, true, nullptr, 0};
  return a.id;
}

// An anchor refers to the node most recently defined under its name, even
// when that definition sits inside the node being closed.
void Reader::closeAnchor(const Node& node, int id) {
  if (id == 0) return;
  Anchor& a = anchors_[node.anchor];
  // A different id means the name was defined again inside this node, as in &o [&o 1], so the
  // inner definition stays current.
  if (a.id != id) return;
  a.open = false;
  // An immutable snapshot is kept because the node itself is moved into its parent after this
  // call.
  a.node = std::make_shared<const Node>(node);
  a.depth = depthOf(node);
}

Status Reader::count(bool aliased) {
  decoded_ += 1;
  if (aliased) aliased_ += 1;
  // Nothing is refused until more than 100 nodes are aliased and more than 1000 decoded. For
  // example, at 2000 decoded nodes the limit is about 0.9896, so the check trips once aliased_
  // exceeds about 1979.
  if (aliased_ > 100 && decoded_ > 1000 && aliased_ / decoded_ > allowedAliasRatio(decoded_)) {
    return Error("yaml: document contains excessive aliasing");
  }
  return {};
}

Status Reader::copyCounting(const Node& from, Node& to) {
  // Each copied node is counted before its children, so a huge expansion fails partway rather than
  // after the whole copy exists.
  CUECARD_TRY(count(true));
  to.kind = from.kind;
  to.tag = from.tag;
  to.value = from.value;
  to.style = from.style;
  // The copy keeps the anchor name and the anchored node's position, not the alias's position.
  to.anchor = from.anchor;
  to.line = from.line;
  to.column = from.column;
  to.content.resize(from.content.size());
  for (std::size_t i = 0; i < from.content.size(); ++i) {
    CUECARD_TRY(copyCounting(from.content[i], to.content[i]));
  }
  return {};
}

Result<Node> Reader::expand(const std::string& name, const yaml_mark_t& mark) {
  const auto it = anchors_.find(name);
  if (it == anchors_.end()) return Error("yaml: unknown anchor '" + name + "' referenced");
  const Anchor& a = it->second;
  if (a.open) {
    // Reported once the whole document has been read, as a decoder would.
    if (!deferred_) deferred_ = Error("yaml: anchor '" + name + "' value contains itself");
    // A null node with an empty value fills the alias slot so reading can continue and still
    // report later syntax errors first.
    Node placeholder = Node::Null();
    placeholder.value.clear();
    return placeholder;
  }
  // The depth is checked before copying. For example, 5001 open frames plus an anchored node 6000
  // levels deep gives 11001, which is refused.
  if (stack_.size() + a.depth > kMaxDepth) return depthError(mark);
  Node copy;
  CUECARD_TRY(copyCounting(*a.node, copy));
  return copy;
}

void Reader::attach(Node node) {
  // With no open collection the node is the document root, and setting root_ ends the loop in
  // Read.
  if (stack_.empty()) {
    root_ = std::move(node);
    return;
  }
  stack_.back().node.content.push_back(std::move(node));
}

Node Reader::scalarNode() const {
  const auto& s = event_.data.scalar;
  Node n;
  n.value.assign(reinterpret_cast<const char*>(s.value), s.length);
  n.style = styleOf(s.style);
  n.anchor = text(s.anchor);
  const std::string tag = text(s.tag);
  // The tag is chosen in this order: an explicit tag other than a lone "!"; str for any quoted or
  // block style; the merge tag for a plain "<<"; otherwise whatever ResolvePlain infers. So "! 12"
  // resolves as int while '10' stays a string.
  if (!tag.empty() && tag != "!") {
    n.tag = shortTag(tag);
  } else if (n.style != ScalarStyle::kPlain) {
    n.tag = std::string(kStrTag);
  } else if (n.value == "<<") {
    n.tag = std::string(kMergeTag);
  } else {
    n.tag = std::string(ResolvePlain(n.value).tag);
  }
  // libyaml marks are 0-based; nodes store 1-based lines and columns.
  n.line = static_cast<int>(event_.start_mark.line) + 1;
  n.column = static_cast<int>(event_.start_mark.column) + 1;
  return n;
}

Node Reader::collectionNode(NodeKind kind, const yaml_char_t* tag, std::string_view default_tag) const {
  Node n;
  n.kind = kind;
  const std::string t = text(tag);
  // An explicit tag other than a lone "!" wins, else the given default. The caller fills in the
  // anchor.
  n.tag = !t.empty() && t != "!" ? shortTag(t) : std::string(default_tag);
  n.line = static_cast<int>(event_.start_mark.line) + 1;
  n.column = static_cast<int>(event_.start_mark.column) + 1;
  return n;
}

Result<Node> Reader::Read() {
  if (!next()) return syntaxError();  // stream start
  // This event is the first document's start or, for a stream with no document, its end.
  if (!next()) return syntaxError();
  if (event_.type == YAML_STREAM_END_EVENT) {
    Node empty = Node::Null();
    empty.value.clear();
    return empty;
  }
  // The loop stops once the first top-level node is complete, so later documents are never parsed.
  while (!root_) {
    if (!next()) return syntaxError();
    switch (event_.type) {
      case YAML_SCALAR_EVENT: {
        CUECARD_TRY(count(false));
        Node n = scalarNode();
        const int id = openAnchor(n.anchor);
        closeAnchor(n, id);
        attach(std::move(n));
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        // The check runs before pushing, so exactly kMaxDepth nested collections are accepted and
        // one more is refused.
        if (stack_.size() >= kMaxDepth) return depthError(event_.start_mark);
        CUECARD_TRY(count(false));
        const bool seq = event_.type == YAML_SEQUENCE_START_EVENT;
        Node n = seq ? collectionNode(NodeKind::kSequence, event_.data.sequence_start.tag, kSeqTag)
                     : collectionNode(NodeKind::kMapping, event_.data.mapping_start.tag, kMapTag);
        n.anchor = text(seq ? event_.data.sequence_start.anchor : event_.data.mapping_start.anchor);
        const int id = openAnchor(n.anchor);
        stack_.push_back(Frame{std::move(n), id});
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        // Anchors close only when their collection ends, so an alias inside the collection finds
        // the anchor still open.
        closeAnchor(f.node, f.anchor_id);
        attach(std::move(f.node));
        break;
      }
      case YAML_ALIAS_EVENT: {
        auto n = expand(text(event_.data.alias.anchor), event_.start_mark);
        if (!n.ok()) return n.error();
        attach(std::move(n).value());
        break;
      }
      default:
        return Error("yaml: unexpected event in document");
    }
  }
  // Reading the document end still reports syntax errors that follow the root within this
  // document.
  if (!next()) return syntaxError();  // document end
  if (deferred_) return *deferred_;
  return std::move(*root_);
}

// Repeated keys anywhere in the tree, outer mappings first; the contents of
// a mapping with repeated keys are not examined, as a decoder stops there.
std::vector<std::string> allDuplicateKeys(const Node& root) {
  std::vector<std::string> problems;
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node* n = pending.back();
    pending.pop_back();
    if (n->IsMapping()) {
      auto found = DuplicateKeys(*n);
      if (!found.empty()) {
        problems.insert(problems.end(), found.begin(), found.end());
        continue;
      }
    }
    // Children are pushed in reverse so popping visits them in document order, which keeps
    // problems in document order.
    for (auto it = n->content.rbegin(); it != n->content.rend(); ++it) pending.push_back(&*it);
  }
  return problems;
}

}  // namespace

Result<Node> Parse(std::string_view text, const ParseOptions& options) {
  Result<Node> root = Reader(text).Read();
  // Repeated keys are checked only after a successful read and only when unique_keys is set.
  if (!root.ok() || !options.unique_keys) return root;
  const auto problems = allDuplicateKeys(*root);
  if (!problems.empty()) return UnmarshalError(problems);
  return root;
}

}  // namespace cuecard::base::yaml
