// Store tests of datasets: naming, the draft lifecycle of versions, cases
// and the download secret.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "registry/datasets/gzip.h"
#include "registry/store/store.h"

namespace cuecard::registry::store {
namespace {

using base::JSONValue;

// Each test gets its own database file in a fresh temporary directory, already holding workspace
// "acme" with CLI publishing on and a dataset "tickets", so the tests share no state.
class DatasetStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the template has to be a writable array
    // rather than a string literal.
    char dir[] = "/tmp/registry_datasets_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    auto store = Store::Open(dir_ + "/registry.db");
    ASSERT_TRUE(store.ok()) << store.error().Text();
    store_ = std::move(*store);
    // CLI publishing is switched on here because PublishDatasetDraft is refused without it, as the
    // lifecycle test shows near its end.
    ASSERT_TRUE(store_->CreateWorkspace("acme").ok());
    ASSERT_TRUE(store_->SetCLIPublishing("acme", true).ok());
    ASSERT_TRUE(store_->CreateDataset("acme", {"", "tickets", "Support tickets"}).ok());
  }
  void TearDown() override {
    // The store is closed before the directory is removed, so the database connection no longer
    // has the files open.
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Every version of "tickets" as "label status" in listing order, e.g. "1.0.0 PUBLISHED", so a
  // whole lifecycle can be checked in one comparison.
  std::vector<std::string> labels() {
    auto versions = store_->ListDatasetVersions("acme", "tickets").value();
    std::vector<std::string> out;
    for (const auto& v : versions) out.push_back(v.version + " " + v.status);
    return out;
  }

  // Parses each text into a JSON case, so expected case lists can be written as literals.
  static std::vector<JSONValue> cases(std::initializer_list<const char*> texts) {
    std::vector<JSONValue> out;
    for (const char* text : texts) out.push_back(base::ParseJSON(text).value());
    return out;
  }

  std::string dir_;
  std::unique_ptr<Store> store_;
};

// The error's text and code, for comparing refusals in one line.
std::string refusal(const base::Status& st) {
  // A success reads "ok", so a table can mix expected successes and refusals in one column.
  if (st.ok()) return "ok";
  // A missing error code is shown as "-", which keeps refusals without a code distinguishable from
  // empty text.
  return st.error().ErrorCode().value_or("-") + ": " + st.error().Text();
}
// The same rendering for results that carry a value, so calls returning records can be compared
// without unwrapping them first.
template <typename T>
std::string refusal(const base::Result<T>& result) {
  if (result.ok()) return "ok";
  return result.error().ErrorCode().value_or("-") + ": " + result.error().Text();
}

// The name rule as the refusals show it: 5 to 214 characters from lower-case letters, digits, "-",
// "_" and ".". Both ends are probed, so 4 and 215 characters fail while 214 passes. A name already
// in use fails with its own message, and an unknown workspace is reported as NOT_FOUND.
TEST_F(DatasetStoreTest, NamesFollowTheRule) {
  struct Case {
    std::string name;
    std::string want;
  };
  std::string bad = "BAD_USER_INPUT: invalid dataset name ";
  std::string rule = ": use 5 to 214 lower-case letters, digits, \"-\", \"_\" or \".\"";
  // The cases run in order against one database, so "qa.v2_set-1" and the 214-letter name really
  // are created. The last case, "tickets", collides with the dataset made in SetUp.
  std::vector<Case> cases = {
      {"qa.v2_set-1", "ok"},
      {std::string(214, 'a'), "ok"},
      {"abcd", bad + "\"abcd\"" + rule},
      {std::string(215, 'a'), bad + "\"" + std::string(215, 'a') + "\"" + rule},
      {"Tickets", bad + "\"Tickets\"" + rule},
      {"with space", bad + "\"with space\"" + rule},
      {"tickets", "BAD_USER_INPUT: dataset \"tickets\" already exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(store_->CreateDataset("acme", {"", c.name})), c.want);
  }
  EXPECT_EQ(refusal(store_->CreateDataset("nowhere", {"", "tickets"})), "NOT_FOUND: workspace \"nowhere\" not found");
  // Checks the defaults of a new dataset: private visibility, and the description given in SetUp.
  auto created = store_->FindDataset("acme", "tickets").value();
  ASSERT_TRUE(created);
  EXPECT_EQ(created->visibility, "PRIVATE");
  EXPECT_EQ(created->description, "Support tickets");
}

// A dataset starts with draft 0.1.0-draft.0. Publishing it as 1.0.0 freezes it. The next draft is
// labelled 1.0.1-draft.1, the patch above the latest published version with the draft counter
// moved on. It starts with a copy of the published schema and cases.
TEST_F(DatasetStoreTest, DraftsPublishAndCarryForward) {
  EXPECT_EQ(labels(), (std::vector<std::string>{"0.1.0-draft.0 DRAFT"}));
  JSONValue schema = base::ParseJSON(R"({"type":"object","required":["q"]})").value();
  // "draft" names whichever version is the draft; the next line uses the explicit label of the
  // same version.
  ASSERT_TRUE(store_->SetDatasetSchema("acme", "tickets", "draft", schema).ok());
  ASSERT_TRUE(store_->PutDatasetCases("acme", "tickets", "0.1.0-draft.0", cases({R"({"q":"a"})", R"({"q":"b"})"})).ok());

  // Only one draft may exist at a time, and the refusal names the draft that is in the way.
  EXPECT_EQ(refusal(store_->CreateDatasetDraft("acme", "tickets")),
            "BAD_USER_INPUT: dataset \"tickets\" already has a draft (0.1.0-draft.0)");
  auto published = store_->PublishDatasetDraft("acme", "tickets", "1.0.0");
  ASSERT_TRUE(published.ok()) << published.error().Text();
  EXPECT_EQ(published->status, "PUBLISHED");
  EXPECT_EQ(published->case_count, 2);

  auto draft = store_->CreateDatasetDraft("acme", "tickets");
  ASSERT_TRUE(draft.ok()) << draft.error().Text();
  EXPECT_EQ(draft->version, "1.0.1-draft.1");
  EXPECT_EQ(draft->schema, schema);
  EXPECT_EQ(draft->case_count, 2);
  // The draft copies the stored bytes as well, so its byte_size equals that of the published
  // version.
  EXPECT_EQ(draft->byte_size, published->byte_size);
  EXPECT_EQ(store_->OrderedDatasetCases("acme", "tickets", "draft").value(), cases({R"({"q":"a"})", R"({"q":"b"})"}));

  // Changing the draft leaves the published version as it was.
  ASSERT_TRUE(store_->PutDatasetCases("acme", "tickets", "draft", cases({R"({"q":"c"})"})).ok());
  // The constraint "^1" resolves to the published 1.0.0. After the draft's cases are replaced,
  // 1.0.0 still returns a and b, while the draft's own label returns c.
  EXPECT_EQ(store_->OrderedDatasetCases("acme", "tickets", "^1").value(), cases({R"({"q":"a"})", R"({"q":"b"})"}));
  EXPECT_EQ(store_->OrderedDatasetCases("acme", "tickets", "1.0.1-draft.1").value(), cases({R"({"q":"c"})"}));

  // A deleted draft's label is not used again.
  ASSERT_TRUE(store_->DeleteDatasetVersion("acme", "tickets", "draft").ok());
  // The draft counter keeps counting after a delete: the deleted 1.0.1-draft.1 is followed by
  // 1.0.1-draft.2, not by a second .1.
  EXPECT_EQ(store_->CreateDatasetDraft("acme", "tickets").value().version, "1.0.1-draft.2");
  EXPECT_EQ(labels(), (std::vector<std::string>{"1.0.0 PUBLISHED", "1.0.1-draft.2 DRAFT"}));
}

// After this setup there is a published 1.0.0 with case {"q":1} and a draft whose schema requires
// q to be a string. Every call in the table runs while the vector is built, in the listed order.
// Each one is refused, so none changes the state the later ones see.
TEST_F(DatasetStoreTest, RefusesWhatTheLifecycleForbids) {
  ASSERT_TRUE(store_->PutDatasetCases("acme", "tickets", "draft", cases({R"({"q":1})"})).ok());
  ASSERT_TRUE(store_->PublishDatasetDraft("acme", "tickets", "1.0.0").ok());
  ASSERT_TRUE(store_->CreateDatasetDraft("acme", "tickets").ok());
  ASSERT_TRUE(store_->SetDatasetSchema("acme", "tickets", "draft",
                                       base::ParseJSON(R"({"properties":{"q":{"type":"string"}}})").value())
                  .ok());

  struct Case {
    const char* name;
    base::Status got;
    const char* want;
  };
  // .error() turns each failed Result into a plain Status so that Result and Status calls fit in
  // one field. This only works because every one of these calls fails.
  std::vector<Case> cases = {
      {"publish with violations",
       store_->PublishDatasetDraft("acme", "tickets", "1.1.0").error(),
       "BAD_USER_INPUT: the draft of dataset \"tickets\" has 1 of 1 case(s) violating its schema; fix them before "
       "publishing"},
      {"publish not above the latest", store_->PublishDatasetDraft("acme", "tickets", "1.0.0").error(),
       "BAD_USER_INPUT: version 1.0.0 must be greater than the latest published version 1.0.0"},
      {"publish a pre-release", store_->PublishDatasetDraft("acme", "tickets", "2.0.0-rc.1").error(),
       "BAD_USER_INPUT: version \"2.0.0-rc.1\" must be a plain x.y.z semantic version"},
      {"schema of a published version", store_->SetDatasetSchema("acme", "tickets", "1.0.0", nullptr),
       "BAD_USER_INPUT: version 1.0.0 of dataset \"tickets\" is published; only a draft's schema can change"},
      {"schema not an object", store_->SetDatasetSchema("acme", "tickets", "draft", JSONValue::array()),
       "BAD_USER_INPUT: schema must be a JSON object or null"},
      {"cases of a published version", store_->PutDatasetCases("acme", "tickets", "1.0.0", {}),
       "BAD_USER_INPUT: version 1.0.0 of dataset \"tickets\" is published; cases can be uploaded only to a draft"},
      {"delete a published version", store_->DeleteDatasetVersion("acme", "tickets", "1.0.0"),
       "BAD_USER_INPUT: version 1.0.0 of dataset \"tickets\" is published; only a draft can be deleted"},
      {"unknown version", store_->DeleteDatasetVersion("acme", "tickets", "9.9.9"),
       "NOT_FOUND: version \"9.9.9\" of dataset \"tickets\" not found"},
      {"unknown dataset", store_->SetDatasetDescription("acme", "missing", "x"),
       "NOT_FOUND: dataset \"missing\" not found"},
      {"cases of an unmatched constraint", store_->DatasetCases("acme", "tickets", "^2").error(),
       "NOT_FOUND: no version of dataset \"tickets\" matches \"^2\""},
      {"invalid constraint", store_->DatasetCases("acme", "tickets", "one").error(),
       "BAD_USER_INPUT: invalid constraint \"one\": expected a number, found \"one\""},
  };
  // SCOPED_TRACE adds the case name to any failure message, so a failing row can be found without
  // counting entries.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.got), c.want);
  }

  // Once the cases fit, the draft publishes; without the workspace setting it does not.
  ASSERT_TRUE(store_->PutDatasetCases("acme", "tickets", "draft", {}).ok());
  ASSERT_TRUE(store_->SetCLIPublishing("acme", false).ok());
  EXPECT_EQ(refusal(store_->PublishDatasetDraft("acme", "tickets", "1.1.0")),
            "CLI_PUBLISHING_DISABLED: CLI publishing is disabled for workspace \"acme\"");
  ASSERT_TRUE(store_->SetCLIPublishing("acme", true).ok());
  EXPECT_EQ(refusal(store_->PublishDatasetDraft("acme", "tickets", "1.1.0")), "ok");
  EXPECT_EQ(refusal(store_->DeleteDatasetVersion("acme", "tickets", "draft")),
            "NOT_FOUND: dataset \"tickets\" has no draft");
}

// Cases are stored as one gzip blob of JSON Lines. Each case is written as compact JSON with its
// key order kept, followed by "\n". byte_size is the compressed length, and case_count is the
// number of lines.
TEST_F(DatasetStoreTest, CasesAreStoredAsGzipJSONLines) {
  ASSERT_TRUE(store_->PutDatasetCases("acme", "tickets", "draft", cases({R"({"b":1,"a":"<x>"})", "{}"})).ok());
  auto version = store_->ResolveDatasetVersion("acme", "tickets", "draft").value();
  ASSERT_TRUE(version);
  auto gzip = store_->DatasetCasesGzip("acme", "tickets", version->version).value();
  EXPECT_EQ(version->byte_size, static_cast<std::int64_t>(gzip.size()));
  EXPECT_EQ(version->case_count, 2);
  EXPECT_EQ(datasets::Gunzip(gzip).value(), "{\"b\":1,\"a\":\"<x>\"}\n{}\n");
  // Read back in order, or as plain objects for lookups by name.
  EXPECT_EQ(store_->OrderedDatasetCases("acme", "tickets", "draft").value()[0].dump(), R"({"b":1,"a":"<x>"})");
  auto plain = store_->DatasetCases("acme", "tickets", "draft").value();
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0], nlohmann::json::parse(R"({"a":"<x>","b":1})"));

  // No cases: nothing stored at all.
  ASSERT_TRUE(store_->PutDatasetCases("acme", "tickets", "draft", {}).ok());
  version = store_->ResolveDatasetVersion("acme", "tickets", "draft").value();
  EXPECT_EQ(version->byte_size, 0);
  EXPECT_EQ(store_->DatasetCasesGzip("acme", "tickets", version->version).value(), "");
  EXPECT_TRUE(store_->DatasetCases("acme", "tickets", "draft").value().empty());
}

