// The virtual sensors' scenes: depth follows the pinhole camera, infrared is textured and in
// range, the plate moves by a known amount per frame set.
#include <libfreenect2/virtual_bus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace libfreenect2;

namespace {

constexpr int W = 512, H = 424;

struct Images {
    std::vector<float> ir = std::vector<float>(W * H), depth = std::vector<float>(W * H);
    float d(int u, int v) const { return depth[v * W + u]; }
    float i(int u, int v) const { return ir[v * W + u]; }
};

Images render(uint32_t sequence, float minMm = 0.0f, float maxMm = 1e9f) {
    Images images;
    SceneRenderer renderer(Scene::Moving);
    renderer.render(sequence, W, H, images.ir.data(), images.depth.data(), minMm, maxMm);
    return images;
}

// Reference camera: 60 degrees over 424 rows, principal point at the image centre.
const double kFocal = 212.0 / std::tan(30.0 * M_PI / 180.0);

// Leftmost column of the plate on the centre row.
int plateLeft(const Images& images) {
    for (int u = 0; u < W; ++u)
        if (images.d(u, 212) == MovingScene::kPlateDepthMm) return u;
    return -1;
}

}  // namespace

TEST(MovingScene, DepthFollowsThePinholeCameraWithHolesAtTheBorder) {
    EXPECT_NEAR(MovingScene::focalPixels(H), kFocal, 1e-3);
    const Images s = render(1);  // plate centred 100 pixels left of the image centre

    // Rows above the horizon see the wall at its depth along the axis, whatever the column.
    for (int u : {10, 256, 500}) EXPECT_FLOAT_EQ(s.d(u, 40), MovingScene::kWallDepthMm);
    // Floor rows: depth = camera height × focal / (row centre below the principal point).
    for (int v : {320, 360, 419}) {
        const double expected = 1000.0 * kFocal / (v + 0.5 - 212.0);
        for (int u : {40, 256, 470}) EXPECT_NEAR(s.d(u, v), expected, 0.05) << u << "," << v;
    }
    // The floor meets the wall where the floor's depth reaches 4 m.
    const int meet = static_cast<int>(std::ceil(212.0 - 0.5 + 1000.0 * kFocal / 4000.0));
    EXPECT_FLOAT_EQ(s.d(300, meet - 1), MovingScene::kWallDepthMm);
    EXPECT_LT(s.d(300, meet), MovingScene::kWallDepthMm);

    // The plate: 600 mm at 2 m spans 600 × focal / 2000 pixels, centred at column 156.
    EXPECT_FLOAT_EQ(s.d(156, 212), MovingScene::kPlateDepthMm);
    int plateColumns = 0, plateRows = 0;
    for (int u = 0; u < W; ++u) plateColumns += s.d(u, 212) == MovingScene::kPlateDepthMm;
    for (int v = 0; v < H; ++v) plateRows += s.d(156, v) == MovingScene::kPlateDepthMm;
    EXPECT_NEAR(plateColumns, 600.0 * kFocal / 2000.0, 1.0);
    EXPECT_NEAR(plateRows, 600.0 * kFocal / 2000.0, 1.0);

    // Nothing measured in the border band; everything measured inside it.
    int zerosInside = 0;
    for (int v = 0; v < H; ++v) {
        for (int u = 0; u < W; ++u) {
            const bool border = u < 4 || v < 4 || u >= W - 4 || v >= H - 4;
            if (border) EXPECT_EQ(s.d(u, v), 0.0f) << u << "," << v;
            else zerosInside += s.d(u, v) == 0.0f;
        }
    }
    EXPECT_EQ(zerosInside, 0);
}

