// The motion field's host arithmetic without a context: flow bytes, the odd median size and its
// bound at the pass, and the sensor pose.
#include "kinectopticalflow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FlowBytes, IntegerPartOfTheShiftedValueHeldToAByte) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float v;
        int byte;
    } cases[] = {
        {0.f, 128},    {0.5f, 128},   {-0.5f, 127},  {0.999f, 128}, {1.f, 129},    {-1.f, 127},
        {-127.f, 1},   {-127.5f, 0},  {-128.f, 0},   {-128.5f, 0},  {-200.f, 0},   {126.9f, 254},
        {127.f, 255},  {200.f, 255},  {1e30f, 255},  {-1e30f, 0},   {inf, 255},    {-inf, 0},
        {nan, 0},      {-nan, 0},     {std::numeric_limits<float>::max(), 255},
        {std::numeric_limits<float>::denorm_min(), 128},
    };
    for (const auto& c : cases) EXPECT_EQ(packFlowByte(c.v), c.byte) << c.v;
}

TEST(MedianSize, MadeOddAndBoundedToTheArraysOfThePass) {
    const struct {
        int loaded, odd, window;
    } cases[] = {{1, 1, 1}, {2, 3, 3}, {3, 3, 3}, {4, 5, 5}, {8, 9, 9}, {9, 9, 9},
                 {20, 21, 9}, {0, 1, 1}, {-5, -3, 1}, {-4, -3, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(oddMedianSize(c.loaded), c.odd) << c.loaded;
        EXPECT_EQ(medianWindowForPass(oddMedianSize(c.loaded)), c.window) << c.loaded;
    }
}

void expectNear(const ofVec3f& a, const ofVec3f& b) {
    EXPECT_NEAR(a.x, b.x, 1e-6f) << a << " vs " << b;
    EXPECT_NEAR(a.y, b.y, 1e-6f) << a << " vs " << b;
    EXPECT_NEAR(a.z, b.z, 1e-6f) << a << " vs " << b;
}

TEST(Pose, RotatesAboutXThenYThenZAndThenTranslates) {
    // Turned by 90 degrees about Y the sensor looks along -x.
    expectNear(ofVec3f(0, 0, -1) * makeModelMatrix({0, 90, 0}, {0, 0, 0}), {-1, 0, 0});
    expectNear(ofVec3f(0, 0, -1) * makeModelMatrix({90, 0, 0}, {0, 0, 0}), {0, 1, 0});
    expectNear(ofVec3f(1, 0, 0) * makeModelMatrix({0, 0, 90}, {0, 0, 0}), {0, 1, 0});
    // X first: (1, 0, 0) stays under X and then goes to (0, 0, -1) under Y (the other order
    // would give (0, 1, 0)).
    expectNear(ofVec3f(1, 0, 0) * makeModelMatrix({90, 90, 0}, {0, 0, 0}), {0, 0, -1});
    // Y before Z: (0, 0, -1) to (-1, 0, 0), then to (0, -1, 0).
    expectNear(ofVec3f(0, 0, -1) * makeModelMatrix({0, 90, 90}, {0, 0, 0}), {0, -1, 0});
    // The translation comes after the rotation.
    expectNear(ofVec3f(0, 0, -2) * makeModelMatrix({0, 90, 0}, {1, 2, 3}), {-1, 2, 3});
}

TEST(Pose, NoRotationIsTheExactIdentityWithTheTranslation) {
    const ofMatrix4x4 m = makeModelMatrix({0, 0, 0}, {0.25f, -3.f, 7.5f});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m(r, c), r == c ? 1.f : 0.f);
    EXPECT_EQ(m(3, 0), 0.25f);
    EXPECT_EQ(m(3, 1), -3.f);
    EXPECT_EQ(m(3, 2), 7.5f);
    EXPECT_EQ(m(3, 3), 1.f);
}

}  // namespace
