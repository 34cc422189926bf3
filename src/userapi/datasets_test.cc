/*
 * Runs the dataset operations against a scripted transport that records each request and replays
 * one canned answer. The first table pins, for every operation, the exact GraphQL document, the
 * compact sorted variables, the target URL, the X-Workspace header and the missing-field error
 * when the answer's data is null. The second table covers nested nulls, boolean results and
 * decoding errors for members of the wrong JSON kind. The last test decodes records from JSON and
 * checks that ToJSON prints them in a fixed member order, sorts schema keys and leaves absent
 * members out.
 */
#include "userapi/datasets.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/json.h"
#include "userapi/fake_transport_test.h"

namespace cuecard::userapi {
namespace {

using testing::ScriptedTransport;

// Written out here rather than taken from the code, so that a change to the
// documents the registry receives shows up as a failure.
#define DATASET_SEL "{ id name description createdAt updatedAt }"
// Only operations that answer a single version use this selection. GetDataset and
// ListDatasetVersions spell out a shorter one inline that has no schema and no validation.
#define VERSION_SEL                                                                                         \
  "{ version status schema caseCount byteSize createdAt updatedAt validation { valid caseCount violations " \
  "{ caseIndex constraint message } } }"

using Call = std::function<base::Status(const Client&)>;

// Reduces any Result to a Status and drops the value, so that operations with different result
// types fit one Call signature in the tables.
template <typename T>
base::Status outcome(const base::Result<T>& result) {
  if (!result.ok()) return result.error();
  return {};
}

// Every request goes through the given transport, so the base URL shows up only in the asserted
// request URL, where "/graphql" is appended to it.
Client client(ScriptedTransport& transport) {
  return New("http://127.0.0.1:9", "k", false, std::cerr, transport);
}

TEST(DatasetOperationsTest, DocumentsVariablesAndMissingFields) {
  struct Case {
    std::string name;
    Call call;
    std::string document;
    std::string variables;  // compact, keys sorted
    std::string missing;    // the field named when the answer's data is null
  } cases[] = {
      {"GetDataset", [](const Client& c) { return outcome(GetDataset(c, "acme", "support")); },
       "query GetDataset($datasetName: ID!, $pagination: PaginationArgs!) { dataset(datasetName: "
       "$datasetName) "
       "{ id name description createdAt updatedAt versions(pagination: $pagination) { data { version status "
       "caseCount byteSize createdAt updatedAt } total } } }",
       R"({"datasetName":"support","pagination":{"skip":0,"take":100}})", "dataset"},
      {"ListDatasets with search",
       [](const Client& c) { return outcome(ListDatasets(c, "acme", "sup", 50, 0)); },
       "query ListDatasets($pagination: PaginationArgs!, $search: String) { datasets(pagination: "
       "$pagination, "
       "search: $search) { data " DATASET_SEL " total } }",
       R"({"pagination":{"skip":0,"take":50},"search":"sup"})", "datasets"},
      {"ListDatasets without search",
       [](const Client& c) { return outcome(ListDatasets(c, "acme", "", 3, 6)); },
       "query ListDatasets($pagination: PaginationArgs!, $search: String) { datasets(pagination: "
       "$pagination, "
       "search: $search) { data " DATASET_SEL " total } }",
       R"({"pagination":{"skip":6,"take":3}})", "datasets"},
      {"CreateDataset with description",
       [](const Client& c) { return outcome(CreateDataset(c, "acme", "support", "Tickets <2024>")); },
       "mutation CreateDataset($name: String!, $description: String) { createDataset(name: $name, "
       "description: $description) " DATASET_SEL " }",
       R"({"description":"Tickets \u003c2024\u003e","name":"support"})", "createDataset"},
      {"CreateDataset without description",
       [](const Client& c) { return outcome(CreateDataset(c, "acme", "support", "")); },
       "mutation CreateDataset($name: String!, $description: String) { createDataset(name: $name, "
       "description: $description) " DATASET_SEL " }",
       R"({"name":"support"})", "createDataset"},
      {"UpdateDataset clearing",
       [](const Client& c) { return outcome(UpdateDataset(c, "acme", "support", "")); },
       "mutation UpdateDataset($datasetName: ID!, $args: UpdateDatasetArgs!) { updateDataset(datasetName: "
       "$datasetName, args: $args) " DATASET_SEL " }",
       R"({"args":{"description":""},"datasetName":"support"})", "updateDataset"},
      {"CreateDatasetVersion",
       [](const Client& c) { return outcome(CreateDatasetVersion(c, "acme", "support")); },
       "mutation CreateDatasetVersion($datasetName: ID!) { createDatasetVersion(datasetName: "
       "$datasetName) " VERSION_SEL " }",
       R"({"datasetName":"support"})", "createDatasetVersion"},
      {"PublishDatasetVersion",
       [](const Client& c) { return outcome(PublishDatasetVersion(c, "acme", "support", "1.2.0")); },
       "mutation PublishDatasetVersion($datasetName: ID!, $version: ID!) { "
       "publishDatasetVersion(datasetName: "
       "$datasetName, version: $version) " VERSION_SEL " }",
       R"({"datasetName":"support","version":"1.2.0"})", "publishDatasetVersion"},
      {"GetDatasetVersion",
       [](const Client& c) { return outcome(GetDatasetVersion(c, "acme", "support", "^1")); },
       "query GetDatasetVersion($datasetName: ID!, $constraint: String!) { dataset(datasetName: "
       "$datasetName) "
       "{ version(constraint: $constraint) " VERSION_SEL " } }",
       R"({"constraint":"^1","datasetName":"support"})", "version"},
      {"ListDatasetVersions with status",
       [](const Client& c) { return outcome(ListDatasetVersions(c, "acme", "support", "PUBLISHED", 50, 0)); },
       "query ListDatasetVersions($datasetName: ID!, $pagination: PaginationArgs!, $status: "
       "DatasetVersionStatus) { dataset(datasetName: $datasetName) { versions(pagination: $pagination, "
       "status: "
       "$status) { data { version status caseCount byteSize createdAt updatedAt } total } } }",
       R"({"datasetName":"support","pagination":{"skip":0,"take":50},"status":"PUBLISHED"})", "versions"},
      {"ListDatasetVersions without status",
       [](const Client& c) { return outcome(ListDatasetVersions(c, "acme", "support", "", 5, 10)); },
       "query ListDatasetVersions($datasetName: ID!, $pagination: PaginationArgs!, $status: "
       "DatasetVersionStatus) { dataset(datasetName: $datasetName) { versions(pagination: $pagination, "
       "status: "
       "$status) { data { version status caseCount byteSize createdAt updatedAt } total } } }",
       R"({"datasetName":"support","pagination":{"skip":10,"take":5}})", "versions"},
      {"SetDatasetSchema keys sorted",
       [](const Client& c) {
         // The schema is built with "type" before "properties", but the expected variables list
         // "properties" first, so key sorting is what is checked here.
         return outcome(SetDatasetSchema(c, "acme", "support", "draft",
                                         {{"type", "object"}, {"properties", base::JSONValue::object()}}));
       },
       "mutation SetDatasetSchema($datasetName: ID!, $version: ID!, $schema: JSON!) { "
       "setDatasetSchema(datasetName: $datasetName, version: $version, schema: $schema) " VERSION_SEL " }",
       R"({"datasetName":"support","schema":{"properties":{},"type":"object"},"version":"draft"})",
       "setDatasetSchema"},
      {"SetDatasetSchema null",
       [](const Client& c) { return outcome(SetDatasetSchema(c, "acme", "support", "draft", nullptr)); },
       "mutation SetDatasetSchema($datasetName: ID!, $version: ID!, $schema: JSON!) { "
       "setDatasetSchema(datasetName: $datasetName, version: $version, schema: $schema) " VERSION_SEL " }",
       R"({"datasetName":"support","schema":null,"version":"draft"})", "setDatasetSchema"},
      {"DeleteDatasetVersion",
       [](const Client& c) { return outcome(DeleteDatasetVersion(c, "acme", "support", "draft")); },
       "mutation DeleteDatasetVersion($datasetName: ID!, $version: ID!) { deleteDatasetVersion(datasetName: "
       "$datasetName, version: $version) }",
       R"({"datasetName":"support","version":"draft"})", "deleteDatasetVersion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    // A null data member is the one answer that every operation must treat as missing.
    transport.Answer(R"({"data":null})");
    auto status = c.call(client(transport));
    // One request per operation, with no retry and no follow-up call.
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].url, "http://127.0.0.1:9/graphql");
    // The body is the query followed by the variables, and the document is JSON-encoded as a
    // whole. Any change in spacing or field order inside a document therefore fails here.
    EXPECT_EQ(transport.requests[0].body,
              R"({"query":)" + base::EncodeJSONString(c.document) + R"(,"variables":)" + c.variables + "}");
    // The workspace goes only in this header. None of the expected variables contain it.
    EXPECT_EQ(base::HeaderValue(transport.requests[0].headers, "X-Workspace"), "acme");
    ASSERT_FALSE(status.ok());
    // The wording is fixed: graphql response missing "<field>" field, with the field name in
    // escaped quotes.
    EXPECT_EQ(status.error().Text(), "graphql response missing \"" + c.missing + "\" field");
  }
}

// A present dataset with a null version is still a missing "version". An empty version object
// decodes to a zero-valued version and succeeds. A false delete result is no error. Decoding
// failures carry the "decoding graphql data: " prefix and Go-style type wording; a string value is
// named only by its kind, with no value shown.
TEST(DatasetOperationsTest, NestedAndScalarAnswers) {
  struct Case {
    std::string name;
    Call call;
    std::string data;
    std::string error;  // empty: success
  } cases[] = {
      {"null version of a present dataset",
       [](const Client& c) { return outcome(GetDatasetVersion(c, "w", "support", "^2")); },
       R"({"dataset":{"version":null}})", R"(graphql response missing "version" field)"},
      {"empty version object is a version",
       [](const Client& c) { return outcome(GetDatasetVersion(c, "w", "support", "draft")); },
       R"({"dataset":{"version":{}}})", ""},
      {"null versions", [](const Client& c) { return outcome(ListDatasetVersions(c, "w", "s", "", 1, 0)); },
       R"({"dataset":{"versions":null}})", R"(graphql response missing "versions" field)"},
      {"deleted", [](const Client& c) { return outcome(DeleteDatasetVersion(c, "w", "s", "draft")); },
       R"({"deleteDatasetVersion":true})", ""},
      {"not deleted is no error",
       [](const Client& c) { return outcome(DeleteDatasetVersion(c, "w", "s", "draft")); },
       R"({"deleteDatasetVersion":false})", ""},
      {"byte size of the wrong shape",
       [](const Client& c) { return outcome(GetDatasetVersion(c, "w", "s", "draft")); },
       R"({"dataset":{"version":{"byteSize":"12"}}})",
       "decoding graphql data: json: cannot unmarshal string into Go value of type float64"},
      {"violations of the wrong shape",
       [](const Client& c) { return outcome(CreateDatasetVersion(c, "w", "s")); },
       R"({"createDatasetVersion":{"validation":{"violations":{}}}})",
       "decoding graphql data: json: cannot unmarshal object into Go value of type "
       "[]userapi.DatasetCaseViolation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    // Each case gives only the contents of data, and this line wraps it in the response envelope.
    transport.Answer(R"({"data":)" + c.data + "}");
    auto status = c.call(client(transport));
    // An empty expected error means success. The error text is streamed into the failure message
    // so that an unexpected failure shows why.
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().Text();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().Text(), c.error);
    }
  }

