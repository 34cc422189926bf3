#include "generator/typescript/text.h"

namespace cuecard::generator::typescript {

std::string EscapeForTSTemplateLiteral(std::string_view s) { return std::string(s); }
std::string JSDocComment(std::string_view s) { return std::string(s); }
std::string TSStringLiteral(std::string_view s) { return "'" + std::string(s) + "'"; }
std::string TSMetadataValue(const base::JSONValue&) { return "undefined"; }
std::string FormatNumberLiteral(double) { return "0"; }
bool IsTSIdentifier(std::string_view) { return false; }
std::string TSPropertyKey(std::string_view name) { return std::string(name); }
std::string SanitizeTSIdentifier(std::string_view s) { return std::string(s); }

}  // namespace cuecard::generator::typescript
