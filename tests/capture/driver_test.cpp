// The driver layer: enumeration, opening by serial, device calls, listener, bus description, logger.
#include <libfreenect2/frame_listener_impl.h>
#include <libfreenect2/libfreenect2.hpp>
#include <libfreenect2/logger.h>
#include <libfreenect2/virtual_bus.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace libfreenect2;

namespace {

// Builds a sensor for plugging with the counter scene by default, whose every depth and infrared
// value equals the frame set's sequence number, which is what the delivery checks below compare
// against.
VirtualSensor sensor(const std::string& serial, Behaviour behaviour = Behaviour::Normal, Scene scene = Scene::Counter) {
    VirtualSensor s;
    s.serial = serial;
    s.behaviour = behaviour;
    s.scene = scene;
    s.framesPerSecond = 0.0;  // frame sets only on trigger
    return s;
}

// Resets the process-wide bus before and after each test so sensors plugged by one test never show
// up in the next.
class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualBus::instance().clear();
        setGlobalLogger(nullptr);  // the error paths below would log
    }
    void TearDown() override {
        VirtualBus::instance().clear();
        // Leaves a console logger at Warning installed for whatever runs after this fixture, since
        // SetUp removed the logger.
        setGlobalLogger(createConsoleLogger(Logger::Warning));
    }
    // A reference to the singleton, so every test in this fixture plugs into and reads reports
    // from the same bus.
    VirtualBus& bus = VirtualBus::instance();
};

// Twelve-digit serials, the only shape plug accepts (see the refusal test further down).
const std::vector<std::string> kSerials = {"100000000001", "100000000002"};

}  // namespace

TEST_F(Driver, CountsAndNamesZeroOneAndTwoSensorsInPlugOrderInEveryContext) {
    // Each round clears the bus and plugs 0, 1 or 2 sensors, then checks counts and names through
    // contexts made after the plugging.
    for (size_t count = 0; count <= 2; ++count) {
        SCOPED_TRACE(count);
        bus.clear();
        for (size_t i = 0; i < count; ++i) ASSERT_TRUE(bus.plug(sensor(kSerials[i])));

        Freenect2 counting;
        EXPECT_EQ(counting.enumerateDevices(), static_cast<int>(count));
        for (size_t i = 0; i < count; ++i) {
            // A fresh context that has not enumerated, as the motion field asks for its serial.
            Freenect2 fresh;
            EXPECT_EQ(fresh.getDeviceSerialNumber(static_cast<int>(i)), kSerials[i]);
            EXPECT_EQ(counting.getDeviceSerialNumber(static_cast<int>(i)), kSerials[i]);
        }
        Freenect2 outOfRange;
        // An index below zero or equal to the count gives an empty serial rather than failing.
        EXPECT_EQ(outOfRange.getDeviceSerialNumber(-1), "");
        EXPECT_EQ(outOfRange.getDeviceSerialNumber(static_cast<int>(count)), "");
    }
}

TEST_F(Driver, OpensOnlyAPluggedOpenableSensorThatIsNotOpenAlready) {
    ASSERT_TRUE(bus.plug(sensor(kSerials[0])));
    ASSERT_TRUE(bus.plug(sensor(kSerials[1], Behaviour::FailsToOpen)));
    Freenect2 first, second;

    // Both an empty serial and one no plugged sensor has give a null device.
    EXPECT_EQ(first.openDevice(""), nullptr);
    EXPECT_EQ(first.openDevice("999999999999"), nullptr);
    // The pipeline of a failed open belongs to the context all the same (leak checkers watch).
    EXPECT_EQ(first.openDevice(kSerials[1], new CudaPacketPipeline(-1)), nullptr);

    Freenect2Device* device = first.openDevice(kSerials[0], new CpuPacketPipeline());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getSerialNumber(), kSerials[0]);
    // A sensor that is already open cannot be opened again, whether through the context that holds
    // it or through another one.
    EXPECT_EQ(first.openDevice(kSerials[0]), nullptr);
    EXPECT_EQ(second.openDevice(kSerials[0]), nullptr);
    // Each openDevice was handed a pipeline, the library's default one where none was given.
    EXPECT_EQ(first.numPipelinesHanded(), 5u);
    EXPECT_EQ(second.numPipelinesHanded(), 1u);
    EXPECT_TRUE(bus.report(kSerials[0]).open);

    EXPECT_TRUE(device->close());
    // Closing twice: only the first close reports success.
    EXPECT_FALSE(device->close());
    EXPECT_FALSE(bus.report(kSerials[0]).open);
    // Once closed, the sensor can be opened by a different context.
    EXPECT_NE(second.openDevice(kSerials[0]), nullptr);
}

