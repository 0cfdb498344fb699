#pragma once
// The kit's 4 x 4 float matrix (glm underneath), in the row-vector convention: a point p
// transforms as p * M, so A * B applies A first and then B, and translate/rotate/scale append
// their transform after what the matrix already does.
//
// getPtr() gives the 16 floats in the order that glUniformMatrix4fv takes with transpose
// GL_FALSE, so a shader's `M * vec4(p, 1)` computes the same point as p * M here. The element
// (row, column) of the row-vector matrix is operator()(row, column); the translation sits in
// row 3.
#include "ofQuaternion.h"
#include "ofVec3f.h"

#include <glm/mat4x4.hpp>

#include <ostream>

class ofMatrix4x4 {
public:
    ofMatrix4x4() = default;  // identity
    // Sixteen floats in getPtr() order.
    explicit ofMatrix4x4(const float* ptr);
    explicit ofMatrix4x4(const ofQuaternion& q) { makeRotationMatrix(q); }
    // The column-vector matrix of glm (the same transform).
    static ofMatrix4x4 fromGlm(const glm::mat4& columnVectorForm);
    const glm::mat4& toGlm() const { return m_; }

    void makeIdentityMatrix();
    void makeRotationMatrix(const ofQuaternion& q);
    void makeRotationMatrix(float angle, const ofVec3f& axis);
    void makeTranslationMatrix(const ofVec3f& t);
    void makeTranslationMatrix(float x, float y, float z) { makeTranslationMatrix(ofVec3f(x, y, z)); }
    void makeScaleMatrix(const ofVec3f& s);
    // Projection of glOrtho (left, right, bottom, top, near, far). Degenerate extents (equal
    // left and right, bottom and top or near and far) give the identity rather than infinities.
    void makeOrthoMatrix(double left, double right, double bottom, double top, double zNear, double zFar);
    // View matrix of gluLookAt: the eye at the origin looking along -z with y up. An eye at the
    // centre or an up along the line of sight gives the identity.
    void makeLookAtViewMatrix(const ofVec3f& eye, const ofVec3f& center, const ofVec3f& up);
    // Projection of gluPerspective: vertical field of view in degrees.
    void makePerspectiveMatrix(double fovy, double aspectRatio, double zNear, double zFar);
    // This becomes the inverse of m; a singular m leaves the identity and returns false.
    bool makeInvertOf(const ofMatrix4x4& m);
    ofMatrix4x4 getInverse() const;

    // Append a transform: the point is first transformed by this matrix, then by the new part.
    void translate(const ofVec3f& t);
    void translate(float x, float y, float z) { translate(ofVec3f(x, y, z)); }
    void rotate(const ofQuaternion& q);
    void rotate(float angle, float x, float y, float z) { rotate(ofQuaternion(angle, ofVec3f(x, y, z))); }
    void scale(const ofVec3f& s);
    // Prepend a transform: it acts on the point before this matrix does.
    void glTranslate(const ofVec3f& t);
    void glRotate(const ofQuaternion& q);
    void glScale(const ofVec3f& s);

    ofMatrix4x4 operator*(const ofMatrix4x4& m) const;  // this first, then m
    ofMatrix4x4& operator*=(const ofMatrix4x4& m) { return *this = *this * m; }
    bool operator==(const ofMatrix4x4& m) const { return m_ == m.m_; }
    bool operator!=(const ofMatrix4x4& m) const { return !(*this == m); }

    // p * M with the division by w (a w of 0 leaves x, y, z undivided).
    ofVec3f preMult(const ofVec3f& p) const;
    // Direction: p * M without the translation.
    ofVec3f transform3x3(const ofVec3f& v) const;

    float operator()(int row, int col) const { return m_[row][col]; }
    float& operator()(int row, int col) { return m_[row][col]; }
    ofVec3f getTranslation() const { return {m_[3][0], m_[3][1], m_[3][2]}; }
    bool isNaN() const;

    const float* getPtr() const { return &m_[0][0]; }
    float* getPtr() { return &m_[0][0]; }

    static ofMatrix4x4 newIdentityMatrix() { return {}; }
    static ofMatrix4x4 newRotationMatrix(const ofQuaternion& q) { return ofMatrix4x4(q); }
    static ofMatrix4x4 newTranslationMatrix(const ofVec3f& t);
    static ofMatrix4x4 newScaleMatrix(const ofVec3f& s);
    static ofMatrix4x4 newOrthoMatrix(double left, double right, double bottom, double top, double zNear, double zFar);
    static ofMatrix4x4 newLookAtMatrix(const ofVec3f& eye, const ofVec3f& center, const ofVec3f& up);
    static ofMatrix4x4 newPerspectiveMatrix(double fovy, double aspectRatio, double zNear, double zFar);

private:
    // Stored as glm's column-vector matrix C = M^T, whose memory is the row-vector matrix M
    // row after row: m_[row][col] is M(row, col).
    glm::mat4 m_{1.f};
};

inline ofVec3f operator*(const ofVec3f& p, const ofMatrix4x4& m) { return m.preMult(p); }

// Rows separated by new lines, elements by ", ".
std::ostream& operator<<(std::ostream& os, const ofMatrix4x4& m);
