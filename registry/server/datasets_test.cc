// Datasets over GraphQL with the documents the cuecard client sends, the
// upload of cases and the signed download.
#include "registry/server/datasets.h"

#include "registry/datasets/gzip.h"
#include "registry/server/test_server.h"

namespace cuecard::registry::server {
namespace {

using base::JSONValue;

// Seeds two users with one user key each and two workspaces. The first workspace has CLI
// publishing on, one workspace key and the first user as owner. The second user belongs only to
// the second workspace, so that user's key serves the non-member cases and the second workspace
// key serves the private-visibility cases.
constexpr const char* kSeed = R"(users:
  - email: ann@example.com
    api_keys: [cck_ann]
  - email: bob@example.com
    api_keys: [cck_bob]
workspaces:
  - name: acme
    cli_publishing: true
    api_keys: [acme-key]
    members:
      - {email: ann@example.com, role: owner}
  - name: other
    api_keys: [other-key]
    members:
      - {email: bob@example.com}
)";

// String-literal concatenation splices this selection into the query constants below at compile
// time, so every version-returning document asks for the same fields.
#define VERSION_FIELDS "version status schema caseCount byteSize createdAt updatedAt"
// The live validation report. It is recomputed against the version's current schema on every read,
// so it changes after setDatasetSchema without a new upload.
#define VALIDATION "validation { valid caseCount violations { caseIndex constraint message } }"

// Versions are listed inside the dataset. The first test shows the newest draft at index 0 ahead
// of the published 1.0.0.
constexpr const char* kGetDataset =
    "query GetDataset($datasetName: ID!, $pagination: PaginationArgs!) { dataset(datasetName: $datasetName) { id "
    "name description createdAt updatedAt versions(pagination: $pagination) { data { version status caseCount "
    "byteSize createdAt updatedAt } total } } }";
// `search` is optional. The catalogue test shows it matching a description regardless of case
// ("ticket" finds "TICKETS").
constexpr const char* kListDatasets =
    "query ListDatasets($pagination: PaginationArgs!, $search: String) { datasets(pagination: $pagination, search: "
    "$search) { data { id name description createdAt updatedAt } total } }";
constexpr const char* kCreateDataset =
    "mutation CreateDataset($name: String!, $description: String) { createDataset(name: $name, description: "
    "$description) { id name description createdAt updatedAt } }";
constexpr const char* kUpdateDataset =
    "mutation UpdateDataset($datasetName: ID!, $args: UpdateDatasetArgs!) { updateDataset(datasetName: "
    "$datasetName, args: $args) { id name description createdAt updatedAt } }";
// Takes only the dataset name: the server derives the new draft's label and copies schema and
// cases from the latest published version.
constexpr const char* kCreateVersion =
    "mutation CreateDatasetVersion($datasetName: ID!) { createDatasetVersion(datasetName: $datasetName) "
    "{ " VERSION_FIELDS " " VALIDATION " } }";
// `version` here is the plain x.y.z the draft becomes, not the draft's label.
constexpr const char* kPublish =
    "mutation PublishDatasetVersion($datasetName: ID!, $version: ID!) { publishDatasetVersion(datasetName: "
    "$datasetName, version: $version) { " VERSION_FIELDS " " VALIDATION " } }";
// `constraint` accepts "draft", an exact label or a range such as "^1". A word like "one" is
// refused as an invalid constraint.
constexpr const char* kGetVersion =
    "query GetDatasetVersion($datasetName: ID!, $constraint: String!) { dataset(datasetName: $datasetName) { "
    "version(constraint: $constraint) { " VERSION_FIELDS " " VALIDATION " } } }";
// `status` is optional; passing DRAFT narrows both `data` and `total`.
constexpr const char* kListVersions =
    "query ListDatasetVersions($datasetName: ID!, $pagination: PaginationArgs!, $status: DatasetVersionStatus) { "
    "dataset(datasetName: $datasetName) { versions(pagination: $pagination, status: $status) { data { version "
    "status caseCount byteSize createdAt updatedAt } total } } }";
// `schema` is a JSON scalar, so a non-object value such as "x" reaches the server and is refused
// there rather than by GraphQL typing.
constexpr const char* kSetSchema =
    "mutation SetDatasetSchema($datasetName: ID!, $version: ID!, $schema: JSON!) { setDatasetSchema(datasetName: "
    "$datasetName, version: $version, schema: $schema) { " VERSION_FIELDS " " VALIDATION " } }";
// Returns a bare boolean, not a version object.
constexpr const char* kDeleteVersion =
    "mutation DeleteDatasetVersion($datasetName: ID!, $version: ID!) { deleteDatasetVersion(datasetName: "
    "$datasetName, version: $version) }";
// Asks for casesDownloadUrl instead of validation, so the signed address is built only when this
// document is sent.
constexpr const char* kDownloadVersion =
    "query GetDatasetVersionDownload($datasetName: ID!, $constraint: String!) { dataset(datasetName: $datasetName) "
    "{ version(constraint: $constraint) { " VERSION_FIELDS " casesDownloadUrl } } }";

// Each test starts a fresh server from kSeed, so datasets created in one test never leak into
// another.
class DatasetsTest : public TestServer {
 protected:
  void SetUp() override { Start(kSeed); }

