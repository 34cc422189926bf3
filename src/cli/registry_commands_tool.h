#pragma once

#include "base/result.h"
#include "cli/command.h"

namespace cuecard::cli {

/// `tool list @workspace [--search S] [--limit N] [--offset N]`.
base::Status runToolList(CommandContext& cmd);

/// `tool get @workspace/name`.
base::Status runToolGet(CommandContext& cmd);

/// `tool create @workspace/name [--description D]`.
base::Status runToolCreate(CommandContext& cmd);

/// `tool update @workspace/name --description D`.
base::Status runToolUpdate(CommandContext& cmd);

/// `tool dump @workspace/name@version --to DIR [--force]`.
base::Status runToolDump(CommandContext& cmd);

/// `tool version draft @workspace/name`.
base::Status runToolVersionDraft(CommandContext& cmd);

/// `tool version publish @workspace/name VERSION`.
base::Status runToolVersionPublish(CommandContext& cmd);

/// `tool version list @workspace/name [--status S] [--limit N] [--offset N]`.
base::Status runToolVersionList(CommandContext& cmd);

/// `tool version get @workspace/name@version`.
base::Status runToolVersionGet(CommandContext& cmd);

/// `tool version delete @workspace/name@draft`.
base::Status runToolVersionDelete(CommandContext& cmd);

/// `tool version set-description @workspace/name@draft --content S | --file PATH`.
base::Status runToolVersionSetDescription(CommandContext& cmd);

/// `tool version set-readme @workspace/name@draft --content S | --file PATH`.
base::Status runToolVersionSetReadme(CommandContext& cmd);

}  // namespace cuecard::cli
