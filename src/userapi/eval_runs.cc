/*
 * Reads, prints and requests eval runs. EvalRun's setters, kEvalRunFields and appendJSON list the
 * same fourteen members in the same order, and runSelection wraps that list, so each request here
 * selects what EvalRun reads. A detail record embedding a run reuses fields() and appendJSON.
 * RunEval and ListEvalRuns send the workspace header, while GetEvalRun asks by run id without one.
 */
#include "userapi/eval_runs.h"

#include <utility>

#include "userapi/call.h"
#include "userapi/fields.h"

namespace cuecard::userapi {

using base::JSONValue;
using base::Status;
using fields::flag;
using fields::integer;
using fields::list;
using fields::number;
using fields::numberOrNull;
using fields::optionalNumber;
using fields::optionalTime;
using fields::pagination;
using fields::request;
using fields::stamp;
using fields::text;
using fields::time;
using fields::versionRequest;

namespace {

std::string runSelection() {
  return "{ " + std::string(kEvalRunFields) + " }";
}

}  // namespace

std::vector<decode::Field> EvalRun::fields() {
  // Each setter holds a reference to a member of this run, so the list may be used only while this
  // run stays alive where it is; EvalRunDetail uses it within one call.
  return {text("id", ID),
          text("evalId", EvalID),
          text("status", Status),
          text("verdict", Verdict),
          text("provider", Provider),
          text("model", Model),
          number("totalScore", TotalScore),
          optionalNumber("passingThreshold", PassingThreshold),
          integer("processedCases", ProcessedCases),
          text("errorMessage", ErrorMessage),
          flag("detailAvailable", DetailAvailable),
          time("createdAt", CreatedAt),
          optionalTime("startedAt", StartedAt),
          optionalTime("finishedAt", FinishedAt)};
}

Status EvalRun::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.EvalRun", fields());
}

void EvalRun::appendJSON(JSONValue& out) const {
  out["id"] = ID;
  out["evalId"] = EvalID;
  out["status"] = Status;
  out["verdict"] = Verdict;
  out["provider"] = Provider;
  out["model"] = Model;
  out["totalScore"] = TotalScore;
  out["passingThreshold"] = numberOrNull(PassingThreshold);
  out["processedCases"] = ProcessedCases;
  out["errorMessage"] = ErrorMessage;
  out["detailAvailable"] = DetailAvailable;
  out["createdAt"] = stamp(CreatedAt);
  out["startedAt"] = stamp(StartedAt);
  out["finishedAt"] = stamp(FinishedAt);
}

JSONValue EvalRun::ToJSON() const {
  JSONValue out = JSONValue::object();
  appendJSON(out);
  return out;
}

bool isTerminalRunStatus(std::string_view status) {
  // The match is exact and case-sensitive: "succeeded", "RUNNING" and "" are not terminal.
  return status == "SUCCEEDED" || status == "FAILED";
}

Status EvalRunsPage::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.EvalRunsPage",
                        {list("data", "userapi.EvalRun", Data), integer("total", Total)});
}

JSONValue EvalRunsPage::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["data"] = userapi::ToJSON(Data);
  out["total"] = Total;
  return out;
}

base::Result<EvalRun> RunEval(const Client& client, std::string_view workspace, std::string_view eval_id) {
  Request req = request(workspace, "mutation RunEval($input: RunEvalInput!) { runEval(input: $input) " +
                                       runSelection() + " }");
  // The eval id travels as input.evalId, e.g. {"input":{"evalId":"e1"}}, rather than being spliced
  // into the query text.
  req.Variables["input"] = JSONValue{{"evalId", std::string(eval_id)}};
  return call::Record<EvalRun>(client, req, {"runEval"}, "runEval");
}

base::Result<EvalRun> GetEvalRun(const Client& client, std::string_view id, std::chrono::milliseconds timeout) {
  Request req = request("", "query EvalRun($id: ID!) { evalRun(id: $id) " + runSelection() + " }");
  // The default zero timeout is stored as is; per the declaration only a value above zero bounds
  // the call.
  req.Timeout = timeout;
  req.Variables["id"] = std::string(id);
  return call::Record<EvalRun>(client, req, {"evalRun"}, "evalRun");
}

base::Result<EvalRunsPage> ListEvalRuns(const Client& client, std::string_view workspace,
                                        std::string_view prompt, std::string_view version, std::int64_t take,
                                        std::int64_t skip) {
  auto req = versionRequest(workspace,
                            "query ListEvalRuns($promptName: ID!, $version: ID!, $pagination: PaginationArgs!) "
                            "{ eval(promptName: $promptName, version: $version) { runs(pagination: "
                            "$pagination) { data " +
                                runSelection() + " total } } }",
                            prompt, version);
  req.Variables["pagination"] = pagination(take, skip);
  // has_eval and page are written by the callback through references and read only after Do
  // returns, to tell the two kinds of empty answer apart.
  bool has_eval = false;
  std::optional<EvalRunsPage> page;
  auto status = client.Do(req, [&](std::string_view data) -> Status {
    auto eval = call::follow(data, {"eval"});
    if (!eval.ok()) return eval.error();
    // A null eval returns success without setting has_eval, which becomes ErrNoEval below, e.g.
    // {"eval":null}.
    if (!*eval) return {};
    has_eval = true;
    auto runs = call::follow(**eval, {"runs"});
    if (!runs.ok()) return runs.error();
    // A null page leaves page unset, which becomes missing field "runs" below, e.g.
    // {"eval":{"runs":null}}.
    if (!*runs) return {};
    EvalRunsPage read;
    CUECARD_TRY(read.UnmarshalJSON(**runs));
    page = std::move(read);
    return {};
  });
  // Any error from Do or the callback wins over the two absence checks that follow.
  if (!status.ok()) return status.error();
  if (!has_eval) return ErrNoEval();
  if (!page) return errMissingData("runs");
  return std::move(*page);
}

}  // namespace cuecard::userapi