  // Returns the value of the document's first (and here only) top-level field. The EXPECTs record
  // a failure but do not stop the caller, which then reads from null.
  JSONValue ok(const std::string& query, const JSONValue& variables, const std::string& key = "cck_ann") {
    auto answer = Graphql(query, variables, key);
    EXPECT_EQ(answer.status, 200) << answer.text;
    EXPECT_FALSE(answer.body.contains("errors")) << answer.text;
    // Guards begin() on an empty or missing `data`, for example after an error answer, returning
    // null instead.
    if (!answer.body["data"].is_object() || answer.body["data"].empty()) return nullptr;
    return answer.body["data"].begin().value();
  }

  // "CODE: message" of the first error.
  std::string failure(const std::string& query, const JSONValue& variables, const std::string& key = "cck_ann") {
    // Unlike ok, this does not check the HTTP status; only the first error's code and message are
    // compared.
    auto answer = Graphql(query, variables, key);
    const JSONValue& error = answer.body["errors"][0];
    EXPECT_TRUE(error.is_object()) << answer.text;
    // Returning an empty string makes the caller's EXPECT_EQ show a readable mismatch instead of
    // reading fields of a non-object.
    if (!error.is_object()) return {};
    // value() falls back to "" when `extensions` has no code, so a missing code shows as ":
    // message".
    return error["extensions"].value("code", "") + ": " + error.value("message", "");
  }

  // Yields null when no version matches the constraint, as after deleting the only draft.
  JSONValue version(const std::string& constraint, const std::string& dataset = "tickets") {
    return ok(kGetVersion, {{"datasetName", dataset}, {"constraint", constraint}})["version"];
  }

  // Uploads go to a REST route as a multipart form, not through GraphQL. X-Workspace selects the
  // workspace, and an empty key sends no Authorization header at all, which the "no key" refusal
  // relies on.
  Answer Upload(const std::string& dataset, const std::string& label, const std::string& filename,
                const std::string& content, const std::string& key = "cck_ann") {
    httplib::Client client("127.0.0.1", port_);
    httplib::Headers headers = {{"X-Client", "cli"}, {"X-Workspace", "acme"}};
    if (!key.empty()) headers.emplace("Authorization", "Bearer " + key);
    httplib::MultipartFormDataItems items = {{"file", content, filename, "application/octet-stream"}};
    auto res = client.Post(("/dataset/" + dataset + "/versions/" + label + "/cases").c_str(), headers, items);
    // A failed connection yields a default Answer, so the status assertions fail instead of
    // dereferencing a null result.
    if (!res) return {};
    auto json = base::ParseJSON(res->body);
    // The raw body is kept as text because refusals answer with plain text ending in a newline,
    // which does not parse as JSON.
    return {res->status, json.ok() ? *json : JSONValue(), res->body};
  }

