#pragma once
// Frames and the listeners that collect them from a device.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace libfreenect2 {

// One image from the sensor. Infrared and depth: one 32-bit float per pixel (infrared intensity
// 0 to 65535; depth in millimetres along the optical axis, 0 where nothing is measured).
// Colour: 4 bytes per pixel (blue, green, red, padding).
class Frame {
public:
    enum Type { Color = 1, Ir = 2, Depth = 4 };

    // Without `data` the frame owns a zero-filled buffer of width × height × bytes_per_pixel.
    Frame(size_t width, size_t height, size_t bytes_per_pixel, unsigned char* data = nullptr);
    virtual ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    size_t width;
    size_t height;
    size_t bytes_per_pixel;
    unsigned char* data;
    uint32_t sequence = 0;  // counts the device's frame sets from 1

private:
    bool ownsData_;
};

using FrameMap = std::map<Frame::Type, Frame*>;

class FrameListener {
public:
    virtual ~FrameListener();
    // Returns true when the listener takes ownership of the frame; otherwise the caller deletes it.
    virtual bool onNewFrame(Frame::Type type, Frame* frame) = 0;
};

// Collects one frame of every subscribed type into a set. Only complete sets are handed out;
// a newer complete set replaces one that nobody has taken yet.
class SyncMultiFrameListener : public FrameListener {
public:
    explicit SyncMultiFrameListener(unsigned int frame_types);
    ~SyncMultiFrameListener() override;
    SyncMultiFrameListener(const SyncMultiFrameListener&) = delete;
    SyncMultiFrameListener& operator=(const SyncMultiFrameListener&) = delete;

    // True while a complete set waits to be taken.
    bool hasNewFrame() const;
    // Waits until a complete set is ready and moves it into `frame`.
    void waitForNewFrame(FrameMap& frame);
    // As above, but gives up after `milliseconds`; returns false (and leaves `frame` empty) then.
    bool waitForNewFrame(FrameMap& frame, int milliseconds);
    // Gives the frames of a taken set back and leaves the map empty for the next wait.
    void release(FrameMap& frame);

    bool onNewFrame(Frame::Type type, Frame* frame) override;

private:
    void take(FrameMap& frame);

    const unsigned int subscribed_;
    mutable std::mutex mutex_;
    std::condition_variable ready_cv_;
    FrameMap assembling_;  // frames of the set still being collected
    FrameMap ready_;       // the newest complete set, not yet taken
};

}  // namespace libfreenect2
