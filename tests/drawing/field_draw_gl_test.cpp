// The motion field's drawing by pixels: the infrared previews and the flow colour map in their
// rectangles, nothing before the optical flow's first update (panel included), the point cloud
// at the projected pixels of the camera presets, the arrows' colours, the arrows that are not
// drawn, and the depth clear between point cloud and arrows.
#include "appviews.h"
#include "draw_fixtures.h"
#include "field_fixture.h"
#include "ofGraphics.h"
#include "ofxPanel.h"

#include <libfreenect2/virtual_bus.h>

#include <gtest/gtest.h>

#include <cmath>

using drawtest::at;
using drawtest::Field;
using drawtest::kH;
using drawtest::kW;
using drawtest::Vec4;

namespace {

constexpr float kPi = 3.141592265f;  // the colour map's own constant

// The colour map of a flow as the previews promise it, in double precision: hue from -dy times
// the unsigned angle, saturation length / 50 (not clamped), and white for no flow.
std::array<double, 3> flowColour(double vx, double vy) {
    const double n = std::sqrt(vx * vx + vy * vy);
    if (n == 0.0) return {1, 1, 1};
    const double dx = vx / n, dy = vy / n;
    const double hue = -dy * std::acos(std::max(-1.0, std::min(1.0, dx))) / (2.0 * kPi);
    const double s = n / 50.0;
    std::array<double, 3> c{};
    const double k[3] = {1.0, 2.0 / 3.0, 1.0 / 3.0};
    for (int i = 0; i < 3; ++i) {
        const double f = hue + k[i] - std::floor(hue + k[i]);
        const double p = std::fabs(f * 6.0 - 3.0);
        c[i] = 1.0 + (std::min(1.0, std::max(0.0, p - 1.0)) - 1.0) * s;
    }
    return c;
}

class FieldDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        field = Field::make([](int, int) { return 400.f; }, [](int, int) { return 200.f; }).release();
    }
    static void TearDownTestSuite() {
        delete field;
        field = nullptr;
    }
    void SetUp() override {
        KinectOpticalFlow& k = *field->flow;
        k.intensity = 100.f;
        k.pointCloud = true;
        k.velocityArrow = false;
        k.velocityMap = true;
        ofSetColor(255);
        ofDisableAlphaBlending();
    }
    static Field* field;
};
Field* FieldDraw::field = nullptr;

// The screen's kit coordinates in a frame buffer as wide as the previews' column needs.
ofFloatPixels drawPreviews(KinectOpticalFlow& k) {
    ofFbo fbo = drawtest::makeTarget(1280, 848);
    fbo.begin();
    ofClear(0, 0, 0, 0);
    k.draw();
    fbo.end();
    return drawtest::read(fbo);
}

TEST_F(FieldDraw, PreviewsShowBothFramesAtTheGainAndTheFlowMapInTheirRectangles) {
    KinectOpticalFlow& k = *field->flow;
    field->setFlow([](int, int) { return std::array<float, 2>{50, 0}; });  // full red
    const struct {
        float intensity;
        bool map;
    } cases[] = {{100, true}, {0, true}, {50, false}, {256, true}};
    for (const auto& c : cases) {
        k.intensity = c.intensity;
        k.velocityMap = c.map;
        ofSetColor(10, 20, 30);
        ofEnableAlphaBlending();
        const ofFloatPixels px = drawPreviews(k);
        EXPECT_FALSE(ofGetAlphaBlending());
        EXPECT_EQ(ofGetColor(), (std::array<float, 4>{1, 1, 1, 1}));
        const float current = 200.f * c.intensity / 65535.f, previous = 400.f * c.intensity / 65535.f;
        const float tol = 1e-5f * std::max(1.f, previous);
        // Corners and middle of each rectangle, and the pixels just outside.
        for (int x : {1024, 1150, 1279})
            for (int y : {0, 100, 211}) {
                EXPECT_NEAR(at(px, x, y)[0], current, tol) << c.intensity << " at " << x << ", " << y;
                EXPECT_NEAR(at(px, x, y)[2], current, tol);
                EXPECT_NEAR(at(px, x, y + 212)[1], previous, tol) << c.intensity << " at " << x << ", " << y + 212;
                EXPECT_EQ(at(px, x, y + 212)[3], 1.f);
                const Vec4 map = at(px, x, y + 424);
                const Vec4 expect = c.map ? Vec4{1, 0, 0, 1} : Vec4{0, 0, 0, 0};
                for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(map[ch], expect[ch], 1e-5f) << x << ", " << y + 424;
            }
        EXPECT_EQ(at(px, 1023, 100)[3], 0.f);
        EXPECT_EQ(at(px, 1023, 500)[3], 0.f);
    }
}

