/*
 * Writes a prompt version out as a directory: template files under files/, plus JSON and YAML side
 * files, each written atomically through writeDumpFile. The recursive toNode turns JSON values
 * into YAML nodes with sorted keys and double numbers. It is shared by dumpYAML and the
 * model-config section. writeDump creates files/ first, then writes in a fixed order, counting
 * each file and stopping at the first error.
 */
#include "cli/dump_write.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/fs.h"
#include "base/text.h"
#include "base/yaml.h"
#include "generator/structured.h"

namespace cuecard::cli {
namespace {

using base::Error;
using base::JSONValue;
namespace yaml = base::yaml;

// The YAML node of a JSON value: numbers as doubles, object keys in the
// writer's sorted order.
base::Result<yaml::Node> toNode(const JSONValue& value) {
  // Keys are collected and sorted with NaturalLess, so the YAML does not depend on the JSON
  // library's key order.
  if (value.is_object()) {
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end(),
              [](const std::string& a, const std::string& b) { return yaml::NaturalLess(a, b); });
    yaml::Node mapping = yaml::Node::Mapping();
    for (const std::string& key : keys) {
      auto item = toNode(value.at(key));
      if (!item.ok()) return item.error();
      mapping.Add(key, std::move(item).value());
    }
    return mapping;
  }
  if (value.is_array()) {
    yaml::Node sequence = yaml::Node::Sequence();
    for (const JSONValue& item : value) {
      auto node = toNode(item);
      if (!node.ok()) return node.error();
      sequence.Append(std::move(node).value());
    }
    return sequence;
  }
  if (value.is_string()) return yaml::Node::String(value.get<std::string>());
  if (value.is_boolean()) return yaml::Node::Bool(value.get<bool>());
  // Every number, integer or not, is read as a double, so integers and fractions take the same
  // path.
  if (value.is_number()) return yaml::Node::Float(value.get<double>());
  // Raw JSON text is reparsed with numbers as doubles and converted again. A parse failure ends
  // the whole conversion.
  if (base::IsRawJSON(value)) {
    auto parsed = base::ParseJSON(base::RawJSONText(value), base::JSONNumbers::kDoubles);
    if (!parsed.ok()) return parsed.error();
    return toNode(*parsed);
  }
  // Anything left over, including null, becomes a YAML null.
  return yaml::Node::Null();
}

// Both separators are checked, so a name such as a/b or a\b is refused rather than written into a
// subdirectory.
bool hasPathSeparator(std::string_view name) {
  return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos;
}

}  // namespace

base::Status writeDumpFile(const std::string& path, std::string_view data) {
  auto written = base::WriteFileAtomic(path, data, 0644);
  if (!written.ok()) return written.error().Wrap("writing " + path);
  return {};
}

// Non-object metadata gives an empty object. Example: {"team":{"value":"x","src":"y"},"n":1}
// flattens to {"team":"x","n":1}.
JSONValue flattenMetadata(const JSONValue& metadata) {
  JSONValue flat = JSONValue::object();
  if (!metadata.is_object()) return flat;
  for (auto it = metadata.begin(); it != metadata.end(); ++it) {
    const JSONValue& value = it.value();
    if (value.is_object() && value.contains("value")) {
      flat[it.key()] = value.at("value");
    } else {
      flat[it.key()] = value;
    }
  }
  return flat;
}

base::Result<std::string> dumpYAML(const JSONValue& value) {
  auto node = toNode(value);
  if (!node.ok()) return node.error();
  return yaml::Emit(*node, {.indent = 4});
}

