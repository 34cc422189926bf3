#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cuecard::cli {

/// Runs one command from the process arguments and returns the exit status
/// (0 or 1).
int Execute(int argc, char** argv);

/// Runs one command line (the words after the program name) against a
/// command table with the given streams and returns the exit status: 0 on
/// success and for help requests, 1 on any failure. Before a command body
/// runs, `.env` of the current directory is loaded into the environment
/// without overriding variables already set.
int RunCommandLine(const std::vector<std::string>& words, const std::vector<CommandSpec>& table,
                   std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace cuecard::cli
