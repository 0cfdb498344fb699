// The kit's matrices and quaternions: the row-vector convention (p * M) throughout, the
// uniform layout of getPtr(), and the projections and views against hand-computed values.
#include "ofMatrix4x4.h"
#include "ofQuaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kTol = 1e-5f;

void expectNear(const ofVec3f& a, const ofVec3f& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, kTol) << what;
    EXPECT_NEAR(a.y, b.y, kTol) << what;
    EXPECT_NEAR(a.z, b.z, kTol) << what;
}

// What a shader computes with the uploaded array: `M * vec4(p, 1)` with M read column-major.
ofVec3f shaderTransform(const float* m, const ofVec3f& p) {
    float r[4];
    for (int row = 0; row < 4; ++row)
        r[row] = m[0 * 4 + row] * p.x + m[1 * 4 + row] * p.y + m[2 * 4 + row] * p.z + m[3 * 4 + row];
    return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

// The pose of a sensor: rotation about X, then Y, then Z, then the translation.
ofMatrix4x4 pose(const ofVec3f& rotation, const ofVec3f& position) {
    ofMatrix4x4 m;
    m.makeIdentityMatrix();
    m.rotate(ofQuaternion(rotation.x, ofVec3f(1, 0, 0), rotation.y, ofVec3f(0, 1, 0), rotation.z, ofVec3f(0, 0, 1)));
    m.translate(position);
    return m;
}

// Column-vector rotations about one axis, applied to a point (right-handed, degrees).
ofVec3f rx(float deg, const ofVec3f& p) {
    const float a = deg * float(M_PI) / 180.f, c = std::cos(a), s = std::sin(a);
    return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}
ofVec3f ry(float deg, const ofVec3f& p) {
    const float a = deg * float(M_PI) / 180.f, c = std::cos(a), s = std::sin(a);
    return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}
ofVec3f rz(float deg, const ofVec3f& p) {
    const float a = deg * float(M_PI) / 180.f, c = std::cos(a), s = std::sin(a);
    return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

TEST(KitMatrix, RotationsOfThePoseAreRightHanded) {
    const struct {
        ofVec3f rotation, in, out;
    } cases[] = {
        {{0, 90, 0}, {0, 0, -1}, {-1, 0, 0}},  // the viewing direction turned to -x
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0}, {0.5f, -2, 3}, {0.5f, -2, 3}},
    };
    for (const auto& c : cases) {
        const ofMatrix4x4 m = pose(c.rotation, {0, 0, 0});
        expectNear(c.in * m, c.out, "kit");
        expectNear(shaderTransform(m.getPtr(), c.in), c.out, "shader");
    }
}

TEST(KitMatrix, PoseIsTranslationAfterRotationsAboutFixedXThenYThenZ) {
    const ofVec3f rotation(30, -50, 120), position(0.4f, 1.5f, -2.f);
    const ofMatrix4x4 m = pose(rotation, position);
    const ofVec3f points[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -0.7f, 2.1f}};
    for (const ofVec3f& p : points) {
        // T(position) · Rz · Ry · Rx · p
        const ofVec3f expect = rz(rotation.z, ry(rotation.y, rx(rotation.x, p))) + position;
        expectNear(p * m, expect, "kit");
        expectNear(shaderTransform(m.getPtr(), p), expect, "shader");
    }
    // The translation sits where glUniformMatrix4fv (no transpose) expects a column-vector one.
    EXPECT_FLOAT_EQ(m.getPtr()[12], position.x);
    EXPECT_FLOAT_EQ(m.getPtr()[13], position.y);
    EXPECT_FLOAT_EQ(m.getPtr()[14], position.z);
    EXPECT_FLOAT_EQ(m.getPtr()[15], 1.f);
}

TEST(KitMatrix, ProductAppliesTheLeftFactorFirstAndInverseUndoes) {
    const ofMatrix4x4 a = ofMatrix4x4::newTranslationMatrix({1, 2, 3});
    const ofMatrix4x4 b = ofMatrix4x4::newRotationMatrix(ofQuaternion(90, {0, 0, 1}));
    const ofVec3f p(1, 0, 0);
    expectNear(p * (a * b), (p * a) * b, "a then b");
    expectNear(p * (a * b), {-2, 2, 3}, "a then b, by hand");
    expectNear(p * (b * a), {1, 3, 3}, "b then a, by hand");
    const ofMatrix4x4 m = a * b * ofMatrix4x4::newScaleMatrix({2, 3, 4});
    expectNear((p * m) * m.getInverse(), p, "inverse");
    ofMatrix4x4 singular = ofMatrix4x4::newScaleMatrix({1, 0, 1});
    ofMatrix4x4 inv;
    EXPECT_FALSE(inv.makeInvertOf(singular));
    EXPECT_EQ(inv, ofMatrix4x4());
}

