#include "generator/typescript/module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fs.h"
#include "generator/typescript/context.h"
#include "generator/typescript/fixture_testutil.h"
#include "generator/typescript/tscheck_testutil.h"
#include "generator/typescript/typescript_generator.h"

namespace cuecard::generator::typescript {
namespace {

using testutil::FixedTime;
using testutil::LoadPrompts;

std::string generate(const std::string& fixture) {
  const std::vector<PromptData> prompts = LoadPrompts(fixture + ".json");
  const std::string path = ::testing::TempDir() + "ts_module_test_" + fixture + ".ts";
  TypeScriptGenerator generator([] { return FixedTime(); });
  auto status = generator.Generate(path, prompts);
  EXPECT_TRUE(status.ok()) << status.error().Text();
  auto text = base::ReadFile(path);
  EXPECT_TRUE(text.ok()) << text.error().Text();
  return text.ok() ? *text : "";
}

// The golden modules: a minimal project (no outputs or tools: PromptResult
// is an interface and only mustache is imported); one with output schemas
// (an object and a list), model config, metadata that clashes with the
// module's own members or is no identifier, a draft and template text full
// of backticks, backslashes and placeholders; one with tools (kebab-case and
// snake_case wire names, one contract at two versions, a draft pin without
// input or output schema, a prompt without tools); one with hostile names.
// Each compiles in strict mode against zod 3 and zod 4.
TEST(WriteModuleTest, Goldens) {
  const std::string missing = testutil::MissingTypeScriptTools();
  for (const std::string fixture : {"minimal", "output", "tools", "hostile"}) {
    SCOPED_TRACE(fixture);
    const std::string text = generate(fixture);
    testutil::ExpectGolden(fixture + ".ts", text);
    if (!missing.empty()) continue;
    for (int zod : {3, 4}) {
      SCOPED_TRACE("zod " + std::to_string(zod));
      const auto run = testutil::CompileAndRun(zod, {{"prompts.ts", text}});
      EXPECT_EQ(0, run.status) << run.output;
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "goldens compared but not compiled: " << missing;
}

}  // namespace
}  // namespace cuecard::generator::typescript
