/*
 * Tests the eval store against a fresh database per test. Evals are attached to a single prompt
 * version and keep their id when replaced. Runs go from QUEUED through RUNNING to an end state,
 * with case results collected per index. Deleting an eval or a draft removes what hangs off it. An
 * eval written under schema 3 gains an id on upgrade.
 */
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "registry/store/store.h"

namespace cuecard::registry::store {
namespace {

using base::JSONValue;

// Each test gets a fresh database with one published version 1.0.0 and one draft 1.0.1-draft.0 of
// prompt "greet", so evals can be attached to either kind.
class EvalStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/registry_evals_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    auto store = Store::Open(dir_ + "/registry.db");
    ASSERT_TRUE(store.ok()) << store.error().Text();
    store_ = std::move(*store);
    ASSERT_TRUE(store_->CreateWorkspace("acme").ok());
    ASSERT_TRUE(store_->PutPrompt("acme", {"greet", "", "LLM", "PRIVATE"}).ok());
    ASSERT_TRUE(store_->PutVersion("acme", "greet", {"1.0.0", "PUBLISHED"}).ok());
    ASSERT_TRUE(store_->PutVersion("acme", "greet", {"1.0.1-draft.0", "DRAFT"}).ok());
  }
  void TearDown() override {
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::string dir_;
  std::unique_ptr<Store> store_;
};

// An eval is keyed by its prompt version. Replacing it keeps its id and creation time. A different
// version gets a different eval. An unknown version is NotFound.
TEST_F(EvalStoreTest, EvalsAreAttachedToOneVersionAndKeepTheirID) {
  EvalRecord eval;
  eval.yaml = "description: first\n";
  eval.description = "first";
  eval.dataset_version_id = "@acme/tickets@1.0.0";
  eval.passing_threshold = 0.8;
  auto stored = store_->PutEval("acme", "greet", "1.0.0", eval);
  ASSERT_TRUE(stored.ok()) << stored.error().Text();
  EXPECT_EQ(stored->workspace, "acme");
  EXPECT_EQ(stored->prompt, "greet");
  EXPECT_EQ(stored->version, "1.0.0");
  EXPECT_EQ(stored->passing_threshold, 0.8);
  // The joined prompt version id is filled in too.
  EXPECT_FALSE(stored->prompt_version_id.empty());
  EXPECT_EQ(*store_->EvalYaml("acme", "greet", "1.0.0"), std::optional<std::string>("description: first\n"));

  eval.yaml = "description: second\n";
  // Clearing the threshold stores NULL, and it reads back as unset rather than 0.
  eval.passing_threshold.reset();
  auto replaced = store_->PutEval("acme", "greet", "1.0.0", eval);
  ASSERT_TRUE(replaced.ok());
  EXPECT_EQ(replaced->id, stored->id);
  EXPECT_EQ(replaced->passing_threshold, std::nullopt);
  EXPECT_EQ(replaced->created_at, stored->created_at);
  EXPECT_EQ((*store_->FindEvalByID(stored->id))->yaml, "description: second\n");

  auto draft = store_->PutEval("acme", "greet", "1.0.1-draft.0", eval);
  ASSERT_TRUE(draft.ok());
  EXPECT_NE(draft->id, stored->id);

  auto missing = store_->PutEval("acme", "greet", "9.9.9", eval);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().Is(base::ErrorKind::kNotFound));
  EXPECT_EQ(missing.error().Text(), "version \"9.9.9\" not found");
  // A non-numeric id finds nothing instead of failing.
  EXPECT_FALSE(*store_->FindEvalByID("x1"));

  // Deleting the draft takes its eval along.
  ASSERT_TRUE(*store_->DeleteDraft("acme", "greet"));
  EXPECT_FALSE(*store_->FindEvalByID(draft->id));
  EXPECT_TRUE(*store_->DeleteEval("acme", "greet", "1.0.0"));
  EXPECT_FALSE(*store_->DeleteEval("acme", "greet", "1.0.0"));
}