// The secret is 32 bytes. A second call returns the same bytes, and so does a new connection to
// the same file, so the secret is kept in the database, not in the Store object.
TEST_F(DatasetStoreTest, TheDownloadSecretIsMadeOnceAndKept) {
  auto first = store_->DownloadSecret();
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(store_->DownloadSecret().value(), *first);
  store_.reset();
  auto reopened = Store::Open(dir_ + "/registry.db");
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ((*reopened)->DownloadSecret().value(), *first);
}

// A database written before datasets existed (evals with ids and runs
// already in it) gains them on opening and keeps what it had.
TEST_F(DatasetStoreTest, DatabasesFromBeforeDatasetsGainThem) {
  const std::string path = dir_ + "/old.db";
  std::string eval_id;
  {
    // The second argument stops migration at schema version 4, the layout before datasets. The
    // data is written in that layout and the store is closed at the end of the block, before the
    // file is reopened at the current version.
    auto old = Store::Open(path, 4);
    ASSERT_TRUE(old.ok()) << old.error().Text();
    ASSERT_TRUE((*old)->CreateWorkspace("acme").ok());
    ASSERT_TRUE((*old)->PutPrompt("acme", {"greet", "", "LLM", "PRIVATE"}).ok());
    ASSERT_TRUE((*old)->PutVersion("acme", "greet", {"1.0.0", "PUBLISHED"}).ok());
    ASSERT_TRUE((*old)->PutEvalYaml("acme", "greet", "1.0.0", "description: kept\n").ok());
    auto eval = (*old)->FindEval("acme", "greet", "1.0.0");
    ASSERT_TRUE(eval.ok() && *eval) << (eval.ok() ? "no eval" : eval.error().Text());
    eval_id = (*eval)->id;
  }
  // Reopening without a version upgrades the file. The eval keeps its text and its id, and the new
  // dataset tables accept a dataset.
  auto store = Store::Open(path);
  ASSERT_TRUE(store.ok()) << store.error().Text();
  auto eval = (*store)->FindEval("acme", "greet", "1.0.0");
  ASSERT_TRUE(eval.ok() && *eval);
  EXPECT_EQ((*eval)->yaml, "description: kept\n");
  EXPECT_EQ((*eval)->id, eval_id);
  ASSERT_TRUE((*store)->SetCLIPublishing("acme", true).ok());
  EXPECT_TRUE((*store)->CreateDataset("acme", {"", "tickets", ""}).ok());
}

}  // namespace
}  // namespace cuecard::registry::store
