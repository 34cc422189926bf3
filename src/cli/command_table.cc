#include "cli/command.h"

namespace cuecard::cli {

const std::vector<CommandSpec>& CommandTable() {
  static const std::vector<CommandSpec> table = {};
  return table;
}

}  // namespace cuecard::cli
