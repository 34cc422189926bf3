#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/yaml.h"

namespace cuecard::base::yaml {

/// The shared part of decoding a node tree into records the way a reflective
/// decoder does: every problem is collected with its line and decoding goes
/// on past it; the caller fails with UnmarshalError(Problems()) if any was
/// found. Record decoders derive from it and add their own fields.
class RecordDecoder {
 public:
  const std::vector<std::string>& Problems() const { return problems_; }

 protected:
  /// Any scalar is taken as its text; null is the empty string.
  bool String(const Node& node, std::string& out);

  /// A field named twice in one mapping keeps its first value.
  bool once(const Node& key_node, const std::string& key, std::string_view type, bool& seen);

  /// Records the repeated keys of a mapping; true when there were any.
  bool duplicateKeys(const Node& mapping);

  /// Records that a node cannot become a value of the named type.
  void typeError(const Node& node, std::string_view type);

  std::vector<std::string> problems_;
};

/// The untyped value a node decodes to, as JSON: integers stay integers,
/// floats stay floats, timestamps stay text. A mapping with a key that is not
/// a string, and infinities and NaN, have no JSON form and fail with the
/// encoder's message ("json: unsupported type: ...", "json: unsupported
/// value: ...").
[[nodiscard]] Result<JSONValue> UntypedJSON(const Node& node);

}  // namespace cuecard::base::yaml
