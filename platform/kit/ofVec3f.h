/*
 * A value type of three public floats with componentwise arithmetic, scalar products from either
 * side, dot and cross products, lengths and normalisation. getPtr() hands out the address of x for
 * code that reads the three as consecutive floats, as ofVbo does.
 */
#pragma once
// Three floats with the arithmetic the kit's users need.
#include <cmath>
#include <ostream>

class ofVec3f {
public:
    float x = 0, y = 0, z = 0;

    ofVec3f() = default;
    ofVec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // Explicit, so a float never converts to a vector silently; ofVec3f(2) gives (2, 2, 2).
    explicit ofVec3f(float s) : x(s), y(s), z(s) {}

    void set(float x_, float y_, float z_) {
        x = x_;
        y = y_;
        z = z_;
    }

    // Any index other than 0 or 1, negative or 3 and above included, yields z.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    // Exact float comparison with no tolerance.
    bool operator==(const ofVec3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const ofVec3f& v) const { return !(*this == v); }

    ofVec3f operator+(const ofVec3f& v) const { return {x + v.x, y + v.y, z + v.z}; }
    ofVec3f operator-(const ofVec3f& v) const { return {x - v.x, y - v.y, z - v.z}; }
    // Componentwise, not a dot or cross product: (1, 2, 3) * (2, 2, 2) gives (2, 4, 6).
    ofVec3f operator*(const ofVec3f& v) const { return {x * v.x, y * v.y, z * v.z}; }
    ofVec3f operator/(const ofVec3f& v) const { return {x / v.x, y / v.y, z / v.z}; }
    ofVec3f operator*(float s) const { return {x * s, y * s, z * s}; }
    ofVec3f operator/(float s) const { return {x / s, y / s, z / s}; }
    ofVec3f operator-() const { return {-x, -y, -z}; }
    ofVec3f& operator+=(const ofVec3f& v) { return *this = *this + v; }
    ofVec3f& operator-=(const ofVec3f& v) { return *this = *this - v; }
    ofVec3f& operator*=(const ofVec3f& v) { return *this = *this * v; }
    ofVec3f& operator*=(float s) { return *this = *this * s; }
    ofVec3f& operator/=(float s) { return *this = *this / s; }

    float dot(const ofVec3f& v) const { return x * v.x + y * v.y + z * v.z; }
    // Right-handed: (1, 0, 0) crossed with (0, 1, 0) gives (0, 0, 1).
    ofVec3f getCrossed(const ofVec3f& v) const {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // Skips the square root, enough for comparing lengths.
    float lengthSquared() const { return x * x + y * y + z * z; }
    float distance(const ofVec3f& v) const { return (*this - v).length(); }
    ofVec3f getNormalized() const {
        float l = length();
        // A zero-length vector gives (0, 0, 0) instead of dividing by zero.
        return l > 0 ? *this / l : ofVec3f();
    }
    ofVec3f& normalize() { return *this = getNormalized(); }

    const float* getPtr() const { return &x; }
    float* getPtr() { return &x; }
};

// Allows 2.f * v as well as v * 2.f.
inline ofVec3f operator*(float s, const ofVec3f& v) { return v * s; }

// The kit's text form: the three values separated by ", ".
inline std::ostream& operator<<(std::ostream& os, const ofVec3f& v) {
    return os << v.x << ", " << v.y << ", " << v.z;
}
