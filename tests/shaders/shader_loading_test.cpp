#include "shaderloader.h"
#include <gtest/gtest.h>
TEST(ShaderTable, HasEighteenEntries) { EXPECT_EQ(shaderSources.size(), 18u); }
