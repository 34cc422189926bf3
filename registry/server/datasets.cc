#include "registry/server/datasets.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "base/text.h"
#include "base/url.h"
#include "registry/datasets/jsonschema.h"
#include "registry/server/fields.h"

namespace cuecard::registry::server {

using base::JSONValue;
using base::Result;
using base::Status;
using graphql::FieldDef;
using graphql::ResolveParams;
using graphql::Value;
using namespace fields;

namespace {

// The workspace and name of the dataset an object belongs to, kept in its
// backing data under a member no query can select.
constexpr const char* kKey = "datasetKey";

struct DatasetKey {
  std::string workspace;
  std::string name;
};

DatasetKey keyOf(const ResolveParams& params) {
  const JSONValue& key = params.parent.json().at(kKey);
  return {Text(key, "workspace"), Text(key, "name")};
}

// A dataset of the X-Workspace workspace the viewer may see; a private
// dataset reads exactly like a missing one to others.
Result<store::DatasetRecord> visibleDataset(const RequestContext& ctx, const std::string& name) {
  auto dataset = ctx.store().FindDataset(ctx.viewer().workspace, name);
  if (!dataset.ok()) return dataset.error();
  if (!*dataset || ((*dataset)->visibility != "PUBLIC" && !ctx.viewer().member)) {
    return NotFound("dataset " + base::Quote(name) + " not found");
  }
  return std::move(**dataset);
}

Result<store::DatasetRecord> memberDataset(const RequestContext& ctx, const std::string& name) {
  CUECARD_TRY(RequireMember(ctx));
  return visibleDataset(ctx, name);
}

Value datasetValue(const RequestContext& ctx, const store::DatasetRecord& dataset) {
  return Value::Object("Dataset", DatasetJSON(ctx.viewer().workspace, dataset));
}

Value versionValue(const RequestContext& ctx, const std::string& dataset, const store::DatasetVersionRecord& version) {
  return Value::Object("DatasetVersion", DatasetVersionJSON(ctx.viewer().workspace, dataset, version));
}

// --- Dataset and DatasetVersion fields ---------------------------------------------

// Newest first, like the versions of prompts and tools.
Result<Value> resolveVersions(const ResolveParams& params) {
  auto page = PageOf(params.args);
  if (!page.ok()) return page.error();
  DatasetKey key = keyOf(params);
  auto versions = Context(params).store().ListDatasetVersions(key.workspace, key.name);
  if (!versions.ok()) return versions.error();
  std::string status = Text(params.args, "status");
  JSONValue all = JSONValue::array();
  for (auto it = versions->rbegin(); it != versions->rend(); ++it) {
    if (!status.empty() && it->status != status) continue;
    all.push_back(DatasetVersionJSON(key.workspace, key.name, *it));
  }
  return Value::Object("DatasetVersionsPage", PageJSON(all, *page));
}

Result<Value> resolveVersion(const ResolveParams& params) {
  DatasetKey key = keyOf(params);
  auto version =
      Context(params).store().ResolveDatasetVersion(key.workspace, key.name, Text(params.args, "constraint"));
  if (!version.ok()) return version.error();
  if (!*version) return Value::Null();
  return Value::Object("DatasetVersion", DatasetVersionJSON(key.workspace, key.name, **version));
}

Result<Value> resolveValidation(const ResolveParams& params) {
  DatasetKey key = keyOf(params);
  std::string label = Text(params.parent.json(), "version");
  auto cases = Context(params).store().OrderedDatasetCases(key.workspace, key.name, label);
  if (!cases.ok()) return cases.error();
  return Value::Object("DatasetValidation", ValidationReport(params.parent.json().at("schema"), *cases));
}

Result<Value> resolveDownloadURL(const ResolveParams& params) {
  if (params.parent.json().value("caseCount", std::int64_t{0}) == 0) return Value::Leaf("");
  DatasetKey key = keyOf(params);
  return Value::Leaf(CasesDownloadURL(Context(params).links(), key.workspace, key.name,
                                      Text(params.parent.json(), "version")));
}

// --- queries -----------------------------------------------------------------------

bool matches(const store::DatasetRecord& dataset, const std::string& search) {
  if (search.empty()) return true;
  std::string needle = base::ToLower(search);
  return base::ToLower(dataset.name).find(needle) != std::string::npos ||
         base::ToLower(dataset.description).find(needle) != std::string::npos;
}

Result<Value> resolveDatasets(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto page = PageOf(params.args);
  if (!page.ok()) return page.error();
  auto datasets = ctx.store().ListDatasets(ctx.viewer().workspace);
  if (!datasets.ok()) return datasets.error();
  std::string search = Text(params.args, "search");
  JSONValue all = JSONValue::array();
  for (const auto& dataset : *datasets) {
    if (dataset.visibility != "PUBLIC" && !ctx.viewer().member) continue;
    if (matches(dataset, search)) all.push_back(DatasetJSON(ctx.viewer().workspace, dataset));
  }
  return Value::Object("DatasetsPage", PageJSON(all, *page));
}

Result<Value> resolveDataset(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto dataset = visibleDataset(ctx, Text(params.args, "datasetName"));
  if (!dataset.ok()) return dataset.error();
  return datasetValue(ctx, *dataset);
}

// --- mutations ---------------------------------------------------------------------

Result<Value> resolveCreateDataset(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  CUECARD_TRY(RequireMember(ctx));
  store::DatasetRecord dataset;
  dataset.name = Text(params.args, "name");
  dataset.description = Text(params.args, "description");
  CUECARD_TRY(CheckCharacters("dataset description", dataset.description, kMaxDatasetDescription));
  CUECARD_TRY(ctx.store().CreateDataset(ctx.viewer().workspace, dataset));
  auto created = visibleDataset(ctx, dataset.name);
  if (!created.ok()) return created.error();
  return datasetValue(ctx, *created);
}

Result<Value> resolveUpdateDataset(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto dataset = memberDataset(ctx, Text(params.args, "datasetName"));
  if (!dataset.ok()) return dataset.error();
  const JSONValue& args = params.args.at("args");
  if (!Given(args, "description")) return BadInput("nothing to update: give description");
  std::string description = Text(args, "description");
  CUECARD_TRY(CheckCharacters("dataset description", description, kMaxDatasetDescription));
  CUECARD_TRY(ctx.store().SetDatasetDescription(ctx.viewer().workspace, dataset->name, description));
  auto updated = visibleDataset(ctx, dataset->name);
  if (!updated.ok()) return updated.error();
  return datasetValue(ctx, *updated);
}

Result<Value> resolveCreateVersion(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto dataset = memberDataset(ctx, Text(params.args, "datasetName"));
  if (!dataset.ok()) return dataset.error();
  auto draft = ctx.store().CreateDatasetDraft(ctx.viewer().workspace, dataset->name);
  if (!draft.ok()) return draft.error();
  return versionValue(ctx, dataset->name, *draft);
}

Result<Value> resolvePublish(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto dataset = memberDataset(ctx, Text(params.args, "datasetName"));
  if (!dataset.ok()) return dataset.error();
  auto published = ctx.store().PublishDatasetDraft(ctx.viewer().workspace, dataset->name, Text(params.args, "version"));
  if (!published.ok()) return published.error();
  return versionValue(ctx, dataset->name, *published);
}

Result<Value> resolveSetSchema(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto dataset = memberDataset(ctx, Text(params.args, "datasetName"));
  if (!dataset.ok()) return dataset.error();
  const std::string& workspace = ctx.viewer().workspace;
  std::string label = Text(params.args, "version");
  JSONValue schema = params.args.contains("schema") ? params.args.at("schema") : JSONValue();
  CUECARD_TRY(ctx.store().SetDatasetSchema(workspace, dataset->name, label, schema));
  auto version = ctx.store().ResolveDatasetVersion(workspace, dataset->name, label);
  if (!version.ok()) return version.error();
  return versionValue(ctx, dataset->name, **version);
}

Result<Value> resolveDeleteVersion(const ResolveParams& params) {
  const RequestContext& ctx = Context(params);
  auto dataset = memberDataset(ctx, Text(params.args, "datasetName"));
  if (!dataset.ok()) return dataset.error();
  CUECARD_TRY(ctx.store().DeleteDatasetVersion(ctx.viewer().workspace, dataset->name, Text(params.args, "version")));
  return Value::Leaf(true);
}

}  // namespace

JSONValue DatasetJSON(const std::string& workspace, const store::DatasetRecord& dataset) {
  return {{"id", dataset.id},
          {"name", dataset.name},
          {"description", dataset.description},
          {"visibility", dataset.visibility},
          {"createdAt", dataset.created_at},
          {"updatedAt", dataset.updated_at},
          {kKey, {{"workspace", workspace}, {"name", dataset.name}}}};
}

JSONValue DatasetVersionJSON(const std::string& workspace, const std::string& dataset,
                             const store::DatasetVersionRecord& version) {
  return {{"id", version.id},
          {"version", version.version},
          {"status", version.status},
          {"schema", version.schema},
          {"caseCount", version.case_count},
          {"byteSize", version.byte_size},
          {"createdAt", version.created_at},
          {"updatedAt", version.updated_at},
          {kKey, {{"workspace", workspace}, {"name", dataset}}}};
}

JSONValue ValidationReport(const JSONValue& schema, const std::vector<JSONValue>& cases) {
  JSONValue violations = JSONValue::array();
  if (!schema.is_null()) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      for (const auto& violation : datasets::ValidateAgainstSchema(schema, cases[i])) {
        violations.push_back(
            {{"caseIndex", i}, {"constraint", violation.constraint}, {"message", datasets::ViolationText(violation)}});
      }
    }
  }
  return {{"valid", violations.empty()}, {"caseCount", cases.size()}, {"violations", std::move(violations)}};
}

