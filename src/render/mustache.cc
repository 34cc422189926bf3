/*
 * Parses Mustache templates into a flat list of nodes and renders them against a JSON view. A
 * section node records in end the index just past its body, so the renderer skips or repeats a
 * body by index range without building a tree. Renderer keeps a stack of context values for name
 * lookup and pushes each section's value, or each array item, while the body renders. Partials are
 * parsed on first use and cached by name and indentation. RenderText is ParseTemplate followed by
 * Render.
 */
#include "render/mustache.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <utility>

#include "base/text.h"

namespace cuecard::render {
namespace {

using base::Error;
using base::JSONValue;
using base::Result;
using base::Status;
using Node = Template::Node;
using NodeKind = Template::NodeKind;

// Bounds how deeply partials may nest, so a partial that includes itself ends in an error instead
// of endless recursion.
constexpr int kMaxPartialDepth = 100;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Trims blanks and line breaks at both ends of a tag's content, so "{{ name }}" and "{{name}}"
// name the same value.
std::string_view trimTag(std::string_view s) {
  while (!s.empty() && (isBlank(s.front()) || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (isBlank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Splits a dotted name into parts: "a.b.c" gives a, b, c, and "." gives an empty path, which
// lookup reads as the current context; "a..b" yields an empty middle part.
std::vector<std::string> splitPath(std::string_view name) {
  std::vector<std::string> path;
  if (name == ".") return path;
  for (;;) {
    const std::size_t dot = name.find('.');
    path.emplace_back(name.substr(0, dot));
    if (dot == std::string_view::npos) return path;
    name.remove_prefix(dot + 1);
  }
}

// Reads a template left to right. Text up to each tag becomes a text node;
// whether a tag stands alone on its line decides whether the white space
// around it and its line break are kept, so that decision is made before
// the text in front of the tag is emitted.
class Parser {
 public:
  explicit Parser(std::string_view src) : src_(src) {}

  // The search always uses the delimiters in force at that point, so a set-delimiter tag changes
  // how the rest of the source is scanned. A section still open at the end is reported at the line
  // of its opening tag.
  Result<Template> Parse() {
    for (;;) {
      const std::size_t open = src_.find(open_, pos_);
      if (open == std::string_view::npos) break;
      CUECARD_TRY(tag(open));
    }
    addText(src_.substr(pos_));
    if (!sections_.empty()) {
      const Section& s = sections_.back();
      return lineError(s.offset, "unclosed section " + base::Quote(nodes_[s.node].text));
    }
    return Template(std::move(nodes_));
  }

 private:
  // An open section: the index of its node, plus the source offset of its tag for error messages.
  struct Section {
    std::size_t node;
    std::size_t offset;
  };

  Error lineError(std::size_t offset, std::string_view what) const {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < src_.size(); ++i) {
      if (src_[i] == '\n') ++line;
    }
    return Error("line " + std::to_string(line) + ": " + std::string(what));
  }

  // Empty text adds no node and leaves the join state unchanged.
  void addText(std::string_view text) {
    if (text.empty()) return;
    // Text around a comment or a delimiter change joins one node, but never
    // across the end of a section body.
    if (text_open_) {
      nodes_.back().text.append(text);
      return;
    }
    Node n;
    n.text = std::string(text);
    nodes_.push_back(std::move(n));
    text_open_ = true;
  }

  // Handles the tag whose opening delimiter starts at `open`.
  Status tag(std::size_t open) {
    // Blanks between the delimiter and a sigil are skipped, so "{{ #x}}" still opens a section.
    std::size_t p = open + open_.size();
    while (p < src_.size() && isBlank(src_[p])) ++p;
    // Any character other than the listed sigils belongs to a variable name, so p stays on it.
    char sigil = p < src_.size() ? src_[p] : '\0';
    std::string close = close_;
    switch (sigil) {
      case '{':
        // A triple mustache closes with } before the normal closing delimiter, so {{{x}}} reads
        // the name x.
        close = "}" + close_;
        [[fallthrough]];
      case '&':
      case '#':
      case '^':
      case '/':
      case '!':
      case '>':
      case '=':
        ++p;
        break;
      default:
        sigil = '\0';
    }
    // A set-delimiter tag ends with = before the closing delimiter, and the search for it still
    // uses the old delimiters.
    if (sigil == '=') close = "=" + close_;
    const std::size_t close_at = src_.find(close, p);
    // The error points at the line of the opening delimiter.
    if (close_at == std::string_view::npos) return lineError(open, "unclosed tag");
    const std::string_view content = src_.substr(p, close_at - p);
    std::size_t after = close_at + close.size();

    // A tag stands alone when only blanks share its line with it.
    std::size_t line_start = open;
    while (line_start > 0 && src_[line_start - 1] != '\n') --line_start;
    bool standalone = false;
    std::size_t line_end = after;
    // Variables, whether plain, triple or &, never stand alone. Any other tag stands alone only
    // when no earlier tag ended on its line, only blanks come before it, and only blanks follow it
    // up to a line break or the end of the source.
    if (sigil != '\0' && sigil != '{' && sigil != '&' && last_tag_end_ <= line_start) {
      standalone = true;
      for (std::size_t i = line_start; i < open; ++i) {
        if (!isBlank(src_[i])) standalone = false;
      }
      while (line_end < src_.size() && isBlank(src_[line_end])) ++line_end;
      // A CRLF is consumed whole, and a tag with nothing after it at the end of the source also
      // stands alone.
      if (line_end < src_.size() && src_.compare(line_end, 2, "\r\n") == 0) {
        line_end += 2;
      } else if (line_end < src_.size() && src_[line_end] == '\n') {
        line_end += 1;
      } else if (line_end != src_.size()) {
        standalone = false;
      }
    }
    // For a standalone tag, the blanks in front of it go with it: the text stops at the start of
    // the line. For example, "  {{#a}}\nx" emits nothing before the section and continues at x.
    addText(src_.substr(pos_, (standalone ? line_start : open) - pos_));
    if (standalone) after = line_end;
    pos_ = after;
    // A second tag on the same line then starts before last_tag_end_ and cannot stand alone; after
    // a standalone tag, the next line starts exactly at last_tag_end_.
    last_tag_end_ = after;

    // Comments are dropped entirely; set-delimiter tags get the untrimmed content and are checked
    // in setDelimiters.
    const std::string_view name = trimTag(content);
    switch (sigil) {
      case '!':
        return {};
      case '=':
        return setDelimiters(open, content);
      case '/':
        return closeSection(open, name);
      default:
        break;
    }
    // Sections, partials and variables need a name; comments, delimiter changes and closing tags
    // return before this check.
    if (name.empty()) return lineError(open, "empty tag");
    Node n;
    n.text = std::string(name);
    switch (sigil) {
      case '#':
      case '^':
        n.kind = sigil == '#' ? NodeKind::kSection : NodeKind::kInverted;
        n.path = splitPath(name);
        // The index is taken before the push, so it is the index of this section's node.
        sections_.push_back({nodes_.size(), open});
        break;
      case '>':
        n.kind = NodeKind::kPartial;
        // A standalone partial keeps the blanks before it as indentation for every line it
        // renders.
        if (standalone) n.indent = std::string(src_.substr(line_start, open - line_start));
        break;
      default:
        n.kind = NodeKind::kVariable;
        n.path = splitPath(name);
        // Only the plain {{x}} form escapes; {{{x}}} and {{&x}} do not.
        n.escape = sigil == '\0';
        break;
    }
    nodes_.push_back(std::move(n));
    // Text after any tag starts a new node.
    text_open_ = false;
    return {};
  }

  // Closes the innermost open section, which must have the same trimmed name. Its end becomes the
  // index of the next node, so the body is every node strictly between the section node and end.
  Status closeSection(std::size_t open, std::string_view name) {
    if (sections_.empty()) return lineError(open, "unexpected closing tag " + base::Quote(name));
    const Section s = sections_.back();
    if (nodes_[s.node].text != name) {
      return lineError(open, "closing tag " + base::Quote(name) + " does not match section " +
                                 base::Quote(nodes_[s.node].text));
    }
    sections_.pop_back();
    nodes_[s.node].end = nodes_.size();
    // Otherwise text after the closing tag would join the body's last text and render only when
    // the body does.
    text_open_ = false;
    return {};
  }

  // {{=<% %>=}}: two delimiters separated by white space, neither holding
  // white space or "=".
  Status setDelimiters(std::size_t open, std::string_view content) {
    // The content is trimmed, split at the first blank, and the rest trimmed again, so "{{= <% %>
    // =}}" sets <% and %>; "a b c" fails because its second part holds a blank.
    const std::string_view spec = trimTag(content);
    std::size_t gap = 0;
    while (gap < spec.size() && !isBlank(spec[gap])) ++gap;
    const std::string_view first = spec.substr(0, gap);
    const std::string_view second = trimTag(spec.substr(gap));
    const auto valid = [](std::string_view d) {
      if (d.empty()) return false;
      for (char c : d) {
        if (isBlank(c) || c == '=' || c == '\r' || c == '\n') return false;
      }
      return true;
    };
    if (!valid(first) || !valid(second)) {
      return lineError(open, "invalid set-delimiter tag " + base::Quote(content));
    }
    // The new delimiters take effect at the next search in Parse.
    open_ = std::string(first);
    close_ = std::string(second);
    return {};
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  std::size_t last_tag_end_ = 0;
  bool text_open_ = false;  // the last node is text that more text may join
  std::string open_ = "{{";
  std::string close_ = "}}";
  std::vector<Node> nodes_;
  std::vector<Section> sections_;
};

// The default text form of a double: shortest round-trip digits, in
// exponent form when the decimal exponent is below -4 or at least 21.
void appendDouble(std::string& out, double v) {
  // NaN and the infinities have no digits for the steps below, so they get fixed words.
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "+Inf" : "-Inf";
    return;
  }
  char buf[64];
  // Scientific form without a precision gives the shortest digits that read back as the same
  // double, such as 1.5e+02 for 150.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  if (mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  // Mantissa digits without the point: "d" or "d.ddd".
  char digits[32];
  std::size_t n = 0;
  for (char c : mantissa) {
    if (c != '.') digits[n++] = c;
  }
  int exponent = 0;
  const char* exp_first = sci.data() + e + 1;
  if (*exp_first == '+') ++exp_first;
  // The + is dropped first because from_chars accepts a leading minus but not a plus.
  std::from_chars(exp_first, sci.data() + sci.size(), exponent);
  // For example, 1e21 prints as 1e+21 and 0.00001 as 1e-05, with at least two exponent digits.
  if (exponent < -4 || exponent >= 21) {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, n - 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    const int mag = std::abs(exponent);
    if (mag < 10) out.push_back('0');
    char exp_buf[8];
    const auto exp_res = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, mag);
    out.append(exp_buf, exp_res.ptr);
    return;
  }
  // For example, 150 has digits 15 and exponent 2, so point is 3 and it prints as 15 plus one
  // zero; 0.0015 has point -2 and prints as 0. then 00 then 15.
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits, n);
    return;
  }
  const auto whole = static_cast<std::size_t>(point);
  out.append(digits, std::min(n, whole));
  if (n <= whole) {
    out.append(whole - n, '0');
    return;
  }
  // For example, 1.25 has digits 125 and point 1, so it prints as 1.25.
  out.push_back('.');
  out.append(digits + whole, n - whole);
}

template <typename Int>
void appendInteger(std::string& out, Int v) {
  // 24 characters fit the longest 64-bit value together with its sign.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// Appends the text with &, <, > and " as entities, copying the runs in
// between whole.
void appendEscaped(std::string& out, std::string_view text) {
  // The apostrophe is not among the escaped characters.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      default:
        continue;
    }
    out.append(text, run, i - run);
    out += entity;
    run = i + 1;
  }
  out.append(text, run);
}

// Decides whether a section is skipped and whether an inverted section shows. Missing, null,
// false, an empty string, zero of any number kind and an empty array are falsy; any object, even
// an empty one, is not.
bool isFalsy(const JSONValue* v) {
  if (v == nullptr) return true;
  switch (v->type()) {
    case JSONValue::value_t::null:
      return true;
    case JSONValue::value_t::boolean:
      return !v->get<bool>();
    case JSONValue::value_t::string:
      return v->get_ref<const std::string&>().empty();
    case JSONValue::value_t::number_integer:
      return v->get<std::int64_t>() == 0;
    case JSONValue::value_t::number_unsigned:
      return v->get<std::uint64_t>() == 0;
    case JSONValue::value_t::number_float:
      return v->get<double>() == 0;
    case JSONValue::value_t::array:
      return v->empty();
    default:
      return false;
  }
}

// Anything that is not an object has no members, so a dotted name that passes through an array or
// a scalar finds nothing.
const JSONValue* member(const JSONValue& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  // Linear, like the ordered object itself, but without building a key.
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (it.key() == key) return &it.value();
  }
  return nullptr;
}

