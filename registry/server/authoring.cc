/*
 * GraphQL queries and mutations for authoring prompts in the viewer's workspace: creating prompts,
 * opening and publishing drafts, and editing a draft's files, README, metadata, output schema,
 * model config, decision spec and tool pins. Most edits go through editDraft. It checks
 * membership, loads the prompt and its unpublished version into a VersionRecord, lets an Edit
 * function change it in memory, writes the whole record back with PutVersion, and answers with the
 * version as read back. Published versions cannot change: draftOf and resolveDeleteVersion refuse
 * them, and publishing requires a label above the highest published one. New draft labels are
 * built from that highest published version. AuthoringQueries, AuthoringMutations and
 * AddAuthoringTypes register the fields and the input types they use.
 */
#include "registry/server/authoring.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <regex>

#include "base/semver.h"
#include "base/text.h"
#include "base/utf8.h"
#include "registry/server/catalog.h"
#include "registry/server/fields.h"
#include "userapi/model_providers.h"

namespace cuecard::registry::server {

using base::CodedError;
using base::Error;
using base::JSONValue;
using base::Result;
using base::Status;
using graphql::FieldDef;
using graphql::InputDef;
using graphql::ResolveParams;
using graphql::Value;

namespace {

// The README limit counts decoded characters, while the file name and metadata key limits count
// bytes.
constexpr size_t kMaxReadme = 20000;  // characters
constexpr size_t kMaxFileName = 128;
constexpr size_t kMaxMetadataKey = 256;

/// The values of the ModelProvider enum: the client's providers, upper-cased
/// as the client sends them.
std::vector<std::string> modelProviderEnum() {
  // Each provider name is upper-cased byte by byte, so "openai" would become "OPENAI".
  std::vector<std::string> values;
  for (std::string_view provider : userapi::modelConfigProviders) {
    std::string upper(provider);
    // Passing each char through unsigned char keeps toupper away from negative values, which it
    // does not accept.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    values.push_back(std::move(upper));
  }
  return values;
}

// The shared resolver helpers under this file's names.
constexpr auto& context = fields::Context;
constexpr auto& text = fields::Text;
constexpr auto& badInput = fields::BadInput;
constexpr auto& notFound = fields::NotFound;
constexpr auto& forbidden = fields::Forbidden;
constexpr auto& pageOf = fields::PageOf;
constexpr auto& pageJSON = fields::PageJSON;
constexpr auto& atomically = fields::Atomically;

// A member that is present but JSON null counts as absent, so an explicit null from a client
// leaves the field as it was.
bool has(const JSONValue& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && !it->is_null();
}

// The caller's user key, for operations of an account.
Result<store::UserKeyRecord> requireUser(const RequestContext& ctx) {
  // Only keys that belong to a user carry viewer().user; any other key is refused with a forbidden
  // error.
  if (!ctx.viewer().user) return forbidden("this operation needs a user API key");
  return *ctx.viewer().user;
}

// Authoring happens inside a workspace the caller's user belongs to.
constexpr auto& requireMember = fields::RequireMember;

// Membership is checked before the lookup, so the store is queried only for members.
Result<store::PromptRecord> memberPrompt(const RequestContext& ctx, const std::string& name) {
  CUECARD_TRY(requireMember(ctx));
  auto prompt = ctx.store().FindPrompt(ctx.viewer().workspace, name);
  if (!prompt.ok()) return prompt.error();
  if (!*prompt) return notFound("prompt " + base::Quote(name) + " not found");
  return **prompt;
}

// The published versions of a prompt, parsed, in storage order.
Result<std::vector<base::Version>> published(const RequestContext& ctx, const std::string& prompt) {
  // Versions whose labels fail strict semver parsing are left out, so they never count as the
  // latest version.
  auto versions = ctx.store().ListVersions(ctx.viewer().workspace, prompt);
  if (!versions.ok()) return versions.error();
  std::vector<base::Version> out;
  for (const auto& version : *versions) {
    if (version.status != "PUBLISHED") continue;
    if (auto semver = base::ParseStrict(version.version); semver.ok()) out.push_back(std::move(*semver));
  }
  return out;
}

std::optional<base::Version> latest(const std::vector<base::Version>& versions) {
  if (versions.empty()) return std::nullopt;
  // The highest version by Version's ordering; with equal versions, the first in storage order is
  // returned.
  return *std::max_element(versions.begin(), versions.end());
}

// A version named by its label or the word draft.
Result<store::VersionRecord> findVersion(const RequestContext& ctx, const std::string& prompt,
                                         const std::string& label) {
  const std::string& workspace = ctx.viewer().workspace;
  // The word "draft" loads the prompt's draft whatever its real label is, such as "0.1.0-draft.0".
  // Any other string must match a stored label exactly, so a draft can also be reached by its own
  // label.
  auto version = label == "draft" ? ctx.store().LoadDraft(workspace, prompt)
                                  : ctx.store().LoadVersion(workspace, prompt, label);
  if (!version.ok()) return version.error();
  if (!*version) {
    if (label == "draft") return notFound("prompt " + base::Quote(prompt) + " has no draft");
    return notFound("version " + base::Quote(label) + " of prompt " + base::Quote(prompt) + " not found");
  }
  return std::move(**version);
}

Result<store::VersionRecord> draftOf(const RequestContext& ctx, const std::string& prompt, const std::string& label) {
  auto version = findVersion(ctx, prompt, label);
  if (!version.ok()) return version.error();
  // A draft reached by its own label passes this check; only a published version is refused.
  if (version->status == "PUBLISHED") {
    return badInput("version " + version->version + " of prompt " + base::Quote(prompt) +
                    " is published and cannot change");
  }
  return version;
}

// Stores the edited draft and answers it as read back.
Result<Value> saveDraft(const RequestContext& ctx, const std::string& prompt, const store::VersionRecord& draft) {
  CUECARD_TRY(ctx.store().PutVersion(ctx.viewer().workspace, prompt, draft));
  // The reread goes through LoadDraft rather than by label, so the answer is the prompt's current
  // draft as stored.
  auto stored = ctx.store().LoadDraft(ctx.viewer().workspace, prompt);
  if (!stored.ok()) return stored.error();
  return Value::Object("PromptVersion", VersionJSON(**stored));
}

// --- decision specs ----------------------------------------------------------

struct DerivedDecision {
  std::vector<std::string> ids;
  JSONValue output_schema;
};

// Checks a decision spec and derives a strict object schema from it. For example,
// {"questions":{"ok":{"type":"noul"},"tone":{"type":"choice","criteria":{"warm":…,"cold":…}}}}
// gives ok a boolean property and tone a string limited to the criteria keys. Both ids become
// required and no other properties are allowed. Any unknown member, empty questions or bad type
// fails with badInput before anything is derived.
Result<DerivedDecision> checkDecisionSpec(const JSONValue& decision) {
  if (!decision.is_object()) return badInput("decision spec must be an object with a questions object");
  for (const auto& [key, value] : decision.items()) {
    if (key != "questions") return badInput("decision spec has an unknown member " + base::Quote(key));
  }
  auto questions = decision.find("questions");
  if (questions == decision.end() || !questions->is_object()) {
    return badInput("decision spec must be an object with a questions object");
  }
  if (questions->empty()) return badInput("decision spec has no questions");
  DerivedDecision out;
  JSONValue properties = JSONValue::object();
  for (const auto& [id, question] : questions->items()) {
    std::string where = "question " + base::Quote(id);
    // The id later becomes a file name in applyDecisionSpec, so an empty id or one containing a
    // path separator is refused.
    if (id.empty() || id.find_first_of("/\\") != std::string::npos) {
      return badInput(where + ": the id names a file and must be non-empty without / or \\");
    }
    if (!question.is_object()) return badInput(where + " must be an object");
    for (const auto& [key, value] : question.items()) {
      if (key != "type" && key != "criteria" && key != "optionCriteria") {
        return badInput(where + " has an unknown member " + base::Quote(key));
      }
    }
    std::string type = text(question, "type");
    const JSONValue criteria = question.value("criteria", JSONValue());
    // Only the presence of optionCriteria matters; its value is never inspected.
    bool open = question.contains("optionCriteria");
    if (type == "noul") {
      if (!criteria.is_null()) {
        if (!criteria.is_object()) return badInput(where + ": noul criteria must be an object with true and false");
        for (const auto& [key, value] : criteria.items()) {
          if (key != "true" && key != "false") return badInput(where + ": noul criteria take only true and false");
        }
      }
      properties[id] = {{"type", "boolean"}};
    } else if (type == "choice") {
      if (!criteria.is_null() && !criteria.is_object()) {
        return badInput(where + ": choice criteria must be an object from option key to criteria");
      }
      // Without optionCriteria, a choice needs at least one criteria key, because those keys form
      // the enum of allowed answers. With optionCriteria, any string is accepted.
      if (!open && (criteria.is_null() || criteria.empty())) {
        return badInput(where + ": a choice needs criteria or optionCriteria");
      }
      if (open) {
        properties[id] = {{"type", "string"}};
      } else {
        JSONValue keys = JSONValue::array();
        for (const auto& [key, value] : criteria.items()) keys.push_back(key);
        properties[id] = {{"type", "string"}, {"enum", std::move(keys)}};
      }
    } else if (type == "score") {
      // Score criteria are checked only for being an array; their levels are not examined.
      if (!criteria.is_null() && !criteria.is_array()) return badInput(where + ": score criteria must be a list of levels");
      properties[id] = {{"type", "number"}};
    } else {
      return badInput(where + ": type must be noul, choice or score (got " + base::Quote(type) + ")");
    }
    // This check runs after the type branch, so a question with an unknown type reports the type
    // error first.
    if (open && type != "choice") return badInput(where + ": optionCriteria belong to choice questions");
    out.ids.push_back(id);
  }
  JSONValue required = JSONValue::array();
  for (const auto& id : out.ids) required.push_back(id);
  out.output_schema = {{"type", "object"},
                       {"properties", std::move(properties)},
                       {"required", std::move(required)},
                       {"additionalProperties", false}};
  return out;
}

// Brings files and output schema in line with the decision questions.
Status applyDecisionSpec(store::VersionRecord& version, const JSONValue& decision) {
  // Nothing in the version is touched until the spec has passed the check.
  auto derived = checkDecisionSpec(decision);
  if (!derived.ok()) return derived.error();
  // Files named by a question id become entrypoints and every other file loses the flag. Files
  // that match no question are kept, not deleted.
  for (auto& file : version.files) {
    file.is_entrypoint = std::find(derived->ids.begin(), derived->ids.end(), file.name) != derived->ids.end();
  }
  for (const auto& id : derived->ids) {
    bool exists = std::any_of(version.files.begin(), version.files.end(), [&](const auto& f) { return f.name == id; });
    // A question without a file gets an empty TEXT entrypoint file of that name.
    if (!exists) version.files.push_back({id, "", true, "TEXT"});
  }
  // The spec is stored as the client sent it, next to the schema derived from it.
  version.decision_spec = decision;
  version.output_schema = std::move(derived->output_schema);
  return {};
}

// The content a prompt of the kind starts with.
store::VersionRecord seedContent(const std::string& kind) {
  store::VersionRecord version;
  version.status = "DRAFT";
  version.metadata = JSONValue::object();
  if (kind != "SYSTEM_ONE") {
    version.files = {{"systemPrompt", "", true, "TEXT"}, {"userPrompt", "", true, "TEXT"}};
    return version;
  }
  version.model_config = {{"provider", "QUILLON"}, {"model", "zet-latest"}, {"parameters", JSONValue::object()}};
  (void)applyDecisionSpec(version, {{"questions", {{"isRelevant", {{"type", "noul"}}}}}});
  return version;
}

// Builds a draft label from the highest published version with its patch number raised by one,
// followed by CountDraft's number. For example, published 1.4.2 and a count of 3 give
// "1.4.3-draft.3". A prompt with no published version starts from "0.1.0".
Result<std::string> draftLabel(const RequestContext& ctx, const std::string& prompt) {
  auto versions = published(ctx, prompt);
  if (!versions.ok()) return versions.error();
  std::string base = "0.1.0";
  if (auto top = latest(*versions)) {
    // Only major, minor and patch are copied, so any pre-release part of the top version is
    // dropped.
    base = std::to_string(top->major) + "." + std::to_string(top->minor) + "." + std::to_string(top->patch + 1);
  }
  auto before = ctx.store().CountDraft(ctx.viewer().workspace, prompt);
  if (!before.ok()) return before.error();
  return base + "-draft." + std::to_string(*before);
}

// --- pagination ----------------------------------------------------------------

// --- queries ---------------------------------------------------------------------

Result<Value> resolveMe(const ResolveParams& params) {
  auto user = requireUser(context(params));
  if (!user.ok()) return user.error();
  return Value::Object("User", {{"id", user->user.id}, {"email", user->user.email}});
}

Result<Value> resolvePrompts(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto page = pageOf(params.args);
  if (!page.ok()) return page.error();
  // The workspace is checked first, so an unknown workspace answers not-found instead of an empty
  // page.
  auto exists = ctx.store().WorkspaceExists(ctx.viewer().workspace);
  if (!exists.ok()) return exists.error();
  if (!*exists) return notFound("workspace " + base::Quote(ctx.viewer().workspace) + " not found");
  auto prompts = ctx.store().ListPrompts(ctx.viewer().workspace);
  if (!prompts.ok()) return prompts.error();
  std::string search = text(params.args, "search");
  JSONValue all = JSONValue::array();
  for (const auto& prompt : *prompts) {
    // Non-members see only PUBLIC prompts. Search is a case-sensitive substring match on the name.
    // Filtering happens before pageJSON receives the list.
    if (prompt.visibility != "PUBLIC" && !ctx.viewer().member) continue;
    if (!search.empty() && prompt.name.find(search) == std::string::npos) continue;
    all.push_back(PromptJSON(prompt));
  }
  return Value::Object("PromptsPage", pageJSON(all, *page));
}

// Builds a starting eval file as YAML text whose nesting depends on the four-space indentation.
// Every entrypoint file gets an inputMapping entry. Its role is system when the lower-cased name
// contains "system", so systemPrompt maps to system and userPrompt to user; any other name maps to
// user.
std::string skeletonEval(const std::string& workspace, const std::string& prompt, const store::VersionRecord& version) {
  std::string out = "# Eval for @" + workspace + "/" + prompt + "@" + version.version +
                    ".\n# Pin a dataset version, map its cases to the prompt's inputs, then check with\n"
                    "# `cuecard eval validate` and save with `cuecard eval push`.\n"
                    "description: \"\"\ndataset:\n    ref: null\nprompt:\n    inputMapping:\n        files:";
  bool any = false;
  for (const auto& file : version.files) {
    if (!file.is_entrypoint) continue;
    any = true;
    std::string role = base::ToLower(file.name).find("system") != std::string::npos ? "system" : "user";
    out += "\n            - file: " + file.name + "\n              role: " + role + "\n              inputs: {}";
  }
  // With no entrypoint files, the files key gets an empty list instead of being left without a
  // value.
  if (!any) out += " []";
  out += "\njudges: []\nassertions:\n    - kind: schema\nverdict:\n    passingThreshold: null\n";
  return out;
}

// A version named by its label, the word draft, or a constraint that
// selects the highest published version satisfying it.
Result<store::VersionRecord> readVersion(const RequestContext& ctx, const std::string& prompt,
                                         const std::string& requested) {
  // The exact label or "draft" is tried first. Any failure of that lookup, including a store
  // error, falls through to reading the string as a constraint. If the string does not parse or no
  // published version satisfies it, the first lookup's error is returned.
  auto version = findVersion(ctx, prompt, requested);
  if (version.ok() || requested == "draft") return version;
  auto constraint = base::ParseConstraint(requested);
  if (!constraint.ok()) return version;
  auto versions = published(ctx, prompt);
  if (!versions.ok()) return versions.error();
  const base::Version* best = constraint->Highest(*versions);
  if (!best) return version;
  return findVersion(ctx, prompt, best->original);
}

Result<Value> resolveEvalYaml(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  std::string prompt = text(params.args, "promptName");
  auto visible = VisiblePrompt(ctx, prompt);
  if (!visible.ok()) return visible.error();
  auto version = readVersion(ctx, prompt, text(params.args, "version"));
  if (!version.ok()) return version.error();
  // The stored eval is looked up under the concrete label the request resolved to, so a constraint
  // finds the eval of the version it selected. Without one, a skeleton is generated.
  auto stored = ctx.store().EvalYaml(ctx.viewer().workspace, prompt, version->version);
  if (!stored.ok()) return stored.error();
  if (*stored) return Value::Leaf(**stored);
  return Value::Leaf(skeletonEval(ctx.viewer().workspace, prompt, *version));
}

// --- prompts and versions ----------------------------------------------------------

const std::regex& promptNamePattern() {
  // From 1 to 128 characters in total; the first must be a letter or digit.
  static const std::regex pattern("^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$");
  return pattern;
}

Result<Value> resolveCreatePrompt(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  CUECARD_TRY(requireMember(ctx));
  std::string name = text(params.args, "name");
  if (!std::regex_match(name, promptNamePattern())) {
    return badInput("invalid prompt name " + base::Quote(name) +
                    ": use up to 128 letters, digits, '.', '_' or '-', starting with a letter or digit");
  }
  const std::string& workspace = ctx.viewer().workspace;
  auto existing = ctx.store().FindPrompt(workspace, name);
  if (!existing.ok()) return existing.error();
  // The existence check and the write below run inside the atomically wrapper applied when
  // createPrompt is registered.
  if (*existing) return badInput("prompt " + base::Quote(name) + " already exists");
  std::string kind = has(params.args, "kind") ? text(params.args, "kind") : "LLM";
  // Every new prompt starts PRIVATE. Kind defaults to LLM when absent and is otherwise limited by
  // the PromptKind enum.
  CUECARD_TRY(ctx.store().PutPrompt(workspace, {name, text(params.args, "description"), kind, "PRIVATE"}));
  // The label is computed after the prompt exists; a new prompt has no published versions, so the
  // label starts from 0.1.0.
  auto label = draftLabel(ctx, name);
  if (!label.ok()) return label.error();
  store::VersionRecord draft = seedContent(kind);
  draft.version = *label;
  CUECARD_TRY(ctx.store().PutVersion(workspace, name, draft));
  auto created = ctx.store().FindPrompt(workspace, name);
  if (!created.ok()) return created.error();
  return Value::Object("Prompt", PromptJSON(**created));
}

Result<Value> resolveUpdatePrompt(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto prompt = memberPrompt(ctx, text(params.args, "promptName"));
  if (!prompt.ok()) return prompt.error();
  const JSONValue& args = params.args.at("args");
  // Only the description can change. PutPrompt receives the whole fetched record, so name, kind
  // and visibility are written back unchanged.
  if (has(args, "description")) prompt->description = text(args, "description");
  CUECARD_TRY(ctx.store().PutPrompt(ctx.viewer().workspace, *prompt));
  auto updated = ctx.store().FindPrompt(ctx.viewer().workspace, prompt->name);
  if (!updated.ok()) return updated.error();
  return Value::Object("Prompt", PromptJSON(**updated));
}

Result<Value> resolveCreateVersion(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto prompt = memberPrompt(ctx, text(params.args, "promptName"));
  if (!prompt.ok()) return prompt.error();
  const std::string& workspace = ctx.viewer().workspace;
  auto current = ctx.store().LoadDraft(workspace, prompt->name);
  if (!current.ok()) return current.error();
  // A prompt has at most one draft, so opening a second one is refused and the existing label is
  // named in the error.
  if (*current) {
    return badInput("prompt " + base::Quote(prompt->name) + " already has a draft (" + (*current)->version + ")");
  }
  auto versions = published(ctx, prompt->name);
  if (!versions.ok()) return versions.error();
  store::VersionRecord draft = seedContent(prompt->kind);
  // The new draft copies the whole record of the highest published version, including files, tools
  // and metadata, and only its status and label change. Without a published version, it starts
  // from the seed content for the prompt's kind.
  if (auto top = latest(*versions)) {
    auto base = ctx.store().LoadVersion(workspace, prompt->name, top->original);
    if (!base.ok()) return base.error();
    draft = std::move(**base);
    draft.status = "DRAFT";
  }
  auto label = draftLabel(ctx, prompt->name);
  if (!label.ok()) return label.error();
  draft.version = *label;
  return saveDraft(ctx, prompt->name, draft);
}

Result<Value> resolvePublish(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto prompt = memberPrompt(ctx, text(params.args, "promptName"));
  if (!prompt.ok()) return prompt.error();
  const std::string& workspace = ctx.viewer().workspace;
  auto allowed = ctx.store().CLIPublishing(workspace);
  if (!allowed.ok()) return allowed.error();
  if (!*allowed) {
    // The error code lets clients tell this refusal apart from bad input.
    return CodedError("CLI publishing is disabled for workspace " + base::Quote(workspace), "CLI_PUBLISHING_DISABLED");
  }
  auto draft = ctx.store().LoadDraft(workspace, prompt->name);
  if (!draft.ok()) return draft.error();
  if (!*draft) return badInput("prompt " + base::Quote(prompt->name) + " has no draft to publish");
  std::string label = text(params.args, "version");
  auto version = base::ParseStrict(label);
  // Only a plain x.y.z passes; labels with pre-release or build parts are refused.
  if (!version.ok() || !version->IsPlain()) {
    return badInput("version " + base::Quote(label) + " must be a plain x.y.z semantic version");
  }
  auto versions = published(ctx, prompt->name);
  if (!versions.ok()) return versions.error();
  // The new label must be strictly greater than the latest published one. With 1.2.0 published,
  // 1.2.0 and 1.1.9 fail and 1.2.1 passes.
  if (auto top = latest(*versions); top && !(*version > *top)) {
    return badInput("version " + label + " must be greater than the latest published version " + top->original);
  }
  // The draft becomes the published version under the given label, and the response reads it back
  // under that label.
  CUECARD_TRY(ctx.store().PublishDraft(workspace, prompt->name, label));
  auto stored = ctx.store().LoadVersion(workspace, prompt->name, label);
  if (!stored.ok()) return stored.error();
  return Value::Object("PromptVersion", VersionJSON(**stored));
}

Result<Value> resolveDeleteVersion(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto prompt = memberPrompt(ctx, text(params.args, "promptName"));
  if (!prompt.ok()) return prompt.error();
  // The lookup only serves to refuse published versions; the deletion itself goes through
  // DeleteDraft for the whole prompt, whatever label was given.
  auto version = findVersion(ctx, prompt->name, text(params.args, "version"));
  if (!version.ok()) return version.error();
  if (version->status == "PUBLISHED") {
    return badInput("version " + version->version + " of prompt " + base::Quote(prompt->name) +
                    " is published and cannot be deleted");
  }
  auto deleted = ctx.store().DeleteDraft(ctx.viewer().workspace, prompt->name);
  if (!deleted.ok()) return deleted.error();
  return Value::Leaf(*deleted);
}

// Runs an edit on the draft named by the promptName and version arguments.
using Edit = std::function<Status(const ResolveParams&, const store::PromptRecord&, store::VersionRecord&)>;

// Builds a resolver that runs inside fields::Atomically. It looks up the prompt, loads the
// addressed draft, applies the edit to that in-memory copy and saves it. When the edit returns an
// error, nothing is written.
graphql::Resolver editDraft(Edit edit) {
  return atomically([edit = std::move(edit)](const ResolveParams& params) -> Result<Value> {
    const RequestContext& ctx = context(params);
    auto prompt = memberPrompt(ctx, text(params.args, "promptName"));
    if (!prompt.ok()) return prompt.error();
    auto draft = draftOf(ctx, prompt->name, text(params.args, "version"));
    if (!draft.ok()) return draft.error();
    CUECARD_TRY(edit(params, *prompt, *draft));
    return saveDraft(ctx, prompt->name, *draft);
  });
}

Status setReadme(const ResolveParams& params, const store::PromptRecord&, store::VersionRecord& draft) {
  std::string readme = text(params.args, "readme");
  size_t length = 0;
  // Steps through the string by the byte size of each decoded rune, so "héllo" is 6 bytes but
  // counts as 5 characters.
  for (size_t pos = 0; pos < readme.size(); pos += base::DecodeRune(readme, pos).size) ++length;
  if (length > kMaxReadme) {
    return badInput("README has " + std::to_string(length) + " characters; the limit is " + std::to_string(kMaxReadme));
  }
  draft.readme = std::move(readme);
  return {};
}

// --- files -------------------------------------------------------------------------

Status checkFileName(const std::string& name) {
  // The length limit is in bytes. Bytes below 0x20 are refused as control characters, but 0x7F and
  // non-ASCII bytes are allowed.
  if (name.empty()) return badInput("file name is empty");
  if (name.size() > kMaxFileName) return badInput("file name " + base::Quote(name) + " is longer than 128 bytes");
  for (char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      return badInput("file name " + base::Quote(name) + " must not contain /, \\ or control characters");
    }
  }
  return {};
}

// The returned pointer points into version.files and stays valid only until that vector is
// changed.
store::FileRecord* findFile(store::VersionRecord& version, const std::string& name) {
  for (auto& file : version.files) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

Result<store::FileRecord*> existingFile(store::VersionRecord& version, const std::string& name) {
  auto* file = findFile(version, name);
  if (!file) return notFound("file " + base::Quote(name) + " not found in version " + version.version);
  return file;
}

// Unlike the editDraft mutations, this resolver writes directly and answers from the in-memory
// draft instead of reading it back. The new file is the last element of the files JSON.
Result<Value> resolveCreateFile(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto prompt = memberPrompt(ctx, text(params.args, "promptName"));
  if (!prompt.ok()) return prompt.error();
  auto draft = draftOf(ctx, prompt->name, text(params.args, "version"));
  if (!draft.ok()) return draft.error();
  const JSONValue& args = params.args.at("args");
  // isEntrypoint defaults to false and format defaults to TEXT when they are not sent.
  store::FileRecord file{text(args, "name"), text(args, "content"), args.value("isEntrypoint", false),
                         has(args, "format") ? text(args, "format") : "TEXT"};
  CUECARD_TRY(checkFileName(file.name));
  if (findFile(*draft, file.name)) return badInput("file " + base::Quote(file.name) + " already exists");
  draft->files.push_back(file);
  CUECARD_TRY(ctx.store().PutVersion(ctx.viewer().workspace, prompt->name, *draft));
  return Value::Object("PromptFile", VersionJSON(*draft)["files"].back());
}

Status updateFile(const ResolveParams& params, const store::PromptRecord&, store::VersionRecord& draft) {
  const JSONValue& args = params.args.at("args");
  auto file = existingFile(draft, text(params.args, "fileName"));
  if (!file.ok()) return file.error();
  // At least one of content, name or format is required; an update that changes nothing is
  // refused.
  if (!has(args, "content") && !has(args, "name") && !has(args, "format")) {
    return badInput("nothing to update: give content, name or format");
  }
  if (has(args, "name")) {
    std::string name = text(args, "name");
    CUECARD_TRY(checkFileName(name));
    // Renaming a file to its own name is allowed, while a name used by another file is refused.
    // Renaming leaves the vector untouched, so the file pointer stays valid.
    if (name != (*file)->name && findFile(draft, name)) return badInput("file " + base::Quote(name) + " already exists");
    (*file)->name = name;
  }
  if (has(args, "content")) (*file)->content = text(args, "content");
  if (has(args, "format")) (*file)->format = text(args, "format");
  return {};
}

Result<Value> resolveDeleteFile(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto prompt = memberPrompt(ctx, text(params.args, "promptName"));
  if (!prompt.ok()) return prompt.error();
  auto draft = draftOf(ctx, prompt->name, text(params.args, "version"));
  if (!draft.ok()) return draft.error();
  auto file = existingFile(*draft, text(params.args, "fileName"));
  if (!file.ok()) return file.error();
  std::string name = (*file)->name;
  // The name is copied first because the pointer dies with the erase, and every file with that
  // name is removed.
  std::erase_if(draft->files, [&](const auto& f) { return f.name == name; });
  CUECARD_TRY(ctx.store().PutVersion(ctx.viewer().workspace, prompt->name, *draft));
  return Value::Leaf(true);
}

Status setEntrypoint(const ResolveParams& params, const store::PromptRecord&, store::VersionRecord& draft) {
  auto file = existingFile(draft, text(params.args, "fileName"));
  if (!file.ok()) return file.error();
  (*file)->is_entrypoint = params.args.value("isEntrypoint", false);
  return {};
}

// --- metadata, schema, model configuration, decision spec ---------------------------

Edit setMetadata(const char* type) {
  // Returns an Edit for one of the four typed metadata mutations; the type tag is copied into the
  // closure so it outlives the caller's string.
  return [type = std::string(type)](const ResolveParams& params, const store::PromptRecord&,
                                    store::VersionRecord& draft) -> Status {
    std::string key = text(params.args, "metadataKey");
    if (key.empty()) return badInput("metadata key is empty");
    if (key.size() > kMaxMetadataKey) return badInput("metadata key is longer than 256 bytes");
    const JSONValue& value = params.args.at("metadataValue");
    // Stored metadata that is null or not an object is replaced by an empty object, which drops
    // its previous value.
    if (!draft.metadata.is_object()) draft.metadata = JSONValue::object();
    // Float values stay floats even when the client sends a whole number.
    draft.metadata[key] = type == "Float" ? JSONValue(value.get<double>()) : value;
    return {};
  };
}

Status deleteMetadata(const ResolveParams& params, const store::PromptRecord&, store::VersionRecord& draft) {
  std::string key = text(params.args, "metadataKey");
  // Deleting a missing key is a not-found error rather than a quiet success.
  if (!draft.metadata.is_object() || !draft.metadata.contains(key)) {
    return notFound("metadata key " + base::Quote(key) + " not found");
  }
  draft.metadata.erase(key);
  return {};
}

Status setOutputSchema(const ResolveParams& params, const store::PromptRecord& prompt, store::VersionRecord& draft) {
  // For SYSTEM_ONE prompts the schema comes from the decision spec. Setting it directly would be
  // overwritten by the next spec change, so it is refused.
  if (prompt.kind == "SYSTEM_ONE") {
    return badInput("the output schema of a decision prompt is derived from its decision spec");
  }
  // A missing or null schema clears the output schema.
  JSONValue schema = params.args.value("outputSchema", JSONValue());
  if (!schema.is_null() && !schema.is_object()) return badInput("output schema must be a JSON object or null");
  draft.output_schema = std::move(schema);
  return {};
}

// Replaces the whole model config. Missing or null parameters become an empty object, and the
// provider is stored as the client sent its enum value.
Status setModelConfig(const ResolveParams& params, const store::PromptRecord&, store::VersionRecord& draft) {
  const JSONValue& config = params.args.at("modelConfig");
  std::string model = text(config, "model");
  if (model.empty()) return badInput("model config needs a model");
  JSONValue parameters = config.value("parameters", JSONValue());
  if (parameters.is_null()) parameters = JSONValue::object();
  if (!parameters.is_object()) return badInput("model config parameters must be a JSON object");
  draft.model_config = {{"provider", text(config, "provider")}, {"model", model}, {"parameters", std::move(parameters)}};
  return {};
}

Status setDecisionSpec(const ResolveParams& params, const store::PromptRecord& prompt, store::VersionRecord& draft) {
  if (prompt.kind != "SYSTEM_ONE") {
    return badInput("prompt " + base::Quote(prompt.name) + " is not a decision prompt; only SYSTEM_ONE prompts have a decision spec");
  }
  // applyDecisionSpec rewrites both the file entrypoints and the output schema from the spec.
  return applyDecisionSpec(draft, params.args.at("decisionSpec"));
}

// --- tool pins -----------------------------------------------------------------------

const std::regex& aliasPattern() {
  // Between 1 and 64 letters, digits, underscores or hyphens.
  static const std::regex pattern("^[a-zA-Z0-9_-]{1,64}$");
  return pattern;
}

Status checkAlias(const std::string& alias) {
  if (!std::regex_match(alias, aliasPattern())) {
    return badInput("wire name " + base::Quote(alias) + " must match ^[a-zA-Z0-9_-]{1,64}$");
  }
  return {};
}

// For example, workspace b and tool x give "@b/x".
std::string toolRef(const std::string& workspace, const std::string& tool) { return "@" + workspace + "/" + tool; }

// The tool version a pin request names: the draft, or the highest published
// version satisfying the constraint.
Result<store::ToolVersionRecord> resolveTool(const RequestContext& ctx, const std::string& workspace,
                                             const std::string& tool, const std::string& requested) {
  // Tools of the viewer's own workspace skip the visibility check, so private ones can be pinned
  // there.
  std::string ref = toolRef(workspace, tool);
  // A pin shows the tool's contract to everyone who reads the prompt, so only
  // tools of the prompt's own workspace or public ones can be pinned; another
  // workspace's private tool reads as missing.
  if (workspace != ctx.viewer().workspace) {
    auto found = ctx.store().FindTool(workspace, tool);
    if (!found.ok()) return found.error();
    if (!*found || (*found)->visibility != "PUBLIC") return notFound("tool " + ref + " not found");
  }
  auto versions = ctx.store().ListToolVersions(workspace, tool);
  if (!versions.ok()) {
    // A not-found from the store is rebuilt with notFound so it reaches the client as this
    // resolver's not-found error, keeping its text.
    if (versions.error().Is(base::ErrorKind::kNotFound)) return notFound(versions.error().Text());
    return versions.error();
  }
  if (requested == "draft") {
    for (const auto& version : *versions) {
      // The first DRAFT in the list is returned.
      if (version.status == "DRAFT") return version;
    }
    return notFound("tool " + ref + " has no draft");
  }
  auto constraint = base::ParseConstraint(requested);
  if (!constraint.ok()) {
    return badInput("invalid tool version constraint " + base::Quote(requested) + ": " + constraint.error().Text());
  }
  std::vector<base::Version> candidates;
  // Only published versions with strict semver labels are candidates.
  for (const auto& version : *versions) {
    if (version.status != "PUBLISHED") continue;
    if (auto semver = base::ParseStrict(version.version); semver.ok()) candidates.push_back(std::move(*semver));
  }
  const base::Version* best = constraint->Highest(candidates);
  if (!best) return notFound("no version of tool " + ref + " satisfies " + base::Quote(requested));
  // Maps the chosen semver back to its stored record through the label it was parsed from.
  for (const auto& version : *versions) {
    if (version.version == best->original) return version;
  }
  return notFound("no version of tool " + ref + " satisfies " + base::Quote(requested));
}

// Pins are matched by workspace and tool name only, so a tool can be pinned once per draft
// whatever version is requested.
store::ToolPinRecord* findPin(store::VersionRecord& draft, const JSONValue& tool) {
  for (auto& pin : draft.tools) {
    if (pin.workspace == text(tool, "workspace") && pin.tool == text(tool, "name")) return &pin;
  }
  return nullptr;
}

// except lets a pin keep its own alias when it is renamed, while still refusing an alias held by
// any other pin.
Status aliasFree(const store::VersionRecord& draft, const std::string& alias, const store::ToolPinRecord* except) {
  for (const auto& pin : draft.tools) {
    if (&pin != except && pin.alias == alias) {
      return badInput("wire name " + base::Quote(alias) + " is already used by " + toolRef(pin.workspace, pin.tool));
    }
  }
  return {};
}

Status linkTool(const ResolveParams& params, const store::PromptRecord&, store::VersionRecord& draft) {
  const JSONValue& args = params.args.at("args");
  const JSONValue& tool = args.at("tool");
  std::string workspace = text(tool, "workspace");
  std::string name = text(tool, "name");
  std::string requested = text(tool, "version");
  // The schema leaves version optional, so a missing or empty version is refused here.
  if (requested.empty()) return badInput("tool version is required (a constraint or draft)");
  // A duplicate pin is refused before the tool is resolved.
  if (auto* pin = findPin(draft, tool)) {
    return badInput("tool " + toolRef(workspace, name) + " is already pinned as " + base::Quote(pin->alias));
  }
  auto version = resolveTool(context(params), workspace, name, requested);
  if (!version.ok()) return version.error();
  // A missing or empty alias falls back to the tool name, so tool x pinned without an alias gets
  // wire name "x".
  std::string alias = has(args, "alias") && !text(args, "alias").empty() ? text(args, "alias") : name;
  CUECARD_TRY(checkAlias(alias));
  CUECARD_TRY(aliasFree(draft, alias, nullptr));
  // The pin records the concrete label that was resolved, not the constraint the client sent.
  draft.tools.push_back({alias, workspace, name, version->version});
  return {};
}

Result<store::ToolPinRecord*> existingPin(store::VersionRecord& draft, const JSONValue& tool) {
  auto* pin = findPin(draft, tool);
  if (!pin) return notFound("tool " + toolRef(text(tool, "workspace"), text(tool, "name")) + " is not pinned");
  return pin;
}

Status updateToolLink(const ResolveParams& params, const store::PromptRecord&, store::VersionRecord& draft) {
  auto pin = existingPin(draft, params.args.at("tool"));
  if (!pin.ok()) return pin.error();
  std::string alias = text(params.args, "alias");
  CUECARD_TRY(checkAlias(alias));
  CUECARD_TRY(aliasFree(draft, alias, *pin));
  (*pin)->alias = alias;
  return {};
}

Status unlinkTool(const ResolveParams& params, const store::PromptRecord&, store::VersionRecord& draft) {
  auto pin = existingPin(draft, params.args.at("tool"));
  if (!pin.ok()) return pin.error();
  const store::ToolPinRecord* target = *pin;
  // Matching by address removes exactly the pin that existingPin found.
  std::erase_if(draft.tools, [&](const auto& p) { return &p == target; });
  return {};
}

// --- accounts ------------------------------------------------------------------------

Result<Value> resolveRevoke(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto user = requireUser(ctx);
  if (!user.ok()) return user.error();
  // The caller's own user id goes to the store along with the key id, so only keys of that user
  // are revoked.
  auto revoked = ctx.store().RevokeUserAPIKey(user->user.id, text(params.args, "id"));
  if (!revoked.ok()) {
    if (revoked.error().Is(base::ErrorKind::kNotFound)) return notFound(revoked.error().Text());
    return revoked.error();
  }
  return Value::Leaf(*revoked);
}

// Every draft-addressing field takes promptName and version first, then its own arguments.
std::vector<InputDef> versionArgs(std::vector<InputDef> more = {}) {
  std::vector<InputDef> args = {{"promptName", "ID!"}, {"version", "ID!"}};
  for (auto& arg : more) args.push_back(std::move(arg));
  return args;
}

}  // namespace

// Lists the versions of the parent Prompt, newest first by reversing storage order, with an
// optional exact status filter. Each listed version is loaded in full before pageJSON applies the
// page, so every matching version is read from the store.
Result<Value> ResolveVersions(const ResolveParams& params) {
  const RequestContext& ctx = context(params);
  auto page = pageOf(params.args);
  if (!page.ok()) return page.error();
  // The prompt name comes from the parent object's JSON and is empty if that object has no name.
  const std::string prompt = params.parent.json().value("name", "");
  auto versions = ctx.store().ListVersions(ctx.viewer().workspace, prompt);
  if (!versions.ok()) return versions.error();
  std::string status = text(params.args, "status");
  JSONValue all = JSONValue::array();
  for (auto it = versions->rbegin(); it != versions->rend(); ++it) {
    if (!status.empty() && it->status != status) continue;
    auto full = ctx.store().LoadVersion(ctx.viewer().workspace, prompt, it->version);
    if (!full.ok()) return full.error();
    all.push_back(VersionJSON(**full));
  }
  return Value::Object("PromptVersionsPage", pageJSON(all, *page));
}

std::vector<FieldDef> AuthoringQueries() {
  return {
      FieldDef{"me", "User!", {}, resolveMe},
      FieldDef{"prompts", "PromptsPage!", {{"pagination", "PaginationArgs!"}, {"search", "String"}}, resolvePrompts},
      FieldDef{"evalYaml", "String", versionArgs(), resolveEvalYaml},
  };
}

std::vector<FieldDef> AuthoringMutations() {
  // The four typed metadata mutations differ only in the GraphQL type of metadataValue and the
  // type tag passed to setMetadata.
  auto metadata = [](const char* name, const char* type, const char* value_type) {
    return FieldDef{name, "PromptVersion!",
                    versionArgs({{"metadataKey", "String!"}, {"metadataValue", value_type}}), editDraft(setMetadata(type))};
  };
  // createPrompt, createPromptVersion, publishPromptVersion and every editDraft field run through
  // atomically; the other mutations run unwrapped.
  return {
      FieldDef{"revokeUserApiKey", "Boolean!", {{"id", "ID!"}}, resolveRevoke},
      FieldDef{"createPrompt",
               "Prompt!",
               {{"name", "String!"}, {"description", "String"}, {"kind", "PromptKind"}},
               atomically(resolveCreatePrompt)},
      FieldDef{"updatePrompt", "Prompt!", {{"promptName", "ID!"}, {"args", "UpdatePromptArgs!"}}, resolveUpdatePrompt},
      FieldDef{"createPromptVersion", "PromptVersion!", {{"promptName", "ID!"}}, atomically(resolveCreateVersion)},
      FieldDef{"publishPromptVersion", "PromptVersion!", versionArgs(), atomically(resolvePublish)},
      FieldDef{"deletePromptVersion", "Boolean!", versionArgs(), resolveDeleteVersion},
      FieldDef{"promptVersionSetReadme", "PromptVersion!", versionArgs({{"readme", "String!"}}), editDraft(setReadme)},
      FieldDef{"createPromptFile", "PromptFile!", versionArgs({{"args", "CreatePromptFileInput!"}}), resolveCreateFile},
      FieldDef{"updatePromptFile", "PromptVersion!",
               versionArgs({{"fileName", "ID!"}, {"args", "UpdatePromptFileInput!"}}), editDraft(updateFile)},
      FieldDef{"deletePromptFile", "Boolean!", versionArgs({{"fileName", "ID!"}}), resolveDeleteFile},
      FieldDef{"setPromptFileEntrypoint", "PromptVersion!",
               versionArgs({{"fileName", "ID!"}, {"isEntrypoint", "Boolean!"}}), editDraft(setEntrypoint)},
      metadata("promptVersionSetStringMetadata", "String", "String!"),
      metadata("promptVersionSetIntegerMetadata", "Int", "Int!"),
      metadata("promptVersionSetFloatMetadata", "Float", "Float!"),
      metadata("promptVersionSetBooleanMetadata", "Boolean", "Boolean!"),
      FieldDef{"promptVersionDeleteMetadata", "PromptVersion!", versionArgs({{"metadataKey", "String!"}}),
               editDraft(deleteMetadata)},
      FieldDef{"promptVersionSetOutputSchema", "PromptVersion!", versionArgs({{"outputSchema", "JSON"}}),
               editDraft(setOutputSchema)},
      FieldDef{"promptVersionSetModelConfig", "PromptVersion!", versionArgs({{"modelConfig", "ModelConfigInput!"}}),
               editDraft(setModelConfig)},
      FieldDef{"promptVersionSetDecisionSpec", "PromptVersion!", versionArgs({{"decisionSpec", "JSON!"}}),
               editDraft(setDecisionSpec)},
      FieldDef{"linkTool", "PromptVersion!", versionArgs({{"args", "LinkToolInput!"}}), editDraft(linkTool)},
      FieldDef{"updateToolLink", "PromptVersion!",
               versionArgs({{"tool", "ToolIdentifierInput!"}, {"alias", "String!"}}), editDraft(updateToolLink)},
      FieldDef{"unlinkTool", "PromptVersion!", versionArgs({{"tool", "ToolIdentifierInput!"}}), editDraft(unlinkTool)},
  };
}

// Registers the enums, input objects and object types used by the fields above. ModelProvider
// values are built from the client's provider list at registration.
void AddAuthoringTypes(graphql::Schema& schema) {
  schema.AddEnum("PromptKind", {"LLM", "SYSTEM_ONE"});
  schema.AddEnum("PromptFileFormat", {"TEXT", "YAML"});
  schema.AddEnum("ModelProvider", modelProviderEnum());
  schema.AddInputObject("PaginationArgs", {{"take", "Int!"}, {"skip", "Int!"}});
  schema.AddInputObject("UpdatePromptArgs", {{"description", "String"}});
  schema.AddInputObject("CreatePromptFileInput", {{"name", "String!"},
                                                  {"content", "String!"},
                                                  {"isEntrypoint", "Boolean", JSONValue(false)},
                                                  {"format", "PromptFileFormat"}});
  schema.AddInputObject("UpdatePromptFileInput",
                        {{"content", "String"}, {"name", "String"}, {"format", "PromptFileFormat"}});
  schema.AddInputObject("ModelConfigInput",
                        {{"provider", "ModelProvider!"}, {"model", "String!"}, {"parameters", "JSON"}});
  // version is optional here, but linkTool refuses it when it is empty.
  schema.AddInputObject("ToolIdentifierInput", {{"workspace", "String!"}, {"name", "String!"}, {"version", "String"}});
  schema.AddInputObject("LinkToolInput", {{"tool", "ToolIdentifierInput!"}, {"alias", "String"}});
  // The memberships of a User are resolved by ResolveMemberships when a query selects them.
  schema.AddObject("User", {{"id", "ID!"},
                            {"email", "String!"},
                            FieldDef{"memberships", "[Membership!]!", {}, ResolveMemberships}});
  schema.AddObject("PromptsPage", {{"data", "[Prompt!]!"}, {"total", "Int!"}});
  schema.AddObject("PromptVersionsPage", {{"data", "[PromptVersion!]!"}, {"total", "Int!"}});
}

}  // namespace cuecard::registry::server
