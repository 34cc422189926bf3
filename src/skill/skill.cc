/*
 * Renders the embedded guide by copying it piece by piece and putting the version in place of each
 * "${VERSION}"; inserted text is never scanned again.
 */
#include "skill/skill.h"

namespace cuecard::skill {

std::string Render(std::string_view version) {
  constexpr std::string_view kPlaceholder = "${VERSION}";
  std::string out;
  out.reserve(Markdown.size() + 2 * version.size());
  std::string_view rest = Markdown;
  for (auto at = rest.find(kPlaceholder); at != std::string_view::npos; at = rest.find(kPlaceholder)) {
    out.append(rest.substr(0, at));
    out.append(version);
    rest.remove_prefix(at + kPlaceholder.size());
  }
  out.append(rest);
  return out;
}

}  // namespace cuecard::skill
