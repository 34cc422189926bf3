#include "generator/builtin/builtin.h"

#include "generator/python/python_generator.h"
#include "generator/registry.h"
#include "generator/typescript/typescript_generator.h"

namespace cuecard::generator::builtin {

// Each language package offers its constructor here as it is added; this
// package is the one place that links all of them.
void RegisterBuiltinGenerators() {
  Register("python", [] { return python::NewPythonGenerator(); });
  Register("typescript", [] { return typescript::NewTypeScriptGenerator(); });
}

}  // namespace cuecard::generator::builtin
