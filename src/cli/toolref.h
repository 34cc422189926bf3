#pragma once

#include <string_view>

#include "base/result.h"
#include "promptref/promptref.h"

namespace cuecard::cli {

/// The tool-name rule, quoted in messages: a lower-case letter followed by
/// at most 63 lower-case letters, digits, `_` or `-`. Stricter than a prompt
/// name because the tool name doubles as the wire name the model sees.
inline constexpr std::string_view kToolNamePattern = "^[a-z][a-z0-9_-]{0,63}$";

/// The refusal of a tool or dataset reference without the version the
/// command needs.
inline constexpr std::string_view kVersionRequired =
    "version is required (use @workspace/name@version, or @workspace/name@draft)";

/// Whether a tool name matches kToolNamePattern.
bool matchesToolName(std::string_view name);

/// Parses a tool reference `@workspace/name[@version]`: the reference
/// grammar (its errors unchanged), then no collection marker ("%q is a
/// collection reference; tools do not use the + marker"), then the name
/// rule ("tool name %q must match %s — ..."), then, with `require_version`,
/// "version is required (use @workspace/name@version, or
/// @workspace/name@draft)". Without `require_version` a given version is
/// kept but callers ignore it.
base::Result<promptref::PromptRef> parseToolRef(std::string_view arg, bool require_version);

/// Parses the prompt version a pin command edits: the reference grammar,
/// then "%q is a collection reference; expected a prompt", then
/// "version is required (use @workspace/name@version, or
/// @workspace/name@draft)".
base::Result<promptref::PromptRef> parsePromptVersionRef(std::string_view arg);

/// Accepts the word draft or a semantic-version constraint; anything else
/// fails with "invalid version constraint %q: REASON".
base::Status validateConstraint(const std::string& constraint);

}  // namespace cuecard::cli
