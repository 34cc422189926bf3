#pragma once

#include <string>

#include "generator/typescript/decision_context.h"

namespace cuecard::generator::typescript {

/// The decision section of the TypeScript module, appended after the main
/// section: the shared types and the runtime (question rendering, batches,
/// answer validation with zod), then per decision prompt its answer schemas,
/// <PascalName>Questions type and definition, then DecisionName, _decisions
/// and the getDecision overloads. Registry texts are escaped for the place
/// they land in: names and ids as string literals or property keys,
/// descriptions as doc comment text, the definition as JSON.
std::string WriteDecisionSection(const DecisionContext& context);

}  // namespace cuecard::generator::typescript
