/*
 * Checks that RegisterBuiltinGenerators makes "python" and "typescript" resolvable through Get,
 * each yielding a non-null generator; each test registers again itself, so the two tests can run
 * in either order.
 */
#include "generator/builtin/builtin.h"

#include <gtest/gtest.h>

#include "generator/registry.h"

namespace cuecard::generator::builtin {
namespace {

TEST(RegisterBuiltinGeneratorsTest, RegistersPython) {
  RegisterBuiltinGenerators();
  auto python = Get("python");
  ASSERT_TRUE(python.ok()) << python.error().Text();
  EXPECT_NE(nullptr, python->get());
}

TEST(RegisterBuiltinGeneratorsTest, RegistersTypeScript) {
  RegisterBuiltinGenerators();
  auto typescript = Get("typescript");
  ASSERT_TRUE(typescript.ok()) << typescript.error().Text();
  EXPECT_NE(nullptr, typescript->get());
}

}  // namespace
}  // namespace cuecard::generator::builtin
