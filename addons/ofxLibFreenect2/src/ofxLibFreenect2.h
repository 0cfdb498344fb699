#pragma once
// One sensor chosen by its serial: opened at construction, grabbed on a capture thread into a
// latest-wins triple buffer, and uploaded to an infrared and a depth texture on the main thread.
#include "ofPixels.h"
#include "ofTexture.h"
#include "ofTripleBuffer.h"

#include <libfreenect2/frame_listener_impl.h>
#include <libfreenect2/libfreenect2.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

class ofxLibFreenect2 {
public:
    static constexpr int kWidth = 512;
    static constexpr int kHeight = 424;
    // The capture thread re-checks `running` at least this often, so destruction never hangs
    // on a sensor that delivers nothing.
    static constexpr std::chrono::milliseconds kFrameWait{100};
    // How often a wait asks the listener whether a set is ready, with a driver library whose
    // timed wait ignores its time-out.
    static constexpr std::chrono::milliseconds kFramePoll{2};

    // Takes the listener's next complete set into `frames` within `timeout`; false (and `frames`
    // untouched) when none came. A driver library built without its standard-library threading
    // blocks in its timed wait until a set arrives, whatever the time-out; with such a build this
    // asks the listener, which never blocks when asked, until it has a set ready.
    static bool waitForFrameSet(libfreenect2::SyncMultiFrameListener& listener, libfreenect2::FrameMap& frames,
                                std::chrono::milliseconds timeout);

    // Makes the driver library log through its console logger at the kit's level: warnings, or
    // debug while the kit logs verbosely. The logger in force is kept when it has that level
    // already, so one that the library's threads may be writing through is never deleted.
    static void installLibraryLogger();

    // Main thread, GL context current. pipelineType: 0 CPU, 1 OpenGL, 2 OpenCL, 3 CUDA,
    // anything else none; a kind the driver library was built without is none as well, so the
    // library's own default pipeline serves.
    ofxLibFreenect2(std::string serial, int pipelineType);
    // Main thread; stops and joins the capture thread, which stops and closes the sensor.
    ~ofxLibFreenect2();
    ofxLibFreenect2(const ofxLibFreenect2&) = delete;
    ofxLibFreenect2& operator=(const ofxLibFreenect2&) = delete;

    // Called once, by the constructor; false only when the sensor cannot be opened, at once when
    // its serial is not on the bus.
    bool open();
    // Main thread, once per application frame: takes the newest handed-over set, if any, and
    // uploads it to the textures.
    void update();
    bool isFrameNew() const { return frameNew; }

    // Main thread: the front set, the one the last update that took a set uploaded (zero before
    // the first), valid until the next update. Depth in millimetres, 0 without measurement.
    const ofFloatPixels& getDepthPixels() const { return frames.front().depth; }
    const ofFloatPixels& getIrPixels() const { return frames.front().ir; }
    // Whether the capture thread was started and has not been told to stop.
    bool isThreadRunning() const { return running && thread.joinable(); }
    // Sets the capture thread has handed over so far, taken or not.
    uint64_t getNumFramesHandedOver() const { return framesHandedOver; }

    std::string moduleName = "ofxLibfreenect2";
    std::string serial;
    int pipelineType;
    ofTexture depthTexture;  // GL_R32F
    ofTexture irTexture;     // GL_R32F, red shown in green and blue
    libfreenect2::Freenect2 freenect2;
    libfreenect2::Freenect2Device* device = nullptr;   // released by `freenect2`
    // Released by `freenect2`; null again after a failed open, since some drivers delete it then.
    libfreenect2::PacketPipeline* pipeline = nullptr;
    libfreenect2::SyncMultiFrameListener* listener = nullptr;

private:
    // One buffer set: the infrared and depth frames of one sensor frame set.
    struct FrameSet {
        ofFloatPixels ir;
        ofFloatPixels depth;  // millimetres, 0 without measurement
    };

    // Whether `serial` is among the devices that `freenect2` enumerates now.
    bool isEnumerated();
    // The capture thread's body.
    void threadedFunction();

    std::atomic<bool> running{false};
    std::thread thread;
    // Back: the capture thread's; front: the main thread's; middle: the hand-over slot.
    ofTripleBuffer<FrameSet> frames;
    std::atomic<uint64_t> framesHandedOver{0};
    bool frameNew = false;
};
