/*
 * Loads and saves the CLI configuration in YAML. decode parses the text with duplicate-key
 * checking turned off and lets Decoder walk the tree into a CuecardConfig, collecting every
 * problem. Load then expands ${VAR} references in each API key, storing per-workspace errors
 * instead of failing, and picks the endpoint from the environment. Save writes the raw config back
 * with maps in sorted order. ParsePromptEntry and FormatPromptValue convert prompt values between
 * the bare "constraint" and "@workspace/name@constraint" forms.
 */
#include "config/config.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/fs.h"
#include "base/text.h"
#include "base/yaml.h"
#include "base/yaml_decode.h"
#include "promptref/promptref.h"

namespace cuecard::config {

namespace yaml = base::yaml;

namespace {

// Read in Load. An unset or empty value falls back to kDefaultEndpoint.
constexpr std::string_view kEndpointVariable = "CUECARD_ENDPOINT";
// These type names only label the decoder's type errors.
constexpr std::string_view kConfigType = "config.CuecardConfig";
constexpr std::string_view kOutputType = "config.OutputConfig";
constexpr std::string_view kMapType = "map[string]string";

// Decodes a node tree into the stored records the way a reflective decoder
// does: every problem is collected with its line, decoding goes on past
// it, and the load fails if any was found.
class Decoder : public yaml::RecordDecoder {
 public:
  // A null root leaves the defaults. A node's content alternates key and value, and the i + 1
  // bound skips a trailing lone key. Unknown keys are ignored. Each known key is decoded only when
  // once, given that field's seen flag, allows it.
  void Config(const yaml::Node& root, CuecardConfig& out) {
    if (root.IsNull()) return;
    if (!root.IsMapping()) return typeError(root, kConfigType);
    bool seen_keys = false, seen_prompts = false, seen_output = false;
    for (std::size_t i = 0; i + 1 < root.content.size(); i += 2) {
      std::string key;
      if (!String(root.content[i], key)) continue;
      const yaml::Node& value = root.content[i + 1];
      if (key == "api_keys") {
        if (once(root.content[i], key, kConfigType, seen_keys)) Map(value, out.APIKeys);
      } else if (key == "prompts") {
        if (once(root.content[i], key, kConfigType, seen_prompts)) Map(value, out.Prompts);
      } else if (key == "output") {
        if (once(root.content[i], key, kConfigType, seen_output)) Output(value, out.Output);
      }
    }
  }


 private:
  // Same walk as Config, over the two string fields of the output section.
  void Output(const yaml::Node& node, OutputConfig& out) {
    if (node.IsNull()) return;
    if (!node.IsMapping()) return typeError(node, kOutputType);
    bool seen_language = false, seen_file = false;
    for (std::size_t i = 0; i + 1 < node.content.size(); i += 2) {
      std::string key;
      if (!String(node.content[i], key)) continue;
      const yaml::Node& value = node.content[i + 1];
      if (key == "language") {
        if (once(node.content[i], key, kOutputType, seen_language)) String(value, out.Language);
      } else if (key == "file") {
        if (once(node.content[i], key, kOutputType, seen_file)) String(value, out.File);
      }
    }
  }

