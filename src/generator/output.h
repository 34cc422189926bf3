#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "generator/prompt_data.h"

namespace cuecard::generator {

/// The directory part of a path, cleaned lexically: "." for a bare file name,
/// "/" for a file in the root ("out//a/./b.py" gives "out/a").
std::string DirectoryOf(std::string_view path);

/// Creates the directory of the output path with all missing parents (mode
/// 0755) unless it is "."; "creating output directory: %w".
base::Status PrepareOutputDirectory(std::string_view output_path);

/// The records split, keeping their order, into LLM prompts and decision
/// prompts.
struct PromptKinds {
  std::vector<const PromptData*> llm;
  std::vector<const PromptData*> decisions;
};
PromptKinds SplitPromptKinds(const std::vector<PromptData>& prompts);

/// Writes a finished module in one step (mode 0666 less the umask): readers
/// never see a partial module and a failure leaves an existing one as it
/// was; "creating output file: %w".
base::Status WriteOutputFile(const std::string& output_path, std::string_view text);

}  // namespace cuecard::generator
