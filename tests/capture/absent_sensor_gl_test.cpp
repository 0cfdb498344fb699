// The capture wrapper on a serial that no sensor has, with every pipeline type; with either
// driver (a real one with no sensor attached), so nothing here needs the virtual bus.
#include "ofxLibFreenect2.h"

#include "test_support.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;

// No device, no thread, nothing new, no line of the wrapper's own, and destruction at once. The
// pipeline is forgotten after the failed open (some drivers delete it then), and a pipeline with a
// GL context of its own leaves the caller's context current.
TEST(AbsentSensor, EveryPipelineTypeOpensNothingAndEndsAtOnce) {
    ASSERT_TRUE(testsupport::haveGLContext());
    for (int type = 0; type <= 4; ++type) {
        SCOPED_TRACE("pipeline type " + std::to_string(type));
        GLFWwindow* const context = glfwGetCurrentContext();
        std::unique_ptr<ofxLibFreenect2> kinect;
        const auto captured =
            testsupport::captureOutput([&] { kinect = std::make_unique<ofxLibFreenect2>("999999999999", type); });
        EXPECT_EQ(glfwGetCurrentContext(), context);
        EXPECT_EQ(kinect->device, nullptr);
        EXPECT_EQ(kinect->pipeline, nullptr);
        EXPECT_EQ(kinect->listener, nullptr);
        EXPECT_FALSE(kinect->isThreadRunning());
        EXPECT_EQ(captured.out.find("ofxLibfreenect2"), std::string::npos) << captured.out;
        EXPECT_EQ(captured.err.find("ofxLibfreenect2"), std::string::npos) << captured.err;
        EXPECT_EQ(kinect->serial, "999999999999");
        for (int frame = 0; frame < 2; ++frame) {
            kinect->update();
            EXPECT_FALSE(kinect->isFrameNew());
        }
        EXPECT_EQ(kinect->depthTexture.getWidth(), 512.0f);
        EXPECT_EQ(kinect->irTexture.getHeight(), 424.0f);

        // On this thread, which holds the GL context the textures belong to.
        testsupport::finishWithin(1s, "the destructor", [&] { kinect.reset(); });
    }
}

}  // namespace
