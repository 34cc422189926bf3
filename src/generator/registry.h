#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "generator/prompt_data.h"

namespace cuecard::generator {

/// Writes one client module for a list of prompt versions. A generator keeps
/// no state between runs.
class Generator {
 public:
  virtual ~Generator() = default;

  /// Writes the module for `prompts` to `output_path`.
  virtual base::Status Generate(const std::string& output_path, const std::vector<PromptData>& prompts) = 0;
};

/// Makes a fresh generator.
using GeneratorConstructor = std::function<std::unique_ptr<Generator>()>;

/// Generators by language name.
class Registry {
 public:
  /// Adds (or replaces) the generator of a language.
  void Register(std::string language, GeneratorConstructor constructor);

  /// A new generator for the language, matched exactly and with case;
  /// otherwise "unsupported language: %q".
  base::Result<std::unique_ptr<Generator>> Get(std::string_view language) const;

 private:
  std::map<std::string, GeneratorConstructor, std::less<>> constructors_;
};

/// The registry `generate` uses, filled at start-up by
/// builtin::RegisterBuiltinGenerators.
Registry& DefaultRegistry();

/// Register on the default registry.
void Register(std::string language, GeneratorConstructor constructor);

/// Get on the default registry.
base::Result<std::unique_ptr<Generator>> Get(std::string_view language);

}  // namespace cuecard::generator