// The device is started but never stopped or closed, so only the context's destruction at the end
// of the block can release it.
TEST_F(Driver, ContextClosesTheDevicesItStillHoldsWhenItGoes) {
    ASSERT_TRUE(bus.plug(sensor(kSerials[0])));
    {
        Freenect2 context;
        Freenect2Device* device = context.openDevice(kSerials[0]);
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(device->start());
    }
    EXPECT_FALSE(bus.report(kSerials[0]).open);
    Freenect2 again;
    EXPECT_NE(again.openDevice(kSerials[0]), nullptr);
}

// Each case plugs one sensor with a behaviour, triggers up to five frame sets and counts the
// complete sets that arrive.
TEST_F(Driver, BehavioursShapeStartAndDelivery) {
    struct Case {
        const char* name;
        Behaviour behaviour;
        uint32_t stopAfter;
        bool starts;
        uint32_t sets;  // frame sets delivered for 5 triggers
    };
    const Case cases[] = {
        {"normal", Behaviour::Normal, 0, true, 5},
        {"fails to start", Behaviour::FailsToStart, 0, false, 0},
        {"never delivers", Behaviour::NeverDelivers, 0, true, 0},
        {"stops after 3", Behaviour::StopsAfterFrames, 3, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.clear();
        VirtualSensor s = sensor(kSerials[0], c.behaviour);
        s.stopAfterFrames = c.stopAfter;
        ASSERT_TRUE(bus.plug(s));
        Freenect2 context;
        Freenect2Device* device = context.openDevice(kSerials[0]);
        ASSERT_NE(device, nullptr);
        SyncMultiFrameListener listener(Frame::Color | Frame::Ir | Frame::Depth);
        device->setColorFrameListener(&listener);
        device->setIrAndDepthFrameListener(&listener);
        // Start fails only for the fails-to-start behaviour, and the test carries on to check that
        // nothing is then delivered.
        EXPECT_EQ(device->start(), c.starts);

        FrameMap frames;
        for (uint32_t sequence = 1; sequence <= 5; ++sequence) {
            bus.trigger(kSerials[0]);
            // The trigger comes before the break, so one set beyond the allowed count is always
            // triggered. For stops-after-3, the fourth trigger is sent and must not arrive; for
            // fails-to-start, the first trigger is sent and must not arrive.
            if (sequence > c.sets) break;
            ASSERT_TRUE(listener.waitForNewFrame(frames, 5000));
            // One frame per subscribed type: colour, infrared and depth all belong to one set with
            // the same sequence number.
            ASSERT_EQ(frames.size(), 3u);
            for (const auto& entry : frames) EXPECT_EQ(entry.second->sequence, sequence);
            const Frame* depth = frames[Frame::Depth];
            EXPECT_EQ(depth->width, 512u);
            EXPECT_EQ(depth->height, 424u);
            EXPECT_EQ(depth->bytes_per_pixel, 4u);
            EXPECT_EQ(frames[Frame::Color]->width, 1920u);
            EXPECT_EQ(frames[Frame::Color]->height, 1080u);
            // Index 1234 is an arbitrary pixel; under the counter scene it holds the sequence
            // number as a float.
            EXPECT_EQ(reinterpret_cast<const float*>(depth->data)[1234], static_cast<float>(sequence));
            listener.release(frames);
            EXPECT_TRUE(frames.empty());
        }
        // Nothing beyond what the behaviour allows.
        EXPECT_FALSE(listener.waitForNewFrame(frames, 200));
        EXPECT_TRUE(frames.empty());
        // Stop mirrors start: it succeeds exactly when the device started.
        EXPECT_EQ(device->stop(), c.starts);
        EXPECT_TRUE(device->close());
        // The bus counts only delivered sets, so never-delivers reports 0 after five triggers and
        // stops-after-3 reports 3.
        EXPECT_EQ(bus.report(kSerials[0]).framesDelivered, c.sets);
    }
}

// The bus records each device call by name in order, together with the configuration and the
// pipeline kind given at open.
TEST_F(Driver, ReportsDeviceCallsInOrderWithConfigurationAndPipeline) {
    ASSERT_TRUE(bus.plug(sensor(kSerials[0])));
    Freenect2 context;
    Freenect2Device* device = context.openDevice(kSerials[0], new OpenCLPacketPipeline(-1));
    ASSERT_NE(device, nullptr);
    Freenect2Device::Config config;
    config.MinDepth = 0.5f;
    config.MaxDepth = 20.0f;
    config.EnableBilateralFilter = false;
    device->setConfiguration(config);
    device->start();
    device->stop();
    device->close();
    const SensorReport report = bus.report(kSerials[0]);
    EXPECT_EQ(report.calls, (std::vector<std::string>{"open", "setConfiguration", "start", "stop", "close"}));
    // The pipeline passed to openDevice is reported by kind as "opencl".
    EXPECT_EQ(report.pipeline, "opencl");
    EXPECT_FLOAT_EQ(report.config.MaxDepth, 20.0f);
    EXPECT_FALSE(report.config.EnableBilateralFilter);
}

// Unplugging a streaming sensor cuts delivery but leaves the open device able to stop and close.
TEST_F(Driver, UnpluggedSensorStopsDeliveringAndDisappearsFromEnumeration) {
    ASSERT_TRUE(bus.plug(sensor(kSerials[0])));
    ASSERT_TRUE(bus.plug(sensor(kSerials[1])));
    Freenect2 context;
    Freenect2Device* device = context.openDevice(kSerials[0]);
    ASSERT_NE(device, nullptr);
    SyncMultiFrameListener listener(Frame::Ir | Frame::Depth);
    device->setIrAndDepthFrameListener(&listener);
    ASSERT_TRUE(device->start());
    ASSERT_TRUE(bus.unplug(kSerials[0]));
    // Triggering an unplugged serial fails, so no set can reach the listener.
    EXPECT_FALSE(bus.trigger(kSerials[0]));
    FrameMap frames;
    EXPECT_FALSE(listener.waitForNewFrame(frames, 200));
    EXPECT_TRUE(device->stop());
    EXPECT_TRUE(device->close());

    Freenect2 later;
    // A context made after the unplug sees only the remaining sensor, at index 0.
    EXPECT_EQ(later.enumerateDevices(), 1);
    EXPECT_EQ(later.getDeviceSerialNumber(0), kSerials[1]);
    EXPECT_EQ(later.openDevice(kSerials[0]), nullptr);
    EXPECT_FALSE(bus.report(kSerials[0]).plugged);
}

// Rejected in turn: empty, eleven digits, thirteen digits, a letter, and a serial already plugged.
// Only the one good serial ends up on the bus.
TEST_F(Driver, PlugRefusesBadAndDuplicateSerials) {
    EXPECT_FALSE(bus.plug(sensor("")));
    EXPECT_FALSE(bus.plug(sensor("12345678901")));
    EXPECT_FALSE(bus.plug(sensor("1234567890123")));
    EXPECT_FALSE(bus.plug(sensor("12345678901a")));
    EXPECT_TRUE(bus.plug(sensor(kSerials[0])));
    EXPECT_FALSE(bus.plug(sensor(kSerials[0])));
    EXPECT_EQ(bus.serials(), std::vector<std::string>{kSerials[0]});
}

// ---- listener ----

namespace {
// A 2×2 frame at 4 bytes per pixel on the heap. When onNewFrame accepts it, the listener owns it;
// when refused, the caller does.
Frame* frameWithSequence(uint32_t sequence) {
    auto* frame = new Frame(2, 2, 4);
    frame->sequence = sequence;
    return frame;
}
}  // namespace

TEST(SyncMultiFrameListener, HandsOutOnlyCompleteSetsAndTheNewestOfThem) {
    SyncMultiFrameListener listener(Frame::Color | Frame::Ir | Frame::Depth);
    FrameMap frames;
    EXPECT_FALSE(listener.waitForNewFrame(frames, 10));

    // Refuses what it did not subscribe to; the caller keeps ownership.
    SyncMultiFrameListener depthOnly(Frame::Depth);
    std::unique_ptr<Frame> refused(frameWithSequence(9));
    // The refused frame stays in the unique_ptr, so the test frees it.
    EXPECT_FALSE(depthOnly.onNewFrame(Frame::Ir, refused.get()));

    EXPECT_TRUE(listener.onNewFrame(Frame::Ir, frameWithSequence(1)));
    EXPECT_TRUE(listener.onNewFrame(Frame::Depth, frameWithSequence(1)));
    // A set counts as new only once all three subscribed types with that sequence have arrived.
    EXPECT_FALSE(listener.hasNewFrame());
    EXPECT_FALSE(listener.waitForNewFrame(frames, 10));
    EXPECT_TRUE(listener.onNewFrame(Frame::Color, frameWithSequence(1)));
    EXPECT_TRUE(listener.hasNewFrame());

    // Set 2 completes before set 1 is taken: set 1 is dropped; a partial set 3 stays back.
    for (Frame::Type type : {Frame::Ir, Frame::Depth, Frame::Color})
        EXPECT_TRUE(listener.onNewFrame(type, frameWithSequence(2)));
    EXPECT_TRUE(listener.onNewFrame(Frame::Ir, frameWithSequence(3)));

    ASSERT_TRUE(listener.waitForNewFrame(frames, 10));
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& entry : frames) EXPECT_EQ(entry.second->sequence, 2u);
    listener.release(frames);
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(listener.waitForNewFrame(frames, 10));
    // The partial set is freed with the listener.
}

