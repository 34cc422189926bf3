/*
 * Defines the dataset records and the GraphQL operations that read and change datasets and their
 * versions. Each operation builds a request from the workspace and a fixed document and adds its
 * variables. It then hands the request to call::Record with the path of fields to follow in the
 * answer and the name to report when that path ends in null. DeleteDatasetVersion, whose answer is
 * a bare boolean, follows the path itself inside client.Do. The records decode through
 * decode::Record with one binding per member and print through ToJSON in a fixed member order.
 */
#include "userapi/datasets.h"

#include <string>
#include <utility>

#include "userapi/call.h"
#include "userapi/decode.h"
#include "userapi/fields.h"

namespace cuecard::userapi {

using base::JSONValue;
using base::Status;

namespace {

using fields::text;
using fields::time;
using fields::integer;
using fields::flag;
using fields::map;
using fields::number;
using fields::list;
using fields::optional;
using fields::stamp;
using fields::request;
using fields::pagination;

// The members of a dataset as every operation answering one selects them.
constexpr std::string_view kDatasetSelection = "{ id name description createdAt updatedAt }";

// Operations addressed by a dataset name start here: the request fields::request builds from the
// workspace and document, with the name bound to $datasetName.
Request datasetRequest(std::string_view workspace, std::string query, std::string_view name) {
  auto req = request(workspace, std::move(query));
  req.Variables["datasetName"] = std::string(name);
  return req;
}

}  // namespace

Status DatasetCaseViolation::UnmarshalJSON(std::string_view raw) {
  return decode::Record(
      raw, "userapi.DatasetCaseViolation",
      {integer("caseIndex", CaseIndex), text("constraint", Constraint), text("message", Message)});
}

JSONValue DatasetCaseViolation::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["caseIndex"] = CaseIndex;
  out["constraint"] = Constraint;
  out["message"] = Message;
  return out;
}

// Violations decode as a list of DatasetCaseViolation records through the shared list binding.
Status DatasetValidation::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.DatasetValidation",
                        {flag("valid", Valid), integer("caseCount", CaseCount),
                         list("violations", "userapi.DatasetCaseViolation", Violations)});
}

JSONValue DatasetValidation::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["valid"] = Valid;
  out["caseCount"] = CaseCount;
  out["violations"] = userapi::ToJSON(Violations);
  return out;
}

// byteSize uses the number binding while caseCount uses integer. Validation decodes into an
// optional, so an answer without it leaves the member empty.
Status DatasetVersion::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.DatasetVersion",
                        {text("version", Version), text("status", Status), map("schema", Schema),
                         integer("caseCount", CaseCount), number("byteSize", ByteSize),
                         time("createdAt", CreatedAt), time("updatedAt", UpdatedAt),
                         optional("validation", Validation), text("casesDownloadUrl", CasesDownloadURL)});
}

// Unlike IngestResponse, an absent validation or an empty download address is left out entirely
// rather than printed as null or "". Schema keys come out sorted, and times go through stamp.
JSONValue DatasetVersion::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["version"] = Version;
  out["status"] = Status;
  out["schema"] = base::SortedKeys(Schema);
  out["caseCount"] = CaseCount;
  out["byteSize"] = ByteSize;
  out["createdAt"] = stamp(CreatedAt);
  out["updatedAt"] = stamp(UpdatedAt);
  if (Validation) out["validation"] = Validation->ToJSON();
  if (!CasesDownloadURL.empty()) out["casesDownloadUrl"] = CasesDownloadURL;
  return out;
}

Status DatasetVersionsPage::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.DatasetVersionsPage",
                        {list("data", "userapi.DatasetVersion", Data), integer("total", Total)});
}

JSONValue DatasetVersionsPage::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["data"] = userapi::ToJSON(Data);
  out["total"] = Total;
  return out;
}

// Versions is optional; of the operations here, only GetDataset selects a versions page, so
// datasets from the list, create and update operations leave it empty.
Status Dataset::UnmarshalJSON(std::string_view raw) {
  return decode::Record(
      raw, "userapi.Dataset",
      {text("id", ID), text("name", Name), text("description", Description), time("createdAt", CreatedAt),
       time("updatedAt", UpdatedAt), optional("versions", Versions)});
}

