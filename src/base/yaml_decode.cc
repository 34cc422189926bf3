#include "base/yaml_decode.h"

#include <fmt/format.h>

namespace cuecard::base::yaml {

bool RecordDecoder::String(const Node& node, std::string& out) {
  if (!node.IsScalar()) {
    typeError(node, "string");
    return false;
  }
  out = node.IsNull() ? std::string() : node.value;
  return true;
}

bool RecordDecoder::once(const Node& key_node, const std::string& key, std::string_view type, bool& seen) {
  if (seen) {
    problems_.push_back(fmt::format("line {}: field {} already set in type {}", key_node.line, key, type));
    return false;
  }
  seen = true;
  return true;
}

bool RecordDecoder::duplicateKeys(const Node& mapping) {
  auto repeated = DuplicateKeys(mapping);
  problems_.insert(problems_.end(), repeated.begin(), repeated.end());
  return !repeated.empty();
}

void RecordDecoder::typeError(const Node& node, std::string_view type) {
  std::string shown;
  if (node.IsScalar()) {
    // Long scalars are cut to keep the message on one line.
    shown = node.value.size() > 10 ? " `" + node.value.substr(0, 7) + "...`" : " `" + node.value + "`";
  }
  std::string tag = node.tag;
  if (tag.empty()) tag = node.IsMapping() ? kMapTag : node.IsSequence() ? kSeqTag : kStrTag;
  problems_.push_back(fmt::format("line {}: cannot unmarshal {}{} into {}", node.line, tag, shown, type));
}

}  // namespace cuecard::base::yaml
