#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/timefmt.h"
#include "generator/prompt_data.h"
#include "generator/registry.h"

namespace cuecard::generator::typescript {

/// Writes one TypeScript client module for the prompts of a project.
class TypeScriptGenerator : public Generator {
 public:
  /// `clock` gives the time written into the module's header.
  explicit TypeScriptGenerator(base::Clock clock = base::Now) : clock_(std::move(clock)) {}

  /// Creates the output's directory (with parents, mode 0755) unless it is
  /// ".", builds the context, and writes the module whole and atomically
  /// (mode 0666 less the umask) once every check has passed, so a failure
  /// leaves an existing file untouched. Errors: "creating output directory:
  /// %w", tool-planning, decision-data and identifier-collision errors
  /// unchanged, "creating output file: %w".
  base::Status Generate(const std::string& output_path, const std::vector<PromptData>& prompts) override;

 private:
  base::Clock clock_;
};

/// A new TypeScript generator; the registry's constructor for "typescript".
std::unique_ptr<Generator> NewTypeScriptGenerator(base::Clock clock = base::Now);

}  // namespace cuecard::generator::typescript
