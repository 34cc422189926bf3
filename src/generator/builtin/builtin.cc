#include "generator/builtin/builtin.h"

#include "generator/registry.h"

namespace cuecard::generator::builtin {

// Each language package offers its constructor here as it is added; this
// package is the one place that links all of them.
void RegisterBuiltinGenerators() {}

}  // namespace cuecard::generator::builtin