  // An explicit null, such as "prompts:" with no value, clears the map. If duplicateKeys finds a
  // repeated key, the whole map is skipped. Otherwise a pair whose key or value is not a string is
  // skipped and the rest are kept.
  void Map(const yaml::Node& node, std::map<std::string, std::string>& out) {
    if (node.IsNull()) {
      out.clear();
      return;
    }
    if (!node.IsMapping()) return typeError(node, kMapType);
    if (duplicateKeys(node)) return;
    for (std::size_t i = 0; i + 1 < node.content.size(); i += 2) {
      std::string key, value;
      if (!String(node.content[i], key)) continue;
      if (!String(node.content[i + 1], value)) continue;
      out[key] = std::move(value);
    }
  }

};

base::Result<CuecardConfig> decode(std::string_view text) {
  yaml::ParseOptions options;
  // Repeated keys are reported by the decoder, in its own words for fields.
  options.unique_keys = false;
  auto root = yaml::Parse(text, options);
  if (!root.ok()) return root.error();
  CuecardConfig config;
  Decoder decoder;
  decoder.Config(*root, config);
  // All problems collected during decoding are reported together, and a partly decoded config is
  // never returned.
  if (!decoder.Problems().empty()) return yaml::UnmarshalError(decoder.Problems());
  return config;
}

// Orders entries by NaturalLess instead of the std::map byte order. Sorting pointers avoids
// copying the pairs.
yaml::Node sortedMap(const std::map<std::string, std::string>& map) {
  std::vector<const std::pair<const std::string, std::string>*> items;
  items.reserve(map.size());
  for (const auto& item : map) items.push_back(&item);
  std::stable_sort(items.begin(), items.end(),
                   [](const auto* a, const auto* b) { return yaml::NaturalLess(a->first, b->first); });
  yaml::Node node = yaml::Node::Mapping();
  for (const auto* item : items) node.Add(item->first, yaml::Node::String(item->second));
  return node;
}

}  // namespace

// Replaces each ${NAME} with its value. For example, "Bearer ${TOKEN}" with TOKEN=abc gives
// "Bearer abc". An unset variable stays literal, the scan goes on, and the result becomes an error
// naming the last unset one. An unterminated "${" ends the scan, and the rest is copied unchanged.
base::Result<std::string> ExpandEnv(std::string_view value, const base::EnvLookup& env) {
  std::string out;
  std::optional<std::string> unset;
  std::size_t done = 0;
  for (std::size_t i = value.find("${"); i != std::string_view::npos; i = value.find("${", i)) {
    const std::size_t close = value.find('}', i + 2);
    if (close == std::string_view::npos) break;
    // Stepping i by one makes the next search start after the '$', so "${}" is copied later as
    // plain text.
    if (close == i + 2) {  // "${}" names nothing
      ++i;
      continue;
    }
    const std::string name(value.substr(i + 2, close - i - 2));
    out.append(value.substr(done, i - done));
    if (auto found = env(name)) {
      out += *found;
    } else {
      out.append(value.substr(i, close + 1 - i));
      unset = name;
    }
    done = i = close + 1;
  }
  out.append(value.substr(done));
  if (unset) return base::Error(fmt::format("environment variable {} is not set", *unset));
  return out;
}

// An unexpandable key is stored in KeyErrors, not returned. Only the workspace that uses it fails,
// through APIKeyFor.
base::Result<Config> Load(const std::string& path, const base::EnvLookup& env) {
  auto text = base::ReadFile(path);
  if (!text.ok()) return text.error().Wrap("reading config");
  auto raw = decode(*text);
  if (!raw.ok()) return raw.error().Wrap("parsing config");

  Config config;
  config.Raw = std::move(*raw);
  for (const auto& [workspace, value] : config.Raw.APIKeys) {
    auto key = ExpandEnv(value, env);
    if (key.ok()) {
      config.ResolvedKeys.emplace(workspace, std::move(*key));
    } else {
      config.KeyErrors.emplace(workspace, key.error());
    }
  }
  auto endpoint = env(std::string(kEndpointVariable));
  config.ResolvedEndpoint = endpoint && !endpoint->empty() ? *endpoint : std::string(kDefaultEndpoint);
  return config;
}

base::Status Save(const std::string& path, const CuecardConfig& config) {
  yaml::Node output = yaml::Node::Mapping();
  output.Add("language", yaml::Node::String(config.Output.Language));
  output.Add("file", yaml::Node::String(config.Output.File));
  yaml::Node root = yaml::Node::Mapping();
  root.Add("api_keys", sortedMap(config.APIKeys));
  root.Add("prompts", sortedMap(config.Prompts));
  root.Add("output", std::move(output));
  // All three sections are written even when empty, with four-space indentation, through an atomic
  // write at mode 0644.
  return base::WriteFileAtomic(path, yaml::Emit(root, {.indent = 4}), 0644);
}

// A stored expansion error wins over everything else. A workspace with no key configured yields an
// empty string, not an error.
base::Result<std::string> Config::APIKeyFor(const std::string& workspace) const {
  if (auto it = KeyErrors.find(workspace); it != KeyErrors.end()) {
    return it->second.Wrap("resolving API key for workspace " + base::Quote(workspace));
  }
  if (auto it = ResolvedKeys.find(workspace); it != ResolvedKeys.end()) return it->second;
  return std::string();
}

// For "^1.2" under key greet, alias and package are both greet. For "@acme/hello@^2", the last '@'
// splits the package "@acme/hello" from the constraint "^2". "@acme/hello" has no second '@' and
// fails as malformed, and "@acme/hello@" fails for its empty constraint.
base::Result<PromptEntry> ParsePromptEntry(const std::string& key, const std::string& value) {
  if (value.empty()) return base::Error(fmt::format("prompt {} has empty value", base::Quote(key)));
  if (value.front() != '@') return PromptEntry{key, key, value};
  const std::size_t at = value.rfind('@');
  if (at == 0) {
    return base::Error(
        fmt::format("prompt {} has malformed alias spec {}", base::Quote(key), base::Quote(value)));
  }
  if (at == value.size() - 1) {
    return base::Error(fmt::format("prompt {} alias spec {} must be \"@workspace/name@constraint\"",
                                   base::Quote(key), base::Quote(value)));
  }
  std::string package = value.substr(0, at);
  if (auto ref = promptref::Parse(package); !ref.ok()) {
    return ref.error().Wrap(
        fmt::format("prompt {} alias package {} invalid", base::Quote(key), base::Quote(package)));
  }
  return PromptEntry{key, std::move(package), value.substr(at + 1)};
}

// The inverse of ParsePromptEntry: an alias equal to its package is stored as the bare constraint.
std::string FormatPromptValue(const std::string& alias, const std::string& package,
                              const std::string& constraint) {
  if (alias != package) return package + "@" + constraint;
  return constraint;
}

// The first invalid value fails the whole list.
base::Result<std::vector<PromptEntry>> CuecardConfig::PromptEntries() const {
  std::vector<PromptEntry> entries;
  entries.reserve(Prompts.size());
  // std::map already holds the keys in ascending byte order.
  for (const auto& [key, value] : Prompts) {
    auto entry = ParsePromptEntry(key, value);
    if (!entry.ok()) return entry.error();
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace cuecard::config