TEST(KitMatrix, QuaternionComposesInApplicationOrder) {
    const ofQuaternion q = ofQuaternion(90, {1, 0, 0}) * ofQuaternion(90, {0, 1, 0});
    // (0, 1, 0) -> about x -> (0, 0, 1) -> about y -> (1, 0, 0)
    expectNear(q * ofVec3f(0, 1, 0), {1, 0, 0}, "vector");
    expectNear(ofVec3f(0, 1, 0) * ofMatrix4x4(q), {1, 0, 0}, "matrix");
    expectNear(q.inverse() * (q * ofVec3f(0.2f, 0.3f, 0.4f)), {0.2f, 0.3f, 0.4f}, "inverse");
    expectNear(ofQuaternion(45, {0, 0, 0}) * ofVec3f(1, 2, 3), {1, 2, 3}, "zero axis");
}

TEST(KitMatrix, OrthoHasTheFormOfGlOrtho) {
    // The top view's projection of a box 4 x 2 x 6: bottom and top reversed.
    const ofMatrix4x4 m = ofMatrix4x4::newOrthoMatrix(-2, 2, 3, -3, 0, 2);
    const float expect[16] = {0.5f, 0, 0, 0, 0, -1.f / 3.f, 0, 0, 0, 0, -1, 0, 0, 0, -1, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.getPtr()[i], expect[i], kTol) << i;
    const struct {
        ofVec3f in, out;
    } cases[] = {{{-2, 0, 0}, {-1, 0, -1}}, {{2, 0, -2}, {1, 0, 1}}, {{0, -3, -1}, {0, 1, 0}}, {{0, 3, 0}, {0, -1, -1}}};
    for (const auto& c : cases) expectNear(c.in * m, c.out, "ortho");
    // Degenerate extents give no infinities.
    EXPECT_FALSE(ofMatrix4x4::newOrthoMatrix(-1, 1, 0, 0, 0, 1).isNaN());
    EXPECT_FALSE(ofMatrix4x4::newOrthoMatrix(0, 0, 1, -1, 0, 0).isNaN());
}

TEST(KitMatrix, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ) {
    // The top view: eye above the box, up toward -z.
    const ofMatrix4x4 v = ofMatrix4x4::newLookAtMatrix({0, 2, 0}, {0, 0, 0}, {0, 0, -1});
    const struct {
        ofVec3f in, out;
    } cases[] = {
        {{0, 2, 0}, {0, 0, 0}},     // eye
        {{0, 0, 0}, {0, 0, -2}},    // centre, 2 ahead
        {{1, 0, 0}, {1, 0, -2}},    // +x stays right
        {{0, 0, -1}, {0, 1, -2}},   // -z is up on the image
        {{0, 1.5f, 0.5f}, {0, -0.5f, -0.5f}},
    };
    for (const auto& c : cases) expectNear(c.in * v, c.out, "look-at");
    const ofMatrix4x4 cam = ofMatrix4x4::newLookAtMatrix({0, 0, 6}, {0, 0, 0}, {0, 1, 0});
    expectNear(ofVec3f(1, 2, 0) * cam, {1, 2, -6}, "camera at +z");
    EXPECT_EQ(ofMatrix4x4::newLookAtMatrix({1, 1, 1}, {1, 1, 1}, {0, 1, 0}), ofMatrix4x4());
    EXPECT_EQ(ofMatrix4x4::newLookAtMatrix({0, 1, 0}, {0, 0, 0}, {0, 1, 0}), ofMatrix4x4());
}

TEST(KitMatrix, PerspectiveHasTheFormOfGluPerspective) {
    const ofMatrix4x4 p = ofMatrix4x4::newPerspectiveMatrix(60, 2.0, 0.1, 1000);
    const float f = 1.f / std::tan(float(M_PI) / 6.f);
    EXPECT_NEAR(p(0, 0), f / 2.f, kTol);
    EXPECT_NEAR(p(1, 1), f, kTol);
    EXPECT_NEAR(p(2, 2), (1000.f + 0.1f) / (0.1f - 1000.f), kTol);
    EXPECT_NEAR(p(2, 3), -1.f, kTol);
    EXPECT_NEAR(p(3, 2), 2.f * 1000.f * 0.1f / (0.1f - 1000.f), kTol);
    EXPECT_NEAR(p(3, 3), 0.f, kTol);
    // The near plane maps to depth -1, the far plane to +1, the top edge of the view to y 1.
    expectNear(ofVec3f(0, 0, -0.1f) * p, {0, 0, -1}, "near");
    EXPECT_NEAR((ofVec3f(0, 0, -1000) * p).z, 1.f, 1e-4f);
    EXPECT_NEAR((ofVec3f(0, std::tan(float(M_PI) / 6.f) * 5.f, -5.f) * p).y, 1.f, kTol);
}

}  // namespace
