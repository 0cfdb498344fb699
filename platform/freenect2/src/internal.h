#pragma once
// Shared between the context, the devices and the bus.
#include "libfreenect2/logger.h"
#include "libfreenect2/virtual_bus.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace libfreenect2 {
namespace detail {

// Writes through the global logger, keeping it alive for the call.
void log(Logger::Level level, const std::string& message);

// One virtual sensor on the bus. Its device (when open) and the bus share it.
struct SensorState {
    explicit SensorState(VirtualSensor sensor) : description(std::move(sensor)) {}

    void record(const char* call) {
        std::lock_guard<std::mutex> lock(mutex);
        report.calls.emplace_back(call);
    }

    std::mutex mutex;               // guards everything below
    std::condition_variable wake;   // triggers, unplugging, stop requests
    VirtualSensor description;
    bool plugged = true;
    bool open = false;              // held by a device that is not yet closed
    unsigned pendingTriggers = 0;
    SensorReport report;            // plugged, open and framesDelivered are filled on request
    uint32_t framesDelivered = 0;
};

}  // namespace detail
}  // namespace libfreenect2
