#pragma once

// Builders of decision-prompt records for the generator tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "generator/decision.h"
#include "generator/prompt_data.h"

namespace cuecard::generator::testutil {

/// A JSON value from its text; a syntax error fails the test.
inline base::JSONValue json(std::string_view text) {
  auto value = base::ParseJSON(text, base::JSONNumbers::kDoubles);
  EXPECT_TRUE(value.ok()) << value.error().Text();
  return value.ok() ? *value : base::JSONValue();
}

inline PromptFile file(std::string name, std::string content = "x", bool entrypoint = true) {
  PromptFile f;
  f.Name = std::move(name);
  f.Content = std::move(content);
  f.IsEntrypoint = entrypoint;
  return f;
}

/// A published decision prompt, version 1.0.0.
inline PromptData decision(std::string name, std::vector<DecisionQuestion> questions, std::vector<PromptFile> files) {
  PromptData p;
  p.Name = std::move(name);
  p.Version = "1.0.0";
  p.Status = "PUBLISHED";
  p.Kind = "SYSTEM_ONE";
  p.Decision = DecisionSpec{std::move(questions)};
  p.Files = std::move(files);
  return p;
}

}  // namespace cuecard::generator::testutil
