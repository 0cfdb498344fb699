#pragma once
// Vector comparison of the non-GL drawing tests.
#include "ofVec3f.h"

#include <gtest/gtest.h>

#include <string>

namespace drawtest {

constexpr float kTol = 1e-4f;

inline void expectNear(const ofVec3f& a, const ofVec3f& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, kTol) << what;
    EXPECT_NEAR(a.y, b.y, kTol) << what;
    EXPECT_NEAR(a.z, b.z, kTol) << what;
}

}  // namespace drawtest
