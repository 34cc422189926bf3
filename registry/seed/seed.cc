// Seed documents describe registry state in YAML:
//
//   users:
//     - email: ann@example.com          # required
//       api_keys:                        # user API keys as given; only digests are stored
//         - cck_ann_demo
//         - {key: cck_ann_old, label: old laptop, revoked: true}
//   workspaces:
//     - name: acme                       # required
//       display_name: Acme Inc.          # shown to members; default empty
//       description: The Acme team       # default empty
//       cli_publishing: true             # "Allow CLI and agent publishing"; default false
//       members:                         # users listed under users
//         - {email: ann@example.com, role: owner}   # owner, admin or member (default)
//       api_keys:                        # keys as given; only digests are stored
//         - acme-demo-key
//         - {key: acme-old-key, revoked: true}
//       provider_credentials:            # keys as given; only the last four and a digest are stored
//         - {name: Prod, provider: openai, key: sk-demo-1234}
//         - {name: Old, provider: anthropic, key: sk-ant-0000, models_error: invalid x-api-key}
//       tools:
//         - name: search
//           description: Searches the web
//           visibility: public           # or private; default private
//           tags: [web]
//           versions:
//             - version: 1.0.0           # required
//               status: PUBLISHED        # or DRAFT; default PUBLISHED
//               model_description: Search the web for a query
//               input_schema: {type: object}
//               output_schema: {type: object}
//               metadata: {owner: platform}
//               readme: "# Search"
//       prompts:
//         - name: greeting               # required
//           description: Says hello
//           kind: LLM                    # or SYSTEM_ONE; default LLM
//           visibility: public           # or private; default private
//           versions:
//             - version: 1.0.0           # required for published versions
//               status: PUBLISHED        # or DRAFT (at most one); a draft's label defaults to "draft"
//               metadata: {team: core}
//               output_schema: {...}
//               model_config: {provider: openai, model: gpt-4o, parameters: {temperature: 0.2}}
//               decision_spec: {...}     # JSON form of the decision questions
//               files:
//                 - name: main           # required
//                   content: "Hello {{name}}"
//                   entrypoint: true     # default true
//                   format: TEXT         # or YAML; default TEXT
//                   input_schema: {...}
//                   option_input_schema: {...}
//                   schema_warnings: [{path: /x, message: ...}]
//               tools:
//                 - alias: web_search    # required
//                   tool: search         # a tool of this workspace, or "@other/search"
//                   version: 1.0.0       # required
//       collections:
//         - name: starter
//           description: First steps     # default empty
//           readme: "# Starter"          # default empty
//           visibility: private          # or public; default public
//           prompts: [greeting]          # prompts of this workspace, in order; a prompt is in one collection
//
// Schemas, metadata and the other JSON members are written as YAML and
// stored as the JSON they denote. Unknown keys are errors, so that a typo
// does not silently drop data. Applying a document again changes nothing;
// a changed document updates prompts, tools, drafts, keys and collections,
// while a published version that differs from the stored one is refused.
#include "registry/seed/seed.h"

#include <cmath>
#include <initializer_list>
#include <set>

#include "base/fs.h"
#include "base/text.h"
#include "base/yaml.h"

