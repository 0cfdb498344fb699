// Prints what a fresh process finds on the bus: one line per sensor with its serial, whether it
// opens and starts, and the centre depth of its first frame set.
#include <libfreenect2/frame_listener_impl.h>
#include <libfreenect2/libfreenect2.hpp>
#include <libfreenect2/logger.h>

#include <cstdio>

int main() {
    libfreenect2::setGlobalLogger(nullptr);
    libfreenect2::Freenect2 context;
    const int count = context.enumerateDevices();
    std::printf("count %d\n", count);
    for (int i = 0; i < count; ++i) {
        const std::string serial = context.getDeviceSerialNumber(i);
        std::printf("%s", serial.c_str());
        libfreenect2::Freenect2Device* device = context.openDevice(serial);
        if (device == nullptr) {
            std::printf(" no-open\n");
            continue;
        }
        libfreenect2::SyncMultiFrameListener listener(libfreenect2::Frame::Ir | libfreenect2::Frame::Depth);
        device->setIrAndDepthFrameListener(&listener);
        if (!device->start()) {
            std::printf(" no-start\n");
            device->close();
            continue;
        }
        libfreenect2::FrameMap frames;
        if (listener.waitForNewFrame(frames, 2000)) {
            const libfreenect2::Frame* depth = frames[libfreenect2::Frame::Depth];
            const float* values = reinterpret_cast<const float*>(depth->data);
            std::printf(" depth %g\n", static_cast<double>(values[(depth->height / 2) * depth->width + depth->width / 2]));
        } else {
            std::printf(" no-frame\n");
        }
        listener.release(frames);
        device->stop();
        device->close();
    }
    return 0;
}