TEST_F(FieldDraw, FlowColourTable) {
    KinectOpticalFlow& k = *field->flow;
    // Each flow in a 2 x 2 block, so the half-size map shows it in one pixel at (1024 + i, 424).
    const std::array<float, 2> flows[] = {
        {50, 0}, {-50, 0}, {0, 50}, {0, -50}, {25, 0}, {30, 40}, {-3, 4}, {0, 0}, {100, 0}, {0.5f, -0.25f}, {-20, -20},
    };
    const int n = static_cast<int>(sizeof(flows) / sizeof(flows[0]));
    field->setFlow([&](int x, int y) {
        const int i = x / 2;
        return y < 2 && i < n ? flows[i] : std::array<float, 2>{0, 0};
    });
    const ofFloatPixels px = drawPreviews(k);
    for (int i = 0; i < n; ++i) {
        const auto expect = flowColour(flows[i][0], flows[i][1]);
        const Vec4 got = at(px, 1024 + i, 424);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(got[ch], expect[ch], 2e-4) << "flow " << flows[i][0] << ", " << flows[i][1] << " channel " << ch;
    }
    // By name: +x and -x red, +y violet (hue 0.75), -y yellow-green (hue 0.25), none white.
    EXPECT_NEAR(at(px, 1024 + 1, 424)[0], 1.f, 1e-5f);
    EXPECT_NEAR(at(px, 1024 + 1, 424)[1], 0.f, 1e-5f);
    EXPECT_NEAR(at(px, 1024 + 2, 424)[0], 0.5f, 1e-4f);
    EXPECT_NEAR(at(px, 1024 + 2, 424)[2], 1.f, 1e-5f);
    EXPECT_NEAR(at(px, 1024 + 3, 424)[1], 1.f, 1e-5f);
    EXPECT_NEAR(at(px, 1024 + 3, 424)[2], 0.f, 1e-5f);
    EXPECT_EQ(at(px, 1024 + 7, 424), (Vec4{1, 1, 1, 1}));
    // Beyond 50 pixels the saturation extrapolates (a float target keeps it).
    EXPECT_NEAR(at(px, 1024 + 8, 424)[1], -1.f, 1e-4f);
}

TEST_F(FieldDraw, NothingBeforeTheOpticalFlowsFirstUpdatePanelIncluded) {
    // An object of its own, set up but never updated.
    libfreenect2::VirtualBus::instance().configure("000000000002:no-frames");
    KinectOpticalFlow fresh(0);
    fresh.setup();
    ASSERT_FALSE(fresh.opticalFlow.initialized);
    ofInputLayer* panels = ofxGui::getInputLayer();
    ASSERT_NE(panels, nullptr);

    ofFbo fbo = drawtest::makeTarget(1280, 848, GL_RGBA32F, true);
    fbo.begin();
    ofClear(0, 0, 0, 0);
    panels->beginFrame();
    fresh.draw();
    ofEasyCam cam;
    setupCamera(cam);
    cam.begin();
    fresh.draw3d();
    cam.end();
    panels->endFrame();
    fbo.end();
    EXPECT_EQ(fresh.gui.getHeight(), 0.f);
    const ofFloatPixels px = drawtest::read(fbo);
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], 0.f) << "value " << i;

    // Once the flow has run, the panel is drawn too.
    panels->beginFrame();
    field->flow->draw();
    panels->endFrame();
    EXPECT_GT(field->flow->gui.getHeight(), 0.f);
}

// Renders draw3d through a camera preset into a 1024 x 848 float view with depth.
ofFloatPixels drawThroughPreset(KinectOpticalFlow& k, char preset, float pointSize,
                                const std::function<void()>& before = {}) {
    ofFbo fbo = drawtest::makeTarget(1024, 848, GL_RGBA32F, true);
    ofEasyCam cam;
    setupCamera(cam);
    applyCameraPreset(cam, preset);
    fbo.begin(false);
    ofClear(0, 0, 0, 255);
    cam.begin();
    glPointSize(pointSize);
    if (before) before();
    k.draw3d();
    cam.end();
    fbo.end();
    EXPECT_TRUE(ofGetFill());
    EXPECT_FALSE(ofGetDepthTest());
    return drawtest::read(fbo);
}

