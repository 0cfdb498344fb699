// The driver library's logger as the capture wrapper installs it, against whichever driver
// library the build has: the real one deletes a logger it replaces at once, also while another
// thread is writing a line through it.
#include "ofxLibFreenect2.h"

#include "ofLog.h"
#include "test_support.h"

#include <libfreenect2/libfreenect2.hpp>
#include <libfreenect2/logger.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using libfreenect2::Logger;

// Contexts of their own enumerate in a loop on two threads, as sensors that stream log on the
// library's threads (the real library logs three lines an enumeration, below the level too, through
// the logger it read first). Meanwhile wrappers on a serial that no sensor has are made and
// destroyed at one level, each installing the logger and enumerating: the logger is never replaced.
TEST(LibraryLogger, IsKeptAtOneLevelWhileTheLibraryLogsOnOtherThreads) {
    // Each wrapper makes a library context of its own, slow (with the real library) while others
    // enumerate; a few dozen are enough to write through a deleted logger.
    constexpr int kWrappers = 40;
    ofSetLogLevel(OF_LOG_NOTICE);
    int replaced = 0;
    testsupport::finishWithin(120s, "making wrappers while the library logs", [&] {
        ofxLibFreenect2::installLibraryLogger();
        const Logger* const inForce = libfreenect2::getGlobalLogger();
        ASSERT_NE(inForce, nullptr);
        EXPECT_EQ(inForce->level(), Logger::Warning);

        std::atomic<bool> logging{true};
        std::vector<std::thread> writers;
        for (int i = 0; i < 2; ++i) {
            writers.emplace_back([&] {
                libfreenect2::Freenect2 context;
                while (logging) context.enumerateDevices();
            });
        }
        for (int i = 0; i < kWrappers; ++i) {
            ofxLibFreenect2 kinect("999999999999", i % 5);
            if (libfreenect2::getGlobalLogger() != inForce) ++replaced;
        }
        logging = false;
        for (auto& writer : writers) writer.join();
    });
    EXPECT_EQ(replaced, 0) << "of " << kWrappers << " wrappers";
}

TEST(LibraryLogger, IsInstalledAtTheKitsLevelWhenNoneIsInForce) {
    const std::pair<ofLogLevel, Logger::Level> cases[] = {{OF_LOG_NOTICE, Logger::Warning},
                                                          {OF_LOG_VERBOSE, Logger::Debug}};
    for (const auto& [kitLevel, level] : cases) {
        SCOPED_TRACE(ofGetLogLevelLabel(kitLevel));
        libfreenect2::setGlobalLogger(nullptr);
        ofSetLogLevel(kitLevel);
        ofxLibFreenect2::installLibraryLogger();
        const Logger* const inForce = libfreenect2::getGlobalLogger();
        ASSERT_NE(inForce, nullptr);
        EXPECT_EQ(inForce->level(), level);
    }
    ofSetLogLevel(OF_LOG_NOTICE);
}

}  // namespace
