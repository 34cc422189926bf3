#include "generator/python/text.h"

namespace cuecard::generator::python {

std::string EscapeForPythonString(std::string_view s) { return std::string(s); }
std::string PyStringLiteral(std::string_view s) { return "'" + std::string(s) + "'"; }
std::string PyDocstring(std::string_view s) { return std::string(s); }
std::string PyMetadataValue(const base::JSONValue&) { return "None"; }
std::string SafePyIdent(std::string_view s) { return std::string(s); }
bool IsPythonIdentifier(std::string_view) { return false; }
bool IsPythonKeyword(std::string_view) { return false; }
std::string SanitizeIdentifier(std::string_view s) { return std::string(s); }

}  // namespace cuecard::generator::python
