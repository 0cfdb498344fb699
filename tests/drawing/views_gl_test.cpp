// The application's views by pixels: the 3D view's axes and box following "Box Size" in the
// same frame, the top view's buffer kept and reallocated by size, its sender read back through
// the shared-memory receiver, a point's place and size in it, empty boxes and sizes below 1,
// and the views' GL objects released only with their context current.
#include "SpoutReceiver.h"
#include "appviews.h"
#include "draw_fixtures.h"
#include "field_fixture.h"
#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "test_support.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <unistd.h>

using drawtest::Field;
using drawtest::Vec4;

namespace {

// RGB bytes of a buffer's first colour texture, row 0 first.
ofPixels readBytes(const ofFbo& fbo) {
    ofPixels px;
    fbo.getTexture().readToPixels(px);
    return px;
}

std::array<int, 3> rgb(const ofPixels& px, int x, int y) {
    return {px.at(x, y, 0), px.at(x, y, 1), px.at(x, y, 2)};
}

// Brightest value of a channel over the pixel and its neighbours across a line.
int brightest(const ofPixels& px, int x, int y, int ch) {
    int best = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) best = std::max(best, int(px.at(x + dx, y + dy, ch)));
    return best;
}

std::array<int, 2> pixelOf(const ofVec3f& world) {
    const auto p = drawtest::presetPixel('z', {world.x, world.y, world.z}, 1024, 848);
    return {static_cast<int>(p[0]), static_cast<int>(p[1])};
}