base::Result<int> writeDump(const std::string& dir, const userapi::PromptVersion& version,
                            const std::string& eval_yaml, const std::vector<userapi::PromptToolPin>& pins) {
  int count = 0;
  const std::string files_dir = dir + "/files";
  if (auto made = base::MkdirAll(files_dir, 0755); !made.ok())
    return made.error().Wrap("creating " + files_dir);

  for (const userapi::PromptFile& file : version.Files) {
    // The check runs before each write, so files written before a bad name stay on disk when the
    // error returns.
    if (hasPathSeparator(file.Name)) {
      return Error("file name " + base::Quote(file.Name) + " contains a path separator; refusing to write");
    }
    // Example: a YAML file named intro becomes files/intro.yaml.mustache, while any other format
    // gives files/intro.mustache.
    const std::string suffix = file.Format == "YAML" ? ".yaml.mustache" : ".mustache";
    CUECARD_TRY(writeDumpFile(files_dir + "/" + file.Name + suffix, file.Content));
    ++count;
  }

  if (version.HasOutputSchema()) {
    // Sorted keys, two-space indentation and a trailing newline make repeated dumps of the same
    // schema produce the same text.
    auto schema =
        base::EncodeJSON(version.OutputSchema, {.indent = "  ", .escape_html = true, .sort_keys = true});
    if (!schema.ok()) return schema.error().Wrap("encoding output schema");
    CUECARD_TRY(writeDumpFile(dir + "/output-schema.json", *schema + "\n"));
    ++count;
  }

  if (version.DecisionSpec) {
    auto json = version.DecisionSpec->MarshalJSON();
    if (!json.ok()) return json.error().Wrap("encoding decision spec");
    auto text = generator::JSONToYAML(*json);
    if (!text.ok()) return text.error().Wrap("encoding decision spec");
    // The header in kDecisionHeader is prepended to the converted YAML.
    CUECARD_TRY(writeDumpFile(dir + "/decision.yaml", std::string(kDecisionHeader) + *text));
    ++count;
  }

  // README.md and metadata.yaml are always written, even when their content is empty.
  CUECARD_TRY(writeDumpFile(dir + "/README.md", version.Readme));
  ++count;

  auto metadata = dumpYAML(flattenMetadata(version.Metadata));
  if (!metadata.ok()) return metadata.error().Wrap("encoding metadata");
  CUECARD_TRY(writeDumpFile(dir + "/metadata.yaml", *metadata));
  ++count;

  if (version.ModelConfig) {
    yaml::Node config = yaml::Node::Mapping();
    // The provider name is lowercased. The model name is kept as it is.
    config.Add("provider", yaml::Node::String(base::ToLower(version.ModelConfig->Provider)));
    config.Add("model", yaml::Node::String(version.ModelConfig->Model));
    // Non-object parameters are replaced by an empty mapping, so the parameters key is always
    // present.
    auto parameters = toNode(version.ModelConfig->Parameters.is_object() ? version.ModelConfig->Parameters
                                                                         : JSONValue::object());
    if (!parameters.ok()) return parameters.error().Wrap("encoding model config");
    config.Add("parameters", std::move(parameters).value());
    CUECARD_TRY(writeDumpFile(dir + "/model-config.yaml", yaml::Emit(config, {.indent = 4})));
    ++count;
  }

  // A trailing newline is added only when the text lacks one.
  CUECARD_TRY(writeDumpFile(dir + "/eval.yaml", eval_yaml.ends_with('\n') ? eval_yaml : eval_yaml + "\n"));
  ++count;

  // tools.yaml is written even with no pins, and then holds an empty tools list.
  yaml::Node list = yaml::Node::Sequence();
  for (const userapi::PromptToolPin& pin : pins) {
    yaml::Node entry = yaml::Node::Mapping();
    entry.Add("alias", yaml::Node::String(pin.Alias));
    entry.Add("ref", yaml::Node::String(pin.ToolVersion.Tool.Ref()));
    entry.Add("status", yaml::Node::String(pin.ToolVersion.Status));
    entry.Add("version", yaml::Node::String(pin.ToolVersion.Version));
    list.Append(std::move(entry));
  }
  yaml::Node tools = yaml::Node::Mapping();
  tools.Add("tools", std::move(list));
  CUECARD_TRY(writeDumpFile(dir + "/tools.yaml", yaml::Emit(tools, {.indent = 4})));
  ++count;
  // Example: two templates, an output schema, no decision spec and no model config give
  // 2+1+1+1+1+1 = 7, counting README, metadata, eval and tools.
  return count;
}

}  // namespace cuecard::cli
