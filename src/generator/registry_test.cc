/*
 * Tests the registry with a fake generator that counts its constructions through a caller's int.
 * The counter shows whether Get built a new object and whether failed lookups built none.
 */
#include "generator/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cuecard::generator {
namespace {

class FakeGenerator : public Generator {
 public:
  // Each construction bumps the caller's counter; tests read it to learn how often a constructor
  // ran.
  explicit FakeGenerator(int* made) { ++*made; }
  base::Status Generate(const std::string&, const std::vector<PromptData>&) override { return {}; }
};

TEST(RegistryTest, GetMakesAFreshGeneratorPerCall) {
  Registry registry;
  int made = 0;
  registry.Register("python", [&made] { return std::make_unique<FakeGenerator>(&made); });
  auto first = registry.Get("python");
  auto second = registry.Get("python");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  // Distinct pointers together with two constructions show that Get does not cache generators.
  EXPECT_NE(first->get(), second->get());
  EXPECT_EQ(made, 2);
}

TEST(RegistryTest, UnknownLanguages) {
  Registry registry;
  int made = 0;
  registry.Register("python", [&made] { return std::make_unique<FakeGenerator>(&made); });
  registry.Register("typescript", [&made] { return std::make_unique<FakeGenerator>(&made); });
  struct Case {
    std::string language;
    std::string want;
  };
  // A case change, a short alias, a trailing space and empty text all fail, so lookup is exact.
  const Case cases[] = {
      {"Python", "unsupported language: \"Python\""},
      {"ts", "unsupported language: \"ts\""},
      {"python ", "unsupported language: \"python \""},
      {"", "unsupported language: \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    auto got = registry.Get(c.language);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Kind(), base::ErrorKind::kGeneric);
    EXPECT_EQ(got.error().Text(), c.want);
  }
  // A failed lookup never calls any constructor.
  EXPECT_EQ(made, 0);
}

TEST(RegistryTest, DefaultRegistry) {
  // The default registry outlives this test, so the name is checked as absent before it is
  // registered.
  auto missing = Get("cuecard-test-language");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "unsupported language: \"cuecard-test-language\"");
  int made = 0;
  Register("cuecard-test-language", [&made] { return std::make_unique<FakeGenerator>(&made); });
  EXPECT_TRUE(Get("cuecard-test-language").ok());
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace cuecard::generator
