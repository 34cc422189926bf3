/*
 * Changes the metadata object of one tool version, either replacing it wholesale from a YAML or
 * JSON file or patching single keys from typed flags. Flag values become an ordered list of
 * patches, which are applied to the version's current metadata fetched from the registry; a file
 * is parsed into a fresh object instead. Either way keys are sorted before the single update call,
 * and the two sources may not be combined.
 */
#include <fmt/format.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "base/yaml.h"
#include "base/yaml_decode.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_toolschema.h"
#include "cli/toolref.h"
#include "cli/values.h"
#include "userapi/tools.h"

namespace cuecard::cli {
namespace {

using base::Error;
using base::JSONValue;
namespace yaml = base::yaml;

// The top level of a metadata file: a mapping whose keys are read as text;
// no document at all is an empty mapping.
class MetadataObjectDecoder : public yaml::RecordDecoder {
 public:
  // Keys and values alternate in content, so a mapping's children pair up as key0, value0, key1,
  // value1; a trailing unpaired node is skipped by the i + 1 bound. The value pointers point into
  // root, which must outlive out.
  void Decode(const yaml::Node& root, std::vector<std::pair<std::string, const yaml::Node*>>& out) {
    // An empty file or a null document yields no members, hence an empty object.
    if (root.IsNull()) return;
    // A list or scalar at the top is recorded as a problem against the target type text, which the
    // caller turns into an error.
    if (!root.IsMapping()) return typeError(root, "map[string]interface {}");
    for (std::size_t i = 0; i + 1 < root.content.size(); i += 2) {
      std::string key;
      // A key that String cannot read as text is left out of the members.
      if (!String(root.content[i], key)) continue;
      out.emplace_back(std::move(key), &root.content[i + 1]);
    }
  }
};


// The typed value of one --integer, --float or --boolean flag value.
base::Result<JSONValue> typedValue(std::string_view flag, const std::string& text, const std::string& value) {
  // Every error starts with the flag, the whole KEY=VALUE word and the quoted value, e.g.
  // --integer n=1.5: "1.5".
  const std::string prefix = fmt::format("--{} {}: {}", flag, text, base::Quote(value));
  if (flag == "integer") {
    auto number = parseDecimalInt(value);
    if (!number.ok()) return Error(prefix + " is not an integer");
    return JSONValue(*number);
  }
  if (flag == "float") {
    auto number = parseFloatValue(value);
    // Infinities and NaN have no JSON form, so they are refused here rather
    // than by the registry call.
    if (!number.ok() || !std::isfinite(*number)) return Error(prefix + " is not a number");
    return JSONValue(*number);
  }
  // Any flag name other than integer or float is read as a boolean.
  auto flag_value = ParseBool(value);
  if (!flag_value.ok()) return Error(prefix + " is not true or false");
  return JSONValue(*flag_value);
}

}  // namespace

base::Result<KeyValue> splitMetadataKV(std::string_view text) {
  // A word is split at its first '=', so note=a=b sets note to a=b; an empty key or a word without
  // '=' fails with expected KEY=VALUE.
  return splitKV(text);
}

base::Result<std::vector<metadataPatch>> collectMetadataPatches(const CommandContext& cmd) {
  std::vector<metadataPatch> patches;
  // Patches are gathered in a fixed flag order, --string, --integer, --float, --boolean, then
  // --delete, not in command-line order; the first bad word ends the collection with its error.
  for (const std::string& text : cmd.Strings("string")) {
    auto kv = splitMetadataKV(text);
    if (!kv.ok()) return kv.error();
    // --string values stay text even when they look like numbers.
    patches.push_back({kv->key, JSONValue(kv->value)});
  }
  for (std::string_view flag : {"integer", "float", "boolean"}) {
    for (const std::string& text : cmd.Strings(flag)) {
      auto kv = splitMetadataKV(text);
      if (!kv.ok()) return kv.error();
      auto value = typedValue(flag, text, kv->value);
      if (!value.ok()) return value.error();
      patches.push_back({kv->key, std::move(value).value()});
    }
  }
  for (const std::string& key : cmd.Strings("delete")) {
    if (key.empty()) return Error("--delete requires a key name");
    // A removal carries a null value with remove set.
    patches.push_back({key, JSONValue(), true});
  }
  return patches;
}

JSONValue applyMetadataPatches(const JSONValue& metadata, const std::vector<metadataPatch>& patches) {
  // Missing or non-object metadata, such as null, starts from an empty object.
  JSONValue object = metadata.is_object() ? metadata : JSONValue::object();
  // Patches apply in order, so a later patch on the same key wins: setting a and then deleting a
  // leaves a absent, and erasing a missing key changes nothing.
  for (const metadataPatch& patch : patches) {
    if (patch.remove) {
      object.erase(patch.key);
    } else {
      object[patch.key] = patch.value;
    }
  }
  return object;
}

base::Result<JSONValue> parseToolMetadataFile(std::string_view text) {
  auto root = yaml::Parse(text);
  // Every failure from here on carries the same prefix, whichever step refused the file; JSON text
  // is read by the YAML parser too.
  if (!root.ok()) return root.error().Wrap("expected a YAML or JSON object");
  std::vector<std::pair<std::string, const yaml::Node*>> members;
  MetadataObjectDecoder decoder;
  decoder.Decode(*root, members);
  // All problems the decoder recorded, such as a top-level list or a repeated key, are reported
  // together.
  if (!decoder.Problems().empty()) {
    return yaml::UnmarshalError(decoder.Problems()).Wrap("expected a YAML or JSON object");
  }
  JSONValue object = JSONValue::object();
  for (const auto& [key, node] : members) {
    // Each value is converted on its own; nested maps with non-text keys or infinite floats fail
    // here.
    auto value = yaml::UntypedJSON(*node);
    if (!value.ok()) return value.error().Wrap("expected a YAML or JSON object");
    object[key] = std::move(value).value();
  }
  return object;
}

base::Status runToolVersionSetMetadata(CommandContext& cmd) {
  // Unlike listing, setting metadata requires an explicit version.
  auto ref = parseToolRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();
  const std::string from_file = cmd.String("from-file");
  // Flags are collected and checked before the conflict checks, so a bad flag value is reported
  // even when --from-file is also given.
  auto patches = collectMetadataPatches(cmd);
  if (!patches.ok()) return patches.error();
  if (!from_file.empty() && !patches->empty()) {
    return Error("--from-file and the per-key flags are mutually exclusive");
  }
  if (from_file.empty() && patches->empty()) {
    return Error("nothing to set: pass --from-file or at least one key flag");
  }

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  const auto& client = access->Client;
  JSONValue metadata;
  // A file replaces the whole metadata object; keys absent from it are dropped.
  if (!from_file.empty()) {
    auto text = readFileOrStdin(cmd, from_file);
    if (!text.ok()) return text.error();
    auto parsed = parseToolMetadataFile(*text);
    if (!parsed.ok()) return parsed.error().Wrap("parsing " + from_file);
    metadata = std::move(parsed).value();
  } else {
    // Per-key flags read the current metadata first and patch it, so untouched keys survive.
    auto current = userapi::GetToolVersion(client, ref->Workspace, ref->Name, ref->Version);
    if (!current.ok()) return mapBearer(current.error());
    metadata = applyMetadataPatches(current->Metadata, *patches);
  }
  // The registry stores a plain object; its keys travel sorted.
  metadata = base::SortedKeys(metadata);
  auto version = userapi::SetToolVersionMetadata(client, ref->Workspace, ref->Name, ref->Version, metadata);
  if (!version.ok()) return mapBearer(version.error());

  if (cmd.Bool("json")) return printJSON(cmd, version->ToJSON());
  // metadata.size() counts every key in the stored object, not only the changed ones: with
  // existing keys a and b plus --string c=1 the message says 3.
  cmd.Out() << fmt::format("Set {} metadata key(s) on @{}/{}@{}.\n", metadata.size(), ref->Workspace, ref->Name,
                           version->Version);
  return {};
}

}  // namespace cuecard::cli
