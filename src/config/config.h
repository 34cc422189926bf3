#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"
#include "base/result.h"

namespace cuecard::config {

/// The project file, a fixed path in the current directory.
inline constexpr std::string_view kFileName = "cuecard.yaml";

/// The registry's GraphQL endpoint when CUECARD_ENDPOINT is unset or empty.
inline constexpr std::string_view kDefaultEndpoint = "https://api.cuecard.dev/graphql";

/// The `output` section: generator name and path of the generated file.
struct OutputConfig {
  std::string Language;  ///< key `language`
  std::string File;      ///< key `file`
};

/// One entry of `prompts`. A plain entry names the registry prompt by its key
/// (Alias == Package); an alias entry installs Package under another key.
struct PromptEntry {
  std::string Alias;       ///< the `prompts` key
  std::string Package;     ///< the registry reference @workspace/name
  std::string Constraint;  ///< `draft` or a version constraint

  bool IsAlias() const { return Alias != Package; }
  bool operator==(const PromptEntry&) const = default;
};

/// The project file as stored.
struct CuecardConfig {
  std::map<std::string, std::string> APIKeys;  ///< key `api_keys`: workspace to key (may hold ${NAME})
  std::map<std::string, std::string> Prompts;  ///< key `prompts`: reference to constraint or alias spec
  OutputConfig Output;                         ///< key `output`

  /// The prompt entries in ascending byte order of their keys; the first
  /// entry that does not parse fails the whole list with its own error.
  base::Result<std::vector<PromptEntry>> PromptEntries() const;
};

/// The project file as loaded, with API keys expanded.
struct Config {
  CuecardConfig Raw;
  std::map<std::string, std::string> ResolvedKeys;  ///< workspace to expanded key
  std::map<std::string, base::Error> KeyErrors;     ///< workspace to the expansion failure
  std::string ResolvedEndpoint;                     ///< GraphQL endpoint of the registry

  /// The API key of a workspace: the empty string when it has none
  /// (anonymous access); "resolving API key for workspace %q: %w" when its
  /// value referred to an unset variable.
  base::Result<std::string> APIKeyFor(const std::string& workspace) const;
};

/// Reads and decodes the project file, expands ${NAME} references in the API
/// keys from `env` (an unset variable is recorded in KeyErrors, not
/// reported) and picks the endpoint: CUECARD_ENDPOINT when set and not
/// empty, else kDefaultEndpoint. Failures: "reading config: %w" (a missing
/// file keeps kind kNotFound), "parsing config: %w". Any scalar counts as a
/// string (null as the empty string); unknown keys are ignored; an empty file
/// is an empty configuration.
base::Result<Config> Load(const std::string& path, const base::EnvLookup& env = base::ProcessEnv);

/// Writes the project file atomically with mode 0644: keys api_keys, prompts
/// and output always present in that order, four spaces of indentation,
/// sorted map keys, empty maps as {}. Comments and unknown keys of an
/// earlier file are not kept. A write failure is returned unchanged.
base::Status Save(const std::string& path, const CuecardConfig& config);

/// Splits a `prompts` entry. A value not starting with @ is a constraint for
/// the key itself; "@workspace/name@constraint" installs that package under
/// the key. Failures: "prompt %q has empty value",
/// "prompt %q has malformed alias spec %q",
/// "prompt %q alias spec %q must be \"@workspace/name@constraint\"",
/// "prompt %q alias package %q invalid: %w".
base::Result<PromptEntry> ParsePromptEntry(const std::string& key, const std::string& value);

/// The `prompts` value of an entry: "package@constraint" for an alias, the
/// constraint alone otherwise.
std::string FormatPromptValue(const std::string& alias, const std::string& package,
                              const std::string& constraint);

/// Replaces every ${NAME} in `value` by the variable's value ($NAME without
/// braces stays). An unset variable stays in place and fails the expansion
/// with "environment variable NAME is not set", naming the last unset one.
base::Result<std::string> ExpandEnv(std::string_view value, const base::EnvLookup& env);

}  // namespace cuecard::config