  // The table above only sees a Status, so this call checks that the false answer itself comes
  // through as the result's value.
  ScriptedTransport transport;
  transport.Answer(R"({"data":{"deleteDatasetVersion":false}})");
  auto deleted = DeleteDatasetVersion(client(transport), "w", "s", "draft");
  ASSERT_TRUE(deleted.ok());
  EXPECT_FALSE(*deleted);
}

// Encoding errors are turned into text, so a failed encode shows up as a mismatched string instead
// of stopping the test.
std::string printed(const base::JSONValue& value) {
  auto text = base::EncodeJSON(value);
  return text.ok() ? *text : "error: " + text.error().Text();
}

// Output members follow the record's field order, whatever the order in the input. Zero times
// print as 0001-01-01T00:00:00Z. A missing schema prints as null. An absent validation and an
// empty download URL are left out entirely. In the full case, ".250+02:00" prints back as
// ".25+02:00", keeping the offset, and "maxLength" sorts before "type" inside the nested schema.
TEST(DatasetRecordsTest, JSONFormKeepsOrderAndLeavesOutAbsentMembers) {
  struct Case {
    std::string name;
    std::string raw;
    std::string json;
  } versions[] = {
      {"bare version: schema null, no report, no address", R"({"version":"draft"})",
       R"({"version":"draft","status":"","schema":null,"caseCount":0,"byteSize":0,)"
       R"("createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z"})"},
      {"full version, members in any order",
       R"({"casesDownloadUrl":"https://s/x?sig=1","validation":{"violations":[{"message":"m","caseIndex":3,)"
       R"("constraint":"required"}],"caseCount":9,"valid":false},"byteSize":1234.75,"caseCount":9,)"
       R"("schema":{"type":"object","properties":{"q":{"type":"string","maxLength":10}}},"status":"DRAFT",)"
       R"("version":"draft","updatedAt":"2024-05-01T10:00:00.250+02:00"})",
       R"({"version":"draft","status":"DRAFT","schema":{"properties":{"q":{"maxLength":10,"type":"string"}},)"
       R"("type":"object"},"caseCount":9,"byteSize":1234.75,"createdAt":"0001-01-01T00:00:00Z",)"
       R"("updatedAt":"2024-05-01T10:00:00.25+02:00","validation":{"valid":false,"caseCount":9,)"
       R"("violations":[{"caseIndex":3,"constraint":"required","message":"m"}]},)"
       R"("casesDownloadUrl":"https://s/x?sig=1"})"},
      {"null report stays absent, empty violations stay a list",
       R"({"byteSize":2048,"validation":null,"casesDownloadUrl":""})",
       R"({"version":"","status":"","schema":null,"caseCount":0,"byteSize":2048,)"
       R"("createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z"})"},
  };
  for (const auto& c : versions) {
    SCOPED_TRACE(c.name);
    DatasetVersion version;
    // The third case shows that validation:null leaves the report absent, just as a missing member
    // does, rather than creating an empty one.
    auto status = version.UnmarshalJSON(c.raw);
    ASSERT_TRUE(status.ok()) << status.error().Text();
    EXPECT_EQ(printed(version.ToJSON()), c.json);
  }

  // The nested version goes through the same decoding as a standalone one, so it takes the same
  // zero defaults for the members it lacks.
  Dataset dataset;
  ASSERT_TRUE(dataset
                  .UnmarshalJSON(R"({"id":"d1","name":"support","description":"d","createdAt":)"
                                 R"("2024-05-01T00:00:00Z","versions":{"total":1,"data":[{"version":"1.0.0",)"
                                 R"("validation":{"valid":true,"caseCount":0,"violations":[]}}]}})")
                  .ok());
  // An empty violations array prints as [] rather than null. The page prints data before total,
  // although the input gave total first.
  EXPECT_EQ(
      printed(dataset.ToJSON()),
      R"({"id":"d1","name":"support","description":"d","createdAt":"2024-05-01T00:00:00Z",)"
      R"("updatedAt":"0001-01-01T00:00:00Z","versions":{"data":[{"version":"1.0.0","status":"",)"
      R"("schema":null,"caseCount":0,"byteSize":0,"createdAt":"0001-01-01T00:00:00Z",)"
      R"("updatedAt":"0001-01-01T00:00:00Z","validation":{"valid":true,"caseCount":0,"violations":[]}}],)"
      R"("total":1}})");

  // versions:null leaves Versions unset, so the printed form has no versions key at all, not an
  // empty page.
  Dataset bare;
  ASSERT_TRUE(bare.UnmarshalJSON(R"({"name":"support","versions":null})").ok());
  EXPECT_EQ(printed(bare.ToJSON()),
            R"({"id":"","name":"support","description":"","createdAt":"0001-01-01T00:00:00Z",)"
            R"("updatedAt":"0001-01-01T00:00:00Z"})");
}

}  // namespace
}  // namespace cuecard::userapi
