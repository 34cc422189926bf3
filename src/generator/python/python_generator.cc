#include "generator/python/python_generator.h"

#include <utility>
#include <vector>

#include "base/fs.h"
#include "generator/output.h"
#include "generator/python/context.h"
#include "generator/python/decision_context.h"
#include "generator/python/decision_module.h"
#include "generator/python/module.h"

namespace cuecard::generator::python {

base::Status PythonGenerator::Generate(const std::string& output_path,
                                       const std::vector<PromptData>& prompts) {
  const std::string directory = DirectoryOf(output_path);
  if (directory != ".") {
    if (auto made = base::MkdirAll(directory, 0755); !made.ok()) {
      return made.error().Wrap("creating output directory");
    }
  }

  std::vector<const PromptData*> llm_prompts;
  std::vector<const PromptData*> decision_prompts;
  for (const PromptData& prompt : prompts) {
    (prompt.IsDecision() ? decision_prompts : llm_prompts).push_back(&prompt);
  }

  auto context = BuildTemplateData(llm_prompts, clock_());
  if (!context.ok()) return context.error();
  // Decision prompts get a section of their own after the main one; its
  // TypedDicts and runtime add to the imports of the main section.
  std::string decision_section;
  if (!decision_prompts.empty()) {
    auto decisions = BuildDecisionContext(decision_prompts, *context);
    if (!decisions.ok()) return decisions.error();
    context->AnyDecisions = true;
    context->AnyHasOptional = context->AnyHasOptional || decisions->HasOptional;
    context->AnyHasUnion = context->AnyHasUnion || decisions->HasUnion;
    decision_section = WriteDecisionSection(*decisions);
  }

  // The whole module is built before the file is touched: a failure leaves an
  // existing module as it was, and readers never see a partial one.
  const std::string text = WriteModule(*context) + decision_section;
  if (auto written = base::WriteFileAtomic(output_path, text, 0666); !written.ok()) {
    return written.error().Wrap("creating output file");
  }
  return {};
}

std::unique_ptr<Generator> NewPythonGenerator(base::Clock clock) {
  return std::make_unique<PythonGenerator>(std::move(clock));
}

}  // namespace cuecard::generator::python