  // Builds a PaginationArgs value: `take` is the page size and `skip` the offset.
  static JSONValue page(int take, int skip) { return {{"take", take}, {"skip", skip}}; }
};

// value() is taken unchecked, so every literal passed here must be valid JSON.
JSONValue parse(const char* text) { return base::ParseJSON(text).value(); }

// Five JSON Lines cases. The fourth has no priority, which is why inference later marks only q and
// label as required. priority appears only as whole numbers, so it is inferred as integer.
constexpr const char* kTickets =
    "{\"q\":\"printer jams\",\"label\":\"bug\",\"priority\":2}\n"
    "{\"q\":\"add dark mode\",\"label\":\"idea\",\"priority\":1}\n"
    "{\"q\":\"crash on save\",\"label\":\"bug\",\"priority\":3}\n"
    "{\"q\":\"export to csv\",\"label\":\"idea\"}\n"
    "{\"q\":\"login loops\",\"label\":\"bug\",\"priority\":1}\n";

// Walks one dataset through the draft-first lifecycle: create, upload, schema change, failed and
// successful publish, next draft and deletion.
TEST_F(DatasetsTest, AVersionGoesFromUploadThroughValidationToPublished) {
  JSONValue created = ok(kCreateDataset, {{"name", "tickets"}, {"description", "Support tickets"}});
  EXPECT_EQ(created["name"], "tickets");
  EXPECT_EQ(created["description"], "Support tickets");
  JSONValue draft = version("draft");
  EXPECT_EQ(draft["version"], "0.1.0-draft.0");
  EXPECT_EQ(draft["schema"], nullptr);
  // A version without schema and without cases is valid with caseCount 0.
  EXPECT_EQ(draft["validation"], parse(R"({"valid":true,"caseCount":0,"violations":[]})"));

  // The first upload to the fresh draft infers the schema and suggests labels.
  auto uploaded = Upload("tickets", "0.1.0-draft.0", "tickets.jsonl", kTickets);
  ASSERT_EQ(uploaded.status, 200) << uploaded.text;
  EXPECT_FALSE(uploaded.body["versionId"].get<std::string>().empty());
  EXPECT_EQ(uploaded.body["caseCount"], 5);
  EXPECT_GT(uploaded.body["byteSize"].get<int>(), 0);
  // A property is required only if every case has it: priority is missing from case 3, so only q
  // and label are required.
  EXPECT_EQ(uploaded.body["schema"], parse(R"({"type":"object","properties":{"q":{"type":"string"},
    "label":{"type":"string"},"priority":{"type":"integer"}},"required":["q","label"]})"));
  EXPECT_EQ(uploaded.body["schemaInferred"], true);
  // Only label is suggested as an enum. Its five values collapse to the two distinct ones, listed
  // in first-seen order.
  EXPECT_EQ(uploaded.body["enumSuggestions"], parse(R"([{"field":"label","values":["bug","idea"]}])"));
  EXPECT_EQ(uploaded.body["validation"], parse(R"({"valid":true,"caseCount":5,"violations":[]})"));

