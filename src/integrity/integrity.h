#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"
#include "generator/prompt_data.h"

namespace cuecard::integrity {

/// A prompt version whose content does not have the recorded digest.
struct IntegrityError {
  std::string PromptName;
  std::string Expected;
  std::string Actual;

  /// "integrity mismatch for %q: expected %s, got %s".
  std::string Error() const;
  /// The error value: kind kIntegrity, Detail() the prompt name.
  base::Error ToError() const;
};

/// The IntegrityError carried by an error chain, if any (wrapping contexts
/// in front of it do not hide it).
std::optional<IntegrityError> AsIntegrityError(const base::Error& error);

/// The digest of a prompt version: "sha256-" and 64 lowercase hex digits of
/// the SHA-256 of its canonical JSON document. Only the content that a
/// generated client depends on counts: name, version, description, files,
/// pinned tools and decision spec; file and tool order, metadata, output
/// schema, model configuration, schema warnings, Ref, Status and Kind do
/// not.
std::string Compute(const generator::PromptData& data);

/// The canonical document Compute hashes.
std::string CanonicalJSON(const generator::PromptData& data);

/// Success when Compute(data) equals `expected` byte for byte, otherwise the
/// IntegrityError (kind kIntegrity) naming data.Name.
base::Status Verify(const generator::PromptData& data, std::string_view expected);

}  // namespace cuecard::integrity
