// The easy camera without a context: its pose and matrices, and its mouse control through the
// kit's mouse events (orbit, zoom, pan, only inside the area it was begun with).
#include "ofEasyCam.h"
#include "ofEvents.h"
#include "vec_expect.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using drawtest::expectNear;
using drawtest::kTol;

const ofRectangle kArea(0, 0, 1024, 848);

// The camera as the 3D view sets it up, begun once so that it knows its area.
void setUp(ofEasyCam& cam) {
    cam.setupPerspective(false, 60, 0.1f, 1000);
    cam.setDistance(6);
    cam.setPosition(0, 0, 6);
    cam.lookAt({0, 0, 0}, {0, 1, 0});
    cam.begin(kArea);
    cam.end();
}

ofMouseEventArgs mouse(float x, float y, int button = OF_MOUSE_BUTTON_LEFT) {
    ofMouseEventArgs a;
    a.x = x;
    a.y = y;
    a.button = button;
    return a;
}

void drag(int button, float x0, float y0, float x1, float y1) {
    ofMouseEventArgs a = mouse(x0, y0, button);
    ofEvents().mousePressed.notify(a);
    // In steps, as the window reports a drag.
    for (int i = 1; i <= 4; ++i) {
        ofMouseEventArgs m = mouse(x0 + (x1 - x0) * i / 4.f, y0 + (y1 - y0) * i / 4.f, button);
        ofEvents().mouseDragged.notify(m);
    }
    ofMouseEventArgs r = mouse(x1, y1, button);
    ofEvents().mouseReleased.notify(r);
}

void scroll(float x, float y, float steps) {
    ofMouseEventArgs a = mouse(x, y, 0);
    a.scrollY = steps;
    ofEvents().mouseScrolled.notify(a);
}

TEST(EasyCam, SetUpLooksDownMinusZFromDistanceSix) {
    ofEasyCam cam;
    setUp(cam);
    expectNear(cam.getPosition(), {0, 0, 6}, "position");
    expectNear(cam.getLookAtDir(), {0, 0, -1}, "look");
    expectNear(cam.getUpDir(), {0, 1, 0}, "up");
    EXPECT_NEAR(cam.getDistance(), 6.f, kTol);
    EXPECT_EQ(cam.getControlArea(), kArea);
    expectNear(ofVec3f(1, 2, 3) * cam.getModelViewMatrix(), {1, 2, -3}, "view");
    // The origin at the area's centre; +y up on the image (smaller kit y).
    const ofVec3f o = cam.worldToScreen({0, 0, 0}, kArea);
    EXPECT_NEAR(o.x, 512.f, 1e-3f);
    EXPECT_NEAR(o.y, 424.f, 1e-3f);
    // At distance 6 with a vertical field of 60 degrees, y = 6 tan 30 is the top edge.
    EXPECT_NEAR(cam.worldToScreen({0, 6 * std::tan(float(M_PI) / 6), 0}, kArea).y, 0.f, 1e-2f);
    // The aspect ratio is the area's: x = 6 tan 30 * 1024 / 848 is the right edge.
    EXPECT_NEAR(cam.worldToScreen({6 * std::tan(float(M_PI) / 6) * 1024.f / 848.f, 0, 0}, kArea).x, 1024.f, 1e-2f);
}

TEST(EasyCam, ProjectionInAFrameBufferIsFlippedVertically) {
    ofEasyCam cam;
    setUp(cam);
    const ofMatrix4x4 screen = cam.getProjectionMatrix(1024, 848, false);
    const ofMatrix4x4 fbo = cam.getProjectionMatrix(1024, 848, true);
    const ofVec3f p(0.5f, 1.f, -3.f);
    const ofVec3f a = p * screen, b = p * fbo;
    EXPECT_NEAR(a.x, b.x, kTol);
    EXPECT_NEAR(a.y, -b.y, kTol);
    EXPECT_NEAR(a.z, b.z, kTol);
}

TEST(EasyCam, LeftDragOrbitsAroundTheTarget) {
    const struct {
        const char* name;
        float dx, dy;
        ofVec3f position;
    } cases[] = {
        // Half the area's width turns the scene by 90 degrees to the right: the camera goes to -x.
        {"right", 512, 0, {-6, 0, 0}},
        {"left", -512, 0, {6, 0, 0}},
        // Dragging down tips the scene's top toward the viewer: the camera rises.
        {"down", 0, 424, {0, 6, 0}},
        {"up", 0, -212, {0, -6 * std::sin(float(M_PI) / 4), 6 * std::cos(float(M_PI) / 4)}},
    };
    for (const auto& c : cases) {
        ofEasyCam cam;
        setUp(cam);
        drag(OF_MOUSE_BUTTON_LEFT, 500, 400, 500 + c.dx, 400 + c.dy);
        expectNear(cam.getPosition(), c.position, c.name);
        EXPECT_NEAR(cam.getDistance(), 6.f, kTol) << c.name;
        // Still looking at the origin.
        expectNear(cam.getLookAtDir(), -c.position / 6.f, c.name);
        const ofVec3f o = cam.worldToScreen({0, 0, 0}, kArea);
        EXPECT_NEAR(o.x, 512.f, 1e-2f) << c.name;
        EXPECT_NEAR(o.y, 424.f, 1e-2f) << c.name;
    }
}

