/*
 * Implements the row-vector matrix on a glm column-vector matrix. The make methods fill m_
 * directly or through glm, and degenerate input (zero extents, an eye at the centre, an infinite
 * focal factor, a singular matrix) falls back to the identity instead of infinities. Composition
 * goes through operator*, which swaps the operands for glm. Append and prepend differ only in the
 * side on which the new matrix goes. The new factories run a make method on a fresh identity.
 */
#include "ofMatrix4x4.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>

namespace {
glm::vec3 vec(const ofVec3f& v) { return {v.x, v.y, v.z}; }
}  // namespace

// make_mat4 reads 16 floats in column-major order, the same order getPtr() exposes, so no
// transpose is needed.
ofMatrix4x4::ofMatrix4x4(const float* ptr) : m_(glm::make_mat4(ptr)) {}

ofMatrix4x4 ofMatrix4x4::fromGlm(const glm::mat4& columnVectorForm) {
    ofMatrix4x4 m;
    m.m_ = columnVectorForm;
    return m;
}

void ofMatrix4x4::makeIdentityMatrix() { m_ = glm::mat4(1.f); }

void ofMatrix4x4::makeRotationMatrix(const ofQuaternion& q) { m_ = glm::mat4_cast(q.glmQuat()); }

void ofMatrix4x4::makeRotationMatrix(float angle, const ofVec3f& axis) {
    makeRotationMatrix(ofQuaternion(angle, axis));
}

void ofMatrix4x4::makeTranslationMatrix(const ofVec3f& t) { m_ = glm::translate(glm::mat4(1.f), vec(t)); }

void ofMatrix4x4::makeScaleMatrix(const ofVec3f& s) { m_ = glm::scale(glm::mat4(1.f), vec(s)); }

void ofMatrix4x4::makeOrthoMatrix(double left, double right, double bottom, double top, double zNear,
                                  double zFar) {
    // Each equality would otherwise become a division by zero in the terms below.
    if (right == left || top == bottom || zFar == zNear) {
        makeIdentityMatrix();
        return;
    }
    // glOrtho, computed in double so that large extents keep their precision.
    const double sx = 2.0 / (right - left), sy = 2.0 / (top - bottom), sz = -2.0 / (zFar - zNear);
    const double tx = -(right + left) / (right - left), ty = -(top + bottom) / (top - bottom),
                 tz = -(zFar + zNear) / (zFar - zNear);
    m_ = glm::mat4(1.f);
    m_[0][0] = static_cast<float>(sx);
    m_[1][1] = static_cast<float>(sy);
    m_[2][2] = static_cast<float>(sz);
    // The translation goes into m_[3], glm's fourth column, which is row 3 of the row-vector
    // matrix. With left 0 and right 800, sx is 0.0025 and tx is -1, mapping x = 0 to -1 and x =
    // 800 to 1.
    m_[3][0] = static_cast<float>(tx);
    m_[3][1] = static_cast<float>(ty);
    m_[3][2] = static_cast<float>(tz);
}

void ofMatrix4x4::makeLookAtViewMatrix(const ofVec3f& eye, const ofVec3f& center, const ofVec3f& up) {
    const ofVec3f forward = center - eye;
    // A zero forward vector, or one parallel to up, would leave glm::lookAt normalizing a
    // zero-length axis. The tests are exact, so nearly parallel vectors still pass.
    if (forward.lengthSquared() == 0.f || forward.getCrossed(up).lengthSquared() == 0.f) {
        makeIdentityMatrix();
        return;
    }
    m_ = glm::lookAt(vec(eye), vec(center), vec(up));
}

void ofMatrix4x4::makePerspectiveMatrix(double fovy, double aspectRatio, double zNear, double zFar) {
    // fovy is in degrees; fovy * pi / 360 is half the angle in radians, so f is the cotangent of
    // half the field of view. A fovy of 90 gives f = 1, and a fovy of 0 makes f infinite, which
    // the check below catches.
    const double f = 1.0 / std::tan(fovy * M_PI / 360.0);
    if (!std::isfinite(f) || aspectRatio == 0.0 || zFar == zNear) {
        makeIdentityMatrix();
        return;
    }
    // Starting from zero keeps m_[3][3] at 0. Together with m_[2][3] = -1 this makes the result's
    // w equal to -z, which preMult then divides by.
    m_ = glm::mat4(0.f);
    m_[0][0] = static_cast<float>(f / aspectRatio);
    m_[1][1] = static_cast<float>(f);
    m_[2][2] = static_cast<float>((zFar + zNear) / (zNear - zFar));
    m_[2][3] = -1.f;
    m_[3][2] = static_cast<float>(2.0 * zFar * zNear / (zNear - zFar));
}