  // A stricter schema makes the live report fail and stops publishing.
  JSONValue strict = parse(R"({"type":"object","required":["priority"],
    "properties":{"label":{"enum":["bug"]},"priority":{"type":"integer","minimum":2}}})");
  JSONValue report = ok(kSetSchema, {{"datasetName", "tickets"}, {"version", "draft"}, {"schema", strict}});
  EXPECT_EQ(report["schema"], strict);
  // Case indices start at 0. Case 1 fails label and priority, case 3 lacks priority and has label
  // "idea", and case 4 has priority 1. Cases 0 and 2 pass, and a case's violations keep the order
  // the schema is checked in.
  EXPECT_EQ(report["validation"], parse(R"j({"valid":false,"caseCount":5,"violations":[
    {"caseIndex":1,"constraint":"enum","message":"\"idea\" is not one of [\"bug\"] (at /label)"},
    {"caseIndex":1,"constraint":"minimum","message":"1 is less than the minimum 2 (at /priority)"},
    {"caseIndex":3,"constraint":"required","message":"missing required property \"priority\""},
    {"caseIndex":3,"constraint":"enum","message":"\"idea\" is not one of [\"bug\"] (at /label)"},
    {"caseIndex":4,"constraint":"minimum","message":"1 is less than the minimum 2 (at /priority)"}]})j"));
  // The exact draft label resolves to the same version as "draft", with an identical report.
  EXPECT_EQ(version("0.1.0-draft.0")["validation"], report["validation"]);
  // Three distinct failing cases (1, 3 and 4) give "3 of 5", not the five violation entries.
  EXPECT_EQ(failure(kPublish, {{"datasetName", "tickets"}, {"version", "1.0.0"}}),
            "BAD_USER_INPUT: the draft of dataset \"tickets\" has 3 of 5 case(s) violating its schema; fix them "
            "before publishing");

  // A later upload replaces the cases and keeps the schema.
  uploaded = Upload("tickets", "draft", "fixed.jsonl", "{\"label\":\"bug\",\"priority\":5}\n");
  // Replacing the cases with a single one shows that an upload overwrites the draft's cases rather
  // than appending.
  ASSERT_EQ(uploaded.status, 200) << uploaded.text;
  // The draft already has a schema, so nothing is inferred and no enum suggestions are made.
  EXPECT_EQ(uploaded.body["schemaInferred"], false);
  EXPECT_EQ(uploaded.body["schema"], strict);
  EXPECT_EQ(uploaded.body["enumSuggestions"], JSONValue::array());
  // The only case has label "bug" and priority 5 ≥ 2, so all cases now satisfy the strict schema
  // and 1.0.0 above no earlier release is accepted.
  JSONValue published = ok(kPublish, {{"datasetName", "tickets"}, {"version", "1.0.0"}});
  EXPECT_EQ(published["version"], "1.0.0");
  EXPECT_EQ(published["status"], "PUBLISHED");
  EXPECT_EQ(published["caseCount"], 1);

  // Published versions keep their cases; the next draft carries them forward.
  uploaded = Upload("tickets", "1.0.0", "more.jsonl", "{}\n");
  // The REST route refuses with 400 and a plain-text reason, since published versions are
  // immutable.
  EXPECT_EQ(uploaded.status, 400);
  EXPECT_EQ(uploaded.text,
            "version 1.0.0 of dataset \"tickets\" is published; cases can be uploaded only to a draft\n");
  // The next draft is labelled from the latest published 1.0.0 with a patch bump and a draft
  // counter, and it carries forward the one case and the strict schema.
  JSONValue next = ok(kCreateVersion, {{"datasetName", "tickets"}});
  EXPECT_EQ(next["version"], "1.0.1-draft.1");
  EXPECT_EQ(next["caseCount"], 1);
  EXPECT_EQ(next["schema"], strict);
  // A second draft is refused while one exists, and the message names the existing label.
  EXPECT_EQ(failure(kCreateVersion, {{"datasetName", "tickets"}}),
            "BAD_USER_INPUT: dataset \"tickets\" already has a draft (1.0.1-draft.1)");

  // The DRAFT filter counts only 1.0.1-draft.1, leaving out 1.0.0.
  JSONValue drafts = ok(kListVersions, {{"datasetName", "tickets"}, {"pagination", page(10, 0)}, {"status", "DRAFT"}});
  EXPECT_EQ(drafts["versions"]["total"], 1);
  // Unfiltered, both versions are counted and the draft comes first.
  JSONValue got = ok(kGetDataset, {{"datasetName", "tickets"}, {"pagination", page(100, 0)}});
  EXPECT_EQ(got["versions"]["total"], 2);
  EXPECT_EQ(got["versions"]["data"][0]["version"], "1.0.1-draft.1");
  // Deletion is refused for the published version before any check on its position.
  EXPECT_EQ(failure(kDeleteVersion, {{"datasetName", "tickets"}, {"version", "1.0.0"}}),
            "BAD_USER_INPUT: version 1.0.0 of dataset \"tickets\" is published; only a draft can be deleted");
  EXPECT_EQ(ok(kDeleteVersion, {{"datasetName", "tickets"}, {"version", "1.0.1-draft.1"}}), true);
  // With the draft gone, "draft" matches nothing and the helper yields null.
  EXPECT_EQ(version("draft"), nullptr);
  // The range "^1" resolves to the only published version left.
  EXPECT_EQ(version("^1")["version"], "1.0.0");
}

