/*
 * Checks a version argument with the strict semantic version parser, rejects any pre-release or
 * build part and rebuilds the string from its three numbers. For example, "1.2.0-rc.1" is
 * rejected.
 */
#include "cli/publish.h"

#include <fmt/format.h>

#include "base/semver.h"
#include "base/text.h"

namespace cuecard::cli {

base::Result<std::string> parsePublishVersion(std::string_view arg) {
  auto version = base::ParseStrict(arg);
  if (!version.ok() || !version->prerelease.empty() || !version->build.empty()) {
    return base::Error(
        fmt::format("version {} must be a plain x.y.z semantic version (for example 1.2.0)", base::Quote(arg)));
  }
  return fmt::format("{}.{}.{}", version->major, version->minor, version->patch);
}

}  // namespace cuecard::cli
