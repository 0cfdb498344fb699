// The capture wrapper without a GL context: opening, the capture thread, the latest-wins
// hand-over and shutdown. (Its textures are covered by the GL tests.)
#include "ofxLibFreenect2.h"

#include "ofLog.h"
#include "test_support.h"

#include <libfreenect2/logger.h>
#include <libfreenect2/virtual_bus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using libfreenect2::Behaviour;
using libfreenect2::Scene;
using libfreenect2::VirtualBus;
using libfreenect2::VirtualSensor;

namespace {

const std::string kSerial = "200000000001";
const std::string kOther = "200000000002";

// The counter scene fills every depth and infrared pixel of a set with that set's sequence number,
// which is what allEqual checks throughout this file. A rate of zero means sets arrive only on
// trigger, and the firmware string is the one the announcement test expects.
VirtualSensor counterSensor(const std::string& serial, double fps = 0.0) {
    VirtualSensor s;
    s.serial = serial;
    s.scene = Scene::Counter;
    s.framesPerSecond = fps;
    s.firmware = "4.5.6.7";
    return s;
}

using testsupport::eventually;

// Sets the capture thread has handed over; with the counter scene, the newest one's sequence number.
float handedOver(const ofxLibFreenect2& kinect) {
    // Returned as a float so it compares directly with the pixel values of the counter scene.
    return static_cast<float>(kinect.getNumFramesHandedOver());
}

bool allEqual(const ofFloatPixels& pixels, float value) {
    // Returns true for empty pixels as well, since all_of holds over an empty range.
    return std::all_of(pixels.getData(), pixels.getData() + pixels.size(), [value](float v) { return v == value; });
}

class Wrapper : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts with an empty bus and no library logger, so the logger test can see
        // what each wrapper installs.
        bus.clear();
        libfreenect2::setGlobalLogger(nullptr);
    }
    void TearDown() override {
        bus.clear();
        // Restores the default log level, which the logger test raises to verbose.
        ofSetLogLevel(OF_LOG_NOTICE);
    }
    std::unique_ptr<ofxLibFreenect2> make(const std::string& serial, int pipelineType = 3) {
        std::unique_ptr<ofxLibFreenect2> kinect;
        // The default pipeline type 3 is the one the pipeline table maps to "cuda".
        testsupport::captureOutput([&] { kinect = std::make_unique<ofxLibFreenect2>(serial, pipelineType); });
        return kinect;
    }
    VirtualBus& bus = VirtualBus::instance();
};

}  // namespace

TEST_F(Wrapper, HandsOverNothingBeforeTheFirstSetThenTheFirstSetOnce) {
    ASSERT_TRUE(bus.plug(counterSensor(kSerial)));
    auto kinect = make(kSerial);
    ASSERT_TRUE(kinect->isThreadRunning());

    // An update before any trigger must report nothing new and leave the buffers zero-filled.
    kinect->update();
    EXPECT_FALSE(kinect->isFrameNew());
    // Zero-filled: a sensor that has not delivered reads as no depth and no infrared.
    for (const ofFloatPixels* pixels : {&kinect->getDepthPixels(), &kinect->getIrPixels()}) {
        EXPECT_EQ(pixels->getWidth(), 512u);
        EXPECT_EQ(pixels->getHeight(), 424u);
        EXPECT_EQ(pixels->getNumChannels(), 1u);
        EXPECT_TRUE(allEqual(*pixels, 0.0f));
    }

    ASSERT_TRUE(bus.trigger(kSerial));
    // Polls until the thread has handed over set 1; with the counter scene, the pixels then read
    // 1.
    ASSERT_TRUE(eventually([&] { return handedOver(*kinect) == 1.0f; }));
    kinect->update();
    EXPECT_TRUE(kinect->isFrameNew());
    EXPECT_TRUE(allEqual(kinect->getDepthPixels(), 1.0f));
    EXPECT_TRUE(allEqual(kinect->getIrPixels(), 1.0f));

    // A second update with no new set keeps set 1's values and reports nothing new.
    kinect->update();
    EXPECT_FALSE(kinect->isFrameNew());
    EXPECT_TRUE(allEqual(kinect->getDepthPixels(), 1.0f));
}

