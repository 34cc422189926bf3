#include "generator/typescript/typescript_generator.h"

#include <utility>
#include <vector>

#include "generator/output.h"
#include "generator/typescript/context.h"
#include "generator/typescript/decision_context.h"
#include "generator/typescript/decision_module.h"
#include "generator/typescript/module.h"

namespace cuecard::generator::typescript {

base::Status TypeScriptGenerator::Generate(const std::string& output_path,
                                           const std::vector<PromptData>& prompts) {
  if (auto prepared = PrepareOutputDirectory(output_path); !prepared.ok()) return prepared;
  const PromptKinds kinds = SplitPromptKinds(prompts);

  auto context = BuildTemplateData(kinds.llm, clock_());
  if (!context.ok()) return context.error();
  // Decision prompts get a section of their own after the main one, which
  // needs zod imported.
  std::string decision_section;
  if (!kinds.decisions.empty()) {
    auto decisions = BuildDecisionContext(kinds.decisions, *context);
    if (!decisions.ok()) return decisions.error();
    context->AnyDecisions = true;
    decision_section = WriteDecisionSection(*decisions);
  }

  // The whole module is built before the file is touched.
  return WriteOutputFile(output_path, WriteModule(*context) + decision_section);
}

std::unique_ptr<Generator> NewTypeScriptGenerator(base::Clock clock) {
  return std::make_unique<TypeScriptGenerator>(std::move(clock));
}

}  // namespace cuecard::generator::typescript