class Renderer {
 public:
  // The view is the outermost context; the renderer keeps only a pointer to it and a reference to
  // the options, so both must outlive it.
  Renderer(const JSONValue& view, const RenderOptions& options) : options_(options) {
    stack_.push_back(&view);
  }

  // Partials are rendered through this too, against the same context stack.
  Status Run(const Template& tmpl, std::string& out) {
    return renderRange(tmpl.nodes(), 0, tmpl.nodes().size(), out);
  }

 private:
  // The first name part is looked up from the innermost context outwards;
  // the rest must follow from the value found there.
  const JSONValue* lookup(const std::vector<std::string>& path) const {
    // An empty path, from ".", means the innermost context itself.
    if (path.empty()) return stack_.back();
    const JSONValue* v = nullptr;
    // Lookup stops at the first context that has the first part, even if the later parts then
    // fail: with {a:{}} inside {a:{b:1}}, a.b finds nothing.
    for (auto it = stack_.rbegin(); it != stack_.rend() && v == nullptr; ++it) v = member(**it, path[0]);
    for (std::size_t i = 1; i < path.size() && v != nullptr; ++i) v = member(*v, path[i]);
    return v;
  }

  // Numbers and booleans hold no character that escaping would change, so
  // only strings and JSON text go through it.
  void appendValue(std::string& out, const JSONValue& v, bool escape) {
    switch (v.type()) {
      case JSONValue::value_t::string: {
        const std::string& text = v.get_ref<const std::string&>();
        if (escape) {
          appendEscaped(out, text);
        } else {
          out += text;
        }
        return;
      }
      case JSONValue::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
      case JSONValue::value_t::number_integer:
        appendInteger(out, v.get<std::int64_t>());
        return;
      case JSONValue::value_t::number_unsigned:
        appendInteger(out, v.get<std::uint64_t>());
        return;
      case JSONValue::value_t::number_float:
        appendDouble(out, v.get<double>());
        return;
      case JSONValue::value_t::object:
      case JSONValue::value_t::array: {
        // HTML escaping is off in the encoder so that escape alone decides; a failed encoding
        // prints nothing.
        auto json = base::EncodeJSON(v, {.escape_html = false});
        if (!json.ok()) return;
        if (escape) {
          appendEscaped(out, *json);
        } else {
          out += *json;
        }
        return;
      }
      default:  // null and the library's internal kinds print nothing
        return;
    }
  }