namespace cuecard::registry::seed {

using base::Error;
using base::JSONValue;
using base::Result;
using base::Status;
namespace yaml = base::yaml;

namespace {

Error at(const yaml::Node& node, const std::string& message) {
  return Error("line " + std::to_string(node.line) + ": " + message);
}

// Fails on keys outside `known`, naming the record `what`.
Status checkKeys(const yaml::Node& node, const char* what, std::initializer_list<std::string_view> known) {
  if (!node.IsMapping()) return at(node, std::string("expected a mapping for ") + what);
  for (size_t i = 0; i < node.content.size(); i += 2) {
    const auto& key = node.content[i];
    bool ok = false;
    for (auto k : known) ok = ok || key.value == k;
    if (!ok) return at(key, "unknown key " + base::Quote(key.value) + " in " + what);
  }
  return {};
}

Result<std::string> text(const yaml::Node& record, std::string_view key, std::string fallback = {},
                         bool required = false) {
  const yaml::Node* node = record.Get(key);
  if (!node || node->IsNull()) {
    if (required) return at(record, "missing " + std::string(key));
    return fallback;
  }
  if (!node->IsScalar()) return at(*node, "expected text for " + std::string(key));
  return node->value;
}

Result<bool> flag(const yaml::Node& record, std::string_view key, bool fallback) {
  const yaml::Node* node = record.Get(key);
  if (!node || node->IsNull()) return fallback;
  auto value = yaml::BoolValue(*node);
  if (!value) return at(*node, "expected true or false for " + std::string(key));
  return *value;
}

// The items of a sequence member; an absent member has none.
Result<std::vector<const yaml::Node*>> items(const yaml::Node& record, std::string_view key) {
  std::vector<const yaml::Node*> out;
  const yaml::Node* node = record.Get(key);
  if (!node || node->IsNull()) return out;
  if (!node->IsSequence()) return at(*node, "expected a list for " + std::string(key));
  for (const auto& item : node->content) out.push_back(&item);
  return out;
}

Result<JSONValue> toJSON(const yaml::Node& node) {
  switch (node.kind) {
    case yaml::NodeKind::kMapping: {
      JSONValue out = JSONValue::object();
      for (size_t i = 0; i < node.content.size(); i += 2) {
        auto value = toJSON(node.content[i + 1]);
        if (!value.ok()) return value;
        out[node.content[i].value] = std::move(*value);
      }
      return out;
    }
    case yaml::NodeKind::kSequence: {
      JSONValue out = JSONValue::array();
      for (const auto& item : node.content) {
        auto value = toJSON(item);
        if (!value.ok()) return value;
        out.push_back(std::move(*value));
      }
      return out;
    }
    case yaml::NodeKind::kScalar:
      break;
  }
  if (node.tag == yaml::kNullTag) return JSONValue();
  if (node.tag == yaml::kBoolTag) return JSONValue(*yaml::BoolValue(node));
  if (node.tag == yaml::kIntTag) {
    if (auto i = yaml::IntValue(node)) return JSONValue(*i);
    if (auto u = yaml::UintValue(node)) return JSONValue(*u);
  }
  if (node.tag == yaml::kFloatTag) {
    double number = *yaml::FloatValue(node);
    if (!std::isfinite(number)) return at(node, "JSON has no number " + node.value);
    return JSONValue(number);
  }
  return JSONValue(node.value);
}

// A JSON member that must be an object (or absent).
Result<JSONValue> object(const yaml::Node& record, std::string_view key) {
  const yaml::Node* node = record.Get(key);
  if (!node || node->IsNull()) return JSONValue();
  if (!node->IsMapping()) return at(*node, "expected a mapping for " + std::string(key));
  return toJSON(*node);
}

Result<std::string> upper(const yaml::Node& record, std::string_view key, std::string fallback,
                          std::initializer_list<std::string_view> allowed) {
  auto value = text(record, key, std::move(fallback));
  if (!value.ok()) return value;
  std::string out = *value;
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (auto a : allowed) {
    if (out == a) return out;
  }
  return at(*record.Get(key), "invalid " + std::string(key) + " " + base::Quote(*value));
}

class Loader {
 public:
  explicit Loader(store::Store& store) : store_(store) {}

  Status Run(const yaml::Node& root) {
    if (root.IsNull()) return {};
    CUECARD_TRY(checkKeys(root, "seed", {"users", "workspaces"}));
    CUECARD_TRY(users(root));
    auto workspaces = items(root, "workspaces");
    if (!workspaces.ok()) return workspaces.error();
    // Tools first, in every workspace, because prompts may pin tools of
    // other workspaces.
    for (const auto* ws : *workspaces) CUECARD_TRY(workspace(*ws));
    for (const auto* ws : *workspaces) CUECARD_TRY(tools(*ws));
    for (const auto* ws : *workspaces) CUECARD_TRY(prompts(*ws));
    for (const auto* ws : *workspaces) CUECARD_TRY(collections(*ws));
    return {};
  }