// The previews show infrared times "Intensity" / 65535, so at the default 100 a value of 655.35
// is white: the scene lies below it, textured everywhere, darker with distance.
TEST(MovingScene, InfraredIsTexturedWithinARealSensorsRange) {
    const Images s = render(40);
    const auto [low, high] = std::minmax_element(s.ir.begin(), s.ir.end());
    EXPECT_GT(*low, 0.0f);
    EXPECT_LT(*high, 655.35f);
    EXPECT_GT(*high, 0.9f * 655.35f);  // the plate's brightest texels, near white

    // Mean and spread of a patch: the wall (4 m) far from the plate, the plate (2 m), the floor
    // near the bottom edge (about 1.75 m).
    struct Patch {
        const char* what;
        int u0, v0, u1, v1;
        double minMean, maxMean, minSpread;
    };
    const Patch patches[] = {
        {"wall", 420, 20, 480, 60, 40, 90, 10},
        {"plate", 210, 190, 260, 230, 320, 580, 50},
        {"floor", 200, 400, 300, 420, 220, 480, 40},
    };
    for (const auto& p : patches) {
        double sum = 0, sum2 = 0;
        int n = 0;
        for (int v = p.v0; v < p.v1; ++v) {
            for (int u = p.u0; u < p.u1; ++u) {
                sum += s.i(u, v);
                sum2 += static_cast<double>(s.i(u, v)) * s.i(u, v);
                ++n;
            }
        }
        const double mean = sum / n;
        EXPECT_GT(mean, p.minMean) << p.what;
        EXPECT_LT(mean, p.maxMean) << p.what;
        EXPECT_GT(std::sqrt(sum2 / n - mean * mean), p.minSpread) << p.what;
    }
}

TEST(MovingScene, PlateSwingsByTwoPixelsPerSetCarryingItsTexture) {
    const struct {
        uint32_t sequence;
        int offset;
    } offsets[] = {{0, -100}, {1, -100}, {2, -98}, {100, 98}, {101, 100}, {102, 98}, {200, -98}, {201, -100}};
    for (const auto& c : offsets) EXPECT_EQ(MovingScene::plateOffsetPixels(c.sequence), c.offset) << c.sequence;
    for (uint32_t s = 1; s < 1000; ++s)
        EXPECT_EQ(std::abs(MovingScene::plateOffsetPixels(s + 1) - MovingScene::plateOffsetPixels(s)), 2) << s;

    const Images a = render(10), b = render(11), c = render(25);
    EXPECT_EQ(plateLeft(b) - plateLeft(a), 2);
    EXPECT_EQ(plateLeft(c) - plateLeft(a), 30);
    // The plate's infrared at set 11 is set 10's moved two pixels right, texel for texel.
    const int left = plateLeft(a);
    for (int v = 170; v < 255; v += 7)
        for (int u = left + 2; u < left + 100; ++u) ASSERT_EQ(b.i(u + 2, v), a.i(u, v)) << u << "," << v;
    // The background stays put where the plate is in neither frame.
    EXPECT_EQ(a.i(450, 212), b.i(450, 212));
}

TEST(MovingScene, DepthsOutsideTheConfiguredRangeReadZero) {
    const Images near = render(1, 2500.0f, 20000.0f);
    EXPECT_EQ(near.d(156, 212), 0.0f);                     // plate at 2 m
    EXPECT_FLOAT_EQ(near.d(400, 212), MovingScene::kWallDepthMm);
    const Images far = render(1, 500.0f, 3000.0f);
    EXPECT_EQ(far.d(400, 40), 0.0f);                        // wall at 4 m
    EXPECT_FLOAT_EQ(far.d(156, 212), MovingScene::kPlateDepthMm);
}

TEST(CounterScene, EveryValueIsTheSequenceNumber) {
    std::vector<float> ir(W * H, -1.0f), depth(W * H, -1.0f);
    SceneRenderer renderer(Scene::Counter);
    renderer.render(77, W, H, ir.data(), depth.data());
    EXPECT_TRUE(std::all_of(ir.begin(), ir.end(), [](float v) { return v == 77.0f; }));
    EXPECT_TRUE(std::all_of(depth.begin(), depth.end(), [](float v) { return v == 77.0f; }));
}
