/*
 * Checks the references and constraints that tool and pin commands accept, on top of the shared
 * prompt reference grammar. Each parser applies its checks in a fixed order, so the first failing
 * rule decides the message.
 */
#include "cli/toolref.h"

#include <string>

#include "base/error.h"
#include "base/semver.h"
#include "base/text.h"

namespace cuecard::cli {
namespace {

bool isToolNameTail(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

// Hand-written form of kToolNamePattern: 1 to 64 characters, a lower-case letter first, then
// lower-case letters, digits, '_' or '-'; "web.search", "Search" and "1search" all fail.
bool matchesToolName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  if (name[0] < 'a' || name[0] > 'z') return false;
  for (const char c : name.substr(1)) {
    if (!isToolNameTail(c)) return false;
  }
  return true;
}

base::Result<promptref::PromptRef> parseToolRef(std::string_view arg, bool require_version) {
  auto ref = promptref::ParseRef(arg);
  if (!ref.ok()) return ref.error();
  if (ref->IsCollection) {
    // Checked before the name, so "@acme/+kit" reports the marker rather than the name.
    return base::Error(base::Quote(arg) + " is a collection reference; tools do not use the + marker");
  }
  if (!matchesToolName(ref->Name)) {
    return base::Error("tool name " + base::Quote(ref->Name) + " must match " +
                       std::string(kToolNamePattern) +
                       " — stricter than a prompt name (no dots) because it doubles as the wire name the "
                       "model sees");
  }
  // Only an empty version fails; its content is not checked here, so "draft" and ranges like
  // "^1.2.0" both pass.
  if (require_version && ref->Version.empty()) return base::Error(std::string(kVersionRequired));
  return ref;
}

base::Result<promptref::PromptRef> parsePromptVersionRef(std::string_view arg) {
  auto ref = promptref::ParseRef(arg);
  if (!ref.ok()) return ref.error();
  if (ref->IsCollection)
    return base::Error(base::Quote(arg) + " is a collection reference; expected a prompt");
  if (ref->Version.empty()) return base::Error(std::string(kVersionRequired));
  return ref;
}

base::Status validateConstraint(const std::string& constraint) {
  // The word draft is accepted literally, before any semver parsing.
  if (constraint == "draft") return {};
  auto parsed = base::ParseConstraint(constraint);
  if (parsed.ok()) return {};
  // The message embeds the parser's own reason after the quoted constraint.
  return parsed.error().WrapText("invalid version constraint " + base::Quote(constraint) + ": " +
                                 parsed.error().Text());
}

}  // namespace cuecard::cli
