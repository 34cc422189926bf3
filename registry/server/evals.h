#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "registry/evals/runner.h"
#include "registry/graphql/graphql.h"
#include "registry/store/store.h"

// Evals in the registry's schema: definitions (`parseEvalYaml`,
// `applyEvalYaml`, `deleteEval`, `eval`), runs (`runEval`, `evalRun`) and
// their per-case detail. Runs execute on a worker thread of the server with
// the local provider (registry/evals/provider.h).
//
// Rules the registry enforces:
// - Eval operations need a user API key of a member of the X-Workspace
//   workspace; `evalRun` needs no workspace header but answers only members
//   of the workspace that owns the run (others get "eval run \"x\" not
//   found").
// - A push with blocking errors is refused (BAD_USER_INPUT) and leaves the
//   stored eval unchanged; notes and warnings do not stop it.
// - A run needs a dataset pinned, a definition without blocking errors, and
//   model configurations whose providers the workspace holds credentials
//   for (FAILED_PRECONDITION otherwise). It snapshots the definition and
//   the prompt versions it runs.
// - Runs go QUEUED → RUNNING → SUCCEEDED or FAILED; the processed count
//   rises case by case; runs left unfinished by a stopped server start over
//   when it starts again. Per-case detail is served once a run succeeded.
namespace cuecard::registry::server {

/// The cases of a dataset version (workspace, dataset name, version or
/// constraint or draft), in order.
using DatasetCases = std::function<base::Result<std::vector<nlohmann::json>>(
    const std::string& workspace, const std::string& name, const std::string& constraint)>;

/// What eval resolvers and the worker need beyond the store.
struct EvalEnvironment {
  DatasetCases dataset_cases = nullptr;
  evals::SchemaCheck schema_check = nullptr;
  std::function<void()> wake_worker = nullptr;
};

/// The registry's own dataset cases, the one place where datasets are
/// plugged into evals.
DatasetCases RegistryDatasetCases(store::Store& store);
/// The registry's own JSON Schema check for schema assertions.
evals::SchemaCheck RegistrySchemaCheck();

/// Executes queued runs one after another on its own thread. The store is
/// used under `store_mutex` only; a case is computed outside it.
class EvalWorker {
 public:
  struct Options {
    std::int64_t case_delay_ms = 0;  ///< pause before each case
    /// Called before each case, outside the store lock.
    std::function<void(const std::string& run_id, std::size_t index)> before_case = nullptr;
  };

  /// Starts the thread; it first picks up runs left unfinished.
  EvalWorker(store::Store& store, std::mutex& store_mutex, const EvalEnvironment& env, Options options);
  /// Stops after the current case; an unfinished run stays for the next start.
  ~EvalWorker();
  EvalWorker(const EvalWorker&) = delete;
  EvalWorker& operator=(const EvalWorker&) = delete;

  /// Looks for queued runs.
  void Wake();

 private:
  void loop();
  void execute(const std::string& run_id);
  bool stopping();

  store::Store& store_;
  std::mutex& store_mutex_;
  const EvalEnvironment& env_;
  Options options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = true;
  bool stop_ = false;
  std::thread thread_;
};

/// The query fields `parseEvalYaml`, `eval` and `evalRun`.
std::vector<graphql::FieldDef> EvalQueries();
/// The mutation fields `applyEvalYaml`, `deleteEval` and `runEval`.
std::vector<graphql::FieldDef> EvalMutations();
/// Eval, EvalRun and their parts, the diagnostics, RunEvalInput.
void AddEvalTypes(graphql::Schema& schema);

}  // namespace cuecard::registry::server