namespace {

// The download path with each name written by `segment`: escaped on the
// wire, as is for the signature (the server signs what it receives decoded).
template <typename Segment>
std::string casesPath(const std::string& workspace, const std::string& dataset, const std::string& version,
                      Segment segment) {
  return "/downloads/datasets/" + segment(workspace) + "/" + segment(dataset) + "/" + segment(version) +
         "/cases.jsonl.gz";
}

}  // namespace

std::string CasesPath(const std::string& workspace, const std::string& dataset, const std::string& version) {
  return casesPath(workspace, dataset, version, [](const std::string& name) { return base::PathEscape(name); });
}

std::string CasesSignature(const std::string& secret, const std::string& path, std::int64_t expires) {
  std::string message = path + "\n" + std::to_string(expires);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &size);
  return base::HexLower(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::string CasesDownloadURL(const DownloadLinks& links, const std::string& workspace, const std::string& dataset,
                             const std::string& version) {
  const std::string plain = casesPath(workspace, dataset, version, [](const std::string& name) { return name; });
  return links.base_url + CasesPath(workspace, dataset, version) + "?expires=" + std::to_string(links.expires) +
         "&signature=" + CasesSignature(links.secret, plain, links.expires);
}

std::vector<FieldDef> DatasetQueries() {
  return {
      FieldDef{"datasets",
               "DatasetsPage!",
               {{"pagination", "PaginationArgs!"}, {"search", "String"}},
               resolveDatasets},
      FieldDef{"dataset", "Dataset", {{"datasetName", "ID!"}}, resolveDataset},
  };
}

std::vector<FieldDef> DatasetMutations() {
  return {
      FieldDef{"createDataset",
               "Dataset!",
               {{"name", "String!"}, {"description", "String"}},
               Atomically(resolveCreateDataset)},
      FieldDef{"updateDataset",
               "Dataset!",
               {{"datasetName", "ID!"}, {"args", "UpdateDatasetArgs!"}},
               Atomically(resolveUpdateDataset)},
      FieldDef{"createDatasetVersion", "DatasetVersion!", {{"datasetName", "ID!"}}, Atomically(resolveCreateVersion)},
      FieldDef{"publishDatasetVersion",
               "DatasetVersion!",
               {{"datasetName", "ID!"}, {"version", "ID!"}},
               Atomically(resolvePublish)},
      FieldDef{"setDatasetSchema",
               "DatasetVersion!",
               {{"datasetName", "ID!"}, {"version", "ID!"}, {"schema", "JSON"}},
               Atomically(resolveSetSchema)},
      FieldDef{"deleteDatasetVersion",
               "Boolean!",
               {{"datasetName", "ID!"}, {"version", "ID!"}},
               Atomically(resolveDeleteVersion)},
  };
}

void AddDatasetTypes(graphql::Schema& schema) {
  schema.AddEnum("DatasetVersionStatus", {"DRAFT", "PUBLISHED"});
  schema.AddInputObject("UpdateDatasetArgs", {{"description", "String"}});
  schema.AddObject("Dataset", {
                                  {"id", "ID!"},
                                  {"name", "String!"},
                                  {"description", "String!"},
                                  {"visibility", "String!"},
                                  {"createdAt", "String!"},
                                  {"updatedAt", "String!"},
                                  FieldDef{"versions",
                                           "DatasetVersionsPage!",
                                           {{"pagination", "PaginationArgs!"}, {"status", "DatasetVersionStatus"}},
                                           resolveVersions},
                                  FieldDef{"version", "DatasetVersion", {{"constraint", "String!"}}, resolveVersion},
                              });
  schema.AddObject("DatasetVersion", {
                                         {"id", "ID!"},
                                         {"version", "String!"},
                                         {"status", "DatasetVersionStatus!"},
                                         {"schema", "JSON"},
                                         {"caseCount", "Int!"},
                                         {"byteSize", "Int!"},
                                         {"createdAt", "String!"},
                                         {"updatedAt", "String!"},
                                         FieldDef{"validation", "DatasetValidation", {}, resolveValidation},
                                         FieldDef{"casesDownloadUrl", "String!", {}, resolveDownloadURL},
                                     });
  schema.AddObject("DatasetValidation",
                   {{"valid", "Boolean!"}, {"caseCount", "Int!"}, {"violations", "[DatasetCaseViolation!]!"}});
  schema.AddObject("DatasetCaseViolation",
                   {{"caseIndex", "Int!"}, {"constraint", "String!"}, {"message", "String!"}});
  schema.AddObject("DatasetsPage", {{"data", "[Dataset!]!"}, {"total", "Int!"}});
  schema.AddObject("DatasetVersionsPage", {{"data", "[DatasetVersion!]!"}, {"total", "Int!"}});
}

}  // namespace cuecard::registry::server