JSONValue Dataset::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["id"] = ID;
  out["name"] = Name;
  out["description"] = Description;
  out["createdAt"] = stamp(CreatedAt);
  out["updatedAt"] = stamp(UpdatedAt);
  // The versions page is printed only when the answer carried one.
  if (Versions) out["versions"] = Versions->ToJSON();
  return out;
}

Status DatasetsPage::UnmarshalJSON(std::string_view raw) {
  return decode::Record(raw, "userapi.DatasetsPage",
                        {list("data", "userapi.Dataset", Data), integer("total", Total)});
}

JSONValue DatasetsPage::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["data"] = userapi::ToJSON(Data);
  out["total"] = Total;
  return out;
}

base::Result<Dataset> GetDataset(const Client& client, std::string_view workspace, std::string_view name) {
  auto req = datasetRequest(workspace,
                            "query GetDataset($datasetName: ID!, $pagination: PaginationArgs!) { "
                            "dataset(datasetName: $datasetName) { id name description createdAt updatedAt "
                            "versions(pagination: $pagination) { data { version status caseCount byteSize "
                            "createdAt updatedAt } total } } }",
                            name);
  // GetDataset always asks for the first 100 versions (take 100, skip 0), with total selected
  // alongside the page.
  req.Variables["pagination"] = pagination(100, 0);
  return call::Record<Dataset>(client, req, {"dataset"}, "dataset");
}

base::Result<DatasetsPage> ListDatasets(const Client& client, std::string_view workspace,
                                        std::string_view search, std::int64_t take, std::int64_t skip) {
  auto req = request(workspace,
                     "query ListDatasets($pagination: PaginationArgs!, $search: String) { "
                     "datasets(pagination: $pagination, search: $search) { data " +
                         std::string(kDatasetSelection) + " total } }");
  req.Variables["pagination"] = pagination(take, skip);
  // An empty search leaves $search unset rather than sending an empty string.
  if (!search.empty()) req.Variables["search"] = std::string(search);
  return call::Record<DatasetsPage>(client, req, {"datasets"}, "datasets");
}

base::Result<Dataset> CreateDataset(const Client& client, std::string_view workspace, std::string_view name,
                                    std::string_view description) {
  auto req = request(workspace,
                     "mutation CreateDataset($name: String!, $description: String) { createDataset(name: "
                     "$name, description: $description) " +
                         std::string(kDatasetSelection) + " }");
  req.Variables["name"] = std::string(name);
  // An empty description is not sent, so creating with "" sends the same variables as creating
  // with no description.
  if (!description.empty()) req.Variables["description"] = std::string(description);
  return call::Record<Dataset>(client, req, {"createDataset"}, "createDataset");
}

base::Result<Dataset> UpdateDataset(const Client& client, std::string_view workspace, std::string_view name,
                                    std::string_view description) {
  auto req = datasetRequest(workspace,
                            "mutation UpdateDataset($datasetName: ID!, $args: UpdateDatasetArgs!) { "
                            "updateDataset(datasetName: $datasetName, args: $args) " +
                                std::string(kDatasetSelection) + " }",
                            name);
  // The description is always sent inside args, so an empty string is passed as the new value
  // rather than left out, unlike in CreateDataset.
  req.Variables["args"] = {{"description", std::string(description)}};
  return call::Record<Dataset>(client, req, {"updateDataset"}, "updateDataset");
}

base::Result<DatasetVersion> CreateDatasetVersion(const Client& client, std::string_view workspace,
                                                  std::string_view name) {
  auto req = datasetRequest(workspace,
                            "mutation CreateDatasetVersion($datasetName: ID!) { "
                            "createDatasetVersion(datasetName: $datasetName) " +
                                std::string(kDatasetVersionSelection) + " }",
                            name);
  return call::Record<DatasetVersion>(client, req, {"createDatasetVersion"}, "createDatasetVersion");
}

