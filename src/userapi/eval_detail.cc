/*
 * Reads and prints the records of a run's per-case detail, and fetches that detail in one query.
 * Each record's UnmarshalJSON hands decode::Record setters bound to its own members, and its
 * ToJSON prints the same members under the same names, in the same order. Members held as raw JSON
 * text go back out through base::RawJSON. EvalRunDetail reuses EvalRun's setters and printer, so
 * the run's members sit at the top level of the detail object beside its three lists.
 */
#include "userapi/eval_detail.h"

#include "base/text.h"
#include "userapi/call.h"
#include "userapi/fields.h"

namespace cuecard::userapi {

using base::JSONValue;
using base::Status;
using fields::flag;
using fields::integer;
using fields::list;
using fields::numberOrNull;
using fields::optionalNumber;
using fields::request;
using fields::text;

// Trimming first means surrounding white space does not count: "  null\n" and "" are absent, while
// "0", "{}" or "false" are present.
bool isRawJSONAbsent(std::string_view raw) {
  std::string_view trimmed = base::TrimSpace(raw);
  return trimmed.empty() || trimmed == "null";
}

Status EvalRunAssertion::UnmarshalJSON(std::string_view raw) {
  // The type name given to Record is the one a type error reports, e.g. an array here fails naming
  // userapi.EvalRunAssertion; null leaves every field as it was.
  return decode::Record(raw, "userapi.EvalRunAssertion",
                        {text("id", ID), integer("ordinal", Ordinal), text("label", Label), text("kind", Kind),
                         text("definition", Definition), text("status", Status), text("result", Result),
                         text("errorMessage", ErrorMessage)});
}

JSONValue EvalRunAssertion::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["id"] = ID;
  out["ordinal"] = Ordinal;
  out["label"] = Label;
  out["kind"] = Kind;
  out["definition"] = Definition;
  out["status"] = Status;
  out["result"] = Result;
  out["errorMessage"] = ErrorMessage;
  return out;
}

Status EvalRunJudge::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.EvalRunJudge",
                        {text("id", ID), text("alias", Alias), text("promptVersionId", PromptVersionID),
                         text("provider", Provider), text("model", Model)});
}

JSONValue EvalRunJudge::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["id"] = ID;
  out["alias"] = Alias;
  out["promptVersionId"] = PromptVersionID;
  out["provider"] = Provider;
  out["model"] = Model;
  return out;
}

Status RenderedPrompt::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.RenderedPrompt",
                        {text("fileName", FileName), text("role", Role), text("renderedPrompt", Text)});
}

JSONValue RenderedPrompt::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["fileName"] = FileName;
  out["role"] = Role;
  out["renderedPrompt"] = Text;
  return out;
}

Status EvalCaseQuestion::UnmarshalJSON(std::string_view raw) {
  // Options is kept as the member's text rather than parsed into a type, so ToJSON can print it
  // back from what was received.
  return decode::Record(raw, "userapi.EvalCaseQuestion",
                        {text("key", Key), text("question", Question), fields::raw("options", Options)});
}

JSONValue EvalCaseQuestion::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["key"] = Key;
  out["question"] = Question;
  out["options"] = base::RawJSON(Options);
  return out;
}

Status EvalCaseAssertion::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.EvalCaseAssertion",
                        {text("evalRunAssertionId", EvalRunAssertionID), flag("passed", Passed),
                         text("error", Error), text("message", Message)});
}

JSONValue EvalCaseAssertion::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["evalRunAssertionId"] = EvalRunAssertionID;
  out["passed"] = Passed;
  out["error"] = Error;
  out["message"] = Message;
  return out;
}

Status EvalCaseJudge::UnmarshalJSON(std::string_view raw) {
  // Score starts absent, so an answer without a score member keeps it absent, and ToJSON then
  // prints null through numberOrNull.
  return decode::Record(raw, "userapi.EvalCaseJudge",
                        {text("evalRunJudgeId", EvalRunJudgeID), fields::raw("input", Input),
                         fields::raw("output", Output), optionalNumber("score", Score), text("error", Error),
                         list("renderedPrompts", "userapi.RenderedPrompt", RenderedPrompts)});
}

