// The application's views without a context: the camera set-up and presets, and the top
// view's matrices for ordinary, mirrored and empty boxes.
#include "appviews.h"
#include "ofEvents.h"
#include "vec_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using drawtest::expectNear;
using drawtest::kTol;

// setupCamera leaves the camera 6 units out on +z, looking at the origin with +y up. The field of
// view and far clip are compared exactly, but the near clip only to within a few float steps.
TEST(AppViews, CameraSetUp) {
    ofEasyCam cam;
    setupCamera(cam);
    EXPECT_EQ(cam.getFov(), 60.f);
    EXPECT_FLOAT_EQ(cam.getNearClip(), 0.1f);
    EXPECT_EQ(cam.getFarClip(), 1000.f);
    EXPECT_FALSE(cam.isVFlipped());
    expectNear(cam.getPosition(), {0, 0, 6}, "position");
    expectNear(cam.getLookAtDir(), {0, 0, -1}, "look");
    expectNear(cam.getUpDir(), {0, 1, 0}, "up");
    EXPECT_NEAR(cam.getDistance(), 6.f, kTol);
}

// Either case of x, y or z selects the same preset. The y preset looks straight down, so its up
// direction is -z rather than +y, which would lie along the line of sight.
TEST(AppViews, PresetsPutTheCameraAtSixOnTheirAxisLookingAtTheOrigin) {
    const struct {
        char key;
        ofVec3f position, up;
    } cases[] = {
        {'x', {6, 0, 0}, {0, 1, 0}}, {'y', {0, 6, 0}, {0, 0, -1}}, {'z', {0, 0, 6}, {0, 1, 0}},
        {'X', {6, 0, 0}, {0, 1, 0}}, {'Y', {0, 6, 0}, {0, 0, -1}}, {'Z', {0, 0, 6}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        ofEasyCam cam;
        setupCamera(cam);
        // Wherever the mouse took it before: orbited, zoomed and panned.
        cam.begin(ofRectangle(0, 0, 1024, 848));
        cam.end();
        // Each button presses, drags from (300, 300) to (420, 350) and releases, all inside the
        // rectangle given to begin() just before.
        for (int button : {OF_MOUSE_BUTTON_LEFT, OF_MOUSE_BUTTON_RIGHT, OF_MOUSE_BUTTON_MIDDLE}) {
            ofMouseEventArgs a;
            a.x = 300;
            a.y = 300;
            a.button = button;
            ofEvents().mousePressed.notify(a);
            a.x = 420;
            a.y = 350;
            ofEvents().mouseDragged.notify(a);
            ofEvents().mouseReleased.notify(a);
        }
        // The camera's target must already be off the origin here, so the check below shows that
        // the preset puts it back rather than leaving it where it was.
        ASSERT_GT(cam.getTarget().length(), 0.f);
        const std::string name(1, c.key);
        EXPECT_TRUE(applyCameraPreset(cam, c.key)) << name;
        expectNear(cam.getPosition(), c.position, name);
        // Each preset looks from its position straight at the origin, so the expected direction is
        // the position over its length 6, negated: for 'y', (0, 6, 0) gives (0, -1, 0).
        expectNear(cam.getLookAtDir(), -c.position / 6.f, name);
        expectNear(cam.getUpDir(), c.up, name);
        expectNear(cam.getTarget(), {0, 0, 0}, name);
        EXPECT_NEAR(cam.getDistance(), 6.f, kTol) << name;
    }
    // A key outside the presets returns false and leaves the camera where setupCamera put it.
    ofEasyCam cam;
    setupCamera(cam);
    EXPECT_FALSE(applyCameraPreset(cam, 'w'));
    expectNear(cam.getPosition(), {0, 0, 6}, "other key");
}

TEST(AppViews, TopViewMatricesLookDownTheBox) {
    const struct {
        const char* name;
        ofVec3f box, world;
        ofVec3f ndc;  // -1 in y is the image's first row: the box's far (-z) side
    } cases[] = {
        {"centre of the floor", {8, 5, 8}, {0, 0, 0}, {0, 0, 1}},
        {"far left corner of the top", {8, 5, 8}, {-4, 5, -4}, {-1, -1, -1}},
        {"near right corner of the floor", {8, 5, 8}, {4, 0, 4}, {1, 1, 1}},
        {"half way up", {4, 2, 6}, {1, 1, 1.5f}, {0.5f, 0.5f, 0}},
        {"mirrored in x", {-8, 5, 8}, {2, 0, 0}, {-0.5f, 0, 1}},
        {"mirrored in z", {8, 5, -8}, {0, 0, 2}, {0, -0.5f, 1}},
    };
    // Points multiply as row vectors, world * view * ortho, and both groupings must agree. For box
    // (8, 5, 8), x = -4 over the half width 4 gives -1, z = -4 gives -1, and the top y = 5 gives
    // depth -1. For box (4, 2, 6) and point (1, 1, 1.5): 1 / 2 = 0.5, 1.5 / 3 = 0.5, and y = 1 is
    // the middle of 0..2, so depth 0. A negative size flips its axis.
    for (const auto& c : cases) {
        ofMatrix4x4 ortho, view;
        EXPECT_TRUE(makeTopViewMatrices(c.box, ortho, view)) << c.name;
        expectNear(c.world * view * ortho, c.ndc, c.name);
        expectNear(c.world * (view * ortho), c.ndc, c.name);
    }
    // Zero, NaN, infinite and subnormal sizes (denorm_min times 1000 is still below the smallest
    // normal float), including a negative one, each count as an empty box.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float subnormal = std::numeric_limits<float>::denorm_min() * 1000.f;
    const ofVec3f empty[] = {{0, 5, 8},         {8, 0, 8},         {8, 5, 0},        {0, 0, 0},
                             {nan, 5, 8},       {8, INFINITY, 8},  {subnormal, 5, 8}, {8, subnormal, 8},
                             {8, 5, -subnormal}};
    for (const ofVec3f& box : empty) {
        // Both matrices start as a scale by 2, so the checks can tell that a refused box resets
        // them to identity rather than leaving them untouched.
        ofMatrix4x4 ortho = ofMatrix4x4::newScaleMatrix({2, 2, 2}), view = ortho;
        EXPECT_FALSE(makeTopViewMatrices(box, ortho, view)) << box;
        EXPECT_EQ(ortho, ofMatrix4x4()) << box;
        EXPECT_EQ(view, ofMatrix4x4()) << box;
    }
}

}  // namespace
