/*
 * Freenect2 lists serials from the virtual bus, opens a VirtualDevice over the sensor's shared
 * state, and owns every device and pipeline until it is destroyed. A device's start spawns a
 * thread that waits on the sensor's condition variable for the next tick or trigger, checks
 * plugging and behaviour, renders the scene and hands infrared, depth and colour frames to the
 * attached listeners. The sensor mutex guards the state shared with the bus, the configuration and
 * the stop flag, while `listenerMutex_` guards the listener pointers. stop and close join the
 * thread, so a listener's onNewFrame, which runs on it, must not call them.
 */
#include "libfreenect2/libfreenect2.hpp"

#include "internal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace libfreenect2 {

PacketPipeline::~PacketPipeline() = default;
CpuPacketPipeline::CpuPacketPipeline() = default;
OpenGLPacketPipeline::OpenGLPacketPipeline(void*, bool) {}
OpenCLPacketPipeline::OpenCLPacketPipeline(int) {}
CudaPacketPipeline::CudaPacketPipeline(int) {}

// Depths are in metres here; deliver multiplies them by 1000, so 0.5 and 4.5 give a 500–4500 mm
// range.
Freenect2Device::Config::Config()
    : MinDepth(0.5f), MaxDepth(4.5f), EnableBilateralFilter(true), EnableEdgeAwareFilter(true) {}

Freenect2Device::~Freenect2Device() = default;

namespace {

constexpr size_t kColorWidth = 1920;
constexpr size_t kColorHeight = 1080;

// A device over one virtual sensor. Streaming runs on its own thread, which renders the
// sensor's scene and hands the frames to the attached listeners.
class VirtualDevice : public Freenect2Device {
public:
    explicit VirtualDevice(std::shared_ptr<detail::SensorState> state) : state_(std::move(state)) {}
    // Joins the streaming thread before the members it reads are destroyed.
    ~VirtualDevice() override { closeDevice(); }

    std::string getSerialNumber() override { return state_->description.serial; }
    std::string getFirmwareVersion() override { return state_->description.firmware; }

    // record takes the sensor mutex itself and std::mutex is not recursive, so it runs before the
    // lock is taken. config_ is written under that mutex because stream copies it under the same
    // lock.
    void setConfiguration(const Config& config) override {
        state_->record("setConfiguration");
        std::lock_guard<std::mutex> lock(state_->mutex);
        config_ = config;
        state_->report.config = config;
    }
    void setColorFrameListener(FrameListener* listener) override {
        state_->record("setColorFrameListener");
        std::lock_guard<std::mutex> lock(listenerMutex_);
        colorListener_ = listener;
    }
    void setIrAndDepthFrameListener(FrameListener* listener) override {
        state_->record("setIrAndDepthFrameListener");
        std::lock_guard<std::mutex> lock(listenerMutex_);
        irDepthListener_ = listener;
    }

    // Fails when closed, already streaming, unplugged or set to FailsToStart. After a stop the
    // joined thread is no longer joinable, so the device can start again. Clearing
    // `stopRequested_` under the lock keeps the earlier stop from ending the new thread at once.
    bool start() override {
        state_->record("start");
        if (!open_ || worker_.joinable()) return false;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (!state_->plugged || state_->description.behaviour == Behaviour::FailsToStart) {
                detail::log(Logger::Error, "failed to start device " + state_->description.serial);
                return false;
            }
            stopRequested_ = false;
        }
        try {
            worker_ = std::thread(&VirtualDevice::stream, this);
        } catch (const std::system_error& e) {
            detail::log(Logger::Error, "cannot start streaming of device " + state_->description.serial + ": " + e.what());
            return false;
        }
        detail::log(Logger::Info, "started device " + state_->description.serial);
        return true;
    }

    // False when no thread is running.
    bool stop() override {
        state_->record("stop");
        return stopStreaming();
    }

    bool close() override {
        state_->record("close");
        return closeDevice();
    }