TEST(ViewsGL, ViewShowsTheAxesAndTheBoxOutlineFollowingBoxSizeInTheSameFrame) {
    ofFbo viewFbo;
    ofEasyCam cam;
    setupView(viewFbo, cam);
    ASSERT_TRUE(viewFbo.isAllocated());
    EXPECT_EQ(viewFbo.getWidth(), 1024.f);
    EXPECT_EQ(viewFbo.getHeight(), 848.f);
    EXPECT_EQ(viewFbo.getSettings().numSamples, ofFbo::maxSamples());
    EXPECT_EQ(viewFbo.getSettings().colorFormats, std::vector<GLint>{GL_RGB8});
    EXPECT_TRUE(viewFbo.getSettings().useDepth);
    EXPECT_EQ(viewFbo.getSettings().minFilter, GL_LINEAR);

    const ofVec3f small(2, 1, 2), large(4, 2, 4);
    // A point on the top front edge of each box, off the y axis.
    const auto edge = [](const ofVec3f& b) { return pixelOf({b.x / 4, b.y, b.z / 2}); };
    int calls = 0;
    renderView(viewFbo, cam, small, [&] { ++calls; });
    const ofPixels a = readBytes(viewFbo);
    renderView(viewFbo, cam, large, [&] { ++calls; });
    const ofPixels b = readBytes(viewFbo);
    EXPECT_EQ(calls, 2);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_GT(brightest(a, edge(small)[0], edge(small)[1], ch), 100) << ch;
        EXPECT_LT(brightest(a, edge(large)[0], edge(large)[1], ch), 30) << ch;
        EXPECT_GT(brightest(b, edge(large)[0], edge(large)[1], ch), 100) << ch;
        EXPECT_LT(brightest(b, edge(small)[0], edge(small)[1], ch), 30) << ch;
    }
    // The box stands on y = 0: its bottom front corner.
    const auto corner = pixelOf({large.x / 2, 0, large.z / 2});
    EXPECT_GT(brightest(b, corner[0], corner[1], 1), 100);
    // Axes: +x red beyond the box, +y green, nothing along -x.
    // (Beyond where the box's bottom front edge ends on the image.)
    const auto xAxis = pixelOf({3.5f, 0, 0}), yAxis = pixelOf({0, 0.8f, 0}), minusX = pixelOf({-3.5f, 0, 0});
    EXPECT_GT(brightest(b, xAxis[0], xAxis[1], 0), 100);
    EXPECT_LT(brightest(b, xAxis[0], xAxis[1], 1), 30);
    EXPECT_GT(brightest(b, yAxis[0], yAxis[1], 1), 100);
    EXPECT_LT(brightest(b, yAxis[0], yAxis[1], 0), 30);
    EXPECT_EQ(brightest(b, minusX[0], minusX[1], 0), 0);
    // Black elsewhere; the camera's mouse area is the view.
    EXPECT_EQ(rgb(b, 900, 800), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(cam.getControlArea(), ofRectangle(0, 0, 1024, 848));
    EXPECT_EQ(drawtest::takeGLError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The sender's name is machine-wide: another process publishing it makes these tests moot.
bool topViewNameHeldElsewhere() {
    SpoutReceiver probe;
    return probe.open(appviews::kTopSenderName) && probe.info().ownerPid != static_cast<int32_t>(getpid());
}

class TopView : public ::testing::Test {
protected:
    void SetUp() override {
        if (topViewNameHeldElsewhere()) GTEST_SKIP() << "another process publishes " << appviews::kTopSenderName;
    }
    static void SetUpTestSuite() {
        field = Field::make([](int, int) { return 0.f; }, [](int x, int y) { return x == 9 && y == 9 ? 32768.f : 0.f; })
                    .release();
    }
    static void TearDownTestSuite() {
        delete field;
        field = nullptr;
    }
    void placePoint(const ofVec3f& world) {
        field->setPositions([&](int x, int y) {
            return x == 9 && y == 9 ? Vec4{world.x, world.y, world.z, 1} : Vec4{0, 0, 0, 1};
        });
    }
    void render(bool on, const ofVec3f& box, int w, int h, int pointSize) {
        renderTopView(on, topFbo, topOrtho, topView, topSender, box, w, h, pointSize, [] { field->flow->draw3d(); });
    }
    static Field* field;
    ofFbo topFbo;
    ofMatrix4x4 topOrtho, topView;
    std::shared_ptr<SpoutLib::Sender> topSender;
};
Field* TopView::field = nullptr;

TEST_F(TopView, BufferIsKeptByItsSizeAndItsSenderFollowsTheSize) {
    // Off the centre, where the rejected pixels' points (at the origin) are drawn over it.
    placePoint({1, 1, 1});
    render(true, {8, 5, 8}, 640, 320, 5);
    ASSERT_TRUE(topFbo.isAllocated());
    EXPECT_EQ(topFbo.getWidth(), 640.f);
    EXPECT_EQ(topFbo.getHeight(), 320.f);
    EXPECT_EQ(topFbo.getSettings().colorFormats, std::vector<GLint>{GL_RGB8});
    EXPECT_FALSE(topFbo.getSettings().useDepth);
    EXPECT_EQ(topFbo.getSettings().numSamples, 0);
    const GLuint fbo = topFbo.getId(), texture = topFbo.getTexture().getTextureData().textureID;
    ASSERT_TRUE(topSender);
    for (int frame = 0; frame < 3; ++frame) render(true, {8, 5, 8}, 640, 320, 5);
    EXPECT_EQ(topFbo.getId(), fbo);
    EXPECT_EQ(topFbo.getTexture().getTextureData().textureID, texture);

    SpoutReceiver receiver;
    ASSERT_TRUE(receiver.open(appviews::kTopSenderName));
    SpoutSenderInfo info = receiver.info();
    EXPECT_EQ(info.width, 640u);
    EXPECT_EQ(info.height, 320u);
    EXPECT_EQ(info.format, 87u);
    std::vector<uint8_t> frame;
    uint64_t number = 0;
    ASSERT_TRUE(receiver.readFrame(frame, number));
    // The point, white, in the published picture (4 bytes a pixel), black around it.
    EXPECT_EQ(frame[static_cast<size_t>(200 * info.rowStride + 400 * 4 + 1)], 255);
    EXPECT_EQ(frame[static_cast<size_t>(200 * info.rowStride + 410 * 4 + 1)], 0);
    receiver.close();

    // Another width: a new buffer, and the sender made again at the new size.
    render(true, {8, 5, 8}, 500, 320, 5);
    EXPECT_EQ(topFbo.getWidth(), 500.f);
    ASSERT_TRUE(receiver.open(appviews::kTopSenderName));
    info = receiver.info();
    EXPECT_EQ(info.width, 500u);
    EXPECT_EQ(info.height, 320u);
    EXPECT_EQ(info.format, 87u);
    receiver.close();

    // Off: the sender goes, the buffer stays; on again: the sender comes back, the buffer is reused.
    const GLuint kept = topFbo.getId();
    render(false, {8, 5, 8}, 500, 320, 5);
    EXPECT_FALSE(topSender);
    EXPECT_FALSE(receiver.open(appviews::kTopSenderName));
    EXPECT_EQ(topFbo.getId(), kept);
    render(true, {8, 5, 8}, 500, 320, 5);
    EXPECT_TRUE(topSender);
    EXPECT_EQ(topFbo.getId(), kept);
    EXPECT_TRUE(receiver.open(appviews::kTopSenderName));
}

TEST_F(TopView, PointsPlaceAndSize) {
    const struct {
        const char* name;
        ofVec3f box;
        int w, h, size;
        float px, py;  // the point's centre in the picture, in pixels
        float y;       // its height
        int firstX, lastX, firstY, lastY;  // lit pixels
    } cases[] = {
        {"odd size", {8, 5, 8}, 320, 320, 5, 200.5f, 120.5f, 2, 198, 202, 118, 122},
        {"even size", {4, 5, 8}, 640, 320, 4, 160, 240, 4, 158, 161, 238, 241},
        {"one pixel", {8, 5, 8}, 320, 320, 1, 30.5f, 290.5f, 0.5f, 30, 30, 290, 290},
        {"mirrored x", {-8, 5, 8}, 320, 320, 1, 200.5f, 120.5f, 2, 119, 119, 120, 120},
        {"above the box", {8, 5, 8}, 320, 320, 5, 200.5f, 120.5f, 5.5f, 1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        const float bx = std::fabs(c.box.x);
        placePoint({c.px / c.w * bx - bx / 2, c.y, c.py / c.h * c.box.z - c.box.z / 2});
        render(true, c.box, c.w, c.h, c.size);
        const ofPixels px = readBytes(topFbo);
        ASSERT_EQ(px.getWidth(), static_cast<size_t>(c.w));
        int lit = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                if (px.at(x, y, 0) == 0) continue;
                ++lit;
                EXPECT_TRUE(x >= c.firstX && x <= c.lastX && y >= c.firstY && y <= c.lastY)
                    << c.name << ": lit at " << x << ", " << y;
                EXPECT_EQ(rgb(px, x, y), (std::array<int, 3>{255, 255, 255})) << c.name;
            }
        EXPECT_EQ(lit, std::max(0, c.lastX - c.firstX + 1) * std::max(0, c.lastY - c.firstY + 1)) << c.name;
    }
}

TEST_F(TopView, EmptyBoxesAndSizesBelowOneCostNoMatrixGlErrorOrLogLine) {
    placePoint({0.5f, 0.5f, 0.5f});  // where identity matrices would show it
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        ofVec3f box;
        int w, h;
        bool allocated;
    } cases[] = {
        {"no width", {0, 5, 8}, 320, 320, true},  {"no height", {8, 0, 8}, 320, 320, true},
        {"no depth", {8, 5, 0}, 320, 320, true},  {"not a number", {nan, 5, 8}, 320, 320, true},
        {"Orth. W 0", {8, 5, 8}, 0, 320, false},   {"Orth. H -5", {8, 5, 8}, 320, -5, false},
    };
    for (const auto& c : cases) {
        ofFbo fresh;
        std::shared_ptr<SpoutLib::Sender> sender;
        ofMatrix4x4 ortho, view;
        const auto out = testsupport::captureOutput([&] {
            for (int frame = 0; frame < 3; ++frame)
                renderTopView(true, fresh, ortho, view, sender, c.box, c.w, c.h, 5, [] { field->flow->draw3d(); });
        });
        // Only the sender's line when it is made, once.
        EXPECT_EQ(out.out, c.allocated ? "[SpoutLib::Sender] 'VantrelTopView' is created\n" : "") << c.name;
        EXPECT_EQ(out.err, "") << c.name;
        EXPECT_EQ(drawtest::takeGLError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
        EXPECT_FALSE(ortho.isNaN()) << c.name;
        EXPECT_FALSE(view.isNaN()) << c.name;
        EXPECT_EQ(fresh.isAllocated(), c.allocated) << c.name;
        if (!c.allocated) {
            EXPECT_FALSE(sender) << c.name;
            continue;
        }
        EXPECT_TRUE(sender) << c.name;
        const ofPixels px = readBytes(fresh);
        for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], 0) << c.name;
    }
    // The 3D view with an empty box draws without error as well.
    ofFbo viewFbo;
    ofEasyCam cam;
    setupView(viewFbo, cam);
    const auto out = testsupport::captureOutput([&] { renderView(viewFbo, cam, {0, 0, 8}, {}); });
    EXPECT_EQ(out.out + out.err, "");
    EXPECT_EQ(drawtest::takeGLError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The top view through a sender of its own name, which no other process holds.
class TopViewOwnSender : public TopView {
protected:
    void SetUp() override { topSender = std::make_shared<SpoutLib::Sender>("VantrelTopViewPointSize"); }
};

// A "Top Point Size" below 1 from a settings file: points of one pixel, no GL error each frame.
TEST_F(TopViewOwnSender, PointSizesBelowOneDrawOnePixelWithoutGlError) {
    drawtest::takeGLError();
    for (int size : {0, -3}) {
        placePoint({200.5f / 320 * 8 - 4, 2, 120.5f / 320 * 8 - 4});
        render(true, {8, 5, 8}, 320, 320, size);
        EXPECT_EQ(drawtest::takeGLError(), static_cast<GLenum>(GL_NO_ERROR)) << size;
        const ofPixels px = readBytes(topFbo);
        int lit = 0;
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 320; ++x) lit += px.at(x, y, 0) != 0;
        EXPECT_EQ(lit, 1) << size;
        EXPECT_NE(px.at(200, 120, 0), 0) << size;
    }
}

TEST(ViewsGL, BuffersAreReleasedWithTheirContextAndTouchNoGLWithoutIt) {
    GLFWwindow* window = glfwGetCurrentContext();
    ASSERT_NE(window, nullptr);
    GLuint ids[2] = {0, 0};
    {
        ofFbo viewFbo, topFbo;
        ofEasyCam cam;
        setupView(viewFbo, cam);
        ofMatrix4x4 o, v;
        std::shared_ptr<SpoutLib::Sender> sender;
        renderTopView(true, topFbo, o, v, sender, {8, 5, 8}, 64, 32, 5, {});
        ids[0] = viewFbo.getId();
        ids[1] = topFbo.getId();
    }
    for (GLuint id : ids) EXPECT_FALSE(glIsFramebuffer(id)) << id;

    {
        ofFbo viewFbo, topFbo;
        ofEasyCam cam;
        setupView(viewFbo, cam);
        ofMatrix4x4 o, v;
        auto sender = std::make_shared<SpoutLib::Sender>("VantrelTopViewRelease");
        renderTopView(true, topFbo, o, v, sender, {8, 5, 8}, 64, 32, 5, {});
        ids[0] = viewFbo.getId();
        ids[1] = topFbo.getId();
        glfwMakeContextCurrent(nullptr);  // the context is gone for them
    }
    glfwMakeContextCurrent(window);
    // Nothing was deleted in another context's name; the buffers are still there to delete.
    for (GLuint id : ids) {
        EXPECT_TRUE(glIsFramebuffer(id)) << id;
        glDeleteFramebuffers(1, &id);
    }
    EXPECT_EQ(drawtest::takeGLError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
