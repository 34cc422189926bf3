#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "base/result.h"
#include "cli/command.h"

namespace cuecard::cli {

/// The name of a workspace given as `@name` to the list commands.
base::Result<std::string> parseWorkspaceRef(std::string_view arg);

/// The last element of a path, trailing slashes ignored: "." for an empty
/// path and "/" for a path of slashes only.
std::string baseName(std::string_view path);

/// The --status filter of the version lists, upper-cased: empty, DRAFT or
/// PUBLISHED. Else "--status must be DRAFT or PUBLISHED".
base::Result<std::string> parseStatusFilter(CommandContext& cmd);

/// The content of a file, or of the command's standard input for "-".
base::Result<std::string> readFileOrStdin(CommandContext& cmd, const std::string& path);

/// A README or description given by `--content STR` or `--file PATH`.
struct ReadmeInput {
  std::string text;
  bool content_set = false;  ///< the command line named --content, even empty
  bool file_set = false;     ///< the command line named --file
};

/// Reads the text of `--content` or `--file` (the file wins); the caller
/// decides what to do when both or neither were given.
base::Result<ReadmeInput> readReadmeInput(CommandContext& cmd);

/// The text of exactly one of `--content` or `--file` (`-` for standard
/// input): read errors first, then "--content and --file are mutually
/// exclusive" or "nothing to set: pass --content or --file". An empty
/// `--content` counts as given.
base::Result<std::string> readOneTextInput(CommandContext& cmd);

/// Writes "QUESTION [y/N]: " and reads one answer line; true only for y/yes.
bool confirm(std::istream& in, std::ostream& out, std::string_view question);

/// Whether an answer means yes: y or yes, any case, surrounding space ignored.
bool isYes(std::string_view answer);

}  // namespace cuecard::cli