TEST_F(FieldDraw, PointCloudLandsAtTheProjectedPixelsOfEachPresetGreyByInfrared) {
    KinectOpticalFlow& k = *field->flow;
    k.intensity = 1.f;  // grey = infrared / 65535
    const struct {
        int px, py;  // depth pixel
        std::array<float, 3> world;
        float ir;
    } points[] = {
        {10, 20, {1.f, 0.5f, -1.f}, 8192},
        {300, 100, {-1.5f, 1.2f, 0.75f}, 16384},
        {511, 423, {0.25f, -0.8f, 1.5f}, 32768},
        {0, 0, {2.f, 2.f, 2.f}, 49152},
    };
    const auto irAt = [&](int x, int y) {
        for (const auto& p : points)
            if (p.px == x && p.py == y) return p.ir;
        return 0.f;
    };
    field->setFrames(irAt, irAt);
    field->setPositions([&](int x, int y) {
        for (const auto& p : points)
            if (p.px == x && p.py == y) return Vec4{p.world[0], p.world[1], p.world[2], 1};
        return Vec4{0, 0, 0, 1};
    });
    for (char preset : {'x', 'y', 'z'}) {
        const ofFloatPixels px = drawThroughPreset(k, preset, 3.f);
        for (const auto& p : points) {
            const auto s = drawtest::presetPixel(preset, p.world, 1024, 848);
            const int x = static_cast<int>(std::floor(s[0])), y = static_cast<int>(std::floor(s[1]));
            ASSERT_TRUE(x > 2 && y > 2 && x < 1021 && y < 845) << preset << ": fixture point off the view";
            const Vec4 c = at(px, x, y);
            EXPECT_NEAR(c[0], p.ir / 65535.f, 1e-4f) << preset << " point " << p.px << ", " << p.py;
            EXPECT_NEAR(c[1], p.ir / 65535.f, 1e-4f);
            EXPECT_NEAR(c[2], p.ir / 65535.f, 1e-4f);
            EXPECT_EQ(at(px, x + 6, y)[0], 0.f) << preset;  // a 3-pixel point ends before
        }
    }
    // "Intensity" 0: black points.
    k.intensity = 0.f;
    const ofFloatPixels dark = drawThroughPreset(k, 'z', 3.f);
    for (size_t i = 0; i < dark.size(); i += 4) ASSERT_EQ(dark[i], 0.f);
    field->setFrames([](int, int) { return 400.f; }, [](int, int) { return 200.f; });
}

TEST_F(FieldDraw, ArrowsRunRedToGreenFromThePointToThePointPlusItsVelocity) {
    KinectOpticalFlow& k = *field->flow;
    k.pointCloud = false;
    k.velocityArrow = true;
    // One arrow one metre before the camera at +z: 0.2 m to the right, about 4 pixels wide.
    field->setPositions([](int x, int y) { return x == 5 && y == 5 ? Vec4{-0.1f, 0.2f, 5, 1} : Vec4{0, 0, 0, 1}; });
    field->setVelocities([](int, int) { return Vec4{0.2f, 0, 0, 1}; });
    const ofFloatPixels px = drawThroughPreset(k, 'z', 1.f);
    const auto tail = drawtest::presetPixel('z', {-0.1f, 0.2f, 5}, 1024, 848);
    const auto head = drawtest::presetPixel('z', {0.1f, 0.2f, 5}, 1024, 848);
    const int row = static_cast<int>(std::floor(tail[1]));
    const struct {
        float along;
        float red, green;
    } cases[] = {{0.03f, 0.97f, 0.03f}, {0.5f, 0.5f, 0.5f}, {0.97f, 0.03f, 0.97f}};
    for (const auto& c : cases) {
        const int x = static_cast<int>(tail[0] + c.along * (head[0] - tail[0]));
        const Vec4 got = at(px, x, row);
        EXPECT_NEAR(got[0], c.red, 0.03f) << c.along;
        EXPECT_NEAR(got[1], c.green, 0.03f) << c.along;
        EXPECT_EQ(got[2], 0.f);
    }
    // 5 mm wide at one metre: about 3.7 pixels across; nothing 4 pixels off the line.
    const int mid = static_cast<int>((tail[0] + head[0]) * 0.5f);
    EXPECT_GT(at(px, mid, row - 1)[0] + at(px, mid, row + 1)[0], 0.5f);
    EXPECT_EQ(at(px, mid, row - 4)[0], 0.f);
    EXPECT_EQ(at(px, mid, row + 4)[0], 0.f);
    EXPECT_EQ(at(px, static_cast<int>(tail[0]) - 4, row)[0], 0.f);
    EXPECT_EQ(at(px, static_cast<int>(head[0]) + 4, row)[1], 0.f);
}

