/*
 * Computes, in double precision, the per-pixel results that the GPU motion passes are checked
 * against. makePose builds the sensor's rotation and translation. reference3d follows one pixel's
 * flow from the previous depth image to the current one and lifts both ends into world points
 * through that pose. It then accepts or rejects the motion, marking decisions that lie within
 * rounding of a threshold. referenceMedianSource chooses which texel a median window outputs. The
 * helpers in the anonymous namespace (matrix product, pose application, bilinear sampling) serve
 * both.
 */
#include "motion_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace motiontest {

namespace {

constexpr double kPi = 3.14159265358979323846;

using Mat3 = std::array<std::array<double, 3>, 3>;

// Row-by-column product, m = a · b, accumulated into a zero-initialised matrix.
Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
}

// With translate false only the rotation is applied, as needed for directions such as the viewing
// ray.
Vec3 apply(const Pose& pose, const Vec3& p, bool translate) {
    Vec3 out{};
    for (int i = 0; i < 3; ++i) {
        out[i] = pose.r[i][0] * p[0] + pose.r[i][1] * p[1] + pose.r[i][2] * p[2];
        if (translate) out[i] += pose.t[i];
    }
    return out;
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Linear filtering with clamp to edge, as the depth textures are sampled; texel centres at
// integer + 0.5.
double bilinear(const Image& image, double u, double v) {
    // Shifting by 0.5 puts texel centres on integers. u = 3.5 gives x = 3, a = 0 and exactly texel
    // 3; u = 4.0 gives a = 0.5, an even mix of texels 3 and 4. Reads beyond the edge repeat the
    // border texel through clamped().
    const double x = u - 0.5, y = v - 0.5;
    const double x0 = std::floor(x), y0 = std::floor(y);
    const double a = x - x0, b = y - y0;
    const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
    const double v00 = image.clamped(ix, iy), v10 = image.clamped(ix + 1, iy);
    const double v01 = image.clamped(ix, iy + 1), v11 = image.clamped(ix + 1, iy + 1);
    return (1 - b) * ((1 - a) * v00 + a * v10) + b * ((1 - a) * v01 + a * v11);
}

}  // namespace

