#include "generator/python/python_generator.h"

#include <string_view>
#include <utility>
#include <vector>

#include "base/fs.h"
#include "generator/python/context.h"
#include "generator/python/module.h"

namespace cuecard::generator::python {
namespace {

// The path with repeated and trailing separators, "." elements and
// resolvable ".." elements removed; "." when nothing is left.
std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    if (part == ".." && rooted) continue;
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

}  // namespace

std::string DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return cleanPath(path.substr(0, slash + 1));
}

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
  // Decision prompts get a section of their own after the main one, which
  // sets the context's AnyDecisions for the shared imports.
  if (!decision_prompts.empty()) return base::Error(std::string(kDecisionsUnsupported));

  // The whole module is built before the file is touched: a failure leaves an
  // existing module as it was, and readers never see a partial one.
  const std::string text = WriteModule(*context);
  if (auto written = base::WriteFileAtomic(output_path, text, 0666); !written.ok()) {
    return written.error().Wrap("creating output file");
  }
  return {};
}

std::unique_ptr<Generator> NewPythonGenerator(base::Clock clock) {
  return std::make_unique<PythonGenerator>(std::move(clock));
}

}  // namespace cuecard::generator::python
