/*
 * Splits a registry reference of the form @workspace/name, with an optional + collection marker
 * and @version suffix, into its parts, checking them in order and failing at the first problem.
 * Parse is ParseRef with any version refused.
 */
#include "promptref/promptref.h"

#include "base/text.h"

namespace cuecard::promptref {

namespace {

// Each message quotes the whole input, not just the part at fault.
base::Error refError(std::string_view text, std::string_view problem) {
  return base::Error("prompt key " + base::Quote(text) + " " + std::string(problem));
}

}  // namespace

base::Result<PromptRef> ParseRef(std::string_view text) {
  if (text.empty() || text.front() != '@') return refError(text, "must start with @");

  std::string_view body = text;
  std::string_view version;
  if (const auto at = text.rfind('@'); at != 0) {
    version = text.substr(at + 1);
    if (version.empty()) return refError(text, "has empty version after @");
    body = text.substr(0, at);
  }

  const auto slash = body.find('/');
  if (slash == std::string_view::npos) return refError(text, "must contain /");
  // substr(1, ...) skips the @; for "@/x" the slash is at index 1, so the workspace is empty.
  const std::string_view workspace = body.substr(1, slash - 1);
  if (workspace.empty()) return refError(text, "has empty workspace");
  std::string_view name = body.substr(slash + 1);
  if (name.empty()) return refError(text, "has empty prompt name");

  const bool collection = name.front() == '+';
  if (collection) {
    name.remove_prefix(1);
    if (name.empty()) {
      return base::Error("collection key " + base::Quote(text) + " has empty name after " + base::Quote("+"));
    }
  }
  return PromptRef{std::string(workspace), std::string(name), std::string(version), collection,
                   std::string(text)};
}

base::Result<PromptRef> Parse(std::string_view text) {
  auto ref = ParseRef(text);
  if (!ref.ok()) return ref;
  if (!ref->Version.empty()) return refError(text, "has unexpected version suffix");
  return ref;
}

}  // namespace cuecard::promptref