TEST_F(Wrapper, NewestOfSeveralHandedOverSetsWinsAndIsNewForOneUpdateOnly) {
    ASSERT_TRUE(bus.plug(counterSensor(kSerial)));
    auto kinect = make(kSerial);
    // Uses a float counter so each step compares directly with handedOver.
    for (float sequence = 1; sequence <= 5; ++sequence) {
        // Each set passes through the hand-over slot before the next replaces it.
        ASSERT_TRUE(bus.trigger(kSerial));
        ASSERT_TRUE(eventually([&] { return handedOver(*kinect) == sequence; })) << sequence;
    }
    // Five sets went through the slot, but a single update takes only the last, so the pixels read
    // 5 and not some earlier set.
    kinect->update();
    EXPECT_TRUE(kinect->isFrameNew());
    EXPECT_TRUE(allEqual(kinect->getDepthPixels(), 5.0f));
    EXPECT_TRUE(allEqual(kinect->getIrPixels(), 5.0f));
    kinect->update();
    EXPECT_FALSE(kinect->isFrameNew());
    EXPECT_TRUE(allEqual(kinect->getDepthPixels(), 5.0f));
}

TEST_F(Wrapper, SetsAreNeverTornAndSequenceNumbersOnlyGrowUnderAFastSensor) {
    // At 240 sets per second, sets arrive while update runs, which is what exposes a torn copy.
    ASSERT_TRUE(bus.plug(counterSensor(kSerial, 240.0)));
    auto kinect = make(kSerial);
    float last = 0.0f;
    int taken = 0;
    ASSERT_TRUE(eventually([&] {
        kinect->update();
        if (!kinect->isFrameNew()) return false;
        const ofFloatPixels& depth = kinect->getDepthPixels();
        const ofFloatPixels& ir = kinect->getIrPixels();
        // The first depth pixel serves as the set's number: a torn set would show two values
        // across depth and infrared, and a stale or reordered one would fail the strictly-greater
        // check.
        const float sequence = depth[0];
        EXPECT_TRUE(allEqual(depth, sequence));
        EXPECT_TRUE(allEqual(ir, sequence));
        EXPECT_GT(sequence, last);
        last = sequence;
        // Stops after 60 new sets; eventually's own time limit decides whether 60 arrive in time.
        return ++taken == 60;
    }));
}

