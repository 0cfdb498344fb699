/*
 * Renders synthetic infrared and depth images. For the moving scene the wall and floor are traced
 * once per frame size with the pinhole model; each set copies that background, draws the plate at
 * its swing offset, clips depth to the configured range and zeroes a border band. Infrared is a
 * texture albedo scaled by inverse-square falloff from the plate's depth. The counter scene fills
 * both images with the sequence number.
 */
#include "libfreenect2/virtual_bus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace libfreenect2 {

namespace {

constexpr float kPi = 3.14159265358979f;

float checker(float a, float b) {
    // The test is against 0, so negative cells work: floor(-0.5) + floor(0.2) = -1, and -1 % 2 is
    // -1 in C++, giving 0.
    return (static_cast<long>(std::floor(a)) + static_cast<long>(std::floor(b))) % 2 == 0 ? 1.0f : 0.0f;
}

// Active infrared falls off with the square of the distance.
float intensity(float albedo, float depthMm) {
    // At the wall, albedo 1 gives 580 × (2000 / 4000)² = 145.
    const float falloff = (MovingScene::kPlateDepthMm / depthMm) * (MovingScene::kPlateDepthMm / depthMm);
    return std::clamp(MovingScene::kPlateInfrared * albedo * falloff, 0.0f, 65535.0f);
}

float wallAlbedo(float xMm, float yMm) {
    // Wall and floor albedo range over 0.15 to 0.75, and the plate's over 0.4 to 1.1.
    return 0.3f + 0.3f * checker(xMm / 250.0f, yMm / 250.0f) +
           0.15f * std::sin(2.0f * kPi * xMm / 170.0f) * std::sin(2.0f * kPi * yMm / 230.0f);
}

float floorAlbedo(float xMm, float zMm) {
    return 0.3f + 0.3f * checker(xMm / 300.0f, zMm / 300.0f) +
           0.15f * std::sin(2.0f * kPi * xMm / 190.0f) * std::sin(2.0f * kPi * zMm / 210.0f);
}

// In the plate's own coordinates, so the texture travels with it.
float plateAlbedo(float xMm, float yMm) {
    return 0.6f + 0.3f * checker(xMm / 60.0f, yMm / 60.0f) +
           0.2f * std::sin(2.0f * kPi * xMm / 47.0f) * std::cos(2.0f * kPi * yMm / 61.0f);
}

}  // namespace

float MovingScene::focalPixels(int height) {
    // For height 424: 212 / tan 30° ≈ 367.2 pixels.
    return (static_cast<float>(height) * 0.5f) / std::tan(kVerticalFovDegrees * 0.5f * kPi / 180.0f);
}

int MovingScene::plateOffsetPixels(uint32_t sequence) {
    // half is 100 sets per sweep, so the wave repeats every 200 sets. Sequence 1 gives -100, 101
    // gives +100, 151 gives 0, 201 gives -100 again; sequence 0 counts as 1.
    const uint32_t half = static_cast<uint32_t>(2 * kPlateTravelPixels / kPlateStepPixels);  // sets per sweep
    const uint32_t phase = (sequence == 0 ? 0 : sequence - 1) % (2 * half);
    const int p = static_cast<int>(phase);
    if (phase < half) return -kPlateTravelPixels + kPlateStepPixels * p;
    return kPlateTravelPixels - kPlateStepPixels * (p - static_cast<int>(half));
}

SceneRenderer::SceneRenderer(Scene scene) : scene_(scene) {}

void SceneRenderer::makeBackground(int width, int height) {
    width_ = width;
    height_ = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    backgroundIr_.assign(count, 0.0f);
    backgroundDepth_.assign(count, 0.0f);
    const float focal = MovingScene::focalPixels(height);
    const float cx = static_cast<float>(width) * 0.5f, cy = static_cast<float>(height) * 0.5f;
    for (int v = 0; v < height; ++v) {
        // Rows grow downward while y points up, hence the sign flip; +0.5 samples the pixel
        // centre.
        const float ry = -(static_cast<float>(v) + 0.5f - cy) / focal;
        for (int u = 0; u < width; ++u) {
            const float rx = (static_cast<float>(u) + 0.5f - cx) / focal;
            float depth = MovingScene::kWallDepthMm;
            float albedo = wallAlbedo(rx * depth, ry * depth);
            if (ry < 0.0f) {
                // A ray going down meets the floor at 1000 / -ry: ry = -0.5 gives 2000 mm, nearer
                // than the wall. At ry = -0.25 the floor is at 4000 mm, not nearer, so the wall is
                // kept.
                const float floorDepth = MovingScene::kCameraHeightMm / -ry;
                if (floorDepth < depth) {
                    depth = floorDepth;
                    albedo = floorAlbedo(rx * depth, depth);
                }
            }
            const size_t i = static_cast<size_t>(v) * static_cast<size_t>(width) + static_cast<size_t>(u);
            backgroundDepth_[i] = depth;
            backgroundIr_[i] = intensity(albedo, depth);
        }
    }
}

