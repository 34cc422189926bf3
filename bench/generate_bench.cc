// Generating the Python and the TypeScript client of a large project: 3
// files, an output schema and one tool per prompt. The time should grow
// linearly with the number of prompts; peak_rss_mb is the process's peak
// resident memory after the run, so run one language at a time
// (--benchmark_filter=Python or =TypeScript) to read it per generator.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/timefmt.h"
#include "generator/python/python_generator.h"
#include "generator/typescript/typescript_generator.h"

namespace {

using cuecard::base::JSONValue;
using cuecard::generator::PromptData;
using cuecard::generator::PromptFile;
using cuecard::generator::ToolPin;

// Builds n prompts that differ only in ref and name, so the generators' work grows with n alone:
// each has three files (a system entrypoint that includes the rules partial and the output schema,
// a user entrypoint with a section over points, and a rules file that is not an entrypoint), one
// output schema and one pinned tool.
std::vector<PromptData> project(int n) {
  std::vector<PromptData> prompts;
  prompts.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    PromptData d;
    d.Ref = "@acme/prompt-" + std::to_string(i);
    d.Name = "prompt-" + std::to_string(i);
    d.Version = "1.2.0";
    d.Description = "Summarises a document into a few bullet points.";
    d.Status = "PUBLISHED";
    d.Metadata = JSONValue::object({{"temperature", 0.2}, {"team", "search"}});
    d.OutputSchema = JSONValue::parse(
        R"({"type":"object","properties":{"summary":{"type":"string"},"points":{"type":"array","items":{"type":"string"}},)"
        R"("meta":{"type":"object","properties":{"source":{"type":"string"},"score":{"type":"number"}},"required":["source"]}},)"
        R"("required":["summary","points"]})");
    // The positional initialisers follow PromptFile's member order: name, content, entrypoint
    // flag, input schema, then three empty members.
    std::vector<PromptFile> files(3);
    files[0] = {"system", "You are a careful assistant.\n{{> rules}}\n{{ @outputSchema }}", true,
                JSONValue::parse(R"({"type":"object","properties":{"tone":{"type":"string"}}})"), {}, "", {}};
    files[1] = {"user", "Summarise:\n{{document}}\n{{#points}}- {{.}}\n{{/points}}", true,
                JSONValue::parse(R"({"type":"object","properties":{"document":{"type":"string"},)"
                                 R"("points":{"type":"array","items":{"type":"string"}}},"required":["document"]})"),
                {}, "", {}};
    files[2] = {"rules", "Be brief. Cite sources.", false, {}, {}, "", {}};
    d.Files = std::move(files);
    ToolPin tool;
    tool.Alias = "web-search";
    tool.Ref = "@acme/web-search";
    tool.Version = "1.0.0";
    tool.Status = "PUBLISHED";
    tool.ModelDescription = "Searches the web.";
    tool.InputSchema = JSONValue::parse(R"({"type":"object","properties":{"query":{"type":"string"}},"required":["query"]})");
    tool.OutputSchema = JSONValue::parse(R"({"type":"object","properties":{"hits":{"type":"array","items":{"type":"string"}}}})");
    d.Tools.push_back(std::move(tool));
    prompts.push_back(std::move(d));
  }
  return prompts;
}

using NewGenerator = std::unique_ptr<cuecard::generator::Generator> (*)(cuecard::base::Clock);

// The project and the generator are built before the timed loop, so each iteration measures only
// Generate rewriting the same output file. The process id in the file name keeps two concurrent
// runs from writing the same file.
void generate(benchmark::State& state, NewGenerator make, const std::string& extension) {
  const auto prompts = project(static_cast<int>(state.range(0)));
  const std::string out = "/tmp/cuecard_bench_" + std::to_string(getpid()) + extension;
  // A fixed clock gives the generator the same time on every pass.
  auto gen = make([] { return cuecard::base::MakeTime(2026, 1, 2, 3, 4, 5); });
  for (auto _ : state) {
    auto status = gen->Generate(out, prompts);
    // The first failure marks the run as skipped and leaves the loop.
    if (!status.ok()) {
      state.SkipWithError(status.error().Text().c_str());
      break;
    }
  }
  // The output file is removed once, after timing, so deleting it never counts toward a pass.
  std::remove(out.c_str());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes. It is the peak of the
  // whole process up to this point, not of this benchmark alone.
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // The prompt count is the N that Complexity(oN) fits the measured times against.
  state.SetComplexityN(state.range(0));
}

void BM_GeneratePython(benchmark::State& state) {
  generate(state, &cuecard::generator::python::NewPythonGenerator, ".py");
}
// Four sizes, doubling from 250 to 2000 prompts, give the linear fit its points; times are
// reported in milliseconds.
BENCHMARK(BM_GeneratePython)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_GenerateTypeScript(benchmark::State& state) {
  generate(state, &cuecard::generator::typescript::NewTypeScriptGenerator, ".ts");
}
// The same four sizes and linear fit as the Python generator, so the two sets of results can be
// compared row by row.
BENCHMARK(BM_GenerateTypeScript)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
