#pragma once

// Test support: the prompt fixtures of tests/testdata/generator/typescript (a
// JSON list of cache-file records), a fixed generation time and golden
// comparison.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/json.h"
#include "base/timefmt.h"
#include "generator/prompt_data.h"

namespace cuecard::generator::typescript::testutil {

inline std::string FixturePath(const std::string& name) {
  return std::string(CUECARD_TESTDATA) + "/generator/typescript/" + name;
}

/// The records of a fixture file, read as the cache reads them.
inline std::vector<PromptData> LoadPrompts(const std::string& name) {
  std::vector<PromptData> prompts;
  auto text = base::ReadFile(FixturePath(name));
  EXPECT_TRUE(text.ok()) << text.error().Text();
  if (!text.ok()) return prompts;
  auto list = base::ParseJSON(*text, base::JSONNumbers::kDoubles);
  EXPECT_TRUE(list.ok()) << list.error().Text();
  if (!list.ok()) return prompts;
  for (const base::JSONValue& item : *list) {
    auto record = UnmarshalPromptData(item.dump());
    EXPECT_TRUE(record.ok()) << record.error().Text();
    if (record.ok()) prompts.push_back(std::move(record).value());
  }
  return prompts;
}

/// 2026-01-02T03:04:05+01:00.
inline base::Time FixedTime() {
  return base::MakeTime(2026, 1, 2, 3, 4, 5, 0, 3600);
}

/// Compares `got` with the golden file, or rewrites the golden file when
/// CUECARD_UPDATE_GOLDEN is set.
inline void ExpectGolden(const std::string& name, const std::string& got) {
  if (std::getenv("CUECARD_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(base::WriteFileAtomic(FixturePath(name), got, 0644).ok());
    return;
  }
  auto want = base::ReadFile(FixturePath(name));
  ASSERT_TRUE(want.ok()) << want.error().Text();
  EXPECT_EQ(*want, got) << "golden " << name << " differs; CUECARD_UPDATE_GOLDEN=1 rewrites it";
}

}  // namespace cuecard::generator::typescript::testutil