void SceneRenderer::render(uint32_t sequence, int width, int height, float* ir, float* depth, float minDepthMm,
                           float maxDepthMm) {
    // Non-positive sizes or null buffers leave the buffers unwritten.
    if (width <= 0 || height <= 0 || ir == nullptr || depth == nullptr) return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (scene_ == Scene::Counter) {
        std::fill(ir, ir + count, static_cast<float>(sequence));
        std::fill(depth, depth + count, static_cast<float>(sequence));
        return;
    }

    // The background is rebuilt only when the size changes, so a setFrameSize costs one rebuild.
    if (width != width_ || height != height_) makeBackground(width, height);
    std::memcpy(ir, backgroundIr_.data(), count * sizeof(float));
    std::memcpy(depth, backgroundDepth_.data(), count * sizeof(float));

    // The plate: pixel centres whose ray meets it at the plate's depth.
    const float focal = MovingScene::focalPixels(height);
    const float cx = static_cast<float>(width) * 0.5f, cy = static_cast<float>(height) * 0.5f;
    // For height 424 a pixel spans about 5.45 mm at 2000 mm, so halfW is about 55 pixels.
    const float mmPerPixel = MovingScene::kPlateDepthMm / focal;
    const int offset = MovingScene::plateOffsetPixels(sequence);
    const float halfW = MovingScene::kPlateHalfWidthMm / mmPerPixel, halfH = MovingScene::kPlateHalfHeightMm / mmPerPixel;
    // The box grows by one pixel each side and is clamped to the image; the exact per-pixel test
    // below decides which pixels belong to the plate.
    const int u0 = std::max(0, static_cast<int>(std::floor(cx + static_cast<float>(offset) - halfW)) - 1);
    const int u1 = std::min(width - 1, static_cast<int>(std::ceil(cx + static_cast<float>(offset) + halfW)) + 1);
    const int v0 = std::max(0, static_cast<int>(std::floor(cy - halfH)) - 1);
    const int v1 = std::min(height - 1, static_cast<int>(std::ceil(cy + halfH)) + 1);
    for (int v = v0; v <= v1; ++v) {
        const float yMm = -(static_cast<float>(v) + 0.5f - cy) * mmPerPixel;
        if (std::fabs(yMm) > MovingScene::kPlateHalfHeightMm) continue;
        for (int u = u0; u <= u1; ++u) {
            // Integer part first, so a shift by whole pixels reproduces the texture exactly.
            const float xMm = (static_cast<float>(u - offset) + 0.5f - cx) * mmPerPixel;
            if (std::fabs(xMm) > MovingScene::kPlateHalfWidthMm) continue;
            const size_t i = static_cast<size_t>(v) * static_cast<size_t>(width) + static_cast<size_t>(u);
            depth[i] = MovingScene::kPlateDepthMm;
            ir[i] = intensity(plateAlbedo(xMm, yMm), MovingScene::kPlateDepthMm);
        }
    }

    // Clipping touches depth only; infrared keeps its values. With the default 500–4500 mm every
    // scene depth passes, so only the border becomes 0.
    for (size_t i = 0; i < count; ++i)
        if (depth[i] < minDepthMm || depth[i] > maxDepthMm) depth[i] = 0.0f;
    // No measurement along the border, as on the real sensor's edges.
    const int band = MovingScene::kBorderHolePixels;
    // For 512 × 424, columns 0–3 and 508–511 and rows 0–3 and 420–423 become 0; a frame narrower
    // or shorter than 8 pixels is zeroed entirely.
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            if (u >= band && u < width - band && v >= band && v < height - band) continue;
            depth[static_cast<size_t>(v) * static_cast<size_t>(width) + static_cast<size_t>(u)] = 0.0f;
        }
    }
}

}  // namespace libfreenect2
