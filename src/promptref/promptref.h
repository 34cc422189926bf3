#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace cuecard::promptref {

/// A parsed reference to a registry object: `@workspace/name`,
/// `@workspace/name@version` or the collection form `@workspace/+name`.
struct PromptRef {
  std::string Workspace;      ///< between the leading @ and the first /; never empty
  std::string Name;           ///< after the first / (without a collection's +); may hold / and @
  std::string Version;        ///< after the last @ that is not the first character; empty when none
  bool IsCollection = false;  ///< the name was written with a leading +
  std::string Raw;            ///< the whole input, version suffix included

  bool operator==(const PromptRef&) const = default;
};

/// Parses a reference that may carry a version suffix. The last @ (other
/// than the leading one) splits off the version, so "@acme/x@y@1.0" names
/// "x@y" at version "1.0". Failures, each quoting the whole input:
/// "prompt key %q must start with @", "prompt key %q has empty version after @",
/// "prompt key %q must contain /", "prompt key %q has empty workspace",
/// "prompt key %q has empty prompt name",
/// "collection key %q has empty name after \"+\"".
base::Result<PromptRef> ParseRef(std::string_view text);

/// Parses a reference that must not carry a version:
/// the failures of ParseRef plus "prompt key %q has unexpected version suffix".
base::Result<PromptRef> Parse(std::string_view text);

}  // namespace cuecard::promptref
