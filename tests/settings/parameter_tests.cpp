#include "ofParameter.h"
#include "ofParameterGroup.h"

#include <gtest/gtest.h>

TEST(Parameter, CopiesShareOneValue) {
    ofParameter<int> a("Max Level", 5, 1, 10);
    ofParameter<int> b = a;
    b = 7;
    EXPECT_EQ(a.get(), 7);
    EXPECT_TRUE(a.isReferenceTo(b));
}