bool ofMatrix4x4::makeInvertOf(const ofMatrix4x4& m) {
    const float det = glm::determinant(m.m_);
    // Only an exactly zero, infinite or NaN determinant counts as singular; a tiny nonzero one
    // still inverts.
    if (det == 0.f || !std::isfinite(det)) {
        makeIdentityMatrix();
        return false;
    }
    m_ = glm::inverse(m.m_);
    return true;
}

ofMatrix4x4 ofMatrix4x4::getInverse() const {
    ofMatrix4x4 inv;
    inv.makeInvertOf(*this);
    return inv;
}

// Appending puts the new matrix on the right of operator*. After scale(2) and then translate(1, 0,
// 0), the point (1, 0, 0) becomes (2, 0, 0) and then (3, 0, 0).
void ofMatrix4x4::translate(const ofVec3f& t) { *this = *this * newTranslationMatrix(t); }
void ofMatrix4x4::rotate(const ofQuaternion& q) { *this = *this * newRotationMatrix(q); }
void ofMatrix4x4::scale(const ofVec3f& s) { *this = *this * newScaleMatrix(s); }
void ofMatrix4x4::glTranslate(const ofVec3f& t) { *this = newTranslationMatrix(t) * *this; }
void ofMatrix4x4::glRotate(const ofQuaternion& q) { *this = newRotationMatrix(q) * *this; }
void ofMatrix4x4::glScale(const ofVec3f& s) { *this = newScaleMatrix(s) * *this; }

ofMatrix4x4 ofMatrix4x4::operator*(const ofMatrix4x4& m) const {
    // Row vectors: p * (A * B) = (p * A) * B; as column-vector matrices that is C_B · C_A.
    return fromGlm(m.m_ * m_);
}

ofVec3f ofMatrix4x4::preMult(const ofVec3f& p) const {
    const glm::vec4 r = m_ * glm::vec4(p.x, p.y, p.z, 1.f);
    // Under the perspective matrix, w is 0 for points with z = 0, and those come back undivided
    // instead of infinite.
    if (r.w == 0.f) return {r.x, r.y, r.z};
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

ofVec3f ofMatrix4x4::transform3x3(const ofVec3f& v) const {
    // A w of 0 drops row 3, the translation, so only the rotation and scale part acts.
    const glm::vec4 r = m_ * glm::vec4(v.x, v.y, v.z, 0.f);
    return {r.x, r.y, r.z};
}

bool ofMatrix4x4::isNaN() const {
    for (int i = 0; i < 16; ++i)
        if (std::isnan(getPtr()[i])) return true;
    return false;
}

ofMatrix4x4 ofMatrix4x4::newTranslationMatrix(const ofVec3f& t) {
    ofMatrix4x4 m;
    m.makeTranslationMatrix(t);
    return m;
}

ofMatrix4x4 ofMatrix4x4::newScaleMatrix(const ofVec3f& s) {
    ofMatrix4x4 m;
    m.makeScaleMatrix(s);
    return m;
}

ofMatrix4x4 ofMatrix4x4::newOrthoMatrix(double left, double right, double bottom, double top, double zNear,
                                        double zFar) {
    ofMatrix4x4 m;
    m.makeOrthoMatrix(left, right, bottom, top, zNear, zFar);
    return m;
}

ofMatrix4x4 ofMatrix4x4::newLookAtMatrix(const ofVec3f& eye, const ofVec3f& center, const ofVec3f& up) {
    ofMatrix4x4 m;
    m.makeLookAtViewMatrix(eye, center, up);
    return m;
}

ofMatrix4x4 ofMatrix4x4::newPerspectiveMatrix(double fovy, double aspectRatio, double zNear, double zFar) {
    ofMatrix4x4 m;
    m.makePerspectiveMatrix(fovy, aspectRatio, zNear, zFar);
    return m;
}

std::ostream& operator<<(std::ostream& os, const ofMatrix4x4& m) {
    for (int r = 0; r < 4; ++r) {
        // m(r, c) reads m_[r][c], so each printed line is one row of the row-vector matrix, and
        // the last line holds the translation.
        os << m(r, 0) << ", " << m(r, 1) << ", " << m(r, 2) << ", " << m(r, 3);
        if (r < 3) os << "\n";
    }
    return os;
}
