#pragma once

#include <string>

#include "generator/python/decision_context.h"

namespace cuecard::generator::python {

/// The decision section of the Python module, appended after the main
/// section: the shared runtime (handles, answer results, rendering of
/// questions, batches), then per decision prompt its TypedDicts, answer
/// models, batch and decision classes, then DecisionName, _decisions and
/// get_decision. Registry texts are escaped for the place they land in.
std::string WriteDecisionSection(const DecisionContext& context);

}  // namespace cuecard::generator::python
