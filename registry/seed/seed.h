#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "registry/store/store.h"

namespace cuecard::registry::seed {

/// Applies a seed document (YAML, format described in seed.cc and in
/// registry/README.md) to the store in one transaction. Applying the same
/// document again leaves the state unchanged. `source` names the document
/// in errors: "demo.yaml: line 4: unknown key \"nme\" in prompt".
[[nodiscard]] base::Status Apply(store::Store& store, std::string_view text, const std::string& source);

/// Reads the file at `path` and applies it.
[[nodiscard]] base::Status ApplyFile(store::Store& store, const std::string& path);

}  // namespace cuecard::registry::seed