TEST_F(FieldDraw, NoArrowForRejectedPixelsOrWithoutAWidthDirection) {
    KinectOpticalFlow& k = *field->flow;
    k.pointCloud = false;
    k.velocityArrow = true;
    const struct {
        const char* name;
        Vec4 position, velocity;
        GLuint primitives;
    } cases[] = {
        {"moving", {0.3f, 0.2f, 1, 1}, {0.1f, 0, 0, 1}, 2},
        {"rejected", {0, 0, 0, 1}, {0.1f, 0, 0, 1}, 0},
        {"still", {0.3f, 0.2f, 1, 1}, {0, 0, 0, 1}, 0},
        {"along the line of sight", {0, 0, 1, 1}, {0, 0, 0.5f, 1}, 0},
    };
    ofEasyCam cam;
    setupCamera(cam);  // at +z: the line of sight to (0, 0, 1) is the z axis
    ofFbo fbo = drawtest::makeTarget(64, 64, GL_RGBA32F, true);
    for (const auto& c : cases) {
        // One pixel of the case; every other pixel rejected.
        field->setPositions([&](int x, int y) { return x == 7 && y == 3 ? c.position : Vec4{0, 0, 0, 1}; });
        field->setVelocities([&](int, int) { return c.velocity; });
        fbo.begin(false);
        ofClear(0, 0, 0, 255);
        cam.begin();
        const GLuint n = drawtest::primitivesGenerated([&] { k.draw3d(); });
        cam.end();
        fbo.end();
        EXPECT_EQ(n, c.primitives) << c.name;
        // No point in the picture is not a number.
        const ofFloatPixels px = drawtest::read(fbo);
        for (size_t i = 0; i < px.size(); ++i) ASSERT_FALSE(std::isnan(px[i])) << c.name;
    }
}

TEST_F(FieldDraw, DepthIsClearedBetweenThePointCloudAndTheArrows) {
    KinectOpticalFlow& k = *field->flow;
    k.intensity = 1.f;
    field->setFrames([](int, int) { return 0.f; }, [](int x, int y) { return x == 1 && y == 1 ? 32768.f : 0.f; });
    // A large grey point one metre before the camera covers the middle of an arrow two metres away.
    field->setPositions([](int x, int y) {
        if (x == 1 && y == 1) return Vec4{0, 0.03f, 5, 1};
        if (x == 2 && y == 1) return Vec4{-0.2f, 0.06f, 4, 1};
        return Vec4{0, 0, 0, 1};
    });
    field->setVelocities([](int x, int y) { return x == 2 && y == 1 ? Vec4{0.4f, 0, 0, 1} : Vec4{0, 0, 0, 1}; });
    const auto centre = drawtest::presetPixel('z', {0, 0.03f, 5}, 1024, 848);
    const int cx = static_cast<int>(centre[0]), cy = static_cast<int>(centre[1]);
    const struct {
        bool cloud, arrows;
        Vec4 expect;
    } cases[] = {
        {true, false, {0.5f, 0.5f, 0.5f, 1}},  // the point alone
        {true, true, {0.5f, 0.5f, 0.f, 1}},    // the arrow's middle over it, though farther
    };
    for (const auto& c : cases) {
        k.pointCloud = c.cloud;
        k.velocityArrow = c.arrows;
        const ofFloatPixels px = drawThroughPreset(k, 'z', 15.f);
        const Vec4 got = at(px, cx, cy);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], c.expect[ch], 0.02f) << c.cloud << c.arrows << ch;
    }
    // With both off the depth buffer is still cleared: a far box drawn after it shows over a
    // near one drawn before.
    k.pointCloud = false;
    k.velocityArrow = false;
    ofFbo fbo = drawtest::makeTarget(32, 32, GL_RGBA32F, true);
    fbo.begin(false);
    ofClear(0, 0, 0, 255);
    ofSetMatrixMode(OF_MATRIX_PROJECTION);
    ofLoadMatrix(ofMatrix4x4::newOrthoMatrix(-1, 1, -1, 1, -10, 10));
    ofSetMatrixMode(OF_MATRIX_MODELVIEW);
    ofLoadIdentityMatrix();
    ofEnableDepthTest();
    ofSetColor(255, 0, 0);
    ofDrawBox({0, 0, 1}, 1, 1, 0.1f);
    k.draw3d();
    ofEnableDepthTest();
    ofSetColor(0, 255, 0);
    ofDrawBox({0, 0, -1}, 1, 1, 0.1f);
    ofDisableDepthTest();
    fbo.end();
    ofSetColor(255);
    EXPECT_EQ(at(drawtest::read(fbo), 16, 16), (Vec4{0, 1, 0, 1}));
    field->setFrames([](int, int) { return 400.f; }, [](int, int) { return 200.f; });
}

}  // namespace
