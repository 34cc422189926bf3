#pragma once

namespace cuecard::generator::builtin {

/// Fills the default generator registry with the languages this program
/// ships. The entry point calls it once before any command runs: the
/// generators are registered explicitly because a static library drops
/// self-registering objects that nothing references.
void RegisterBuiltinGenerators();

}  // namespace cuecard::generator::builtin
