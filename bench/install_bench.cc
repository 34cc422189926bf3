// A warm install of a large project: every version is locked and cached, so
// a pass costs the validation requests, reading and verifying every cached
// copy, writing the lock file and pruning the cache.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "fakes/fake_registry.h"
#include "resolver/resolver.h"

namespace {

namespace fs = std::filesystem;
using cuecard::fakes::FakeFile;
using cuecard::fakes::FakePrompt;
using cuecard::fakes::FakeRegistry;
using cuecard::fakes::FakeVersion;

// 10 workspaces of 100 prompts give 1000 entries per install.
constexpr int kWorkspaces = 10;
constexpr int kPromptsPerWorkspace = 100;

/// A project of kWorkspaces x kPromptsPerWorkspace entries, installed once.
class WarmProject {
 public:
  // All setup happens here, outside any timed pass, and ends with a cold install that leaves every
  // version locked and cached for the passes that follow.
  WarmProject() {
    std::string tmpl = (fs::temp_directory_path() / "cuecard-bench-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX of tmpl in place, so the buffer must be writable and
    // dir_ is taken from it afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;

    std::string api_keys, prompts;
    for (int w = 0; w < kWorkspaces; ++w) {
      const std::string workspace = "team" + std::to_string(w);
      const std::string key = "sk-" + workspace;
      registry_.AddWorkspace(workspace, {key});
      api_keys += "    " + workspace + ": " + key + "\n";
      for (int p = 0; p < kPromptsPerWorkspace; ++p) {
        const std::string name = "prompt-" + std::to_string(p);
        registry_.AddPrompt(workspace, prompt(name));
        prompts += "    '@" + workspace + "/" + name + "': ^1.0.0\n";
      }
    }
    // Every prompt asks for ^1.0.0, which the single published version 1.0.0 satisfies.
    std::ofstream(dir_ / "cuecard.yaml") << "api_keys:\n" << api_keys << "prompts:\n" << prompts;
    // The last argument overwrites any inherited value, so the install uses this process's fake
    // registry.
    setenv("CUECARD_ENDPOINT", registry_.Endpoint().c_str(), 1);

    // If the cold install fails, the constructor throws, so a broken project is never timed.
    auto first = Install();
    if (!first.ok()) throw std::runtime_error(first.error().Text());
  }
  // Removing the whole tree also deletes the lock file and the cache.
  ~WarmProject() { fs::remove_all(dir_); }

  // Each call builds a fresh Resolver from the same three paths, so passes share only what is on
  // disk.
  cuecard::base::Result<cuecard::resolver::Result> Install() const {
    cuecard::resolver::Options opts;
    opts.ConfigPath = (dir_ / "cuecard.yaml").string();
    opts.LockfilePath = (dir_ / "cuecard-lock.yaml").string();
    opts.CacheDir = (dir_ / ".cuecard").string();
    return cuecard::resolver::Resolver::New(std::move(opts)).Install();
  }

  FakeRegistry& registry() { return registry_; }

 private:
  // Every prompt has one version, 1.0.0, holding one file "main" with two variables and an input
  // schema for them.
  static FakePrompt prompt(const std::string& name) {
    FakePrompt out;
    out.name = name;
    out.description = "Benchmark prompt " + name;
    FakeVersion version;
    version.version = "1.0.0";
    FakeFile file;
    file.name = "main";
    file.content = "You are a helpful assistant for {{topic}}. Answer in {{language}}.\n";
    file.input_schema = {
        {"type", "object"},
        {"properties", {{"topic", {{"type", "string"}}}, {"language", {{"type", "string"}}}}}};
    version.files.push_back(file);
    out.versions.push_back(version);
    return out;
  }

  FakeRegistry registry_;
  fs::path dir_;
};

void BM_WarmInstall(benchmark::State& state) {
  WarmProject project;
  for (auto _ : state) {
    auto result = project.Install();
    if (!result.ok()) {
      state.SkipWithError(result.error().Text().c_str());
      break;
    }
    // Using the entry count keeps the install result from being optimised away.
    benchmark::DoNotOptimize(result->Entries.size());
  }
  // Nothing but the validation requests: one per workspace and pass.
  const auto requests = project.registry().Requests().size();
  // The constructor's cold install is counted as 10 × (1 + 100) = 1010 requests, one per workspace
  // and one per prompt. For example, with 5 passes and 1060 requests in total, (1060 − 1010) / 5 =
  // 10 per pass.
  state.counters["requests_per_pass"] =
      static_cast<double>(requests - kWorkspaces * (1 + kPromptsPerWorkspace)) /
      static_cast<double>(state.iterations());
  // Each pass counts all 1000 installed entries as items.
  state.SetItemsProcessed(state.iterations() * kWorkspaces * kPromptsPerWorkspace);
}
BENCHMARK(BM_WarmInstall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
