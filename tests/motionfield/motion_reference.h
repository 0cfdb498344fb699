#pragma once
// Double-precision CPU references of the motion field's 3D and median passes, on images of
// floats (row 0 first, as the textures hold them).
#include "gl_fixtures.h"

#include <array>

namespace motiontest {

using flowtest::Image;

using Vec3 = std::array<double, 3>;
// Row-major rotation and a translation: world = R · p + t.
struct Pose {
    std::array<std::array<double, 3>, 3> r{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Vec3 t{0, 0, 0};
};
// Rotation about the world X, then Y, then Z axis (degrees), then the translation.
Pose makePose(double rx, double ry, double rz, const Vec3& position);

struct Pass3dSettings {
    Pose pose;
    Vec3 box{8, 5, 8};
    bool clip = true;
    double camDot = 0.9;
    double depthDiffThreshold = 0.1;
};

struct Point3d {
    Vec3 position{0, 0, 0};
    Vec3 velocity{0, 0, 0};
    bool kept = false;
    // A decision within single-precision and filtering error of its threshold: another
    // implementation may decide it the other way.
    bool marginal = false;
    // The results had the pixel been kept where its decision is marginal.
    Vec3 candidatePosition{0, 0, 0};
    Vec3 candidateVelocity{0, 0, 0};
};

// The 3D pass for pixel (x, y): flow has two channels, the depths one (millimetres).
// The direction test compares motion and ray in the world frame.
Point3d reference3d(const Image& flow, const Image& previousDepth, const Image& currentDepth,
                    const Pass3dSettings& settings, int x, int y);

// The median pass for pixel (x, y) with a window of n (1 to 9); velocity and position have four
// channels. Returns the index (y * w + x) of the texel whose velocity and position it outputs.
int referenceMedianSource(const Image& velocity, int n, int x, int y);

}  // namespace motiontest