  Status renderRange(const std::vector<Node>& nodes, std::size_t begin, std::size_t end, std::string& out) {
    for (std::size_t i = begin; i < end;) {
      const Node& n = nodes[i];
      switch (n.kind) {
        case NodeKind::kText:
          out += n.text;
          ++i;
          break;
        case NodeKind::kVariable: {
          const JSONValue* v = lookup(n.path);
          if (v == nullptr) {
            // A missing value prints nothing, unless strict is set, in which case rendering stops
            // with an error.
            if (options_.strict) return Error("missing variable " + base::Quote(n.text));
          } else {
            // Escaping needs both the plain tag form and the escape_html option.
            appendValue(out, *v, n.escape && options_.escape_html);
          }
          ++i;
          break;
        }
        case NodeKind::kSection:
          CUECARD_TRY(section(nodes, i, out));
          // section renders the body itself, and the loop then jumps past the body using end.
          i = n.end;
          break;
        case NodeKind::kInverted:
          // An inverted body renders once, in the current context, and only when the value is
          // falsy.
          if (isFalsy(lookup(n.path))) CUECARD_TRY(renderRange(nodes, i + 1, n.end, out));
          i = n.end;
          break;
        case NodeKind::kPartial:
          CUECARD_TRY(partial(n, out));
          ++i;
          break;
      }
    }
    return {};
  }