JSONValue EvalCaseJudge::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["evalRunJudgeId"] = EvalRunJudgeID;
  out["input"] = base::RawJSON(Input);
  out["output"] = base::RawJSON(Output);
  out["score"] = numberOrNull(Score);
  out["error"] = Error;
  out["renderedPrompts"] = userapi::ToJSON(RenderedPrompts);
  return out;
}

// Each list names its element record type, which is reported when the array or an element has the
// wrong kind; each element is read by that record's own UnmarshalJSON.
Status EvalRunCaseDetail::UnmarshalJSON(std::string_view raw) {
  return decode::Record(
      raw, "userapi.EvalRunCaseDetail",
      {integer("caseIndex", CaseIndex), flag("passed", Passed), fields::raw("resolvedInputs", ResolvedInputs),
       text("outputRaw", OutputRaw), fields::raw("outputParsed", OutputParsed), fields::raw("state", State),
       list("questions", "userapi.EvalCaseQuestion", Questions),
       list("assertions", "userapi.EvalCaseAssertion", Assertions),
       list("judges", "userapi.EvalCaseJudge", Judges),
       list("renderedPrompts", "userapi.RenderedPrompt", RenderedPrompts),
       text("providerError", ProviderError)});
}

JSONValue EvalRunCaseDetail::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["caseIndex"] = CaseIndex;
  out["passed"] = Passed;
  out["resolvedInputs"] = base::RawJSON(ResolvedInputs);
  out["outputRaw"] = OutputRaw;
  out["outputParsed"] = base::RawJSON(OutputParsed);
  out["state"] = base::RawJSON(State);
  out["questions"] = userapi::ToJSON(Questions);
  out["assertions"] = userapi::ToJSON(Assertions);
  out["judges"] = userapi::ToJSON(Judges);
  out["renderedPrompts"] = userapi::ToJSON(RenderedPrompts);
  out["providerError"] = ProviderError;
  return out;
}

// fields() returns setters bound to Run's members, so the run's members are read from this same
// object rather than from a nested member, and the three lists join them in one Record call. The
// vector holds references into Run and is used only within this call.
Status EvalRunDetail::UnmarshalJSON(std::string_view raw) {
  auto fields = Run.fields();
  fields.push_back(list("assertions", "userapi.EvalRunAssertion", Assertions));
  fields.push_back(list("judges", "userapi.EvalRunJudge", Judges));
  fields.push_back(list("caseDetails", "userapi.EvalRunCaseDetail", CaseDetails));
  return decode::Record(raw, "userapi.EvalRunDetail", fields);
}

JSONValue EvalRunDetail::ToJSON() const {
  JSONValue out = JSONValue::object();
  // The run's members go first, in EvalRun's order, then the three lists, matching the flat layout
  // UnmarshalJSON reads.
  Run.appendJSON(out);
  out["assertions"] = userapi::ToJSON(Assertions);
  out["judges"] = userapi::ToJSON(Judges);
  out["caseDetails"] = userapi::ToJSON(CaseDetails);
  return out;
}

base::Result<EvalRunDetail> GetEvalRunDetail(const Client& client, std::string_view id) {
  // An empty workspace makes a request without the workspace header. kEvalRunFields sits directly
  // inside evalRun, which is what puts the run's members at the top level; a member left out of
  // these selections leaves its field at its zero value, since absent members call no setter.
  Request req = request("", "query EvalRunDetail($id: ID!) { evalRun(id: $id) { " + std::string(kEvalRunFields) +
                                 " assertions { id ordinal label kind definition status result errorMessage } "
                                 "judges { id alias promptVersionId provider model } caseDetails { caseIndex passed "
                                 "resolvedInputs outputRaw outputParsed state questions assertions judges "
                                 "renderedPrompts { fileName role renderedPrompt } providerError } } }");
  req.Variables["id"] = std::string(id);
  // Follows data.evalRun and decodes it as an EvalRunDetail; "evalRun" is the field reported when
  // the answer lacks it.
  return call::Record<EvalRunDetail>(client, req, {"evalRun"}, "evalRun");
}

}  // namespace cuecard::userapi