Pose makePose(double rx, double ry, double rz, const Vec3& position) {
    const auto rad = [](double d) { return d * kPi / 180.0; };
    const double cx = std::cos(rad(rx)), sx = std::sin(rad(rx));
    const double cy = std::cos(rad(ry)), sy = std::sin(rad(ry));
    const double cz = std::cos(rad(rz)), sz = std::sin(rad(rz));
    const Mat3 mx{{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
    const Mat3 my{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
    const Mat3 mz{{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
    Pose pose;
    // In mz · (my · mx), mx acts on a point first, so the rotation is about X, then Y, then Z.
    pose.r = multiply(mz, multiply(my, mx));
    pose.t = position;
    return pose;
}

Point3d reference3d(const Image& flow, const Image& previousDepth, const Image& currentDepth,
                    const Pass3dSettings& s, int x, int y) {
    Point3d out;
    const double w = flow.w, h = flow.h;
    // Focal length in pixels for a 60-degree vertical field of view: half the image height over
    // tan 30°.
    const double focal = (h / 2.0) / std::tan(60.0 / 2.0 * 3.1415926 / 180.0);
    const double flowX = flow.at(x, y, 0), flowY = flow.at(x, y, 1);
    // Non-finite flow returns the default result: not kept, not marginal, all vectors zero.
    if (!std::isfinite(flowX) || !std::isfinite(flowY)) return out;
    const double fx = x + 0.5, fy = y + 0.5;
    const double tx = fx + flowX, ty = fy + flowY;
    // Depths are stored in millimetres; dividing by 1000 gives metres, the unit of the box and the
    // threshold.
    const double fd = bilinear(previousDepth, fx, fy) / 1000.0;
    const double td = bilinear(currentDepth, tx, ty) / 1000.0;
    // Depth sampled with linear filtering: weights of limited precision move td by up to
    // about 1/256 of a neighbour step.
    out.marginal = std::fabs(std::fabs(fd - td) - s.depthDiffThreshold) < 2e-3;
    // A zero depth at either end means no measurement; a jump in depth larger than the threshold
    // also rejects the pixel.
    if (fd == 0.0 || td == 0.0 || std::fabs(fd - td) > s.depthDiffThreshold) return out;
    // Ray through a pixel at unit depth along -z. y is negated because image rows run downward
    // while the camera's y runs up.
    const auto ray = [&](double qx, double qy) { return Vec3{(qx - w / 2) / focal, -(qy - h / 2) / focal, -1.0}; };
    const Vec3 fr = ray(fx, fy), tr = ray(tx, ty);
    const Vec3 p = apply(s.pose, {fr[0] * fd, fr[1] * fd, fr[2] * fd}, true);
    const Vec3 q = apply(s.pose, {tr[0] * td, tr[1] * td, tr[2] * td}, true);
    const Vec3 v{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const double lv = std::sqrt(dot(v, v));
    out.candidatePosition = p;
    out.candidateVelocity = v;
    // Single precision holds the points to about 1e-6 of their size (a few units in the last
    // place); the difference of two of them has a direction only to that error over its length.
    const double pointError = 1e-6 * (std::sqrt(dot(p, p)) + std::sqrt(dot(q, q)));
    if (lv > 0) {
        const Vec3 wr = apply(s.pose, fr, false);
        // Absolute cosine between the motion and the world-frame viewing ray. Motion closer to the
        // ray's direction than camDot allows is rejected.
        const double cosine = std::fabs(dot(v, wr) / (lv * std::sqrt(dot(wr, wr))));
        out.marginal = out.marginal || lv <= pointError || std::fabs(cosine - s.camDot) < 1e-3 + pointError / lv;
        if (cosine > s.camDot) return out;
    }
    // Distances to the six box faces: x within ±box/2, y from 0 up to box[1], z within ±box/2.
    // With clipping on, a point within 1e-5 of a face counts as marginal.
    for (double d : {p[0] - s.box[0] / 2, p[0] + s.box[0] / 2, p[1], p[1] - s.box[1], p[2] - s.box[2] / 2, p[2] + s.box[2] / 2})
        out.marginal = out.marginal || (s.clip && d != 0.0 && std::fabs(d) < 1e-5);
    if (s.clip && (p[0] > s.box[0] / 2 || p[0] < -s.box[0] / 2 || p[1] > s.box[1] || p[1] < 0 ||
                   p[2] > s.box[2] / 2 || p[2] < -s.box[2] / 2))
        return out;
    out.position = p;
    out.velocity = v;
    out.kept = true;
    return out;
}

// Median of medians. Each of the n window rows is sorted by velocity length and gives its middle
// entry, and the middle of those n picks is returned. Coordinates beyond the image are clamped, so
// for n = 3 at (0, 0) the first row holds texels 0, 0 and 1.
int referenceMedianSource(const Image& velocity, int n, int x, int y) {
    const int h = n / 2;
    const auto length = [&](int i) {
        const int px = i % velocity.w, py = i / velocity.w;
        const double a = velocity.at(px, py, 0), b = velocity.at(px, py, 1), c = velocity.at(px, py, 2);
        return std::sqrt(a * a + b * b + c * c);
    };
    // Stable by construction: bubble sort swapping only on strictly shorter.
    const auto sortPick = [&](std::vector<int> entries) {
        for (size_t i = 0; i + 1 < entries.size(); ++i)
            for (size_t j = 0; j + 1 < entries.size() - i; ++j)
                if (length(entries[j + 1]) < length(entries[j])) std::swap(entries[j], entries[j + 1]);
        // entries always has n elements, so n / 2 is the middle for odd n.
        return entries[static_cast<size_t>(n / 2)];
    };
    std::vector<int> picks;
    for (int dy = -h; dy < n - h; ++dy) {
        std::vector<int> row;
        for (int dx = -h; dx < n - h; ++dx) {
            const int qx = std::clamp(x + dx, 0, velocity.w - 1), qy = std::clamp(y + dy, 0, velocity.h - 1);
            row.push_back(qy * velocity.w + qx);
        }
        picks.push_back(sortPick(row));
    }
    return sortPick(picks);
}

}  // namespace motiontest