    // Closing without recording a call: also used when the context goes.
    bool closeDevice() {
        if (!open_) return false;
        stopStreaming();
        {
            std::lock_guard<std::mutex> lock(listenerMutex_);
            colorListener_ = nullptr;
            irDepthListener_ = nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->open = false;
        }
        open_ = false;
        detail::log(Logger::Info, "closed device " + state_->description.serial);
        return true;
    }

    bool isOpen() const { return open_; }

private:
    // Setting the flag under the mutex the thread waits with means the wait's predicate cannot
    // miss it between its check and its sleep.
    bool stopStreaming() {
        if (!worker_.joinable()) return false;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            stopRequested_ = true;
        }
        state_->wake.notify_all();
        worker_.join();
        return true;
    }

    // The device's thread: one frame set per tick (or per trigger) until stopped.
    void stream() {
        using clock = std::chrono::steady_clock;
        detail::SensorState& s = *state_;
        SceneRenderer renderer(s.description.scene);
        auto next = clock::now();
        std::unique_lock<std::mutex> lock(s.mutex);
        for (;;) {
            const double fps = s.description.framesPerSecond;
            if (fps > 0.0) {
                // At 30 sets per second the period is about 33.3 ms.
                const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps));
                next += period;
                // Rendering fell behind: keep the rate instead of bursting to catch up.
                if (next < clock::now() - period) next = clock::now();
                s.wake.wait_until(lock, next, [this] { return stopRequested_; });
            } else {
                // Trigger mode: each wake-up by a trigger consumes exactly one queued set.
                s.wake.wait(lock, [this, &s] { return stopRequested_ || s.pendingTriggers > 0; });
                if (s.pendingTriggers > 0) --s.pendingTriggers;
            }
            if (stopRequested_) break;
            // An unplugged sensor keeps the thread alive but renders nothing, and a trigger
            // consumed here is lost.
            if (!s.plugged) continue;
            const Behaviour behaviour = s.description.behaviour;
            if (behaviour == Behaviour::NeverDelivers) continue;
            // With stopAfterFrames 3, sets 1 to 3 are delivered and every later tick finds 3 >= 3.
            if (behaviour == Behaviour::StopsAfterFrames && s.framesDelivered >= s.description.stopAfterFrames) {
                continue;
            }
            // Sequences start at 1. A negative configured size becomes 0, and render then leaves
            // the empty frames untouched.
            const uint32_t sequence = s.framesDelivered + 1;
            const int width = std::max(0, s.description.frameWidth);
            const int height = std::max(0, s.description.frameHeight);
            const Config config = config_;
            // Rendering and listener calls run unlocked so trigger, report and setConfiguration on
            // other threads are not held up. framesDelivered only advances after the delivery.
            lock.unlock();
            deliver(renderer, sequence, width, height, config);
            lock.lock();
            s.framesDelivered = sequence;
        }
    }

    // Each set is three new frames whose ownership passes to a listener that accepts them. The
    // colour frame is 1920 × 1080 × 4 bytes and zeroed except its first row: sequence 257 fills
    // those 7680 bytes with 1.
    void deliver(SceneRenderer& renderer, uint32_t sequence, int width, int height, const Config& config) {
        auto* ir = new Frame(static_cast<size_t>(width), static_cast<size_t>(height), 4);
        auto* depth = new Frame(static_cast<size_t>(width), static_cast<size_t>(height), 4);
        auto* color = new Frame(kColorWidth, kColorHeight, 4);
        renderer.render(sequence, width, height, reinterpret_cast<float*>(ir->data), reinterpret_cast<float*>(depth->data),
                        config.MinDepth * 1000.0f, config.MaxDepth * 1000.0f);
        // Colour is never used for measurement: its first row carries the sequence number.
        std::memset(color->data, static_cast<int>(sequence & 0xff), kColorWidth * 4);
        ir->sequence = depth->sequence = color->sequence = sequence;

        // Held across the onNewFrame calls, so close cannot clear a listener while it is being
        // called.
        std::lock_guard<std::mutex> lock(listenerMutex_);
        handTo(irDepthListener_, Frame::Ir, ir);
        handTo(irDepthListener_, Frame::Depth, depth);
        handTo(colorListener_, Frame::Color, color);
    }

    static void handTo(FrameListener* listener, Frame::Type type, Frame* frame) {
        // Each frame ends up with exactly one owner: the accepting listener, or this delete.
        if (listener == nullptr || !listener->onNewFrame(type, frame)) delete frame;
    }

    std::shared_ptr<detail::SensorState> state_;
    bool open_ = true;
    Config config_;                 // guarded by the sensor's mutex
    bool stopRequested_ = false;    // guarded by the sensor's mutex
    std::mutex listenerMutex_;
    FrameListener* colorListener_ = nullptr;
    FrameListener* irDepthListener_ = nullptr;
    std::thread worker_;
};

}  // namespace

