/*
 * Registers the built-in generators, then runs the command line and returns its exit status.
 */
#include "cli/root.h"
#include "generator/builtin/builtin.h"

int main(int argc, char** argv) {
  cuecard::generator::builtin::RegisterBuiltinGenerators();
  return cuecard::cli::Execute(argc, argv);
}
