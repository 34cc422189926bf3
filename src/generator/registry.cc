/*
 * Maps language names to generator constructors. Get calls the stored constructor on each request,
 * so every caller gets a new generator. The free functions forward to one process-wide registry.
 */
#include "generator/registry.h"

#include <utility>

#include "base/text.h"

namespace cuecard::generator {

void Registry::Register(std::string language, GeneratorConstructor constructor) {
  // operator[] replaces any constructor already stored under the same name.
  constructors_[std::move(language)] = std::move(constructor);
}

base::Result<std::unique_ptr<Generator>> Registry::Get(std::string_view language) const {
  // The std::less<> comparator lets a string_view search the map without building a std::string.
  const auto it = constructors_.find(language);
  if (it == constructors_.end()) return base::Error("unsupported language: " + base::Quote(language));
  return it->second();
}

Registry& DefaultRegistry() {
  // A function-local static, built on first use and shared by every later call.
  static Registry registry;
  return registry;
}

void Register(std::string language, GeneratorConstructor constructor) {
  DefaultRegistry().Register(std::move(language), std::move(constructor));
}

base::Result<std::unique_ptr<Generator>> Get(std::string_view language) {
  return DefaultRegistry().Get(language);
}

}  // namespace cuecard::generator