TEST_F(DatasetsTest, CatalogueVisibilityAndCodes) {
  ok(kCreateDataset, {{"name", "tickets"}});
  ok(kCreateDataset, {{"name", "faq-set"}, {"description", "Questions about TICKETS"}});
  ok(kCreateDataset, {{"name", "smalltalk"}});
  // "ticket" matches the name "tickets" and the description of faq-set, so total is 2. The
  // one-item page holds faq-set.
  JSONValue page1 = ok(kListDatasets, {{"pagination", page(1, 0)}, {"search", "ticket"}});
  EXPECT_EQ(page1["total"], 2);
  EXPECT_EQ(page1["data"][0]["name"], "faq-set");
  EXPECT_EQ(ok(kUpdateDataset, {{"datasetName", "tickets"}, {"args", {{"description", "Triaged"}}}})["description"],
            "Triaged");

  // The workspace key reads; keys of others see nothing of private datasets.
  EXPECT_EQ(ok(kListDatasets, {{"pagination", page(10, 0)}}, "acme-key")["total"], 3);
  EXPECT_EQ(ok(kListDatasets, {{"pagination", page(10, 0)}}, "other-key")["total"], 0);

  struct Case {
    const char* name;
    const char* query;
    JSONValue variables;
    const char* key;
    std::string want;
  };
  // "Tix" breaks both rules: it has only 3 characters and contains an upper-case letter. The
  // workspace key may read but not author; the other workspace's key gets NOT_FOUND rather than
  // FORBIDDEN for a private dataset.
  std::vector<Case> cases = {
      {"name rule", kCreateDataset, {{"name", "Tix"}}, "cck_ann",
       "BAD_USER_INPUT: invalid dataset name \"Tix\": use 5 to 214 lower-case letters, digits, \"-\", \"_\" or \".\""},
      {"taken name", kCreateDataset, {{"name", "tickets"}}, "cck_ann",
       "BAD_USER_INPUT: dataset \"tickets\" already exists"},
      {"workspace key cannot author", kCreateDataset, {{"name", "fresh"}}, "acme-key",
       "FORBIDDEN: this operation needs a user API key"},
      {"non-member", kCreateVersion, {{"datasetName", "tickets"}}, "cck_bob",
       "FORBIDDEN: you are not a member of workspace \"acme\""},
      {"private to others", kGetDataset, {{"datasetName", "tickets"}, {"pagination", page(1, 0)}}, "other-key",
       "NOT_FOUND: dataset \"tickets\" not found"},
      {"bad constraint", kGetVersion, {{"datasetName", "tickets"}, {"constraint", "one"}}, "cck_ann",
       "BAD_USER_INPUT: invalid constraint \"one\": expected a number, found \"one\""},
      {"schema must be an object", kSetSchema, {{"datasetName", "tickets"}, {"version", "draft"}, {"schema", "x"}},
       "cck_ann", "BAD_USER_INPUT: schema must be a JSON object or null"},
  };
  for (const auto& c : cases) {
    // Labels any failure with the case name, since every case runs in one test body.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.query, c.variables, c.key), c.want);
  }

  // Switches the setting in the store directly. The fresh draft has no cases and no schema, so
  // this refusal comes from the setting alone.
  ASSERT_TRUE(store_->SetCLIPublishing("acme", false).ok());
  EXPECT_EQ(failure(kPublish, {{"datasetName", "tickets"}, {"version", "1.0.0"}}),
            "CLI_PUBLISHING_DISABLED: CLI publishing is disabled for workspace \"acme\"");
}

