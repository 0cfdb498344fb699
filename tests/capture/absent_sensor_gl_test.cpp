// The capture wrapper on a serial that no sensor has, with every pipeline type; with either
// driver (a real one with no sensor attached), so nothing here needs the virtual bus.
#include "ofxLibFreenect2.h"

#include "ofLog.h"
#include "test_support.h"

#include <libfreenect2/logger.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using libfreenect2::Logger;

const std::string kAbsent = "999999999999";

// With the CPU pipeline: the only kind that makes neither a GL context nor a GPU context.
std::unique_ptr<ofxLibFreenect2> makeAbsent() {
    std::unique_ptr<ofxLibFreenect2> kinect;
    testsupport::captureOutput([&] { kinect = std::make_unique<ofxLibFreenect2>(kAbsent, 0); });
    return kinect;
}

class WrapperLogger : public ::testing::Test {
protected:
    void TearDown() override { ofSetLogLevel(OF_LOG_NOTICE); }
};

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
            testsupport::captureOutput([&] { kinect = std::make_unique<ofxLibFreenect2>(kAbsent, type); });
        EXPECT_EQ(glfwGetCurrentContext(), context);
        EXPECT_EQ(kinect->device, nullptr);
        EXPECT_EQ(kinect->pipeline, nullptr);
        EXPECT_EQ(kinect->listener, nullptr);
        EXPECT_FALSE(kinect->isThreadRunning());
        EXPECT_EQ(captured.out.find("ofxLibfreenect2"), std::string::npos) << captured.out;
        EXPECT_EQ(captured.err.find("ofxLibfreenect2"), std::string::npos) << captured.err;
        EXPECT_EQ(kinect->serial, kAbsent);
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

// Wrappers made one after another and all kept, as the program makes one per sensor, the first
// with a logger at the driver library's own default level (info) in force. Each replaces the
// logger only for another level. Kept to four: with the real library each failed open makes and
// deletes a packet pipeline.
TEST_F(WrapperLogger, ReplacesTheLoggerOnlyForAnotherLevel) {
    const struct {
        ofLogLevel kitLevel;
        bool replaced;
        Logger::Level level;
    } steps[] = {
        {OF_LOG_NOTICE, true, Logger::Warning},
        {OF_LOG_NOTICE, false, Logger::Warning},
        {OF_LOG_VERBOSE, true, Logger::Debug},
        {OF_LOG_NOTICE, true, Logger::Warning},
    };
    libfreenect2::setGlobalLogger(libfreenect2::createConsoleLogger(Logger::Info));
    std::vector<std::unique_ptr<ofxLibFreenect2>> wrappers;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        SCOPED_TRACE("wrapper " + std::to_string(i));
        const Logger* const before = libfreenect2::getGlobalLogger();
        ofSetLogLevel(step.kitLevel);
        wrappers.push_back(makeAbsent());
        const Logger* const after = libfreenect2::getGlobalLogger();
        ASSERT_NE(after, nullptr);
        // A replacement is made while the logger it replaces still lives, so it has a new address.
        EXPECT_EQ(after != before, step.replaced);
        EXPECT_EQ(after->level(), step.level);
    }
    for (auto& kinect : wrappers) testsupport::finishWithin(1s, "the destructor", [&] { kinect.reset(); });
}

}  // namespace
