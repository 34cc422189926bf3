/*
 * Reads and prints eval records and YAML check results, and sends the operations that read, check,
 * apply and delete the eval of a prompt version. Every request is built by versionRequest, so it
 * carries the workspace header and the promptName and version variables; YAML text is sent as a
 * further variable. Answers are decoded through call::Record, or, where a null answer is not an
 * error, through a Do callback that follows one member and leaves the result empty when nothing is
 * there.
 */
#include "userapi/evals.h"

#include <utility>

#include "userapi/call.h"
#include "userapi/decode.h"
#include "userapi/fields.h"

namespace cuecard::userapi {

using base::JSONValue;
using base::Status;
using fields::integer;
using fields::list;
using fields::numberOrNull;
using fields::optionalBool;
using fields::optionalNumber;
using fields::stamp;
using fields::text;
using fields::time;
using fields::versionRequest;

namespace {

// Names exactly the members Eval::UnmarshalJSON reads; a member dropped here leaves its field at
// its zero value.
constexpr std::string_view kEvalSelection =
    "{ id description promptVersionId datasetVersionId passingThreshold createdAt updatedAt }";
// Shared by errors and warnings, and matching the six members EvalYamlIssue reads.
constexpr std::string_view kIssueSelection = "{ path line column message code blocking }";

// Lists the registry left empty print as null.
JSONValue issues(const std::vector<EvalYamlIssue>& list) {
  // Because a null list decodes to an empty one, null and [] in the answer both print as null,
  // e.g. empty Errors gives "errors": null.
  if (list.empty()) return nullptr;
  return userapi::ToJSON(list);
}

}  // namespace

Status EvalYamlIssue::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.EvalYamlIssue",
                        {text("path", Path), integer("line", Line), integer("column", Column),
                         text("message", Message), text("code", Code), optionalBool("blocking", Blocking)});
}

JSONValue EvalYamlIssue::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["path"] = Path;
  out["line"] = Line;
  out["column"] = Column;
  out["message"] = Message;
  out["code"] = Code;
  // An absent Blocking prints an explicit null rather than false or no member, so a missing answer
  // is not shown as non-blocking.
  if (Blocking) {
    out["blocking"] = *Blocking;
  } else {
    out["blocking"] = nullptr;
  }
  return out;
}

Status EvalYamlParseResult::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.EvalYamlParseResult",
                        {list("errors", "userapi.EvalYamlIssue", Errors),
                         list("warnings", "userapi.EvalYamlIssue", Warnings)});
}

JSONValue EvalYamlParseResult::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["errors"] = issues(Errors);
  out["warnings"] = issues(Warnings);
  return out;
}

Status Eval::UnmarshalJSON(std::string_view raw) {
  return decode::Record(
      raw, "userapi.Eval",
      {text("id", ID), text("description", Description), text("promptVersionId", PromptVersionID),
       text("datasetVersionId", DatasetVersionID), optionalNumber("passingThreshold", PassingThreshold),
       time("createdAt", CreatedAt), time("updatedAt", UpdatedAt)});
}

JSONValue Eval::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["id"] = ID;
  out["description"] = Description;
  out["promptVersionId"] = PromptVersionID;
  out["datasetVersionId"] = DatasetVersionID;
  out["passingThreshold"] = numberOrNull(PassingThreshold);
  out["createdAt"] = stamp(CreatedAt);
  out["updatedAt"] = stamp(UpdatedAt);
  return out;
}

base::Result<std::string> GetEvalYaml(const Client& client, std::string_view workspace,
                                      std::string_view prompt, std::string_view version) {
  auto req = versionRequest(workspace,
                            "query EvalYaml($promptName: ID!, $version: ID!) { evalYaml(promptName: "
                            "$promptName, version: $version) }",
                            prompt, version);
  std::string out;
  auto status = client.Do(req, [&](std::string_view data) -> Status {
    auto raw = call::follow(data, {"evalYaml"});
    if (!raw.ok()) return raw.error();
    // When evalYaml yields nothing, out stays empty and the result is "" with success, the same as
    // an empty YAML string.
    if (!*raw) return {};
    return decode::String(**raw, out);
  });
  if (!status.ok()) return status.error();
  return out;
}

base::Result<EvalYamlParseResult> ValidateEvalYaml(const Client& client, std::string_view workspace,
                                                   std::string_view prompt, std::string_view version,
                                                   std::string_view yaml) {
  auto req = versionRequest(workspace,
                            "query ParseEvalYaml($promptName: ID!, $version: ID!, $yaml: String!) { "
                            "parseEvalYaml(promptName: $promptName, version: $version, yaml: $yaml) { errors " +
                                std::string(kIssueSelection) + " warnings " + std::string(kIssueSelection) +
                                " } }",
                            prompt, version);
  // The YAML goes in as a variable, so its text is never part of the query string and needs no
  // escaping there.
  req.Variables["yaml"] = std::string(yaml);
  return call::Record<EvalYamlParseResult>(client, req, {"parseEvalYaml"}, "parseEvalYaml");
}

base::Result<Eval> ApplyEvalYaml(const Client& client, std::string_view workspace, std::string_view prompt,
                                 std::string_view version, std::string_view yaml) {
  auto req = versionRequest(workspace,
                            "mutation ApplyEvalYaml($promptName: ID!, $version: ID!, $yaml: String!) { "
                            "applyEvalYaml(promptName: $promptName, version: $version, yaml: $yaml) " +
                                std::string(kEvalSelection) + " }",
                            prompt, version);
  req.Variables["yaml"] = std::string(yaml);
  // Answers with the stored eval as kEvalSelection selects it; "applyEvalYaml" is the field
  // reported when missing.
  return call::Record<Eval>(client, req, {"applyEvalYaml"}, "applyEvalYaml");
}

base::Result<bool> DeleteEval(const Client& client, std::string_view workspace, std::string_view prompt,
                              std::string_view version) {
  auto req = versionRequest(workspace,
                            "mutation DeleteEval($promptName: ID!, $version: ID!) { deleteEval(promptName: "
                            "$promptName, version: $version) }",
                            prompt, version);
  // The mutation answers a bare boolean, selected without braces, which call::Bool reads under
  // deleteEval.
  return call::Bool(client, req, "deleteEval");
}

base::Result<std::optional<Eval>> GetEval(const Client& client, std::string_view workspace,
                                          std::string_view prompt, std::string_view version) {
  auto req = versionRequest(workspace,
                            "query GetEval($promptName: ID!, $version: ID!) { eval(promptName: $promptName, "
                            "version: $version) " +
                                std::string(kEvalSelection) + " }",
                            prompt, version);
  std::optional<Eval> out;
  auto status = client.Do(req, [&](std::string_view data) -> Status {
    auto raw = call::follow(data, {"eval"});
    if (!raw.ok()) return raw.error();
    // A null eval is success with nullopt here, unlike ListEvalRuns, which turns the same answer
    // into ErrNoEval.
    if (!*raw) return {};
    Eval eval;
    CUECARD_TRY(eval.UnmarshalJSON(**raw));
    out = std::move(eval);
    return {};
  });
  if (!status.ok()) return status.error();
  return out;
}

}  // namespace cuecard::userapi