Freenect2::Freenect2(void*) {}

Freenect2::~Freenect2() {
    // Devices go before the pipelines they use.
    devices_.clear();
    pipelines_.clear();
}

// A snapshot: indices given to getDeviceSerialNumber keep referring to it until the next
// enumeration, even if sensors are plugged or unplugged meanwhile.
int Freenect2::enumerateDevices() {
    serials_ = VirtualBus::instance().serials();
    enumerated_ = true;
    return static_cast<int>(serials_.size());
}

std::string Freenect2::getDeviceSerialNumber(int idx) {
    if (!enumerated_) enumerateDevices();
    // An index outside the snapshot gives an empty string.
    if (idx < 0 || static_cast<size_t>(idx) >= serials_.size()) return std::string();
    return serials_[static_cast<size_t>(idx)];
}

namespace {

// Made by openDevice(serial) and handed to the open like any other, as the real library does.
class DefaultPacketPipeline : public PacketPipeline {
public:
    const char* name() const override { return "default"; }
};

}  // namespace

Freenect2Device* Freenect2::openDevice(const std::string& serial) { return open(serial, new DefaultPacketPipeline()); }

Freenect2Device* Freenect2::openDevice(const std::string& serial, const PacketPipeline* pipeline) {
    return open(serial, pipeline);
}

// The pipeline is adopted before any check so every early return still hands it to the context. A
// pipeline passed twice is stored once and so deleted once. The open flag is tested and set under
// one lock, so of two opens of a serial only one succeeds. The "open" call is appended directly,
// as record would lock the mutex already held.
Freenect2Device* Freenect2::open(const std::string& serial, const PacketPipeline* pipeline) {
    // The context owns every pipeline handed to it, whether or not the open succeeds.
    if (pipeline != nullptr &&
        std::none_of(pipelines_.begin(), pipelines_.end(), [pipeline](const auto& p) { return p.get() == pipeline; })) {
        pipelines_.emplace_back(pipeline);
    }
    if (serial.empty()) {
        detail::log(Logger::Error, "no serial given: no device opened");
        return nullptr;
    }
    std::shared_ptr<detail::SensorState> state = VirtualBus::instance().find(serial);
    if (!state) {
        detail::log(Logger::Error, "no device connected with serial " + serial);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->description.behaviour == Behaviour::FailsToOpen) {
            detail::log(Logger::Error, "failed to open device " + serial);
            return nullptr;
        }
        if (state->open) {
            detail::log(Logger::Error, "device " + serial + " is already open");
            return nullptr;
        }
        state->open = true;
        state->report.pipeline = pipeline != nullptr ? pipeline->name() : "default";
        state->report.calls.emplace_back("open");
    }
    // The returned pointer stays valid until the context is destroyed; close does not remove the
    // device from `devices_`.
    devices_.push_back(std::make_unique<VirtualDevice>(state));
    detail::log(Logger::Info, "opened device " + serial);
    return devices_.back().get();
}

}  // namespace libfreenect2