base::Result<DatasetVersion> PublishDatasetVersion(const Client& client, std::string_view workspace,
                                                   std::string_view name, std::string_view version) {
  auto req = datasetRequest(workspace,
                            "mutation PublishDatasetVersion($datasetName: ID!, $version: ID!) { "
                            "publishDatasetVersion(datasetName: $datasetName, version: $version) " +
                                std::string(kDatasetVersionSelection) + " }",
                            name);
  req.Variables["version"] = std::string(version);
  return call::Record<DatasetVersion>(client, req, {"publishDatasetVersion"}, "publishDatasetVersion");
}

base::Result<DatasetVersion> GetDatasetVersion(const Client& client, std::string_view workspace,
                                               std::string_view name, std::string_view constraint) {
  auto req = datasetRequest(workspace,
                            "query GetDatasetVersion($datasetName: ID!, $constraint: String!) { "
                            "dataset(datasetName: $datasetName) { version(constraint: $constraint) " +
                                std::string(kDatasetVersionSelection) + " } }",
                            name);
  req.Variables["constraint"] = std::string(constraint);
  // A null dataset or a null version both end as the missing field "version".
  return call::Record<DatasetVersion>(client, req, {"dataset", "version"}, "version");
}

base::Result<DatasetVersionsPage> ListDatasetVersions(const Client& client, std::string_view workspace,
                                                      std::string_view name, std::string_view status,
                                                      std::int64_t take, std::int64_t skip) {
  auto req = datasetRequest(workspace,
                            "query ListDatasetVersions($datasetName: ID!, $pagination: PaginationArgs!, "
                            "$status: DatasetVersionStatus) { dataset(datasetName: $datasetName) { "
                            "versions(pagination: $pagination, status: $status) { data { version status "
                            "caseCount byteSize createdAt updatedAt } total } } }",
                            name);
  req.Variables["pagination"] = pagination(take, skip);
  // An empty status leaves $status unset.
  if (!status.empty()) req.Variables["status"] = std::string(status);
  return call::Record<DatasetVersionsPage>(client, req, {"dataset", "versions"}, "versions");
}

base::Result<DatasetVersion> SetDatasetSchema(const Client& client, std::string_view workspace,
                                              std::string_view name, std::string_view version,
                                              const JSONValue& schema) {
  auto req = datasetRequest(workspace,
                            "mutation SetDatasetSchema($datasetName: ID!, $version: ID!, $schema: JSON!) { "
                            "setDatasetSchema(datasetName: $datasetName, version: $version, schema: "
                            "$schema) " +
                                std::string(kDatasetVersionSelection) + " }",
                            name);
  req.Variables["version"] = std::string(version);
  // The schema is placed as a JSON value, not as a string, matching the JSON! type of $schema.
  req.Variables["schema"] = schema;
  return call::Record<DatasetVersion>(client, req, {"setDatasetSchema"}, "setDatasetSchema");
}

base::Result<bool> DeleteDatasetVersion(const Client& client, std::string_view workspace,
                                        std::string_view name, std::string_view version) {
  auto req = datasetRequest(workspace,
                            "mutation DeleteDatasetVersion($datasetName: ID!, $version: ID!) { "
                            "deleteDatasetVersion(datasetName: $datasetName, version: $version) }",
                            name);
  req.Variables["version"] = std::string(version);
  // Kept optional so that an answer that never reached a value can be told apart from false.
  std::optional<bool> deleted;
  auto status = client.Do(req, [&](std::string_view data) -> Status {
    // A null or absent deleteDatasetVersion leaves `deleted` empty while the callback still
    // succeeds, so the missing-field error is raised only after Do returns.
    auto raw = call::follow(data, {"deleteDatasetVersion"});
    if (!raw.ok()) return raw.error();
    if (!*raw) return {};
    bool value = false;
    // A value that is not a boolean stops here with the decoding error.
    CUECARD_TRY(decode::Bool(**raw, value));
    deleted = value;
    return {};
  });
  if (!status.ok()) return status.error();
  // Both true and false come back as values; only an answer without one is an error.
  if (!deleted) return errMissingData("deleteDatasetVersion");
  return *deleted;
}

}  // namespace cuecard::userapi
