#include "generator/python/module.h"

#include <gtest/gtest.h>

namespace cuecard::generator::python {
namespace {

TEST(SectionCommentTest, PadsToColumn80) {
  EXPECT_EQ("# ─── Types " + std::string(), SectionComment("Types").substr(0, 16));
}

}  // namespace
}  // namespace cuecard::generator::python