TEST_F(Wrapper, OpensWithThePipelineOfItsTypeAndTheFixedConfiguration) {
    const struct {
        int type;
        const char* pipeline;
    } cases[] = {{0, "cpu"}, {1, "opengl"}, {2, "opencl"}, {3, "cuda"}, {4, "default"}, {-1, "default"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        bus.clear();
        ASSERT_TRUE(bus.plug(counterSensor(kSerial)));
        {
            auto kinect = make(kSerial, c.type);
            EXPECT_TRUE(kinect->isThreadRunning());
        }
        const auto report = bus.report(kSerial);
        EXPECT_EQ(report.pipeline, c.pipeline);
        EXPECT_FLOAT_EQ(report.config.MinDepth, 0.5f);
        EXPECT_FLOAT_EQ(report.config.MaxDepth, 20.0f);
        EXPECT_TRUE(report.config.EnableBilateralFilter);
        EXPECT_TRUE(report.config.EnableEdgeAwareFilter);
    }
}

TEST_F(Wrapper, ShutsDownPromptlyForEveryBehaviourClosingOnlyWhatItOpened) {
    // The exact call sequence of a wrapper whose device opened, ending in stop and close; a
    // wrapper that never opened must leave no calls at all.
    const std::vector<std::string> opened = {"open",
                                             "setConfiguration",
                                             "setColorFrameListener",
                                             "setIrAndDepthFrameListener",
                                             "start",
                                             "stop",
                                             "close"};
    const std::vector<std::string> none;
    enum class Then { Nothing, FirstFrame, Unplug };
    const struct Case {
        const char* name;
        Behaviour behaviour;
        std::string serial;  // the wrapper's serial; the bus always holds kSerial
        Then then;
        bool opens;
    } cases[] = {
        {"normal", Behaviour::Normal, kSerial, Then::FirstFrame, true},
        {"fails to open", Behaviour::FailsToOpen, kSerial, Then::Nothing, false},
        {"fails to start", Behaviour::FailsToStart, kSerial, Then::Nothing, true},
        {"never delivers", Behaviour::NeverDelivers, kSerial, Then::Nothing, true},
        {"stops after 3", Behaviour::StopsAfterFrames, kSerial, Then::FirstFrame, true},
        {"unplugged after opening", Behaviour::Normal, kSerial, Then::Unplug, true},
        {"not connected", Behaviour::Normal, "299999999999", Then::Nothing, false},
        {"empty serial", Behaviour::Normal, "", Then::Nothing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.clear();
        VirtualSensor s;
        s.serial = kSerial;
        s.behaviour = c.behaviour;
        // Only the stops-after-frames behaviour uses this count; the other behaviours ignore it.
        s.stopAfterFrames = 3;
        ASSERT_TRUE(bus.plug(s));  // moving scene at 30 sets per second

        // The wrapper gets c.serial, so the not-connected and empty-serial cases ask for a sensor
        // the bus does not hold.
        auto kinect = make(c.serial);
        EXPECT_EQ(kinect->isThreadRunning(), c.opens);
        EXPECT_EQ(kinect->device != nullptr, c.opens);
        if (c.then == Then::FirstFrame) {
            ASSERT_TRUE(eventually([&] {
                kinect->update();
                return kinect->isFrameNew();
            }));
            // Waits until the sensor has delivered its three sets and stopped, so the destructor
            // runs while no further set can come.
            if (c.behaviour == Behaviour::StopsAfterFrames) {
                ASSERT_TRUE(eventually([&] { return bus.report(kSerial).framesDelivered == 3; }));
            }
        }
        if (c.then == Then::Unplug) {
            ASSERT_TRUE(bus.unplug(kSerial));
        }

        // The destructor returns within a second even when no set will ever come.
        testsupport::finishWithin(std::chrono::seconds(1), std::string("the destructor (") + c.name + ")",
                                  [&] { kinect.reset(); });

        const auto report = bus.report(kSerial);
        // Comparing against the whole list checks both the order and that nothing is called twice
        // or closed without having been opened.
        EXPECT_EQ(report.calls, c.opens ? opened : none);
        EXPECT_FALSE(report.open);
    }
}

// A sensor counted (on a context of its own, as the program counts) and unplugged before its
// wrapper opens it: the wrapper hands its context no pipeline, for any type, so the real library,
// which can hang deleting a pipeline it has just made, never gets one to delete. A sensor that is on
// the bus but cannot be opened is still handed one, as is a sensor that opens.
TEST_F(Wrapper, HandsNoPipelineForASensorUnpluggedBetweenTheCountAndItsOpen) {
    const struct {
        const char* name;
        Behaviour behaviour;
        bool unplugged;
        bool opens;
    } cases[] = {
        {"unplugged", Behaviour::Normal, true, false},
        {"fails to open", Behaviour::FailsToOpen, false, false},
        {"normal", Behaviour::Normal, false, true},
    };
    for (const auto& c : cases) {
        for (int type = 0; type <= 4; ++type) {
            SCOPED_TRACE(std::string(c.name) + ", pipeline type " + std::to_string(type));
            bus.clear();
            VirtualSensor s;
            s.serial = kSerial;
            s.behaviour = c.behaviour;
            ASSERT_TRUE(bus.plug(s));
            // A separate Freenect2 context counts the sensor and reads its serial before it is
            // unplugged, as the program counts before opening.
            libfreenect2::Freenect2 counting;
            ASSERT_EQ(counting.enumerateDevices(), 1);
            const std::string serial = counting.getDeviceSerialNumber(0);
            if (c.unplugged) {
                ASSERT_TRUE(bus.unplug(kSerial));
            }

            auto kinect = make(serial, type);
            EXPECT_EQ(kinect->device != nullptr, c.opens);
            EXPECT_EQ(kinect->isThreadRunning(), c.opens);
            // Only the unplugged case hands no pipeline; a sensor that fails to open still
            // receives one.
            EXPECT_EQ(kinect->freenect2.numPipelinesHanded(), c.unplugged ? 0u : 1u);
            // Each wrapper must also shut down within a second, pipeline or not.
            testsupport::finishWithin(std::chrono::seconds(1), "the destructor", [&] { kinect.reset(); });
        }
    }
}

TEST_F(Wrapper, AnnouncesTheOpenedDeviceAndStaysSilentWhenItCannotOpen) {
    ASSERT_TRUE(bus.plug(counterSensor(kSerial)));
    std::unique_ptr<ofxLibFreenect2> kinect;
    auto captured = testsupport::captureOutput([&] { kinect = std::make_unique<ofxLibFreenect2>(kSerial, 3); });
    // An opened wrapper writes exactly three notices in this order: serial, firmware, then the
    // start of its thread.
    EXPECT_EQ(captured.out, ofFormatLogLine(OF_LOG_NOTICE, "ofxLibfreenect2", "device serial: " + kSerial) +
                                ofFormatLogLine(OF_LOG_NOTICE, "ofxLibfreenect2", "device firmware: 4.5.6.7") +
                                ofFormatLogLine(OF_LOG_NOTICE, "ofxLibfreenect2",
                                                kSerial + " has opened and start running thread"));
    EXPECT_EQ(kinect->serial, kSerial);
    kinect.reset();

    captured = testsupport::captureOutput([&] { kinect = std::make_unique<ofxLibFreenect2>("299999999999", 3); });
    // A wrapper that cannot open writes nothing to standard output and nothing tagged with its
    // module name to standard error.
    EXPECT_EQ(captured.out, "");
    EXPECT_EQ(captured.err.find("ofxLibfreenect2"), std::string::npos);
    EXPECT_FALSE(kinect->isThreadRunning());
    // An update on a wrapper that never opened reports no new set.
    kinect->update();
    EXPECT_FALSE(kinect->isFrameNew());
}

TEST_F(Wrapper, EachWrapperInstallsTheLibraryLoggerAtTheKitsLevel) {
    ASSERT_TRUE(bus.plug(counterSensor(kSerial)));
    ASSERT_TRUE(bus.plug(counterSensor(kOther)));
    auto first = make(kSerial);
    const libfreenect2::Logger* firstLogger = libfreenect2::getGlobalLogger();
    ASSERT_NE(firstLogger, nullptr);
    // At the kit's default notice level, the library logger is set to Warning.
    EXPECT_EQ(firstLogger->level(), libfreenect2::Logger::Warning);

    ofSetLogLevel(OF_LOG_VERBOSE);
    // Raising the kit's level before the second wrapper is built gives it a new logger at Debug,
    // not the first wrapper's logger.
    auto second = make(kOther);
    const libfreenect2::Logger* secondLogger = libfreenect2::getGlobalLogger();
    ASSERT_NE(secondLogger, nullptr);
    EXPECT_NE(secondLogger, firstLogger);
    EXPECT_EQ(secondLogger->level(), libfreenect2::Logger::Debug);

    // Each has its own thread, lock and buffers.
    ASSERT_TRUE(bus.trigger(kSerial, 1));
    ASSERT_TRUE(eventually([&] { return handedOver(*first) == 1.0f; }));
    // The second wrapper gets three sets while the first has one, so each update shows only its
    // own count: 1 and 3.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(bus.trigger(kOther));
        ASSERT_TRUE(eventually([&, i] { return handedOver(*second) == static_cast<float>(i + 1); }));
    }
    first->update();
    second->update();
    EXPECT_TRUE(allEqual(first->getDepthPixels(), 1.0f));
    EXPECT_TRUE(allEqual(second->getDepthPixels(), 3.0f));
}

TEST_F(Wrapper, DropsSetsWhoseFramesDoNotMatchTheBuffers) {
    ASSERT_TRUE(bus.plug(counterSensor(kSerial)));
    auto kinect = make(kSerial);
    const struct {
        int width, height;
    } sizes[] = {{640, 480}, {256, 212}, {512, 423}, {424, 512}};
    uint32_t delivered = 0;
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        ASSERT_TRUE(bus.setFrameSize(kSerial, size.width, size.height));
        ASSERT_TRUE(bus.trigger(kSerial));
        ++delivered;
        // The capture thread has taken the set out of the listener.
        ASSERT_TRUE(eventually([&] {
            // The set is out of the listener only once the bus has counted it as delivered and the
            // listener holds no new frame, so update runs after the thread has dropped it.
            return bus.report(kSerial).framesDelivered == delivered && !kinect->listener->hasNewFrame();
        }));
        kinect->update();
        EXPECT_FALSE(kinect->isFrameNew());
    }
    ASSERT_TRUE(bus.setFrameSize(kSerial, 512, 424));
    ASSERT_TRUE(bus.trigger(kSerial));
    ASSERT_TRUE(eventually([&] {
        kinect->update();
        return kinect->isFrameNew();
    }));
    // The first set ever handed over is the first that fits; none of the others was handed over.
    EXPECT_TRUE(allEqual(kinect->getDepthPixels(), static_cast<float>(delivered + 1)));
    EXPECT_TRUE(allEqual(kinect->getIrPixels(), static_cast<float>(delivered + 1)));
    EXPECT_EQ(kinect->getNumFramesHandedOver(), 1u);
}
