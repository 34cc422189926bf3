#include "generator/python/python_generator.h"

#include <utility>
#include <vector>

#include "generator/output.h"
#include "generator/python/context.h"
#include "generator/python/decision_context.h"
#include "generator/python/decision_module.h"
#include "generator/python/module.h"

namespace cuecard::generator::python {

base::Status PythonGenerator::Generate(const std::string& output_path,
                                       const std::vector<PromptData>& prompts) {
  if (auto prepared = PrepareOutputDirectory(output_path); !prepared.ok()) return prepared;
  const PromptKinds kinds = SplitPromptKinds(prompts);

  auto context = BuildTemplateData(kinds.llm, clock_());
  if (!context.ok()) return context.error();
  // Decision prompts get a section of their own after the main one; its
  // TypedDicts and runtime add to the imports of the main section.
  std::string decision_section;
  if (!kinds.decisions.empty()) {
    auto decisions = BuildDecisionContext(kinds.decisions, *context);
    if (!decisions.ok()) return decisions.error();
    context->AnyDecisions = true;
    context->AnyHasOptional = context->AnyHasOptional || decisions->HasOptional;
    context->AnyHasUnion = context->AnyHasUnion || decisions->HasUnion;
    decision_section = WriteDecisionSection(*decisions);
  }

  // The whole module is built before the file is touched.
  return WriteOutputFile(output_path, WriteModule(*context) + decision_section);
}

std::unique_ptr<Generator> NewPythonGenerator(base::Clock clock) {
  return std::make_unique<PythonGenerator>(std::move(clock));
}

}  // namespace cuecard::generator::python
