#include "generator/tools.h"

namespace cuecard::generator {

bool MatchesAliasRe(std::string_view) { return false; }
base::Result<ToolPlan> PlanTools(const std::vector<const PromptData*>&) { return ToolPlan{}; }
std::vector<std::string> DraftToolAliases(const std::vector<ToolPin>&) { return {}; }
std::string VersionSuffix(std::string_view) { return {}; }
std::vector<const ToolPin*> PinsByAlias(const std::vector<ToolPin>&) { return {}; }
JSONMap ExtractMetadataValues(const JSONMap&) { return std::nullopt; }
std::string ToolDefsJSON(const std::vector<ToolPin>&) { return "[]"; }

}  // namespace cuecard::generator
