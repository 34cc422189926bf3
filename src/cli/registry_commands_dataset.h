#pragma once

#include "base/result.h"
#include "cli/command.h"

namespace cuecard::cli {

/// `dataset list @workspace [--search S] [--limit N] [--offset N]`.
base::Status runDatasetList(CommandContext& cmd);

/// `dataset get @workspace/name`.
base::Status runDatasetGet(CommandContext& cmd);

/// `dataset create @workspace/name [--description D]`.
base::Status runDatasetCreate(CommandContext& cmd);

/// `dataset update @workspace/name --description D`.
base::Status runDatasetUpdate(CommandContext& cmd);

/// `dataset dump @workspace/name@version --to DIR [--force]`.
base::Status runDatasetDump(CommandContext& cmd);

/// `dataset version draft @workspace/name`.
base::Status runDatasetVersionDraft(CommandContext& cmd);

/// `dataset version publish @workspace/name VERSION`.
base::Status runDatasetVersionPublish(CommandContext& cmd);

/// `dataset version list @workspace/name [--status S] [--limit N] [--offset N]`.
base::Status runDatasetVersionList(CommandContext& cmd);

/// `dataset version get @workspace/name@version`.
base::Status runDatasetVersionGet(CommandContext& cmd);

/// `dataset version validate @workspace/name@version`; fails after printing
/// the report when it holds violations.
base::Status runDatasetVersionValidate(CommandContext& cmd);

/// `dataset version delete @workspace/name@version`.
base::Status runDatasetVersionDelete(CommandContext& cmd);

/// `dataset schema get @workspace/name@version [--file PATH]`.
base::Status runDatasetSchemaGet(CommandContext& cmd);

/// `dataset schema set @workspace/name@version --file PATH`.
base::Status runDatasetSchemaSet(CommandContext& cmd);

/// `dataset cases push @workspace/name@version --file PATH [--format F]`.
base::Status runDatasetCasesPush(CommandContext& cmd);

/// `dataset cases pull @workspace/name@version [--to PATH] [--force]`.
base::Status runDatasetCasesPull(CommandContext& cmd);

}  // namespace cuecard::cli