  // An array renders the body once per item, with the item as context; any other truthy value
  // renders it once, with that value as context.
  Status section(const std::vector<Node>& nodes, std::size_t at, std::string& out) {
    const Node& n = nodes[at];
    const JSONValue* v = lookup(n.path);
    if (isFalsy(v)) return {};
    if (v->is_array()) {
      for (const JSONValue& item : *v) {
        stack_.push_back(&item);
        // The item is popped before any failure is returned, so the stack is as it was whichever
        // way the body ends.
        Status s = renderRange(nodes, at + 1, n.end, out);
        stack_.pop_back();
        CUECARD_TRY(std::move(s));
      }
      return {};
    }
    stack_.push_back(v);
    Status s = renderRange(nodes, at + 1, n.end, out);
    stack_.pop_back();
    return s;
  }

  Status partial(const Node& n, std::string& out) {
    // With no partial map or an unknown name, the partial renders nothing instead of failing.
    if (options_.partials == nullptr) return {};
    const auto found = options_.partials->find(n.text);
    if (found == options_.partials->end()) return {};
    // Checked before parsing, so a partial that includes itself fails at depth 100 with its own
    // name in the message.
    if (depth_ >= kMaxPartialDepth) return Error("partial " + base::Quote(n.text) + " nested too deeply");
    // The same partial at another indentation is another text, so the
    // indentation is part of the cache key.
    std::string key = n.text;
    // The NUL separates the name from the indentation, so different pairs cannot form the same
    // key.
    key.push_back('\0');
    key += n.indent;
    auto cached = cache_.find(key);
    if (cached == cache_.end()) {
      // The indentation is applied to the partial's source before parsing, so every text line in
      // it gets the indentation.
      auto parsed = ParseTemplate(n.indent.empty() ? std::string_view(found->second)
                                                   : indented(found->second, n.indent));
      // A parse error is wrapped with the partial's name and nothing is cached, so each later use
      // parses it again.
      if (!parsed.ok())
        return parsed.error().WrapText("partial " + base::Quote(n.text) + ": " + parsed.error().Text());
      cached = cache_.emplace(std::move(key), std::make_unique<Template>(std::move(*parsed))).first;
    }
    // depth_ counts only the partials that are rendering right now.
    ++depth_;
    Status s = Run(*cached->second, out);
    --depth_;
    return s;
  }