TEST_F(DatasetsTest, UploadsAreReadByTheirExtensionAndRefusedPlainly) {
  ok(kCreateDataset, {{"name", "tickets"}});
  struct Case {
    const char* name;
    const char* filename;
    const char* content;
    int want_cases;
    const char* want_schema;
  };
  // In JSON, integer 1 and 2.5 merge into "number". In CSV, the quoted "2" stays a string beside
  // the bare 1, giving ["integer","string"]. The extension is matched regardless of case, and
  // empty input infers no schema.
  std::vector<Case> formats = {
      {"json", "cases.json", R"([{"a":1},{"a":2.5}])", 2,
       R"({"type":"object","properties":{"a":{"type":"number"}},"required":["a"]})"},
      {"csv, upper-case extension", "Train.CSV", "a,b\r\n1,x\r\n\"2\",\r\n", 2,
       R"({"type":"object","properties":{"a":{"type":["integer","string"]},"b":{"type":"string"}},"required":["a","b"]})"},
      {"empty jsonl infers nothing", "none.jsonl", "", 0, "null"},
  };
  for (const auto& c : formats) {
    SCOPED_TRACE(c.name);
    // Each format starts from a fresh draft so that the schema is inferred.
    ASSERT_TRUE(ok(kDeleteVersion, {{"datasetName", "tickets"}, {"version", "draft"}}).is_boolean());
    ok(kCreateVersion, {{"datasetName", "tickets"}});
    auto answer = Upload("tickets", "draft", c.filename, c.content);
    ASSERT_EQ(answer.status, 200) << answer.text;
    EXPECT_EQ(answer.body["caseCount"], c.want_cases);
    EXPECT_EQ(answer.body["schema"], parse(c.want_schema));
    // A schema is inferred only when the upload has at least one case, which is why the empty file
    // reports false.
    EXPECT_EQ(answer.body["schemaInferred"], c.want_cases > 0);
  }

  struct Refusal {
    const char* name;
    std::string dataset;
    std::string label;
    std::string filename;
    std::string content;
    std::string key;
    int want_status;
    std::string want_text;
  };
  // Read errors give 400 with the file name prefixed, missing dataset or version gives 404, and
  // missing key or membership gives 403. An unknown key is refused with 401 and a GraphQL-shaped
  // JSON error instead of plain text.
  std::vector<Refusal> refusals = {
      {"unknown extension", "tickets", "draft", "cases.txt", "{}", "cck_ann", 400,
       "reading cases.txt: cannot read \"cases.txt\": the file name must end in .jsonl, .json or .csv\n"},
      {"bad line", "tickets", "draft", "bad.jsonl", "{}\n[]\n", "cck_ann", 400,
       "reading bad.jsonl: line 2: expected a JSON object, got array\n"},
      {"unknown dataset", "missing", "draft", "c.jsonl", "{}", "cck_ann", 404, "dataset \"missing\" not found\n"},
      {"unknown version", "tickets", "9.9.9", "c.jsonl", "{}", "cck_ann", 404,
       "version \"9.9.9\" of dataset \"tickets\" not found\n"},
      {"no key", "tickets", "draft", "c.jsonl", "{}", "", 403, "this operation needs a user API key\n"},
      {"non-member", "tickets", "draft", "c.jsonl", "{}", "cck_bob", 403,
       "you are not a member of workspace \"acme\"\n"},
      {"unknown key", "tickets", "draft", "c.jsonl", "{}", "cck_nobody", 401,
       R"({"errors":[{"message":"invalid API key","extensions":{"code":"UNAUTHENTICATED"}}]})"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    auto answer = Upload(c.dataset, c.label, c.filename, c.content, c.key);
    EXPECT_EQ(answer.status, c.want_status);
    EXPECT_EQ(answer.text, c.want_text);
  }

  httplib::Client client("127.0.0.1", port_);
  // The form item is named "cases" instead of "file", so the upload is refused before any reading
  // of content.
  auto no_file = client.Post("/dataset/tickets/versions/draft/cases",
                             {{"Authorization", "Bearer cck_ann"}, {"X-Workspace", "acme"}},
                             httplib::MultipartFormDataItems{{"cases", "{}", "c.jsonl", ""}});
  ASSERT_TRUE(no_file);
  EXPECT_EQ(no_file->status, 400);
  EXPECT_EQ(no_file->body, "the upload needs a multipart form with the file field \"file\"\n");
}

TEST_F(DatasetsTest, SignedDownloadAddresses) {
  ok(kCreateDataset, {{"name", "tickets"}});
  // A version without cases gets an empty address, not a signed one.
  JSONValue empty = ok(kDownloadVersion, {{"datasetName", "tickets"}, {"constraint", "draft"}})["version"];
  EXPECT_EQ(empty["casesDownloadUrl"], "");

  ASSERT_EQ(Upload("tickets", "draft", "t.jsonl", kTickets).status, 200);
  JSONValue draft = ok(kDownloadVersion, {{"datasetName", "tickets"}, {"constraint", "draft"}})["version"];
  std::string url = draft["casesDownloadUrl"].get<std::string>();
  std::string base = "http://127.0.0.1:" + std::to_string(port_);
  // The address points back at this server: workspace, dataset and label in the path, then an
  // expiry 900 seconds after the test clock, then the signature.
  ASSERT_TRUE(url.starts_with(base + "/downloads/datasets/acme/tickets/0.1.0-draft.0/cases.jsonl.gz?expires=" +
                              std::to_string(clock_.load() + 900) + "&signature="))
      << url;
  // Only the path and query are kept, because they are what the signature covers.
  std::string path = url.substr(base.size());

  // The body is the stored gzip; its JSON Lines are the cases as uploaded.
  httplib::Client client("127.0.0.1", port_);
  // No Authorization or workspace header is sent: the signature alone admits the request.
  auto got = client.Get(path.c_str());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->get_header_value("Content-Type"), "application/gzip");
  // byteSize counts the stored compressed bytes, and the body is exactly those bytes.
  EXPECT_EQ(static_cast<std::int64_t>(got->body.size()), draft["byteSize"].get<std::int64_t>());
  EXPECT_EQ(datasets::Gunzip(got->body).value(), kTickets);

  // 11 is the length of "&signature=", so this keeps just the hex digest at the end of the
  // address.
  std::string signature = path.substr(path.find("&signature=") + 11);
  std::string flipped = signature;
  // Flipping the first hex digit to a different one guarantees a changed signature of the same
  // length.
  flipped[0] = flipped[0] == 'a' ? 'b' : 'a';
  struct Case {
    const char* name;
    std::string path;
  };
  // The signature binds path and expiry together, so changing either or dropping a parameter gets
  // the same 403 message.
  std::vector<Case> tampered = {
      {"signature changed", path.substr(0, path.size() - signature.size()) + flipped},
      {"expiry extended", "/downloads/datasets/acme/tickets/0.1.0-draft.0/cases.jsonl.gz?expires=" +
                              std::to_string(clock_.load() + 100000) + "&signature=" + signature},
      {"other version", "/downloads/datasets/acme/tickets/1.0.0/cases.jsonl.gz?expires=" +
                            std::to_string(clock_.load() + 900) + "&signature=" + signature},
      {"no signature", path.substr(0, path.find("&signature="))},
      {"no expiry", "/downloads/datasets/acme/tickets/0.1.0-draft.0/cases.jsonl.gz?signature=" + signature},
  };
  for (const auto& c : tampered) {
    SCOPED_TRACE(c.name);
    auto refused = client.Get(c.path.c_str());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->body, "invalid download address\n");
  }

  // At exactly the expiry time the address still works; one second later it is refused with its
  // own message.
  clock_ += 900;
  EXPECT_EQ(client.Get(path.c_str())->status, 200);
  clock_ += 1;
  auto expired = client.Get(path.c_str());
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, 403);
  EXPECT_EQ(expired->body, "this download address has expired\n");
}

}  // namespace
}  // namespace cuecard::registry::server