TEST(SyncMultiFrameListener, TimedWaitWakesForASetArrivingFromAnotherThread) {
    SyncMultiFrameListener listener(Frame::Ir);
    // The frame may arrive before or after the wait begins, so this covers both the already-ready
    // and the wake-up paths.
    std::thread producer([&] { listener.onNewFrame(Frame::Ir, frameWithSequence(7)); });
    FrameMap frames;
    // Ten seconds is only an upper bound; the wait returns as soon as the set is complete.
    ASSERT_TRUE(listener.waitForNewFrame(frames, 10000));
    producer.join();
    EXPECT_EQ(frames[Frame::Ir]->sequence, 7u);
    listener.release(frames);
}

// ---- bus description ----

TEST(BusDescription, ParsesSensorsWithBehavioursAndScenes) {
    // Expected sensors as (serial, behaviour, stopAfterFrames, scene), in description order.
    struct Case {
        const char* description;
        std::vector<std::tuple<std::string, Behaviour, uint32_t, Scene>> sensors;
    };
    // Parsed defaults are Normal, stopAfterFrames 0 and the moving scene. Spaces after a comma are
    // tolerated, options may come in any order after the serial, and an empty, blank or "none"
    // description gives no sensors.
    const Case cases[] = {
        {"", {}},
        {"none", {}},
        {"  ", {}},
        {"000000000001", {{"000000000001", Behaviour::Normal, 0, Scene::Moving}}},
        {"000000000001:counter, 000000000002:fail-open",
         {{"000000000001", Behaviour::Normal, 0, Scene::Counter},
          {"000000000002", Behaviour::FailsToOpen, 0, Scene::Moving}}},
        {"123456789012:stop-after-90:counter,210987654321:no-frames,111111111111:moving:fail-start",
         {{"123456789012", Behaviour::StopsAfterFrames, 90, Scene::Counter},
          {"210987654321", Behaviour::NeverDelivers, 0, Scene::Moving},
          {"111111111111", Behaviour::FailsToStart, 0, Scene::Moving}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        std::vector<VirtualSensor> sensors;
        std::string error;
        ASSERT_TRUE(parseBusDescription(c.description, sensors, error)) << error;
        ASSERT_EQ(sensors.size(), c.sensors.size());
        for (size_t i = 0; i < sensors.size(); ++i) {
            EXPECT_EQ(sensors[i].serial, std::get<0>(c.sensors[i]));
            EXPECT_EQ(sensors[i].behaviour, std::get<1>(c.sensors[i]));
            EXPECT_EQ(sensors[i].stopAfterFrames, std::get<2>(c.sensors[i]));
            EXPECT_EQ(sensors[i].scene, std::get<3>(c.sensors[i]));
            // Parsed sensors stream at 30 sets a second, unlike the test helper's trigger-only 0.
            EXPECT_DOUBLE_EQ(sensors[i].framesPerSecond, 30.0);
        }
    }
}

TEST(BusDescription, RejectsBadEntriesNamingTheProblem) {
    // Rejected in turn: a short serial, an unknown option, stop-after with no number, stop-after
    // with a non-number, an empty entry between commas, and a repeated serial.
    const char* bad[] = {"12345",           "000000000001:sleepy", "000000000001:stop-after-",
                         "000000000001:stop-after-x", "000000000001,,000000000002",
                         "000000000001,000000000001"};
    for (const char* description : bad) {
        SCOPED_TRACE(description);
        std::vector<VirtualSensor> sensors;
        std::string error;
        EXPECT_FALSE(parseBusDescription(description, sensors, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(Driver, ConfigureKeepsTheGoodEntriesOfAPartlyBadDescription) {
    // Configure reports failure yet still plugs the good entries: 3 and 5 go on the bus, while
    // "bad" and the entry with the unknown option are left out.
    EXPECT_FALSE(bus.configure("000000000003:counter,bad,000000000004:sleepy,000000000005"));
    EXPECT_EQ(bus.serials(), (std::vector<std::string>{"000000000003", "000000000005"}));
    // "none" empties the bus and counts as success.
    EXPECT_TRUE(bus.configure("none"));
    EXPECT_TRUE(bus.serials().empty());
}

namespace {
// Runs the probe through the shell with the given env prefix, so each case is a fresh process that
// reads the variable at start. Only standard output is collected, and an empty string is returned
// if popen fails.
std::string runProbe(const std::string& environment) {
    const std::string command = environment + " " + CAPTURE_BUS_PROBE;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
    return output;
}
}  // namespace

TEST(BusEnvironment, ProgramSeesWhatTheVariableDescribesOrOneMovingSensor) {
    struct Case {
        const char* environment;
        const char* output;
    };
    // With the variable unset, one moving sensor appears; its centre pixel sees the wall at 4000
    // mm, since the plate sits 100 pixels left of centre at first. Counter sensor 7 reads 1, its
    // first set's sequence. An empty value behaves like "none", and a bad entry is skipped while
    // later good ones stay.
    const Case cases[] = {
        {"env -u LIBFREENECT2_VIRTUAL", "count 1\n000000000001 depth 4000\n"},
        {"env LIBFREENECT2_VIRTUAL=", "count 0\n"},
        {"env LIBFREENECT2_VIRTUAL=none", "count 0\n"},
        {"env LIBFREENECT2_VIRTUAL=000000000007:counter,000000000008:fail-open,000000000009:fail-start,"
         "000000000010:no-frames",
         "count 4\n000000000007 depth 1\n000000000008 no-open\n000000000009 no-start\n000000000010 no-frame\n"},
        {"env LIBFREENECT2_VIRTUAL=oops,000000000011", "count 1\n000000000011 depth 4000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        EXPECT_EQ(runProbe(c.environment), c.output);
    }
}

// ---- logger ----

namespace {
// Records into its own storage, so a write through a freed logger shows under the sanitizers.
class RecordingLogger : public Logger {
public:
    // The counter is optional; without one, log only updates last_.
    explicit RecordingLogger(Level level, std::atomic<int>* count = nullptr) : Logger(level), count_(count) {}
    void log(Level, const std::string& message) override {
        // A slow writer: gives the replacing thread every chance to free this logger mid-write.
        std::this_thread::yield();
        last_ = message;
        std::this_thread::yield();
        last_ += message;
        // Counted after both writes, so the count includes only lines finished in full.
        if (count_) ++*count_;
    }
    std::string last_;

private:
    std::atomic<int>* count_;
};
}  // namespace

TEST_F(Driver, ConsoleLoggerWritesLinesAtOrBelowItsLevelToStandardError) {
    const struct {
        Logger::Level level;
        bool shown;
    } cases[] = {{Logger::Warning, true}, {Logger::None, false}, {Logger::Debug, true}};
    for (const auto& c : cases) {
        setGlobalLogger(createConsoleLogger(c.level));
        ASSERT_EQ(getGlobalLogger()->level(), c.level);
        Freenect2 context;
        // Only standard error carries the line, with the "[libfreenect2] error: " prefix and a
        // trailing newline.
        const auto captured = testsupport::captureOutput([&] { context.openDevice("999999999999"); });
        EXPECT_EQ(captured.out, "");
        EXPECT_EQ(captured.err,
                  c.shown ? "[libfreenect2] error: no device connected with serial 999999999999\n" : "");
    }
}

TEST_F(Driver, ReplacingTheLoggerWhileAnotherThreadLogsFreesNothingInUse) {
    std::atomic<int> written{0};
    std::atomic<bool> done{false};
    setGlobalLogger(new RecordingLogger(Logger::Error, &written));
    std::thread writer([&] {
        Freenect2 context;
        while (!done) context.openDevice("999999999999");  // each failure logs an error
    });
    // Replaces the logger at least 2000 times, and keeps going until the writer has logged 100
    // lines, so replacements overlap many writes.
    for (int i = 0; i < 2000 || written < 100; ++i) setGlobalLogger(new RecordingLogger(Logger::Error, &written));
    done = true;
    writer.join();
    // Only checks that some lines were written; a write through a freed logger shows up under the
    // sanitizers instead.
    EXPECT_GT(written.load(), 0);
}
