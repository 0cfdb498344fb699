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

namespace {

using namespace std::chrono_literals;
using libfreenect2::Logger;

const std::string kAbsent = "999999999999";

// No device, no pipeline, no thread, nothing new, no line of the wrapper's own, destruction at
// once, and the caller's GL context still current.
// The same wrappers show that each replaces the library's logger only for another level, the
// first with a logger at the real library's own default level (info) in force.
TEST(AbsentSensor, EveryPipelineTypeOpensNothingAndEndsAtOnce) {
    ASSERT_TRUE(testsupport::haveGLContext());
    const struct {
        int type;
        ofLogLevel kitLevel;
        bool replacesLogger;
        Logger::Level loggerLevel;
    } rows[] = {
        {0, OF_LOG_NOTICE, true, Logger::Warning},  {1, OF_LOG_NOTICE, false, Logger::Warning},
        {2, OF_LOG_VERBOSE, true, Logger::Debug},   {3, OF_LOG_NOTICE, true, Logger::Warning},
        {4, OF_LOG_NOTICE, false, Logger::Warning},
    };
    libfreenect2::setGlobalLogger(libfreenect2::createConsoleLogger(Logger::Info));
    for (const auto& row : rows) {
        SCOPED_TRACE("pipeline type " + std::to_string(row.type) + ", kit level " + ofGetLogLevelLabel(row.kitLevel));
        GLFWwindow* const context = glfwGetCurrentContext();
        const Logger* const loggerBefore = libfreenect2::getGlobalLogger();
        ofSetLogLevel(row.kitLevel);
        std::unique_ptr<ofxLibFreenect2> kinect;
        const auto captured =
            testsupport::captureOutput([&] { kinect = std::make_unique<ofxLibFreenect2>(kAbsent, row.type); });
        ofSetLogLevel(OF_LOG_NOTICE);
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

        const Logger* const logger = libfreenect2::getGlobalLogger();
        ASSERT_NE(logger, nullptr);
        // A replacement is made while the logger it replaces still lives, so it has a new address.
        EXPECT_EQ(logger != loggerBefore, row.replacesLogger);
        EXPECT_EQ(logger->level(), row.loggerLevel);

        // On this thread, which holds the GL context the textures belong to.
        testsupport::finishWithin(1s, "the destructor", [&] { kinect.reset(); });
    }
}

// Many wrappers on that serial, one pipeline type after another, each opening nothing. With the
// real library a pipeline handed to openDevice for a serial that is not on the bus is deleted at
// once, and deleting one just made can hang forever inside the library: no wrapper may hang here.
TEST(AbsentSensor, ManyWrappersInTurnOpenNothingAndNoneHangs) {
    ASSERT_TRUE(testsupport::haveGLContext());
    constexpr int kWrappers = 300;
    int opened = 0;
    testsupport::finishWithin(120s, std::to_string(kWrappers) + " wrappers on an unattached serial", [&] {
        for (int i = 0; i < kWrappers; ++i) {
            ofxLibFreenect2 kinect(kAbsent, i % 5);
            if (kinect.device != nullptr || kinect.isThreadRunning()) ++opened;
        }
    });
    EXPECT_EQ(opened, 0) << "of " << kWrappers;
}

}  // namespace
