#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace cuecard::render {

/// A parsed Mustache template; parse once, render many times.
class Template {
 public:
  /// What one node of a parsed template does.
  enum class NodeKind {
    kText,      ///< literal text
    kVariable,  ///< {{name}}, {{{name}}} or {{& name}}
    kSection,   ///< {{#name}} ... {{/name}}
    kInverted,  ///< {{^name}} ... {{/name}}
    kPartial,   ///< {{> name}}
  };

  /// One node. The nodes of a section body follow the section node and end
  /// before `end`, so a template is one flat vector.
  struct Node {
    NodeKind kind = NodeKind::kText;
    /// The text of kText; the name as written in the tag otherwise.
    std::string text;
    /// The name split at dots; empty for the implicit iterator ".".
    std::vector<std::string> path;
    /// kVariable: escape HTML (double-brace form).
    bool escape = false;
    /// kPartial: the white space before a standalone partial tag, put in
    /// front of every line of the partial.
    std::string indent;
    /// kSection and kInverted: the index just past the body.
    std::size_t end = 0;
  };

  Template() = default;
  explicit Template(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}

  const std::vector<Node>& nodes() const { return nodes_; }

 private:
  std::vector<Node> nodes_;
};

/// Parses a template. Standalone lines of section, inverted, closing,
/// comment, partial and set-delimiter tags are dropped whole. Fails with
/// "line N: unclosed tag", "line N: unclosed section %q",
/// "line N: unexpected closing tag %q",
/// "line N: closing tag %q does not match section %q",
/// "line N: empty tag" and "line N: invalid set-delimiter tag %q", where N
/// is the 1-based line of the offending tag.
base::Result<Template> ParseTemplate(std::string_view text);

/// How a template is rendered.
struct RenderOptions {
  /// Raw partial texts by name; a partial that is not there renders as
  /// empty text.
  const std::map<std::string, std::string, std::less<>>* partials = nullptr;
  /// A variable whose name cannot be resolved fails with
  /// "missing variable %q" (the name as written in the tag). A name that
  /// resolves to null is not missing; sections over missing names are
  /// simply false.
  bool strict = false;
  /// Double-brace variables write &, <, > and " as entities.
  bool escape_html = true;
};

/// Renders a parsed template against a JSON view. False values are false,
/// null, "", 0, an empty list and missing names; a list repeats a section
/// once per item, any other true value renders it once with the value on
/// top of the context stack. Numbers print in their shortest form ("85",
/// "1.21", "1e+21"); objects and lists interpolated as variables print as
/// compact JSON. Partials are parsed once per call; one that nests more
/// than 100 levels deep fails with "partial %q nested too deeply", and a
/// partial that does not parse fails with "partial %q: " and the parse
/// error.
base::Result<std::string> Render(const Template& tmpl, const base::JSONValue& view,
                                 const RenderOptions& options = {});

/// ParseTemplate followed by Render.
base::Result<std::string> RenderText(std::string_view text, const base::JSONValue& view,
                                     const RenderOptions& options = {});

}  // namespace cuecard::render
