#pragma once

#include <iosfwd>
#include <string_view>

#include "cache/cache.h"
#include "cli/command.h"
#include "config/config.h"
#include "lockfile/lockfile.h"
#include "resolver/resolver.h"

namespace cuecard::cli {

/// The project files, fixed paths in the current directory.
inline constexpr std::string_view kProjectFile = config::kFileName;
inline constexpr std::string_view kLockFile = lockfile::kFileName;
inline constexpr std::string_view kCacheDir = cache::kDirName;

/// Resolver options on the project files with the command's --verbose.
resolver::Options projectOptions(const CommandContext& cmd);

/// One "  KEY@VERSION (fetched|cached)" line per entry, the warnings and
/// "\nResolved N prompt(s).\n".
void printInstallReport(std::ostream& out, const resolver::Result& result);

/// One "  warning: TEXT" line per draft warning.
void printWarnings(std::ostream& out, const resolver::Result& result);

}  // namespace cuecard::cli
