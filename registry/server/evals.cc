/*
 * Serves GraphQL fields for evals attached to prompt versions and runs those evals in a background
 * worker. Resolvers resolve a prompt version by label, draft or constraint, check eval YAML
 * through evals::Check with lookups for datasets, judge prompts and provider credentials, and then
 * store the eval. runEval checks the eval again, freezes the candidate and each judge into a Plan
 * snapshot on a new run record, and wakes the worker. The worker collects unfinished runs under
 * the shared store mutex, runs the cases without holding it, stores each case result and records
 * the outcome. Run detail fields rebuild the Plan from the snapshot and read cases only for
 * succeeded runs.
 */
#include "registry/server/evals.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

#include "base/semver.h"
#include "base/text.h"
#include "registry/datasets/jsonschema.h"
#include "registry/evals/definition.h"
#include "registry/evals/provider.h"
#include "registry/server/fields.h"

namespace cuecard::registry::server {

using base::JSONValue;
using base::Result;
using base::Status;
using graphql::FieldDef;
using graphql::ResolveParams;
using graphql::Value;

namespace {

constexpr auto& context = fields::Context;
// This is the largest take the runs pagination accepts.
constexpr std::size_t kMaxRunsPage = 100;
constexpr auto& text = fields::Text;

std::string upper(std::string value) {
  // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return value;
}

const EvalEnvironment& environment(const RequestContext& ctx) {
  // A shared empty environment for contexts without eval support, so callers can test its
  // callbacks for emptiness instead of checking a pointer.
  static const EvalEnvironment none{};
  return ctx.evals() ? *ctx.evals() : none;
}

// A version named by its label, the word draft, or a constraint that
// selects the highest published version satisfying it.
Result<std::optional<store::VersionRecord>> findVersion(store::Store& store, const std::string& workspace,
                                                        const std::string& prompt, const std::string& requested) {
  // The word draft is checked first, so it never reaches the label or constraint lookup.
  if (requested == "draft") return store.LoadDraft(workspace, prompt);
  auto exact = store.LoadVersion(workspace, prompt, requested);
  // A store error or an exact label match ends the search; only an empty lookup goes on to
  // constraint matching.
  if (!exact.ok() || *exact) return exact;
  auto constraint = base::ParseConstraint(requested);
  // Text that is neither a label nor a constraint returns the empty lookup, which callers report
  // as not found.
  if (!constraint.ok()) return exact;
  auto versions = store.ListVersions(workspace, prompt);
  if (!versions.ok()) return versions.error();
  std::vector<base::Version> published;
  for (const auto& version : *versions) {
    // Unpublished versions never satisfy a constraint, and neither do labels that fail strict
    // parsing. With 1.0.0 and 1.4.0 published and 2.0.0 unpublished, a constraint matching all
    // three selects 1.4.0.
    if (version.status != "PUBLISHED") continue;
    if (auto semver = base::ParseStrict(version.version); semver.ok()) published.push_back(std::move(*semver));
  }
  const base::Version* best = constraint->Highest(published);
  if (!best) return exact;
  // original is the label as parsed, so the second lookup uses the stored label text.
  return store.LoadVersion(workspace, prompt, best->original);
}

// The prompt and the resolved version that the eval operations act on.
struct Target {
  store::PromptRecord prompt;
  store::VersionRecord version;
};

// The prompt version an eval operation names, for members of its workspace.
Result<Target> target(const RequestContext& ctx, const JSONValue& args) {
  CUECARD_TRY(fields::RequireMember(ctx));
  std::string name = text(args, "promptName");
  std::string requested = text(args, "version");
  // Prompts are looked up only in the viewer's workspace, after membership has been required.
  auto prompt = ctx.store().FindPrompt(ctx.viewer().workspace, name);
  if (!prompt.ok()) return prompt.error();
  if (!*prompt) return fields::NotFound("prompt " + base::Quote(name) + " not found");
  auto version = findVersion(ctx.store(), ctx.viewer().workspace, name, requested);
  if (!version.ok()) return version.error();
  if (!*version) {
    return fields::NotFound("version " + base::Quote(requested) + " of prompt " + base::Quote(name) + " not found");
  }
  return Target{**prompt, std::move(**version)};
}

evals::PromptInfo infoOf(const store::VersionRecord& version) {
  evals::PromptInfo info;
  for (const auto& file : version.files) info.files.push_back(file.name);
  // A model config counts only when it is an object with a non-empty model. The provider stays as
  // stored here, unlike the upper-cased provider in a snapshot.
  info.has_model_config = version.model_config.is_object() && !text(version.model_config, "model").empty();
  info.provider = text(version.model_config, "provider");
  info.has_output_schema = version.output_schema.is_object();
  return info;
}

evals::PromptSnapshot snapshotOf(const std::string& id, const std::string& ref, const store::VersionRecord& version) {
  // The provider is upper-cased, so abc becomes ABC, the same casing as the credential providers
  // the lookups return.
  evals::PromptSnapshot out{id, ref, upper(text(version.model_config, "provider")), text(version.model_config, "model")};
  for (const auto& file : version.files) out.files.push_back({file.name, file.content});
  out.output_schema = version.output_schema;
  out.decision_spec = version.decision_spec;
  return out;
}

// A judge's prompt version: of the eval's workspace or public.
Result<std::optional<store::VersionRecord>> judgeVersion(const RequestContext& ctx, const std::string& workspace,
                                                         const evals::VersionRef& ref) {
  auto prompt = ctx.store().FindPrompt(ref.workspace, ref.name);
  if (!prompt.ok()) return prompt.error();
  // A prompt of another workspace that is not PUBLIC gets an empty result, exactly like a missing
  // one, so callers report not found and reveal nothing about it.
  if (!*prompt || (ref.workspace != workspace && (*prompt)->visibility != "PUBLIC")) {
    return std::optional<store::VersionRecord>();
  }
  // Judge versions also go through findVersion, so a judge may name draft or a constraint.
  return findVersion(ctx.store(), ref.workspace, ref.name, ref.version);
}

evals::Lookups lookups(const RequestContext& ctx, const std::string& workspace) {
  // Each callback captures ctx by reference and the workspace by value, so the returned lookups
  // must be used only while the request context exists.
  return {
      [&ctx, workspace](const evals::VersionRef& ref) -> Result<std::optional<std::string>> {
        // The dataset callback answers with a problem message, or with an empty optional when the
        // dataset can be read. Read failures become messages, not errors.
        if (ref.workspace != workspace) {
          return std::optional<std::string>("dataset " + ref.Text() + " belongs to another workspace");
        }
        const DatasetCases& cases = environment(ctx).dataset_cases;
        if (!cases) return std::optional<std::string>("datasets are not served by this registry");
        auto found = cases(ref.workspace, ref.name, ref.version);
        if (!found.ok()) return std::optional<std::string>(found.error().Text());
        return std::optional<std::string>();
      },
      [&ctx, workspace](const evals::VersionRef& ref) -> Result<std::optional<evals::PromptInfo>> {
        // An unavailable judge prompt gives an empty optional rather than an error.
        auto version = judgeVersion(ctx, workspace, ref);
        if (!version.ok()) return version.error();
        if (!*version) return std::optional<evals::PromptInfo>();
        return std::optional<evals::PromptInfo>(infoOf(**version));
      },
      [&ctx, workspace]() -> Result<std::vector<std::string>> {
        auto credentials = ctx.store().ProviderCredentials(workspace);
        if (!credentials.ok()) return credentials.error();
        std::vector<std::string> out;
        for (const auto& credential : *credentials) out.push_back(upper(credential.provider));
        return out;
      },
  };
}

JSONValue issuesJSON(const std::vector<evals::Issue>& issues) {
  JSONValue out = JSONValue::array();
  for (const auto& issue : issues) {
    out.push_back({{"path", issue.path},
                   {"line", issue.line},
                   {"column", issue.column},
                   {"message", issue.message},
                   {"code", issue.code},
                   {"blocking", issue.blocking}});
  }
  return out;
}

// An absent value becomes JSON null, to match the nullable schema fields.
JSONValue optionalNumber(const std::optional<double>& number) { return number ? JSONValue(*number) : JSONValue(); }
JSONValue optionalText(const std::optional<std::string>& value) { return value ? JSONValue(*value) : JSONValue(); }

JSONValue evalJSON(const store::EvalRecord& eval) {
  return {{"id", eval.id},
          {"description", eval.description},
          {"promptVersionId", eval.prompt_version_id},
          {"datasetVersionId", eval.dataset_version_id},
          {"passingThreshold", optionalNumber(eval.passing_threshold)},
          {"createdAt", eval.created_at},
          {"updatedAt", eval.updated_at}};
}

JSONValue runJSON(const store::EvalRunRecord& run) {
  // detailAvailable follows detailOf, which reads cases only for SUCCEEDED runs.
  return {{"id", run.id},
          {"evalId", run.eval_id},
          {"status", run.status},
          {"verdict", run.verdict},
          {"provider", run.provider},
          {"model", run.model},
          {"totalScore", run.total_score},
          {"passingThreshold", optionalNumber(run.passing_threshold)},
          {"processedCases", run.processed_cases},
          {"errorMessage", run.error_message},
          {"detailAvailable", run.status == "SUCCEEDED"},
          {"createdAt", run.created_at},
          {"startedAt", optionalText(run.started_at)},
          {"finishedAt", optionalText(run.finished_at)}};
}

std::size_t blockingCount(const evals::Diagnostics& diagnostics) {
  return static_cast<std::size_t>(std::count_if(diagnostics.errors.begin(), diagnostics.errors.end(),
                                                [](const evals::Issue& issue) { return issue.blocking; }));
}

std::string firstBlocking(const evals::Diagnostics& diagnostics) {
  for (const auto& issue : diagnostics.errors) {
    // A path prefixes the message as "path: message", and a blocking issue without a path gives
    // the bare message. The result is empty when nothing blocks.
    if (issue.blocking) return issue.path.empty() ? issue.message : issue.path + ": " + issue.message;
  }
  return {};
}

// --- definitions ---------------------------------------------------------------

Result<evals::Checked> checkYaml(const RequestContext& ctx, const store::VersionRecord& version, const std::string& yaml) {
  return evals::Check(yaml, infoOf(version), lookups(ctx, ctx.viewer().workspace));
}

Result<Value> resolveParse(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto found = target(ctx, params.args);
  if (!found.ok()) return found.error();
  auto checked = checkYaml(ctx, found->version, text(params.args, "yaml"));
  if (!checked.ok()) return checked.error();
  // Diagnostics are returned even when they block; only a failure of the check itself becomes an
  // error.
  return Value::Object("EvalYamlParseResult", {{"errors", issuesJSON(checked->diagnostics.errors)},
                                               {"warnings", issuesJSON(checked->diagnostics.warnings)}});
}

Result<Value> resolveApply(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto found = target(ctx, params.args);
  if (!found.ok()) return found.error();
  std::string yaml = text(params.args, "yaml");
  auto checked = checkYaml(ctx, found->version, yaml);
  if (!checked.ok()) return checked.error();
  // For two blocking issues, the first at path steps, the message reads "eval YAML has 2 blocking
  // error(s): steps: " followed by that issue's message.
  if (checked->diagnostics.Blocking()) {
    return fields::BadInput("eval YAML has " + std::to_string(blockingCount(checked->diagnostics)) +
                            " blocking error(s): " + firstBlocking(checked->diagnostics));
  }
  const evals::Definition& def = checked->definition;
  store::EvalRecord eval;
  eval.yaml = yaml;
  eval.description = def.description;
  // An eval without a dataset is stored with empty dataset text, and runEval refuses it later.
  eval.dataset_version_id = def.dataset ? def.dataset->Text() : "";
  eval.passing_threshold = def.passing_threshold;
  // The eval is stored under the resolved version label, so an eval applied through a constraint
  // belongs to the concrete version that was found.
  auto stored = ctx.store().PutEval(ctx.viewer().workspace, found->prompt.name, found->version.version, eval);
  if (!stored.ok()) return stored.error();
  return Value::Object("Eval", evalJSON(*stored));
}

Result<Value> resolveDelete(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto found = target(ctx, params.args);
  if (!found.ok()) return found.error();
  auto deleted = ctx.store().DeleteEval(ctx.viewer().workspace, found->prompt.name, found->version.version);
  if (!deleted.ok()) return deleted.error();
  return Value::Leaf(*deleted);
}

Result<Value> resolveEval(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto found = target(ctx, params.args);
  if (!found.ok()) return found.error();
  auto eval = ctx.store().FindEval(ctx.viewer().workspace, found->prompt.name, found->version.version);
  if (!eval.ok()) return eval.error();
  // A version without an eval yields null rather than an error.
  if (!*eval) return Value::Null();
  return Value::Object("Eval", evalJSON(**eval));
}

Result<Value> resolveRuns(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto page = fields::PageOf(params.args);
  if (!page.ok()) return page.error();
  // A take outside 1 to 100 is refused before the store is read.
  if (page->take < 1 || page->take > kMaxRunsPage) {
    return fields::BadInput("pagination take must be from 1 to " + std::to_string(kMaxRunsPage));
  }
  // All runs of the parent eval are listed, and PageJSON then cuts the requested page from them.
  auto runs = ctx.store().ListEvalRuns(params.parent.json().value("id", ""));
  if (!runs.ok()) return runs.error();
  JSONValue all = JSONValue::array();
  for (const auto& run : *runs) all.push_back(runJSON(run));
  return Value::Object("EvalRunsPage", fields::PageJSON(all, *page));
}

// --- runs ------------------------------------------------------------------------

Result<Value> resolveRunEval(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  CUECARD_TRY(fields::RequireMember(ctx));
  const std::string& workspace = ctx.viewer().workspace;
  std::string id = text(params.args.at("input"), "evalId");
  auto eval = ctx.store().FindEvalByID(id);
  if (!eval.ok()) return eval.error();
  // An eval of another workspace gets the same not-found answer as a missing one.
  if (!*eval || (*eval)->workspace != workspace) return fields::NotFound("eval " + base::Quote(id) + " not found");
  auto version = ctx.store().LoadVersion(workspace, (*eval)->prompt, (*eval)->version);
  if (!version.ok()) return version.error();
  if (!*version) return fields::NotFound("eval " + base::Quote(id) + " not found");
  // The YAML is checked again against the present datasets, judge prompts and credentials, not as
  // they stood when it was applied.
  auto checked = checkYaml(ctx, **version, (*eval)->yaml);
  if (!checked.ok()) return checked.error();
  const evals::Diagnostics& diagnostics = checked->diagnostics;
  const evals::Definition& def = checked->definition;
  // A missing dataset gets its own message only when nothing blocks; otherwise the blocking
  // message below is returned.
  if (!def.dataset && !diagnostics.Blocking()) {
    return fields::BadInput("eval " + id + " has no dataset pinned; set dataset.ref and push the eval again");
  }
  if (diagnostics.Blocking()) {
    return fields::BadInput("eval " + id + " has " + std::to_string(blockingCount(diagnostics)) +
                            " blocking error(s): " + firstBlocking(diagnostics));
  }
  std::vector<std::string> notes;
  for (const auto& issue : diagnostics.errors) notes.push_back(issue.message);
  // Any remaining error, even a non-blocking one, stops the run with FAILED_PRECONDITION and all
  // the messages joined by "; ".
  if (!notes.empty()) {
    return base::CodedError("eval " + id + " cannot run: " + base::Join(notes, "; "), "FAILED_PRECONDITION");
  }

  evals::Plan plan;
  plan.yaml = (*eval)->yaml;
  std::string ref = "@" + workspace + "/" + (*eval)->prompt + "@" + (*eval)->version;
  plan.candidate = snapshotOf((*eval)->prompt_version_id, ref, **version);
  for (const auto& judge : def.judges) {
    auto judge_version = judgeVersion(ctx, workspace, *judge.prompt);
    if (!judge_version.ok()) return judge_version.error();
    if (!*judge_version) return fields::NotFound("judge prompt " + judge.prompt->Text() + " not found");
    evals::VersionRef pinned = *judge.prompt;
    // The judge is pinned to the concrete version found, so the run keeps that version even if
    // later versions are published. The judge's alias is its key in the plan.
    pinned.version = (*judge_version)->version;
    plan.judges[judge.alias] = snapshotOf(pinned.Text(), pinned.Text(), **judge_version);
  }
  store::EvalRunRecord run;
  run.eval_id = id;
  run.provider = plan.candidate.provider;
  run.model = plan.candidate.model;
  run.passing_threshold = def.passing_threshold;
  // The whole plan is stored on the run, and the worker and the detail fields rebuild it from this
  // snapshot.
  run.snapshot = plan.ToJSON();
  auto created = ctx.store().CreateEvalRun(run);
  if (!created.ok()) return created.error();
  // The worker is woken only when the environment provides the callback; otherwise the run waits
  // for a later wake.
  if (environment(ctx).wake_worker) environment(ctx).wake_worker();
  return Value::Object("EvalRun", runJSON(*created));
}

// A run the caller may see: a member of the workspace that owns it.
Result<store::EvalRunRecord> visibleRun(const RequestContext& ctx, const std::string& id) {
  // Only viewers with a user are allowed to read runs; any other viewer is refused outright.
  if (!ctx.viewer().user) return fields::Forbidden("this operation needs a user API key");
  // A missing run, a missing eval and a non-member all get this same answer, so the caller learns
  // nothing of runs outside its workspaces.
  auto missing = [&] { return fields::NotFound("eval run " + base::Quote(id) + " not found"); };
  auto run = ctx.store().FindEvalRun(id);
  if (!run.ok()) return run.error();
  if (!*run) return missing();
  auto eval = ctx.store().FindEvalByID((*run)->eval_id);
  if (!eval.ok()) return eval.error();
  if (!*eval) return missing();
  // Any role is enough to see the run.
  auto role = ctx.store().MemberRole((*eval)->workspace, ctx.viewer().user->user.id);
  if (!role.ok()) return role.error();
  if (!*role) return missing();
  return std::move(**run);
}

Result<Value> resolveEvalRun(const ResolveParams& params) {
  auto run = visibleRun(context(params), text(params.args, "id"));
  if (!run.ok()) return run.error();
  return Value::Object("EvalRun", runJSON(*run));
}

// The run behind an EvalRun object with its plan and, once it ended, its cases.
struct RunDetail {
  store::EvalRunRecord run;
  evals::Plan plan;
  // This stays an empty array for runs that did not succeed.
  JSONValue cases = JSONValue::array();
};

Result<RunDetail> detailOf(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  // The run id comes from the parent EvalRun object.
  std::string id = params.parent.json().value("id", "");
  auto run = ctx.store().FindEvalRun(id);
  if (!run.ok()) return run.error();
  if (!*run) return fields::NotFound("eval run " + base::Quote(id) + " not found");
  auto plan = evals::Plan::FromJSON((*run)->snapshot);
  if (!plan.ok()) return plan.error();
  RunDetail out{std::move(**run), std::move(*plan)};
  // The plan is parsed before the status check, so a broken snapshot fails these fields even for
  // runs that are not finished.
  if (out.run.status != "SUCCEEDED") return out;
  auto cases = ctx.store().EvalRunCases(id);
  if (!cases.ok()) return cases.error();
  for (auto& detail : *cases) out.cases.push_back(std::move(detail));
  return out;
}

Result<Value> resolveRunAssertions(const ResolveParams& params) {
  auto detail = detailOf(params);
  if (!detail.ok()) return detail.error();
  return Value::Leaf(evals::AssertionsJSON(detail->run.id, detail->plan, detail->cases));
}

Result<Value> resolveRunJudges(const ResolveParams& params) {
  auto detail = detailOf(params);
  if (!detail.ok()) return detail.error();
  return Value::Leaf(evals::JudgesJSON(detail->run.id, detail->plan));
}

Result<Value> resolveCaseDetails(const ResolveParams& params) {
  auto detail = detailOf(params);
  if (!detail.ok()) return detail.error();
  return Value::Leaf(detail->cases);
}

std::vector<graphql::InputDef> versionArgs(std::vector<graphql::InputDef> more = {}) {
  // Every version-addressed field takes promptName and version first, followed by the extra
  // arguments.
  std::vector<graphql::InputDef> args = {{"promptName", "ID!"}, {"version", "ID!"}};
  for (auto& arg : more) args.push_back(std::move(arg));
  return args;
}

}  // namespace

DatasetCases RegistryDatasetCases(store::Store& store) {
  // The function captures the store by reference, so the store must outlive it.
  return [&store](const std::string& workspace, const std::string& name,
                  const std::string& constraint) -> Result<std::vector<nlohmann::json>> {
    return store.DatasetCases(workspace, name, constraint);
  };
}

evals::SchemaCheck RegistrySchemaCheck() {
  // An empty list means the value matches the schema.
  return [](const JSONValue& schema, const JSONValue& value) {
    std::vector<std::string> out;
    for (const auto& violation : datasets::ValidateAgainstSchema(schema, value)) out.push_back(datasets::ViolationText(violation));
    return out;
  };
}

// --- the worker ----------------------------------------------------------------

EvalWorker::EvalWorker(store::Store& store, std::mutex& store_mutex, const EvalEnvironment& env, Options options)
    : store_(store), store_mutex_(store_mutex), env_(env), options_(std::move(options)) {
  // The thread starts in the body, after every member is initialised, because loop reads them at
  // once.
  thread_ = std::thread([this] { loop(); });
}

EvalWorker::~EvalWorker() {
  {
    // stop_ is set under mutex_, so the wait predicate in loop and the wait_for in execute both
    // see it.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // The join waits for the running case to end, and execute then returns at its next stopping
  // check.
  thread_.join();
}

void EvalWorker::Wake() {
  {
    std::lock_guard lock(mutex_);
    // pending_ keeps a wake that arrives while the worker is busy, so its next wait returns at
    // once and the store is scanned again.
    pending_ = true;
  }
  wake_.notify_all();
}

bool EvalWorker::stopping() {
  std::lock_guard lock(mutex_);
  return stop_;
}

void EvalWorker::loop() {
  while (true) {
    {
      std::unique_lock lock(mutex_);
      // Waits until the worker is stopped or woken; a stop wins over pending work.
      wake_.wait(lock, [this] { return stop_ || pending_; });
      if (stop_) return;
      pending_ = false;
    }
    std::string last;
    // The unfinished runs are read again after each execution, so runs created in the meantime are
    // picked up during the same wake.
    while (!stopping()) {
      std::vector<std::string> ids;
      {
        std::lock_guard lock(store_mutex_);
        auto unfinished = store_.UnfinishedEvalRuns();
        // A store error ends this pass, and the next Wake tries again.
        if (!unfinished.ok()) break;
        ids = std::move(*unfinished);
      }
      // A run that could not be finished is not tried again in a loop.
      if (ids.empty() || ids.front() == last) break;
      // If execute leaves run r1 unfinished and r1 is still first on the next read, the pass ends
      // instead of executing r1 over and over.
      last = ids.front();
      execute(last);
    }
  }
}

void EvalWorker::execute(const std::string& run_id) {
  store::EvalRunRecord end;
  end.id = run_id;
  // Every end path records FAILED unless the outcome below says otherwise.
  end.status = "FAILED";
  auto fail = [&](const std::string& message) {
    end.error_message = message;
    std::lock_guard lock(store_mutex_);
    (void)store_.FinishEvalRun(end);
  };
  evals::Plan plan;
  std::vector<nlohmann::json> cases;
  {
    std::lock_guard lock(store_mutex_);
    auto run = store_.FindEvalRun(run_id);
    // A missing run, or one that StartEvalRun refuses, returns without a finish record.
    if (!run.ok() || !*run) return;
    if (!store_.StartEvalRun(run_id).ok()) return;
    auto eval = store_.FindEvalByID((*run)->eval_id);
    if (!eval.ok() || !*eval) return;
    auto parsed = evals::Plan::FromJSON((*run)->snapshot);
    // A snapshot that no longer parses ends the run as FAILED with the parse error.
    if (!parsed.ok()) {
      end.error_message = parsed.error().Text();
      (void)store_.FinishEvalRun(end);
      return;
    }
    plan = std::move(*parsed);
    const auto& dataset = plan.definition.dataset;
    // The dataset comes from the plan's pinned definition, not from the eval's current YAML. A
    // missing pin or a missing dataset service fails the run with "reading the dataset: " before
    // the cause.
    auto read = !dataset           ? Result<std::vector<nlohmann::json>>(base::Error("no dataset pinned"))
                : env_.dataset_cases ? env_.dataset_cases(dataset->workspace, dataset->name, dataset->version)
                                     : Result<std::vector<nlohmann::json>>(base::Error("datasets are not served"));
    if (!read.ok()) {
      end.error_message = "reading the dataset: " + read.error().Text();
      (void)store_.FinishEvalRun(end);
      return;
    }
    cases = std::move(*read);
  }
  // The environment's schema check is used when set; otherwise the registry's JSON schema
  // validation is used.
  evals::SchemaCheck check = env_.schema_check ? env_.schema_check : RegistrySchemaCheck();
  std::vector<evals::CaseResult> results;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (options_.before_case) options_.before_case(run_id, i);
    // The delay waits on wake_ under mutex_, not the store mutex, so a stop ends it early.
    if (options_.case_delay_ms > 0) {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(options_.case_delay_ms), [this] { return stop_; });
    }
    // A stop leaves the run started but unfinished, with the cases stored so far.
    if (stopping()) return;
    // Cases run without the store lock, so a slow case does not hold up other store users.
    results.push_back(evals::RunCase(plan, i, JSONValue(cases[i]), check));
    // This lock lasts to the end of the iteration and covers only the storing of the case result.
    std::lock_guard lock(store_mutex_);
    // Fails when the eval was deleted meanwhile, taking the run with it.
    if (!store_.PutEvalRunCase(run_id, static_cast<std::int64_t>(i), evals::CaseJSON(run_id, results.back())).ok()) {
      return;
    }
  }
  // Decide turns the case results and the plan's threshold into the status, verdict and score.
  evals::Outcome outcome = evals::Decide(results, plan.definition.passing_threshold);
  end.status = outcome.status;
  end.verdict = outcome.verdict;
  end.total_score = outcome.total_score;
  // A FAILED outcome goes through fail, so its error message is recorded.
  if (outcome.status == "FAILED") return fail(outcome.error_message);
  std::lock_guard lock(store_mutex_);
  (void)store_.FinishEvalRun(end);
}

