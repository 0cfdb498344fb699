#pragma once
// Rotation as a unit quaternion (glm underneath).
//
// The kit composes rotations in the order they are applied: q1 * q2 rotates by q1 first and
// then by q2 (in column-vector terms the rotation R(q2) · R(q1)). Angles are in degrees and
// every rotation is right-handed (counter-clockwise seen from the positive axis).
#include "ofVec3f.h"

#include <glm/gtc/quaternion.hpp>

class ofQuaternion {
public:
    ofQuaternion() = default;
    ofQuaternion(float angle, const ofVec3f& axis) { makeRotate(angle, axis); }
    ofQuaternion(float angle1, const ofVec3f& axis1, float angle2, const ofVec3f& axis2, float angle3,
                 const ofVec3f& axis3) {
        makeRotate(angle1, axis1, angle2, axis2, angle3, axis3);
    }
    explicit ofQuaternion(const glm::quat& q) : q_(q) {}

    // Rotation by the angle about the axis; a zero axis gives no rotation.
    void makeRotate(float angle, const ofVec3f& axis) {
        const float len = axis.length();
        if (len == 0.f) {
            q_ = glm::quat(1.f, 0.f, 0.f, 0.f);
            return;
        }
        q_ = glm::angleAxis(glm::radians(angle), glm::vec3(axis.x, axis.y, axis.z) / len);
    }
    // The first angle/axis pair is applied first, then the second, then the third.
    void makeRotate(float angle1, const ofVec3f& axis1, float angle2, const ofVec3f& axis2, float angle3,
                    const ofVec3f& axis3) {
        *this = ofQuaternion(angle1, axis1) * ofQuaternion(angle2, axis2) * ofQuaternion(angle3, axis3);
    }

    // Rotates by this, then by q.
    ofQuaternion operator*(const ofQuaternion& q) const { return ofQuaternion(q.q_ * q_); }
    ofQuaternion& operator*=(const ofQuaternion& q) { return *this = *this * q; }
    // The vector rotated by this.
    ofVec3f operator*(const ofVec3f& v) const {
        const glm::vec3 r = q_ * glm::vec3(v.x, v.y, v.z);
        return {r.x, r.y, r.z};
    }
    ofQuaternion inverse() const { return ofQuaternion(glm::inverse(q_)); }

    float x() const { return q_.x; }
    float y() const { return q_.y; }
    float z() const { return q_.z; }
    float w() const { return q_.w; }
    const glm::quat& glmQuat() const { return q_; }

private:
    glm::quat q_{1.f, 0.f, 0.f, 0.f};
};