 private:
  Status users(const yaml::Node& root) {
    auto list = items(root, "users");
    if (!list.ok()) return list.error();
    for (const auto* user : *list) {
      CUECARD_TRY(checkKeys(*user, "user", {"email", "api_keys"}));
      auto email = text(*user, "email", {}, true);
      if (!email.ok()) return email.error();
      auto created = store_.PutUser(*email);
      if (!created.ok()) return at(*user, created.error().Text());
      auto keys = items(*user, "api_keys");
      if (!keys.ok()) return keys.error();
      for (const auto* key : *keys) {
        if (key->IsScalar()) {
          if (auto put = store_.PutUserAPIKey(*email, key->value, ""); !put.ok()) return put.error();
          continue;
        }
        CUECARD_TRY(checkKeys(*key, "user api key", {"key", "label", "revoked"}));
        auto value = text(*key, "key", {}, true);
        if (!value.ok()) return value.error();
        auto label = text(*key, "label");
        if (!label.ok()) return label.error();
        auto revoked = flag(*key, "revoked", false);
        if (!revoked.ok()) return revoked.error();
        if (auto put = store_.PutUserAPIKey(*email, *value, *label, *revoked); !put.ok()) return put.error();
      }
    }
    return {};
  }

  Status workspace(const yaml::Node& node) {
    CUECARD_TRY(checkKeys(node, "workspace",
                          {"name", "display_name", "description", "cli_publishing", "members", "api_keys",
                           "provider_credentials", "tools", "prompts", "collections"}));
    auto name = text(node, "name", {}, true);
    if (!name.ok()) return name.error();
    CUECARD_TRY(store_.EnsureWorkspace(*name));
    auto display_name = text(node, "display_name");
    if (!display_name.ok()) return display_name.error();
    auto description = text(node, "description");
    if (!description.ok()) return description.error();
    CUECARD_TRY(store_.SetWorkspaceProfile(*name, *display_name, *description));
    auto publishing = flag(node, "cli_publishing", false);
    if (!publishing.ok()) return publishing.error();
    CUECARD_TRY(store_.SetCLIPublishing(*name, *publishing));
    auto members = items(node, "members");
    if (!members.ok()) return members.error();
    for (const auto* m : *members) {
      CUECARD_TRY(checkKeys(*m, "member", {"email", "role"}));
      auto email = text(*m, "email", {}, true);
      if (!email.ok()) return email.error();
      auto role = text(*m, "role", "member");
      if (!role.ok()) return role.error();
      if (auto st = store_.PutMember(*name, *email, *role); !st.ok()) return at(*m, st.error().Text());
    }
    auto keys = items(node, "api_keys");
    if (!keys.ok()) return keys.error();
    for (const auto* key : *keys) {
      if (key->IsScalar()) {
        CUECARD_TRY(store_.PutAPIKey(*name, key->value));
        continue;
      }
      CUECARD_TRY(checkKeys(*key, "api key", {"key", "revoked"}));
      auto value = text(*key, "key", {}, true);
      if (!value.ok()) return value.error();
      auto revoked = flag(*key, "revoked", false);
      if (!revoked.ok()) return revoked.error();
      CUECARD_TRY(store_.PutAPIKey(*name, *value, *revoked));
    }
    return providerCredentials(node, *name);
  }

  Status providerCredentials(const yaml::Node& node, const std::string& workspace) {
    auto credentials = items(node, "provider_credentials");
    if (!credentials.ok()) return credentials.error();
    for (const auto* c : *credentials) {
      CUECARD_TRY(checkKeys(*c, "provider credential", {"name", "provider", "key", "models_error"}));
      auto name = text(*c, "name", {}, true);
      if (!name.ok()) return name.error();
      auto provider = text(*c, "provider", {}, true);
      if (!provider.ok()) return provider.error();
      auto key = text(*c, "key", {}, true);
      if (!key.ok()) return key.error();
      auto models_error = text(*c, "models_error");
      if (!models_error.ok()) return models_error.error();
      auto put = store_.PutProviderCredential(workspace, *provider, *name, *key);
      if (!put.ok()) return at(*c, put.error().Text());
      CUECARD_TRY(store_.SetProviderModelsError(workspace, *name, *models_error));
    }
    return {};
  }

