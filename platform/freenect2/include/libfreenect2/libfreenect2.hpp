#pragma once
// The sensor driver library: enumeration, opening by serial, device control and streaming.
#include "libfreenect2/config.h"
#include "libfreenect2/frame_listener.hpp"
#include "libfreenect2/packet_pipeline.h"

#include <memory>
#include <string>
#include <vector>

namespace libfreenect2 {

class Freenect2Device {
public:
    // Depth processing settings; depths outside [MinDepth, MaxDepth] metres read 0.
    struct Config {
        Config();
        float MinDepth;
        float MaxDepth;
        bool EnableBilateralFilter;
        bool EnableEdgeAwareFilter;
    };

    virtual ~Freenect2Device();

    virtual std::string getSerialNumber() = 0;
    virtual std::string getFirmwareVersion() = 0;
    virtual void setConfiguration(const Config& config) = 0;
    // The listener gets the colour frames, or the infrared and depth frames; null detaches.
    virtual void setColorFrameListener(FrameListener* listener) = 0;
    virtual void setIrAndDepthFrameListener(FrameListener* listener) = 0;
    // Streaming runs on the library's own thread; every result is false when the call failed.
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool close() = 0;
};

// The listener (frame_listener_impl.h) and the logger (logger.h) have headers of their own.

// The library context. Devices and pipelines handed to openDevice belong to the context and are
// released with it; a device still open then is closed first.
class Freenect2 {
public:
    explicit Freenect2(void* usb_context = nullptr);
    ~Freenect2();
    Freenect2(const Freenect2&) = delete;
    Freenect2& operator=(const Freenect2&) = delete;

    // Number of connected sensors; every context sees them in the same order.
    int enumerateDevices();
    // Serial of the sensor at `idx` of the enumeration ("" when there is none); enumerates first
    // when this context has not.
    std::string getDeviceSerialNumber(int idx);
    // The opened device, or null when the serial is empty or unknown, the sensor cannot be
    // opened, or it is open already (in any context) and not yet closed.
    Freenect2Device* openDevice(const std::string& serial);
    Freenect2Device* openDevice(const std::string& serial, const PacketPipeline* pipeline);

    // For tests: the pipelines this context has been handed by openDevice, counting the default
    // one that openDevice(serial) makes for itself.
    size_t numPipelinesHanded() const { return pipelines_.size(); }

private:
    Freenect2Device* open(const std::string& serial, const PacketPipeline* pipeline);

    std::vector<std::string> serials_;
    bool enumerated_ = false;
    std::vector<std::unique_ptr<const PacketPipeline>> pipelines_;
    std::vector<std::unique_ptr<Freenect2Device>> devices_;
};

}  // namespace libfreenect2