TEST_F(EvalStoreTest, RunsGoFromQueuedToFinishedCaseByCase) {
  // The designated initialiser leaves every other field of the eval at its default.
  auto eval = store_->PutEval("acme", "greet", "1.0.0", {.yaml = "x: 1\n"});
  ASSERT_TRUE(eval.ok());
  EvalRunRecord run;
  run.eval_id = eval->id;
  run.provider = "OPENAI";
  run.model = "gpt-4o";
  run.passing_threshold = 0.5;
  run.snapshot = {{"yaml", "x: 1\n"}};
  auto first = store_->CreateEvalRun(run);
  ASSERT_TRUE(first.ok()) << first.error().Text();
  auto second = store_->CreateEvalRun(run);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first->status, "QUEUED");
  EXPECT_EQ(first->snapshot, run.snapshot);
  EXPECT_EQ(first->started_at, std::nullopt);
  // Unfinished runs are listed oldest first.
  EXPECT_EQ(*store_->UnfinishedEvalRuns(), (std::vector<std::string>{first->id, second->id}));

  ASSERT_TRUE(store_->StartEvalRun(first->id).ok());
  // Cases arrive out of order, yet the counter shows 2 and the list comes back sorted by index.
  ASSERT_TRUE(store_->PutEvalRunCase(first->id, 1, {{"caseIndex", 1}}).ok());
  ASSERT_TRUE(store_->PutEvalRunCase(first->id, 0, {{"caseIndex", 0}}).ok());
  auto running = *store_->FindEvalRun(first->id);
  EXPECT_EQ(running->status, "RUNNING");
  EXPECT_EQ(running->processed_cases, 2);
  EXPECT_TRUE(running->started_at);
  EXPECT_EQ(*store_->EvalRunCases(first->id),
            (std::vector<JSONValue>{{{"caseIndex", 0}}, {{"caseIndex", 1}}}));

  // A run started again (after a stop) starts over.
  ASSERT_TRUE(store_->StartEvalRun(first->id).ok());
  EXPECT_EQ((*store_->FindEvalRun(first->id))->processed_cases, 0);
  EXPECT_TRUE(store_->EvalRunCases(first->id)->empty());

  ASSERT_TRUE(store_->PutEvalRunCase(first->id, 0, {{"caseIndex", 0}}).ok());
  // Fields not named keep their defaults, so the finish writes an empty error message and null
  // detail.
  EvalRunRecord end{.id = first->id, .status = "SUCCEEDED", .verdict = "PASSED", .total_score = 0.75};
  ASSERT_TRUE(store_->FinishEvalRun(end).ok());
  auto finished = *store_->FindEvalRun(first->id);
  EXPECT_EQ(finished->status, "SUCCEEDED");
  EXPECT_EQ(finished->verdict, "PASSED");
  EXPECT_EQ(finished->total_score, 0.75);
  // The threshold given at creation survives the finish, and so does the case count of 1 written
  // before it.
  EXPECT_EQ(finished->passing_threshold, 0.5);
  EXPECT_TRUE(finished->finished_at);
  EXPECT_EQ(finished->processed_cases, 1);

  // A run that never started still gets a start time when it ends.
  ASSERT_TRUE(store_->FinishEvalRun({.id = second->id, .status = "FAILED", .error_message = "no cases"}).ok());
  EXPECT_TRUE((*store_->FindEvalRun(second->id))->started_at);
  EXPECT_TRUE(store_->UnfinishedEvalRuns()->empty());

  auto listed = *store_->ListEvalRuns(eval->id);
  ASSERT_EQ(listed.size(), 2u);
  // The listing is newest first, so the second run comes before the first.
  EXPECT_EQ(listed[0].id, second->id);
  EXPECT_EQ(listed[0].error_message, "no cases");

  // Only SUCCEEDED and FAILED are accepted as end states.
  auto refused = store_->FinishEvalRun({.id = first->id, .status = "RUNNING"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().Text(), "a run ends SUCCEEDED or FAILED, not \"RUNNING\"");
  auto orphan = store_->CreateEvalRun({.eval_id = "999"});
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().Text(), "eval \"999\" not found");

  // Deleting the eval takes its runs and their cases along.
  ASSERT_TRUE(*store_->DeleteEval("acme", "greet", "1.0.0"));
  EXPECT_FALSE(*store_->FindEvalRun(first->id));
  EXPECT_FALSE(store_->PutEvalRunCase(first->id, 1, {{"caseIndex", 1}}).ok());
}

// Writes an eval in a database stopped at schema 3, whose evals table has no id. Reopening
// upgrades it. The copied row gets an id, and created_at is taken from the old updated_at, so the
// two are equal.
TEST_F(EvalStoreTest, EvalsOfTheThirdSchemaGetIDs) {
  store_.reset();
  std::string path = dir_ + "/old.db";
  {
    auto old = Store::Open(path, 3);
    ASSERT_TRUE(old.ok()) << old.error().Text();
    ASSERT_TRUE((*old)->CreateWorkspace("acme").ok());
    ASSERT_TRUE((*old)->PutPrompt("acme", {"greet", "", "LLM", "PRIVATE"}).ok());
    ASSERT_TRUE((*old)->PutVersion("acme", "greet", {"1.0.0", "PUBLISHED"}).ok());
    ASSERT_TRUE((*old)->PutEvalYaml("acme", "greet", "1.0.0", "description: kept\n").ok());
  }
  auto store = Store::Open(path);
  ASSERT_TRUE(store.ok()) << store.error().Text();
  auto eval = (*store)->FindEval("acme", "greet", "1.0.0");
  ASSERT_TRUE(eval.ok() && *eval);
  EXPECT_EQ((*eval)->yaml, "description: kept\n");
  EXPECT_FALSE((*eval)->id.empty());
  EXPECT_EQ((*eval)->created_at, (*eval)->updated_at);
}

}  // namespace
}  // namespace cuecard::registry::store
