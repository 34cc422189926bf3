#include "generator/typescript/typescript_generator.h"

#include <utility>
#include <vector>

#include "base/fs.h"
#include "generator/output.h"
#include "generator/typescript/context.h"
#include "generator/typescript/module.h"

namespace cuecard::generator::typescript {

base::Status TypeScriptGenerator::Generate(const std::string& output_path,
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
  // Decision prompts get a section of their own after the main one, which
  // sets the context's AnyDecisions for the zod import.
  if (!decision_prompts.empty()) return base::Error(std::string(kDecisionsUnsupported));

  // The whole module is built before the file is touched: a failure leaves an
  // existing module as it was, and readers never see a partial one.
  const std::string text = WriteModule(*context);
  if (auto written = base::WriteFileAtomic(output_path, text, 0666); !written.ok()) {
    return written.error().Wrap("creating output file");
  }
  return {};
}

std::unique_ptr<Generator> NewTypeScriptGenerator(base::Clock clock) {
  return std::make_unique<TypeScriptGenerator>(std::move(clock));
}

}  // namespace cuecard::generator::typescript
