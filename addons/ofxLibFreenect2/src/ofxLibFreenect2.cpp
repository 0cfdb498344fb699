#include "ofxLibFreenect2.h"

#include "ofLog.h"

#include <libfreenect2/config.h>
#include <libfreenect2/logger.h>
#include <libfreenect2/packet_pipeline.h>

#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Null for a kind the library was built without, as for an unknown type: the sensor is then
// opened with the library's default pipeline.
libfreenect2::PacketPipeline* makePipeline(int pipelineType) {
    switch (pipelineType) {
        case 0: return new libfreenect2::CpuPacketPipeline();
#ifdef LIBFREENECT2_WITH_OPENGL_SUPPORT
        case 1: return new libfreenect2::OpenGLPacketPipeline(nullptr, false);
#endif
#ifdef LIBFREENECT2_WITH_OPENCL_SUPPORT
        case 2: return new libfreenect2::OpenCLPacketPipeline(-1);
#endif
#ifdef LIBFREENECT2_WITH_CUDA_SUPPORT
        case 3: return new libfreenect2::CudaPacketPipeline(-1);
#endif
        default: return nullptr;
    }
}

// A frame is copied only when it is exactly one float per pixel of the buffer's size.
bool fits(const libfreenect2::Frame* frame, const ofFloatPixels& pixels) {
    return frame != nullptr && frame->data != nullptr && frame->bytes_per_pixel == sizeof(float) &&
           frame->width == pixels.getWidth() && frame->height == pixels.getHeight() && pixels.getNumChannels() == 1;
}

libfreenect2::Frame* frameOf(const libfreenect2::FrameMap& frames, libfreenect2::Frame::Type type) {
    const auto it = frames.find(type);
    return it == frames.end() ? nullptr : it->second;
}

}  // namespace

ofxLibFreenect2::ofxLibFreenect2(std::string serial_, int pipelineType_)
    : serial(std::move(serial_)), pipelineType(pipelineType_) {
    // Zero-filled, so a sensor that never delivers reads as no depth and no infrared.
    frames.forEach([](FrameSet& set) {
        set.ir.allocate(kWidth, kHeight, 1);
        set.depth.allocate(kWidth, kHeight, 1);
    });
    depthTexture.allocate(kWidth, kHeight, GL_R32F);
    irTexture.allocate(frames.front().ir);

    installLibraryLogger();

    if (!open()) return;
    ofLogNotice(moduleName, "%s has opened and start running thread", device->getSerialNumber().c_str());
    running = true;
    try {
        thread = std::thread(&ofxLibFreenect2::threadedFunction, this);
    } catch (const std::system_error& e) {
        // Without its thread nobody stops and closes the sensor, or takes frames from the listener.
        running = false;
        ofLogError(moduleName, "cannot start the capture thread: %s", e.what());
        device->stop();
        device->close();
    }
}

ofxLibFreenect2::~ofxLibFreenect2() {
    running = false;
    if (thread.joinable()) thread.join();
    // The device is closed by now and delivers nothing more to the listener.
    delete listener;
    listener = nullptr;
}

void ofxLibFreenect2::installLibraryLogger() {
    // The driver library deletes the logger it replaces at once, even while a sensor that already
    // streams is writing a line through it; so it is replaced only for another level.
    const auto level = ofGetLogLevel() == OF_LOG_VERBOSE ? libfreenect2::Logger::Debug : libfreenect2::Logger::Warning;
    const libfreenect2::Logger* inForce = libfreenect2::getGlobalLogger();
    if (inForce == nullptr || inForce->level() != level) {
        libfreenect2::setGlobalLogger(libfreenect2::createConsoleLogger(level));
    }
}

bool ofxLibFreenect2::isEnumerated() {
    const int count = freenect2.enumerateDevices();
    for (int idx = 0; idx < count; ++idx) {
        if (freenect2.getDeviceSerialNumber(idx) == serial) return true;
    }
    return false;
}

bool ofxLibFreenect2::open() {
    // openDevice searches this same enumeration and deletes a serial's pipeline at once when the
    // serial is not there; the driver library can hang forever deleting a pipeline it has just
    // made, so such a serial gets neither a pipeline nor an openDevice.
    if (!isEnumerated()) return false;
    if (pipeline == nullptr) pipeline = makePipeline(pipelineType);
    device = pipeline != nullptr ? freenect2.openDevice(serial, pipeline) : freenect2.openDevice(serial);
    if (device == nullptr) {
        // Handed over either way; a driver may already have deleted it.
        pipeline = nullptr;
        return false;
    }

    libfreenect2::Freenect2Device::Config config;
    config.MinDepth = 0.5f;
    config.MaxDepth = 20.0f;
    config.EnableBilateralFilter = true;
    config.EnableEdgeAwareFilter = true;
    device->setConfiguration(config);
    serial = device->getSerialNumber();

    // Colour is subscribed although unused: a set is complete only with its colour frame.
    listener = new libfreenect2::SyncMultiFrameListener(libfreenect2::Frame::Color | libfreenect2::Frame::Ir |
                                                        libfreenect2::Frame::Depth);
    device->setColorFrameListener(listener);
    device->setIrAndDepthFrameListener(listener);
    device->start();  // a failed start behaves like a sensor that delivers nothing

    ofLogNotice(moduleName, "device serial: %s", device->getSerialNumber().c_str());
    ofLogNotice(moduleName, "device firmware: %s", device->getFirmwareVersion().c_str());
    return true;
}

void ofxLibFreenect2::update() {
    // The uploads run under the hand-over lock, so the capture thread's next hand-over waits for
    // them rather than the front set changing while it is read.
    frameNew = frames.consume([this](const FrameSet& set) {
        depthTexture.loadData(set.depth.getData(), kWidth, kHeight, GL_RED);
        irTexture.loadData(set.ir);
    });
}

bool ofxLibFreenect2::waitForFrameSet(libfreenect2::SyncMultiFrameListener& listener, libfreenect2::FrameMap& frames,
                                      std::chrono::milliseconds timeout) {
#ifndef LIBFREENECT2_THREADING_STDLIB
    // This build's timed wait blocks until a set arrives, whatever its time-out: it is entered
    // only once a set is ready, and only this thread takes sets, so it then returns at once.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!listener.hasNewFrame()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kFramePoll);
    }
#endif
    return listener.waitForNewFrame(frames, static_cast<int>(timeout.count()));
}

void ofxLibFreenect2::threadedFunction() {
    libfreenect2::FrameMap frameMap;
    while (running) {
        // Bounded, so a cleared `running` is seen also when no set ever arrives.
        if (!waitForFrameSet(*listener, frameMap, kFrameWait)) continue;
        const libfreenect2::Frame* ir = frameOf(frameMap, libfreenect2::Frame::Ir);
        const libfreenect2::Frame* depth = frameOf(frameMap, libfreenect2::Frame::Depth);
        // A set whose frames do not match the buffers is dropped whole, never copied past an end.
        FrameSet& back = frames.back();
        if (!fits(ir, back.ir) || !fits(depth, back.depth)) {
            listener->release(frameMap);
            continue;
        }
        std::memcpy(back.ir.getData(), ir->data, back.ir.getTotalBytes());
        std::memcpy(back.depth.getData(), depth->data, back.depth.getTotalBytes());
        listener->release(frameMap);

        frames.publish();
        ++framesHandedOver;
    }
    listener->release(frameMap);
    device->stop();
    device->close();
}
