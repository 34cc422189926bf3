/*
 * Plans the tool contracts that a set of prompts pin, and derives the per-prompt tool pieces.
 * PlanTools checks each pin's wire name, gathers the distinct contract versions and names them,
 * adding VersionSuffix when one Ref has several versions. PinsByAlias, DraftToolAliases,
 * ExtractMetadataValues and ToolDefsJSON each derive one ordered piece from a single prompt's pins
 * or metadata. No state is kept between calls.
 */
#include "generator/tools.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/json.h"
#include "base/text.h"
#include "generator/names.h"

namespace cuecard::generator {
namespace {

// The byte ranges cover ASCII only, so NUL and every byte of a multi-byte UTF-8 character are
// refused.
bool isAliasChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

bool MatchesAliasRe(std::string_view alias) {
  // The length test runs first because all_of accepts the empty alias.
  if (alias.empty() || alias.size() > 64) return false;
  return std::all_of(alias.begin(), alias.end(), isAliasChar);
}

base::Result<ToolPlan> PlanTools(const std::vector<const PromptData*>& prompts) {
  ToolPlan plan;
  std::map<std::string, std::set<std::string>> versions_by_ref;
  for (const PromptData* prompt : prompts) {
    // Wire names need to be unique only within one prompt; the same alias in two prompts is
    // allowed.
    std::set<std::string, std::less<>> seen;
    for (const ToolPin& pin : prompt->Tools) {
      if (!MatchesAliasRe(pin.Alias)) {
        return base::Error("prompt " + base::Quote(prompt->DisplayRef()) + " pins tool " +
                           base::Quote(pin.Ref) + " under the wire name " + base::Quote(pin.Alias) +
                           ", which providers reject (must match " + std::string(kAliasPattern) + ")");
      }
      if (!seen.insert(pin.Alias).second) {
        return base::Error("prompt " + base::Quote(prompt->DisplayRef()) +
                           " pins two tools under the wire name " + base::Quote(pin.Alias) +
                           "; the model could not tell them apart");
      }
      std::string key = pin.ToolKey();
      // emplace keeps the first pin met for a key, and Keys gets each key once.
      if (plan.Pins.emplace(key, pin).second) plan.Keys.push_back(std::move(key));
      // Counts the distinct versions of each Ref across all prompts; the count decides below
      // whether base names need a suffix.
      versions_by_ref[pin.Ref].insert(pin.Version);
    }
  }
  // Byte order puts 10.0.0 before 9.0.0.
  std::sort(plan.Keys.begin(), plan.Keys.end(), [&](const std::string& a, const std::string& b) {
    const ToolPin& pa = plan.Pins.at(a);
    const ToolPin& pb = plan.Pins.at(b);
    if (pa.Ref != pb.Ref) return pa.Ref < pb.Ref;
    return pa.Version < pb.Version;
  });
  for (const std::string& key : plan.Keys) {
    const ToolPin& pin = plan.Pins.at(key);
    std::string base_name = ToPascalCase(pin.Ref) + "Tool";
    // A Ref pinned at 1.0.0 and at 2.0.0 gives two names ending V1_0_0 and V2_0_0, while a Ref
    // with one version keeps the bare name.
    if (versions_by_ref[pin.Ref].size() > 1) base_name += VersionSuffix(pin.Version);
    plan.BaseNames.emplace(key, std::move(base_name));
  }
  return plan;
}

std::vector<std::string> DraftToolAliases(const std::vector<ToolPin>& pins) {
  std::vector<std::string> aliases;
  for (const ToolPin& pin : pins) {
    // The match is exact and case-sensitive, so a Status of draft is not counted.
    if (pin.Status == "DRAFT") aliases.push_back(pin.Alias);
  }
  return aliases;
}

std::string VersionSuffix(std::string_view version) {
  if (version == "draft") return "Draft";
  std::string out = "V";
  // Other characters are kept, so the empty version gives just V.
  for (char c : version) out.push_back(c == '.' || c == '-' || c == '+' ? '_' : c);
  return out;
}

std::vector<const ToolPin*> PinsByAlias(const std::vector<ToolPin>& pins) {
  std::vector<const ToolPin*> sorted;
  sorted.reserve(pins.size());
  // The pointers point into pins, so the result is usable only while that vector lives unchanged.
  for (const ToolPin& pin : pins) sorted.push_back(&pin);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ToolPin* a, const ToolPin* b) { return a->Alias < b->Alias; });
  return sorted;
}

JSONMap ExtractMetadataValues(const JSONMap& metadata) {
  if (!metadata) return std::nullopt;
  std::vector<std::pair<std::string, const base::JSONValue*>> entries;
  // Metadata that is not an object yields an empty object rather than nullopt.
  if (metadata->is_object()) {
    for (const auto& [key, entry] : metadata->items()) {
      const base::JSONValue* value = &entry;
      // Only top-level entries are unwrapped; a value member nested deeper is kept as it stands.
      if (entry.is_object() && entry.contains("value")) value = &entry.at("value");
      entries.emplace_back(key, value);
    }
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  base::JSONValue values = base::JSONValue::object();
  for (const auto& [key, value] : entries) values[key] = *value;
  return values;
}

std::string ToolDefsJSON(const std::vector<ToolPin>& pins) {
  base::JSONValue defs = base::JSONValue::array();
  for (const ToolPin* pin : PinsByAlias(pins)) {
    base::JSONValue def = base::JSONValue::object();
    def["description"] = WireDescription(*pin);
    def["input_schema"] = pin->InputSchema ? CanonicalFreeForm(*pin->InputSchema) : base::JSONValue();
    def["name"] = pin->Alias;
    defs.push_back(std::move(def));
  }
  base::JSONOptions options;
  options.sort_keys = true;
  // Values decoded from JSON always encode; a NaN put in by code cannot reach
  // a module anyway.
  auto text = base::EncodeJSON(defs, options);
  // An encoding failure yields an empty list.
  if (!text.ok()) return "[]";
  return std::move(text).value();
}

}  // namespace cuecard::generator
