// The driver layer and the capture wrapper when no thread can be started. Thread start is refused
// through the test support's pthread_create.
#include "ofxLibFreenect2.h"

#include "ofLog.h"
#include "test_support.h"
#include "thread_refusal.h"

#include <libfreenect2/logger.h>
#include <libfreenect2/virtual_bus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

namespace {

using libfreenect2::VirtualBus;
using libfreenect2::VirtualSensor;

// Twelve digits, so plug accepts it.
const std::string kSerial = "400000000001";

// SetUp refuses thread creation and proves it, by requiring a std::thread construction to throw,
// before plugging one default sensor.
class ThreadStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::refuseStdThreads());
        std::thread probe;
        // Without this check, a refusal that did not take effect would let every test below pass
        // without exercising the no-thread path.
        ASSERT_THROW(probe = std::thread([] {}), std::system_error);

        bus.clear();
        libfreenect2::setGlobalLogger(nullptr);
        VirtualSensor s;
        s.serial = kSerial;
        ASSERT_TRUE(bus.plug(s));
    }
    // Thread creation is allowed again so later tests in the binary can start threads.
    void TearDown() override {
        testsupport::allowStdThreads();
        bus.clear();
    }
    VirtualBus& bus = VirtualBus::instance();
};

TEST_F(ThreadStart, DeviceThatCannotStreamReportsAFailedStart) {
    libfreenect2::Freenect2 context;
    libfreenect2::Freenect2Device* device = context.openDevice(kSerial);
    ASSERT_NE(device, nullptr);
    bool started = true;
    // Start must turn the refused thread into a false return rather than an exception.
    EXPECT_NO_THROW(started = device->start());
    EXPECT_FALSE(started);
    // With threads allowed again, the same open device starts, so a failed start leaves it usable.
    testsupport::allowStdThreads();
    EXPECT_TRUE(device->start());
    EXPECT_TRUE(device->stop());
    EXPECT_TRUE(device->close());
}

TEST_F(ThreadStart, WrapperWithoutACaptureThreadSaysSoAndClosesTheSensorItself) {
    std::unique_ptr<ofxLibFreenect2> kinect;
    const auto output = testsupport::captureOutput(
        [&] { EXPECT_NO_THROW(kinect = std::make_unique<ofxLibFreenect2>(kSerial, 3)); });
    ASSERT_NE(kinect, nullptr);
    EXPECT_FALSE(kinect->isThreadRunning());
    // The "@" marks where the error detail goes. Only the text before it is matched, so the detail
    // may vary.
    const std::string line = ofFormatLogLine(OF_LOG_ERROR, "ofxLibfreenect2", "cannot start the capture thread: @");
    // The library's own logger, installed by the wrapper, reports the device's failed start first.
    const std::string prefix = line.substr(0, line.find('@'));
    const size_t at = output.err.find(prefix);
    ASSERT_NE(at, std::string::npos) << output.err;
    // The wrapper's line must begin a line of its own, after the library's earlier output.
    EXPECT_TRUE(at == 0 || output.err[at - 1] == '\n') << output.err;
    // The wrapper reports the failure only once.
    EXPECT_EQ(output.err.find(prefix, at + 1), std::string::npos) << output.err;
    // After the failed start, the wrapper itself stops and closes the sensor.
    EXPECT_EQ(bus.report(kSerial).calls,
              (std::vector<std::string>{"open", "setConfiguration", "setColorFrameListener",
                                        "setIrAndDepthFrameListener", "start", "stop", "close"}));
    EXPECT_FALSE(bus.report(kSerial).open);
    kinect->update();
    EXPECT_FALSE(kinect->isFrameNew());
    kinect.reset();
    // Neither update nor destroying the wrapper adds device calls, so the count stays at the seven
    // above.
    EXPECT_EQ(bus.report(kSerial).calls.size(), 7u);
}

}  // namespace
