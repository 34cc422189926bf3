#include "generator/python/schema_types.h"

namespace cuecard::generator::python {

bool TypedDictClass::Functional() const { return false; }
std::string CollectTypedDicts(const base::JSONValue&, std::string_view, std::vector<TypedDictClass>&, bool,
                              InputAnalysis&) {
  return "Any";
}
PydanticMapping JSONSchemaToPydantic(const JSONMap&, std::string_view) { return {"", "dict[str, Any]", {}}; }
std::string PyNamePart(std::string_view) { return {}; }
std::string RenderTypedDicts(const std::vector<TypedDictClass>&) { return {}; }

}  // namespace cuecard::generator::python
