#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "cli/command.h"
#include "userapi/tools.h"

namespace cuecard::cli {

/// A JSON value as the tool commands show it to people: two-space
/// indentation, object keys sorted, <, > and & escaped, no final newline. A
/// value that cannot be encoded as JSON is given in its plain text form.
std::string indentJSONValue(const base::JSONValue& value);

/// Writes a tool version's contract into `dir`, each file with mode 0644:
/// input-schema.json, output-schema.json (only when the version has an
/// output schema), description.md, README.md, metadata.yaml and tool.yaml.
/// Returns the number of files written (6, or 5 without output schema).
/// Stops at the first failure; files written before it stay, and files of
/// other names in `dir` are left alone.
base::Result<int> writeToolDump(const std::string& dir, const userapi::Tool& tool,
                                const userapi::ToolVersion& version);

/// One of the text setters of a draft tool version's contract.
using SetToolText = base::Result<userapi::ToolVersion> (*)(const userapi::Client&, std::string_view,
                                                           std::string_view, std::string_view, std::string_view);

/// The body of `tool version set-description` and `set-readme`: the tool
/// reference (version required), exactly one of --content or --file, then
/// `set`; reports "Set the WHAT on @ws/name@version." or, with --json, the
/// updated version.
base::Status setToolVersionText(CommandContext& cmd, SetToolText set, std::string_view what);

}  // namespace cuecard::cli