  // Puts the indentation in front of every line of the text; a final line
  // break starts no new line.
  std::string indented(std::string_view text, std::string_view indent) {
    std::string result;
    result.reserve(text.size() + indent.size());
    bool line_start = true;
    for (char c : text) {
      // For example, "a\nb\n" with indent "  " gives "  a\n  b\n".
      if (line_start) result += indent;
      result.push_back(c);
      line_start = c == '\n';
    }
    return result;
  }

  const RenderOptions& options_;
  std::vector<const JSONValue*> stack_;
  // Holds parsed partials for the life of this renderer, so one Render parses each name and
  // indentation pair once.
  std::unordered_map<std::string, std::unique_ptr<Template>> cache_;
  int depth_ = 0;
};

}  // namespace

// Parse errors name the 1-based line of the tag at fault.
Result<Template> ParseTemplate(std::string_view text) {
  return Parser(text).Parse();
}

// Each call builds a new renderer, so partials are parsed again on every Render.
Result<std::string> Render(const Template& tmpl, const JSONValue& view, const RenderOptions& options) {
  std::string out;
  Renderer renderer(view, options);
  CUECARD_TRY(renderer.Run(tmpl, out));
  return out;
}

// A parse error is returned as is, before anything renders.
Result<std::string> RenderText(std::string_view text, const JSONValue& view, const RenderOptions& options) {
  auto tmpl = ParseTemplate(text);
  if (!tmpl.ok()) return tmpl.error();
  return Render(*tmpl, view, options);
}

}  // namespace cuecard::render