  Status tools(const yaml::Node& ws) {
    std::string workspace = ws.Get("name")->value;
    auto list = items(ws, "tools");
    if (!list.ok()) return list.error();
    for (const auto* tool : *list) {
      CUECARD_TRY(checkKeys(*tool, "tool", {"name", "description", "visibility", "tags", "versions"}));
      auto name = text(*tool, "name", {}, true);
      if (!name.ok()) return name.error();
      auto description = text(*tool, "description");
      if (!description.ok()) return description.error();
      auto visibility = upper(*tool, "visibility", "PRIVATE", {"PUBLIC", "PRIVATE"});
      if (!visibility.ok()) return visibility.error();
      JSONValue tags;
      if (const yaml::Node* tag_list = tool->Get("tags"); tag_list && !tag_list->IsNull()) {
        if (!tag_list->IsSequence()) return at(*tag_list, "expected a list for tags");
        auto value = toJSON(*tag_list);
        if (!value.ok()) return value.error();
        tags = std::move(*value);
      }
      CUECARD_TRY(store_.PutTool(workspace, store::ToolRecord{{}, *name, *description, *visibility, tags}));
      auto versions = items(*tool, "versions");
      if (!versions.ok()) return versions.error();
      for (const auto* v : *versions) {
        CUECARD_TRY(checkKeys(*v, "tool version",
                              {"version", "status", "model_description", "input_schema", "output_schema", "metadata",
                               "readme"}));
        store::ToolVersionRecord record;
        auto label = text(*v, "version", {}, true);
        if (!label.ok()) return label.error();
        record.version = *label;
        auto status = upper(*v, "status", "PUBLISHED", {"PUBLISHED", "DRAFT"});
        if (!status.ok()) return status.error();
        record.status = *status;
        auto description_text = text(*v, "model_description");
        if (!description_text.ok()) return description_text.error();
        record.model_description = *description_text;
        auto readme = text(*v, "readme");
        if (!readme.ok()) return readme.error();
        record.readme = *readme;
        for (auto [key, field] : {std::pair{"input_schema", &record.input_schema},
                                  std::pair{"output_schema", &record.output_schema},
                                  std::pair{"metadata", &record.metadata}}) {
          auto value = object(*v, key);
          if (!value.ok()) return value.error();
          *field = std::move(*value);
        }
        if (auto st = store_.PutToolVersion(workspace, *name, record); !st.ok()) return at(*v, st.error().Text());
      }
    }
    return {};
  }

  Status prompts(const yaml::Node& ws) {
    std::string workspace = ws.Get("name")->value;
    auto list = items(ws, "prompts");
    if (!list.ok()) return list.error();
    for (const auto* node : *list) {
      CUECARD_TRY(checkKeys(*node, "prompt", {"name", "description", "kind", "visibility", "versions"}));
      store::PromptRecord prompt;
      auto name = text(*node, "name", {}, true);
      if (!name.ok()) return name.error();
      prompt.name = *name;
      auto description = text(*node, "description");
      if (!description.ok()) return description.error();
      prompt.description = *description;
      auto kind = text(*node, "kind", "LLM");
      if (!kind.ok()) return kind.error();
      prompt.kind = *kind;
      auto visibility = upper(*node, "visibility", "PRIVATE", {"PUBLIC", "PRIVATE"});
      if (!visibility.ok()) return visibility.error();
      prompt.visibility = *visibility;
      CUECARD_TRY(store_.PutPrompt(workspace, prompt));
      auto versions = items(*node, "versions");
      if (!versions.ok()) return versions.error();
      int drafts = 0;
      for (const auto* v : *versions) {
        auto record = version(workspace, *v);
        if (!record.ok()) return record.error();
        if (record->status == "DRAFT" && ++drafts > 1) return at(*v, "prompt " + base::Quote(*name) + " has more than one draft");
        if (auto st = store_.PutVersion(workspace, *name, *record); !st.ok()) return at(*v, st.error().Text());
      }
    }
    return {};
  }

