#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "cli/command.h"
#include "cli/version_inputs.h"

namespace cuecard::cli {

/// `tool schema get REF [--output] [--file PATH]`: prints (or writes) the
/// input or output schema of a tool version as indented JSON.
base::Status runToolSchemaGet(CommandContext& cmd);

/// `tool schema set REF --file PATH [--output] | --output --clear`: checks
/// the schema locally and replaces it on a draft tool version.
base::Status runToolSchemaSet(CommandContext& cmd);

/// `tool version set-metadata REF`: replaces the whole metadata object from
/// --from-file, or patches single keys with typed flags.
base::Status runToolVersionSetMetadata(CommandContext& cmd);

/// Reads a schema file's content: one JSON object, or the literal null for
/// an absent schema (returned as null). Anything else fails with "parsing
/// schema as a JSON object: %w".
base::Result<base::JSONValue> parseSchemaObject(std::string_view text);

/// One requested change of a tool version's metadata.
struct metadataPatch {
  std::string key;
  base::JSONValue value;  ///< string, integer, float or boolean; null for a removal
  bool remove = false;    ///< --delete
};

/// A KEY=VALUE flag value cut at its first "="; no "=" or an empty key
/// fails with "expected KEY=VALUE, got %q".
base::Result<KeyValue> splitMetadataKV(std::string_view text);

/// The patches of --string, --integer, --float, --boolean and --delete, in
/// that order of flags and in command-line order within each, so that a
/// later patch of the same key wins. The first bad value ends the
/// collection with its error.
base::Result<std::vector<metadataPatch>> collectMetadataPatches(const CommandContext& cmd);

/// Applies the patches in order to a copy of the metadata object (null
/// counts as empty); removing a missing key is no error.
base::JSONValue applyMetadataPatches(const base::JSONValue& metadata, const std::vector<metadataPatch>& patches);

/// Reads a YAML or JSON metadata file into an object; an empty document is
/// an empty object. A document that is not a mapping (or cannot be read as
/// one) fails with "expected a YAML or JSON object: %w".
base::Result<base::JSONValue> parseToolMetadataFile(std::string_view text);

}  // namespace cuecard::cli
