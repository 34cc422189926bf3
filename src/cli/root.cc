#include "cli/root.h"

namespace cuecard::cli {

int Execute(int, char**) { return 1; }

}  // namespace cuecard::cli
