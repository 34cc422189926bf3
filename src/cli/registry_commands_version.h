#pragma once

#include <string>

#include "base/result.h"
#include "cli/command.h"
#include "promptref/promptref.h"
#include "userapi/client.h"

namespace cuecard::cli {

/// `version dump REF --to DIR [--force]`: exports a version into a directory.
base::Status runVersionDump(CommandContext& cmd);

/// `version set-metadata REF`: typed KEY=VALUE flags (an additive patch) or
/// --from-file (a full replace).
base::Status runVersionSetMetadata(CommandContext& cmd);

/// `version delete-metadata REF --key K`.
base::Status runVersionDeleteMetadata(CommandContext& cmd);

/// `version set-output-schema REF --file schema.json`.
base::Status runVersionSetOutputSchema(CommandContext& cmd);

/// `version set-model-config REF`: --provider/--model/--params or --from-file.
base::Status runVersionSetModelConfig(CommandContext& cmd);

/// `version set-decision-spec REF --from-file decision.yaml`.
base::Status runVersionSetDecisionSpec(CommandContext& cmd);

/// `file create REF --file PATH [--name NAME] [--entrypoint] [--format F]`.
base::Status runFileCreate(CommandContext& cmd);

/// `file update REF --name NAME [--file PATH] [--rename NEW] [--format F]`.
base::Status runFileUpdate(CommandContext& cmd);

/// `file delete REF --name NAME`.
base::Status runFileDelete(CommandContext& cmd);

/// `file list REF`.
base::Status runFileList(CommandContext& cmd);

/// `file set-entrypoint REF --name NAME [--clear]`.
base::Status runFileSetEntrypoint(CommandContext& cmd);

/// Prints the pins of a prompt version after a change: the pins alone under
/// --json, else "HEADLINE @ws/name@version." and the pinned tools.
base::Status reportPins(CommandContext& cmd, const userapi::Client& client, const promptref::PromptRef& ref,
                        const std::string& headline);

/// Refuses a wire name outside the rule providers enforce: "wire name %q
/// must match PATTERN — the model sees it verbatim".
base::Status checkWireName(const std::string& alias);

/// `version tools list REF`.
base::Status runVersionToolsList(CommandContext& cmd);

/// `version tools add REF TOOL@VERSION [--as NAME]`.
base::Status runVersionToolsAdd(CommandContext& cmd);

/// `version tools rename REF TOOL --as NAME`.
base::Status runVersionToolsRename(CommandContext& cmd);

/// `version tools remove REF TOOL`.
base::Status runVersionToolsRemove(CommandContext& cmd);

}  // namespace cuecard::cli
