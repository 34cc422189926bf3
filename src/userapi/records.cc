/*
 * Maps each registry record between the JSON the registry sends and the JSON printed for it. Each
 * UnmarshalJSON gives decode::Record one field binding per member and lets it match them. Each
 * ToJSON builds an object member by member, so the insertion order here is the printed order.
 * Object-valued members such as metadata and parameters are printed through base::SortedKeys,
 * while nested records and lists delegate to their own ToJSON.
 */
#include "userapi/records.h"

#include "userapi/decode.h"
#include "userapi/fields.h"

namespace cuecard::userapi {

using base::JSONValue;
using base::Status;

namespace {

using fields::text;
using fields::flag;
using fields::time;
using fields::map;
using fields::integer;
using fields::record;
using fields::list;
using fields::stamp;

}  // namespace

Status Prompt::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.Prompt",
                        {text("name", Name), text("description", Description), text("visibility", Visibility),
                         text("kind", Kind), time("createdAt", CreatedAt), time("updatedAt", UpdatedAt)});
}

JSONValue Prompt::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["name"] = Name;
  out["description"] = Description;
  out["visibility"] = Visibility;
  // Kind is the only Prompt member left out when empty; the other strings print even when empty,
  // as the page test expects.
  if (!Kind.empty()) out["kind"] = Kind;
  out["createdAt"] = stamp(CreatedAt);
  out["updatedAt"] = stamp(UpdatedAt);
  return out;
}

Status PromptFile::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.PromptFile",
                        {text("name", Name), text("content", Content), flag("isEntrypoint", IsEntrypoint),
                         text("format", Format)});
}

JSONValue PromptFile::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["name"] = Name;
  out["content"] = Content;
  out["isEntrypoint"] = IsEntrypoint;
  // Only Format is omitted when empty; IsEntrypoint always prints, false included.
  if (!Format.empty()) out["format"] = Format;
  return out;
}

Status ModelConfig::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.ModelConfig",
                        {text("provider", Provider), text("model", Model), map("parameters", Parameters)});
}

JSONValue ModelConfig::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["provider"] = Provider;
  out["model"] = Model;
  // Keys are sorted when printed, so received top_p and max come out as max, then top_p.
  out["parameters"] = base::SortedKeys(Parameters);
  return out;
}

Status PromptVersion::UnmarshalJSON(std::string_view raw) {
  // A custom binding because ModelConfig is optional: an explicit null resets it, and any other
  // value creates it if needed and decodes into it in place.
  decode::Field model_config{"modelConfig", [this](std::string_view value) -> base::Status {
                               if (value == "null") {
                                 ModelConfig.reset();
                                 return {};
                               }
                               if (!ModelConfig) ModelConfig.emplace();
                               return ModelConfig->UnmarshalJSON(value);
                             }};
  decode::Field decision_spec{"decisionSpec", [this](std::string_view value) -> base::Status {
                                if (value == "null") {
                                  DecisionSpec.reset();
                                  return {};
                                }
                                // Checked here so that a string or array gets the type error
                                // naming generator.DecisionSpec, which the decode-errors test
                                // expects word for word.
                                if (value.front() != '{')
                                  return decode::TypeError(value, "generator.DecisionSpec");
                                // Decoded into a fresh spec and assigned only on success, so a
                                // failing spec leaves DecisionSpec as it was, unlike ModelConfig,
                                // which is decoded in place.
                                generator::DecisionSpec spec;
                                CUECARD_TRY(spec.UnmarshalJSON(value));
                                DecisionSpec = std::move(spec);
                                return {};
                              }};
  return decode::Record(raw, "userapi.PromptVersion",
                        {text("version", Version), text("status", Status), time("createdAt", CreatedAt),
                         time("updatedAt", UpdatedAt), map("metadata", Metadata),
                         map("outputSchema", OutputSchema), std::move(model_config), text("readme", Readme),
                         list("files", "userapi.PromptFile", Files), std::move(decision_spec)});
}

JSONValue PromptVersion::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["version"] = Version;
  out["status"] = Status;
  out["createdAt"] = stamp(CreatedAt);
  out["updatedAt"] = stamp(UpdatedAt);
  out["metadata"] = base::SortedKeys(Metadata);
  // A null or empty schema is omitted, so an empty schema prints the same as none even though
  // HasOutputSchema reports it.
  if (OutputSchema.is_object() && !OutputSchema.empty()) out["outputSchema"] = base::SortedKeys(OutputSchema);
  if (ModelConfig) out["modelConfig"] = ModelConfig->ToJSON();
  out["readme"] = Readme;
  out["files"] = userapi::ToJSON(Files);
  if (DecisionSpec) {
    // The spec came from valid JSON, so its written form cannot fail; should
    // it, the invalid raw value makes printing fail instead of hiding it.
    auto spec = DecisionSpec->MarshalJSON();
    out["decisionSpec"] = base::RawJSON(spec.ok() ? *spec : std::string("!"));
  }
  return out;
}

Status PromptsPage::UnmarshalJSON(std::string_view raw) {
  // Total is bound with integer(), which rejects a fractional number such as 1.5.
  return decode::Record(raw, "userapi.PromptsPage",
                        {list("data", "userapi.Prompt", Data), integer("total", Total)});
}

JSONValue PromptsPage::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["data"] = userapi::ToJSON(Data);
  out["total"] = Total;
  return out;
}

Status PromptVersionsPage::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.PromptVersionsPage",
                        {list("data", "userapi.PromptVersion", Data), integer("total", Total)});
}

JSONValue PromptVersionsPage::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["data"] = userapi::ToJSON(Data);
  out["total"] = Total;
  return out;
}

Status Me::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.Me", {text("id", ID), text("email", Email)});
}

JSONValue Me::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["id"] = ID;
  out["email"] = Email;
  return out;
}

Status PinnedToolWorkspace::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.PinnedToolWorkspace", {text("name", Name)});
}

JSONValue PinnedToolWorkspace::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["name"] = Name;
  return out;
}

Status PinnedTool::UnmarshalJSON(std::string_view raw) {
  // record() binds the nested workspace object to Workspace, whose own decoder reads its name.
  return decode::Record(raw, "userapi.PinnedTool", {text("name", Name), record("workspace", Workspace)});
}

JSONValue PinnedTool::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["name"] = Name;
  out["workspace"] = Workspace.ToJSON();
  return out;
}

Status PinnedToolVersion::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.PinnedToolVersion",
                        {text("version", Version), text("status", Status),
                         text("modelDescription", ModelDescription), record("tool", Tool)});
}

JSONValue PinnedToolVersion::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["version"] = Version;
  out["status"] = Status;
  out["modelDescription"] = ModelDescription;
  out["tool"] = Tool.ToJSON();
  return out;
}

Status PromptToolPin::UnmarshalJSON(std::string_view raw) {
  // The nested toolVersion, tool and workspace objects are decoded through their own records,
  // three levels down.
  return decode::Record(raw, "userapi.PromptToolPin",
                        {text("alias", Alias), record("toolVersion", ToolVersion)});
}

JSONValue PromptToolPin::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["alias"] = Alias;
  out["toolVersion"] = ToolVersion.ToJSON();
  return out;
}

}  // namespace cuecard::userapi