  Result<store::VersionRecord> version(const std::string& workspace, const yaml::Node& v) {
    CUECARD_TRY(checkKeys(v, "prompt version",
                          {"version", "status", "metadata", "output_schema", "model_config", "decision_spec", "files",
                           "tools"}));
    store::VersionRecord record;
    auto status = upper(v, "status", "PUBLISHED", {"PUBLISHED", "DRAFT"});
    if (!status.ok()) return status.error();
    record.status = *status;
    auto label = text(v, "version", record.status == "DRAFT" ? "draft" : "", record.status == "PUBLISHED");
    if (!label.ok()) return label.error();
    record.version = *label;
    for (auto [key, field] : {std::pair{"metadata", &record.metadata}, std::pair{"output_schema", &record.output_schema},
                              std::pair{"model_config", &record.model_config},
                              std::pair{"decision_spec", &record.decision_spec}}) {
      auto value = object(v, key);
      if (!value.ok()) return value.error();
      *field = std::move(*value);
    }
    auto files = items(v, "files");
    if (!files.ok()) return files.error();
    for (const auto* f : *files) {
      CUECARD_TRY(checkKeys(*f, "file",
                            {"name", "content", "entrypoint", "format", "input_schema", "option_input_schema",
                             "schema_warnings"}));
      store::FileRecord file;
      auto name = text(*f, "name", {}, true);
      if (!name.ok()) return name.error();
      file.name = *name;
      auto content = text(*f, "content");
      if (!content.ok()) return content.error();
      file.content = *content;
      auto entry = flag(*f, "entrypoint", true);
      if (!entry.ok()) return entry.error();
      file.is_entrypoint = *entry;
      auto format = upper(*f, "format", "TEXT", {"TEXT", "YAML"});
      if (!format.ok()) return format.error();
      file.format = *format;
      for (auto [key, field] : {std::pair{"input_schema", &file.input_schema},
                                std::pair{"option_input_schema", &file.option_input_schema}}) {
        auto value = object(*f, key);
        if (!value.ok()) return value.error();
        *field = std::move(*value);
      }
      if (const auto* warnings = f->Get("schema_warnings"); warnings && !warnings->IsNull()) {
        if (!warnings->IsSequence()) return at(*warnings, "expected a list for schema_warnings");
        auto value = toJSON(*warnings);
        if (!value.ok()) return value.error();
        file.schema_warnings = std::move(*value);
      }
      record.files.push_back(std::move(file));
    }
    auto pins = items(v, "tools");
    if (!pins.ok()) return pins.error();
    for (const auto* p : *pins) {
      CUECARD_TRY(checkKeys(*p, "tool pin", {"alias", "tool", "version"}));
      store::ToolPinRecord pin;
      auto alias = text(*p, "alias", {}, true);
      auto tool = text(*p, "tool", {}, true);
      auto label_text = text(*p, "version", {}, true);
      for (auto* r : {&alias, &tool, &label_text}) {
        if (!r->ok()) return r->error();
      }
      pin.alias = *alias;
      pin.workspace = workspace;
      pin.tool = *tool;
      if (pin.tool.starts_with("@")) {
        auto slash = pin.tool.find('/');
        if (slash == std::string::npos) return at(*p, "invalid tool reference " + base::Quote(*tool));
        pin.workspace = pin.tool.substr(1, slash - 1);
        pin.tool = pin.tool.substr(slash + 1);
      }
      pin.version = *label_text;
      record.tools.push_back(std::move(pin));
    }
    return record;
  }

  Status collections(const yaml::Node& ws) {
    std::string workspace = ws.Get("name")->value;
    auto list = items(ws, "collections");
    if (!list.ok()) return list.error();
    for (const auto* node : *list) {
      CUECARD_TRY(checkKeys(*node, "collection", {"name", "description", "readme", "visibility", "prompts"}));
      auto name = text(*node, "name", {}, true);
      if (!name.ok()) return name.error();
      auto members = items(*node, "prompts");
      if (!members.ok()) return members.error();
      std::vector<std::string> names;
      for (const auto* m : *members) {
        if (!m->IsScalar()) return at(*m, "expected a prompt name");
        names.push_back(m->value);
      }
      if (auto st = store_.PutCollection(workspace, *name, names); !st.ok()) return at(*node, st.error().Text());
      store::CollectionRecord record{*name};
      for (auto [key, field] : {std::pair{"description", &record.description}, std::pair{"readme", &record.readme}}) {
        auto value = text(*node, key);
        if (!value.ok()) return value.error();
        *field = *value;
      }
      // Seeded collections serve the project workflow, so they are public
      // unless the document says otherwise.
      auto visibility = upper(*node, "visibility", "PUBLIC", {"PUBLIC", "PRIVATE"});
      if (!visibility.ok()) return visibility.error();
      record.visibility = *visibility;
      CUECARD_TRY(store_.UpdateCollection(workspace, record));
    }
    return {};
  }

  store::Store& store_;
};

}  // namespace

Status Apply(store::Store& store, std::string_view text, const std::string& source) {
  auto root = yaml::Parse(text);
  if (!root.ok()) return root.error().Wrap(source);
  Loader loader(store);
  auto st = store.Transaction([&] { return loader.Run(*root); });
  if (!st.ok()) return st.error().Wrap(source);
  return {};
}

Status ApplyFile(store::Store& store, const std::string& path) {
  auto text = base::ReadFile(path);
  if (!text.ok()) return text.error();
  return Apply(store, *text, path);
}

}  // namespace cuecard::registry::seed
