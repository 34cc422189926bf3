#pragma once

#include "base/result.h"
#include "cli/command.h"

namespace cuecard::cli {

/// `init`: asks for the workspace, its API key variable, the output
/// language and file, and writes a new cuecard.yaml.
base::Status runInit(CommandContext& cmd);

/// `add`: puts one prompt, or every prompt of a collection, into
/// cuecard.yaml and installs; a failed installation restores the file.
base::Status runAdd(CommandContext& cmd);

/// `install [--frozen]`: brings the lock file and the cache in line with
/// cuecard.yaml.
base::Status runInstall(CommandContext& cmd);

/// `update [key]`: resolves one entry, or every entry, again.
base::Status runUpdate(CommandContext& cmd);

/// `remove`/`rm`: takes one entry out of cuecard.yaml, the lock file and,
/// when nothing else needs it, the cache.
base::Status runRemove(CommandContext& cmd);

/// `generate`: writes the client module of the configured language from the
/// locked versions in the cache, offline.
base::Status runGenerate(CommandContext& cmd);

/// `prompt render <dir>`: renders one template, or one decision question,
/// of a directory laid out by `version dump`, offline.
base::Status runPromptRender(CommandContext& cmd);

/// `skill`: prints the embedded agent guide for this build's version.
base::Status runSkill(CommandContext& cmd);

}  // namespace cuecard::cli
