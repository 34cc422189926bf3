#pragma once

namespace cuecard::cli {

/// Runs one command from the process arguments and returns the exit status
/// (0 or 1).
int Execute(int argc, char** argv);

}  // namespace cuecard::cli