// --- schema ------------------------------------------------------------------------

std::vector<FieldDef> EvalQueries() {
  return {
      FieldDef{"parseEvalYaml", "EvalYamlParseResult!", versionArgs({{"yaml", "String!"}}), resolveParse},
      FieldDef{"eval", "Eval", versionArgs(), resolveEval},
      FieldDef{"evalRun", "EvalRun", {{"id", "ID!"}}, resolveEvalRun},
  };
}

std::vector<FieldDef> EvalMutations() {
  // applyEvalYaml and runEval run inside fields::Atomically; deleteEval does not.
  return {
      FieldDef{"applyEvalYaml", "Eval!", versionArgs({{"yaml", "String!"}}), fields::Atomically(resolveApply)},
      FieldDef{"deleteEval", "Boolean!", versionArgs(), resolveDelete},
      FieldDef{"runEval", "EvalRun!", {{"input", "RunEvalInput!"}}, fields::Atomically(resolveRunEval)},
  };
}

// The object field lists mirror the keys built by issuesJSON, evalJSON and runJSON. The runs,
// assertions, judges and caseDetails fields are resolved from the parent object's id only when
// asked for.
void AddEvalTypes(graphql::Schema& schema) {
  schema.AddInputObject("RunEvalInput", {{"evalId", "ID!"}});
  schema.AddObject("EvalYamlIssue", {{"path", "String!"},
                                     {"line", "Int!"},
                                     {"column", "Int!"},
                                     {"message", "String!"},
                                     {"code", "String!"},
                                     {"blocking", "Boolean"}});
  schema.AddObject("EvalYamlParseResult", {{"errors", "[EvalYamlIssue!]!"}, {"warnings", "[EvalYamlIssue!]!"}});
  schema.AddObject("Eval", {{"id", "ID!"},
                            {"description", "String!"},
                            {"promptVersionId", "ID!"},
                            {"datasetVersionId", "String!"},
                            {"passingThreshold", "Float"},
                            {"createdAt", "String!"},
                            {"updatedAt", "String!"},
                            FieldDef{"runs", "EvalRunsPage!", {{"pagination", "PaginationArgs!"}}, resolveRuns}});
  schema.AddObject("EvalRunsPage", {{"data", "[EvalRun!]!"}, {"total", "Int!"}});
  schema.AddObject("EvalRun", {{"id", "ID!"},
                               {"evalId", "ID!"},
                               {"status", "String!"},
                               {"verdict", "String!"},
                               {"provider", "String!"},
                               {"model", "String!"},
                               {"totalScore", "Float!"},
                               {"passingThreshold", "Float"},
                               {"processedCases", "Int!"},
                               {"errorMessage", "String!"},
                               {"detailAvailable", "Boolean!"},
                               {"createdAt", "String!"},
                               {"startedAt", "String"},
                               {"finishedAt", "String"},
                               FieldDef{"assertions", "[EvalRunAssertion!]!", {}, resolveRunAssertions},
                               FieldDef{"judges", "[EvalRunJudge!]!", {}, resolveRunJudges},
                               FieldDef{"caseDetails", "[EvalRunCaseDetail!]!", {}, resolveCaseDetails}});
  schema.AddObject("EvalRunAssertion", {{"id", "ID!"},
                                        {"ordinal", "Int!"},
                                        {"label", "String!"},
                                        {"kind", "String!"},
                                        {"definition", "String!"},
                                        {"status", "String!"},
                                        {"result", "String!"},
                                        {"errorMessage", "String!"}});
  schema.AddObject("EvalRunJudge", {{"id", "ID!"},
                                    {"alias", "String!"},
                                    {"promptVersionId", "String!"},
                                    {"provider", "String!"},
                                    {"model", "String!"}});
  schema.AddObject("EvalRunCaseDetail", {{"caseIndex", "Int!"},
                                         {"passed", "Boolean!"},
                                         {"resolvedInputs", "JSON"},
                                         {"outputRaw", "String!"},
                                         {"outputParsed", "JSON"},
                                         {"state", "JSON"},
                                         {"questions", "JSON"},
                                         {"assertions", "JSON"},
                                         {"judges", "JSON"},
                                         {"renderedPrompts", "[RenderedPrompt!]!"},
                                         {"providerError", "String!"}});
  schema.AddObject("RenderedPrompt", {{"fileName", "String!"}, {"role", "String!"}, {"renderedPrompt", "String!"}});
}

}  // namespace cuecard::registry::server
