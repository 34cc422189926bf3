#include "generator/typescript/schema_types.h"

namespace cuecard::generator::typescript {

std::string SchemaToTSType(const base::JSONValue&, int) { return "unknown"; }
std::string JSONSchemaToZod(const base::JSONValue*, int) { return "z.unknown() /* unsupported */"; }
std::string WireDefLiteral(const ToolPin&) { return "{}"; }

}  // namespace cuecard::generator::typescript
