// The capture thread's bounded wait on the driver's own listener. Some builds of the driver
// library ignore the time-out of their timed wait, so this runs with either driver and with
// every build of it: nothing here needs the virtual bus.
#include "ofxLibFreenect2.h"

#include "test_support.h"

#include <libfreenect2/frame_listener_impl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using libfreenect2::Frame;
using libfreenect2::FrameMap;
using libfreenect2::SyncMultiFrameListener;
using namespace std::chrono_literals;

constexpr unsigned kAllTypes = Frame::Color | Frame::Ir | Frame::Depth;

// The wait's result; a wait that is still blocked after ten seconds ends the test program, since
// the listener cannot be woken without a frame.
bool waitReturning(SyncMultiFrameListener& listener, FrameMap& frames, std::chrono::milliseconds timeout) {
    bool taken = false;
    testsupport::finishWithin(10s, "a wait of " + std::to_string(timeout.count()) + " ms",
                              [&] { taken = ofxLibFreenect2::waitForFrameSet(listener, frames, timeout); });
    return taken;
}

// One frame of each type in `types`, handed to the listener as a device would.
void deliver(SyncMultiFrameListener& listener, unsigned types) {
    for (const Frame::Type type : {Frame::Color, Frame::Ir, Frame::Depth}) {
        if ((types & type) == 0) continue;
        auto* frame = type == Frame::Color ? new Frame(1920, 1080, 4) : new Frame(512, 424, 4);
        if (!listener.onNewFrame(type, frame)) delete frame;
    }
}

TEST(BoundedWait, ReturnsAfterItsTimeOutWhenNoCompleteSetComes) {
    const struct {
        const char* name;
        unsigned delivered;
    } cases[] = {{"nothing", 0u}, {"no colour frame", Frame::Ir | Frame::Depth}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncMultiFrameListener listener(kAllTypes);
        deliver(listener, c.delivered);
        FrameMap frames;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(waitReturning(listener, frames, 50ms));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms) << "gave up before its time-out";
        EXPECT_TRUE(frames.empty());
    }
}

TEST(BoundedWait, TakesASetThatIsReadyAndOnlyOnce) {
    SyncMultiFrameListener listener(kAllTypes);
    deliver(listener, kAllTypes);
    FrameMap frames;
    ASSERT_TRUE(waitReturning(listener, frames, 50ms));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[Frame::Ir]->width, 512u);
    EXPECT_EQ(frames[Frame::Depth]->height, 424u);
    EXPECT_EQ(frames[Frame::Color]->width, 1920u);
    listener.release(frames);
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(waitReturning(listener, frames, 50ms));
}

TEST(BoundedWait, WakesForASetArrivingFromAnotherThread) {
    SyncMultiFrameListener listener(kAllTypes);
    std::thread device([&] {
        std::this_thread::sleep_for(20ms);
        deliver(listener, kAllTypes);
    });
    FrameMap frames;
    EXPECT_TRUE(waitReturning(listener, frames, 5000ms));
    device.join();
    EXPECT_EQ(frames.size(), 3u);
    listener.release(frames);
}

}  // namespace