TEST(EasyCam, WheelAndRightDragZoomAndNeverPassTheTarget) {
    const struct {
        const char* name;
        std::function<void()> act;
        float distance;
    } cases[] = {
        {"wheel away", [] { scroll(100, 100, 1); }, 6 * 0.9f},
        {"wheel toward", [] { scroll(100, 100, -2); }, 6 / 0.81f},
        {"wheel outside the area", [] { scroll(1100, 100, 1); }, 6},
        {"right drag up", [] { drag(OF_MOUSE_BUTTON_RIGHT, 500, 600, 500, 176); }, 6 * std::exp(-1.f)},
        {"right drag down", [] { drag(OF_MOUSE_BUTTON_RIGHT, 500, 100, 500, 524); }, 6 * std::exp(1.f)},
        {"many wheel steps", [] { for (int i = 0; i < 400; ++i) scroll(10, 10, 1); }, 6 * std::pow(0.9f, 400.f)},
    };
    for (const auto& c : cases) {
        ofEasyCam cam;
        setUp(cam);
        c.act();
        EXPECT_NEAR(cam.getDistance(), c.distance, c.distance * 1e-3f) << c.name;
        EXPECT_GT(cam.getPosition().z, 0.f) << c.name;
        expectNear(cam.getLookAtDir(), {0, 0, -1}, c.name);
    }
}

TEST(EasyCam, MiddleDragPansTheSceneWithTheCursor) {
    ofEasyCam cam;
    setUp(cam);
    drag(OF_MOUSE_BUTTON_MIDDLE, 500, 400, 560, 370);
    // The target and the camera move together, the origin follows the cursor.
    EXPECT_NEAR(cam.getDistance(), 6.f, kTol);
    const ofVec3f o = cam.worldToScreen({0, 0, 0}, kArea);
    EXPECT_NEAR(o.x, 512.f + 60.f, 1e-2f);
    EXPECT_NEAR(o.y, 424.f - 30.f, 1e-2f);
    expectNear(cam.getLookAtDir(), {0, 0, -1}, "look");
}

TEST(EasyCam, OnlyInsideItsAreaAndOnlyWhileEnabled) {
    ofEasyCam cam;
    setUp(cam);
    drag(OF_MOUSE_BUTTON_LEFT, 1100, 400, 1400, 400);  // begins right of the area
    drag(OF_MOUSE_BUTTON_LEFT, 500, -5, 800, -5);      // above it
    expectNear(cam.getPosition(), {0, 0, 6}, "outside");
    // A drag that began inside goes on when the cursor leaves the area.
    drag(OF_MOUSE_BUTTON_LEFT, 1000, 400, 1512, 400);
    expectNear(cam.getPosition(), {-6, 0, 0}, "leaving");
    cam.disableMouseInput();
    drag(OF_MOUSE_BUTTON_LEFT, 500, 400, 1012, 400);
    scroll(100, 100, 3);
    expectNear(cam.getPosition(), {-6, 0, 0}, "disabled");
    cam.enableMouseInput();
    scroll(100, 100, 1);
    EXPECT_NEAR(cam.getDistance(), 5.4f, 1e-3f);
    // A camera that was never begun has no area.
    ofEasyCam fresh;
    fresh.setPosition(0, 0, 6);
    drag(OF_MOUSE_BUTTON_LEFT, 0, 0, 300, 0);
    expectNear(fresh.getPosition(), {0, 0, 6}, "never begun");
}

TEST(EasyCam, ACameraThatIsGoneHearsNothing) {
    const size_t before = ofEvents().mousePressed.size();
    {
        auto cam = std::make_unique<ofEasyCam>();
        setUp(*cam);
        EXPECT_EQ(ofEvents().mousePressed.size(), before + 1);
    }
    EXPECT_EQ(ofEvents().mousePressed.size(), before);
    drag(OF_MOUSE_BUTTON_LEFT, 500, 400, 600, 400);
    scroll(100, 100, 1);
}

TEST(EasyCam, WindowButtonsReachItAsTheKitsButtons) {
    // GLFW numbers right 1 and middle 2; the kit (and the camera) left 0, middle 1, right 2.
    EXPECT_EQ(ofMouseButtonFromGLFW(GLFW_MOUSE_BUTTON_LEFT), OF_MOUSE_BUTTON_LEFT);
    EXPECT_EQ(ofMouseButtonFromGLFW(GLFW_MOUSE_BUTTON_RIGHT), OF_MOUSE_BUTTON_RIGHT);
    EXPECT_EQ(ofMouseButtonFromGLFW(GLFW_MOUSE_BUTTON_MIDDLE), OF_MOUSE_BUTTON_MIDDLE);
    EXPECT_EQ(ofMouseButtonFromGLFW(GLFW_MOUSE_BUTTON_4), GLFW_MOUSE_BUTTON_4);
}

TEST(EasyCam, LookAtKeepsTheOrientationWhenItHasNoDirection) {
    ofEasyCam cam;
    cam.setPosition(0, 6, 0);
    cam.lookAt({0, 0, 0}, {0, 0, -1});
    expectNear(cam.getLookAtDir(), {0, -1, 0}, "down");
    expectNear(cam.getUpDir(), {0, 0, -1}, "up");
    cam.lookAt({0, 6, 0});         // its own position
    cam.lookAt({0, 0, 0}, {0, 1, 0});  // up along the line of sight
    expectNear(cam.getLookAtDir(), {0, -1, 0}, "kept");
}

}  // namespace
