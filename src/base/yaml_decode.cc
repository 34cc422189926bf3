/*
 * Shares the bookkeeping of record decoders, which append line-numbered messages to problems_ and
 * keep going instead of stopping, and turns a node tree into untyped JSON. Helpers return false
 * when a value should be skipped; UntypedJSON recurses through mappings and sequences and returns
 * the first error it meets.
 */
#include "base/yaml_decode.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace cuecard::base::yaml {

bool RecordDecoder::String(const Node& node, std::string& out) {
  if (!node.IsScalar()) {
    typeError(node, "string");
    return false;
  }
  // A null scalar gives the empty string, not its written text such as "~".
  out = node.IsNull() ? std::string() : node.value;
  return true;
}

bool RecordDecoder::once(const Node& key_node, const std::string& key, std::string_view type, bool& seen) {
  // The first call for a field sets seen and returns true; any later call records the problem and
  // returns false so the caller skips that value.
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
  // Only scalars show their text: a 12-character value appears as `abcdefg...`, one of up to 10
  // characters appears whole.
  if (node.IsScalar()) {
    // Long scalars are cut to keep the message on one line.
    shown = node.value.size() > 10 ? " `" + node.value.substr(0, 7) + "...`" : " `" + node.value + "`";
  }
  std::string tag = node.tag;
  if (tag.empty()) tag = node.IsMapping() ? kMapTag : node.IsSequence() ? kSeqTag : kStrTag;
  problems_.push_back(fmt::format("line {}: cannot unmarshal {}{} into {}", node.line, tag, shown, type));
}


Result<JSONValue> UntypedJSON(const Node& node) {
  if (node.IsMapping()) {
    JSONValue object = JSONValue::object();
    for (std::size_t i = 0; i + 1 < node.content.size(); i += 2) {
      const Node& key = node.content[i];
      // A repeated key is assigned again below, so the object keeps its last value.
      if (!key.IsScalar() || (key.tag != kStrTag && key.tag != kMergeTag)) {
        return Error("json: unsupported type: map[interface {}]interface {}");
      }
      auto value = UntypedJSON(node.content[i + 1]);
      if (!value.ok()) return value.error();
      object[key.value] = std::move(value).value();
    }
    return object;
  }
  if (node.IsSequence()) {
    JSONValue array = JSONValue::array();
    for (const Node& item : node.content) {
      auto value = UntypedJSON(item);
      if (!value.ok()) return value.error();
      array.push_back(std::move(value).value());
    }
    return array;
  }
  if (node.IsNull()) return JSONValue();
  if (node.tag == kBoolTag) return JSONValue(*BoolValue(node));
  // Signed is tried before unsigned, so an integer above the signed range stays an integer; one
  // fitting neither falls through to the float path.
  if (node.tag == kIntTag) {
    if (auto integer = IntValue(node)) return JSONValue(*integer);
    if (auto uint = UintValue(node)) return JSONValue(*uint);
  }
  if (node.tag == kIntTag || node.tag == kFloatTag) {
    const double number = *FloatValue(node);
    if (std::isnan(number)) return Error("json: unsupported value: NaN");
    if (std::isinf(number))
      return Error(number > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf");
    return JSONValue(number);
  }
  return JSONValue(node.value);
}

}  // namespace cuecard::base::yaml
