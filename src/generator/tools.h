#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "generator/prompt_data.h"

namespace cuecard::generator {

/// The wire-name rule, quoted in messages: 1 to 64 ASCII letters, digits,
/// `_` or `-`.
inline constexpr std::string_view kAliasPattern = "^[a-zA-Z0-9_-]{1,64}$";

/// Whether a wire name matches kAliasPattern.
bool MatchesAliasRe(std::string_view alias);

/// Every distinct tool contract version pinned by a set of prompts, with the
/// base name the generated clients derive its identifiers from.
struct ToolPlan {
  /// ToolKeys sorted by the pin's Ref, then its Version, in byte order.
  std::vector<std::string> Keys;
  /// ToolKey -> the first pin met with that key (prompts in the order
  /// given, pins in each prompt's order).
  std::map<std::string, ToolPin> Pins;
  /// ToolKey -> ToPascalCase(Ref) + "Tool", followed by VersionSuffix of the
  /// version when the Ref is pinned at more than one version.
  std::map<std::string, std::string> BaseNames;
};

/// Checks the wire names of every prompt's pins and plans the tool contract
/// versions they name. Fails on the first wire name outside kAliasPattern
/// ("prompt %q pins tool %q under the wire name %q, which providers reject
/// (must match %s)") or used twice within one prompt ("prompt %q pins two
/// tools under the wire name %q; the model could not tell them apart").
/// No pins at all give an empty plan.
[[nodiscard]] base::Result<ToolPlan> PlanTools(const std::vector<const PromptData*>& prompts);

/// The Alias of every pin whose Status is exactly DRAFT, in the order given.
std::vector<std::string> DraftToolAliases(const std::vector<ToolPin>& pins);

/// "Draft" for the version "draft"; otherwise "V" and the version with every
/// `.`, `-` and `+` replaced by `_` ("2.0.0-rc.1" gives "V2_0_0_rc_1").
std::string VersionSuffix(std::string_view version);

/// The pins sorted by Alias (stable).
std::vector<const ToolPin*> PinsByAlias(const std::vector<ToolPin>& pins);

/// The metadata values: each entry's `value` member when the entry is an
/// object that has one, else the entry itself; nullopt when the prompt has no
/// metadata. Keys in ascending byte order.
JSONMap ExtractMetadataValues(const JSONMap& metadata);

/// The wire definitions of a prompt's pins (sorted by Alias) as compact JSON:
/// a list of objects with the members description (WireDescription),
/// input_schema (the schema, or null) and name (Alias); keys sorted at every
/// level, <, > and & escaped.
std::string ToolDefsJSON(const std::vector<ToolPin>& pins);

}  // namespace cuecard::generator
