#pragma once
// Frames, and the interface of the listeners that a device hands them to.
#include <cstddef>
#include <cstdint>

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

class FrameListener {
public:
    virtual ~FrameListener();
    // Returns true when the listener takes ownership of the frame; otherwise the caller deletes it.
    virtual bool onNewFrame(Frame::Type type, Frame* frame) = 0;
};

}  // namespace libfreenect2
