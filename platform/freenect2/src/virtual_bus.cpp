/*
 * Builds and runs a process-wide bus of simulated sensors, described by a text such as
 * "000000000001:fail-open:moving,000000000002". The anonymous-namespace helpers split that text on
 * commas and colons, trim spaces and tabs, and turn each entry into a VirtualSensor.
 * parseBusDescription checks a whole list, while VirtualBus::configure passes it one entry at a
 * time and plugs each good one. Every plugged sensor is a shared SensorState with its own mutex
 * and condition variable. The bus lock guards only the plugged and history lists, and unplugging
 * clears the sensor's flag under its own lock and wakes its waiters.
 */
#include "libfreenect2/virtual_bus.h"

#include "internal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace libfreenect2 {

namespace {

const char* const kEnvironmentVariable = "LIBFREENECT2_VIRTUAL";
const char* const kDefaultSerial = "000000000001";

// Exactly twelve decimal digits. Parsing and plug both apply this rule, so a hand-built sensor
// with a bad serial is refused too.
bool validSerial(const std::string& serial) {
    return serial.size() == 12 &&
           std::all_of(serial.begin(), serial.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Strips only spaces and tabs from both ends. An all-blank text becomes empty, so "  " and ""
// behave alike in the callers.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Always yields at least one part and keeps empty fields: "" gives one empty part, and "a,,b"
// gives three with an empty middle, which later fails as a serial.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// Reads the whole of `text` as a count; false for anything else.
bool parseCount(const std::string& text, uint32_t& value) {
    // At most nine digits keeps the value below 1,000,000,000, inside uint32_t, so strtoul cannot
    // overflow. A sign, a space or an empty tail is refused.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return false;
    }
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// words[0] always exists because split never returns an empty list. A later word overrides an
// earlier one of the same kind, so "000000000001:normal:no-frames" ends as NeverDelivers.
bool parseEntry(const std::string& entry, VirtualSensor& sensor, std::string& error) {
    const std::vector<std::string> words = split(entry, ':');
    // Reset so that each entry starts from the default behaviour and scene.
    sensor = VirtualSensor();
    sensor.serial = words[0];
    if (!validSerial(sensor.serial)) {
        error = "serial '" + sensor.serial + "' is not 12 digits";
        return false;
    }
    // "stop-after-30" sets stopAfterFrames to 30. "stop-after-" or "stop-after-x" fails parseCount
    // and falls through to the unknown-word error.
    const std::string stopAfter = "stop-after-";
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "normal") {
            sensor.behaviour = Behaviour::Normal;
        } else if (word == "fail-open") {
            sensor.behaviour = Behaviour::FailsToOpen;
        } else if (word == "fail-start") {
            sensor.behaviour = Behaviour::FailsToStart;
        } else if (word == "no-frames") {
            sensor.behaviour = Behaviour::NeverDelivers;
        } else if (word.compare(0, stopAfter.size(), stopAfter) == 0 &&
                   parseCount(word.substr(stopAfter.size()), sensor.stopAfterFrames)) {
            sensor.behaviour = Behaviour::StopsAfterFrames;
        } else if (word == "moving") {
            sensor.scene = Scene::Moving;
        } else if (word == "counter") {
            sensor.scene = Scene::Counter;
        } else {
            error = "unknown word '" + word + "' for sensor " + sensor.serial;
            return false;
        }
    }
    return true;
}

}  // namespace

// Clears the output first, so on failure it holds only the entries parsed before the bad one. A
// blank text or the word "none" is a valid empty bus. Serials must be unique across the list:
// "000000000001,000000000001" fails on the second entry.
bool parseBusDescription(const std::string& description, std::vector<VirtualSensor>& sensors, std::string& error) {
    sensors.clear();
    const std::string text = trim(description);
    if (text.empty() || text == "none") return true;
    for (const std::string& entry : split(text, ',')) {
        VirtualSensor sensor;
        if (!parseEntry(entry, sensor, error)) return false;
        if (std::any_of(sensors.begin(), sensors.end(), [&](const VirtualSensor& s) { return s.serial == sensor.serial; })) {
            error = "serial " + sensor.serial + " given twice";
            return false;
        }
        sensors.push_back(sensor);
    }
    return true;
}

// plugged lists what is on the bus now. history keeps the latest SensorState for each serial even
// after it is unplugged, so report can still answer for a sensor that was removed.
struct VirtualBus::Impl {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<detail::SensorState>> plugged;  // in enumeration order
    std::vector<std::shared_ptr<detail::SensorState>> history;  // last of each serial, for reports

    // Clears the sensor's flag under the sensor's own mutex and notifies after releasing it, so
    // threads waiting on wake see plugged as false when they wake.
    void unplug(const std::shared_ptr<detail::SensorState>& state) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->plugged = false;
        }
        state->wake.notify_all();
    }
};

// Without the environment variable, the bus starts with one normal sensor under the default
// serial. When the variable is set, even to "" or "none", it alone decides the bus and may leave
// it empty.
VirtualBus::VirtualBus() : impl_(std::make_shared<Impl>()) {
    const char* value = std::getenv(kEnvironmentVariable);
    if (value == nullptr) {
        VirtualSensor sensor;
        sensor.serial = kDefaultSerial;
        plug(sensor);
    } else {
        configure(value);
    }
}

// Built on the first call from the environment as it is then; later changes go through configure,
// plug and unplug.
VirtualBus& VirtualBus::instance() {
    static VirtualBus bus;
    return bus;
}

// Replaces the whole bus: every sensor plugged before is unplugged first, even if every new entry
// is then rejected. Returns false when any entry was skipped, true otherwise.
bool VirtualBus::configure(const std::string& description) {
    clear();
    // Entry by entry, so one bad entry does not hide the good ones.
    bool ok = true;
    const std::string text = trim(description);
    if (text.empty() || text == "none") return true;
    for (const std::string& entry : split(text, ',')) {
        std::vector<VirtualSensor> one;
        std::string error;
        // Each entry is parsed alone, so duplicates across entries are caught by plug below, not
        // by parseBusDescription. A blank entry, or "none" inside a list, yields no sensor and is
        // logged as an empty entry.
        if (!parseBusDescription(entry, one, error) || one.empty()) {
            detail::log(Logger::Error, std::string(kEnvironmentVariable) + ": " +
                                           (error.empty() ? "empty entry" : error) + ": entry skipped");
            ok = false;
            continue;
        }
        if (!plug(one.front())) {
            detail::log(Logger::Error, std::string(kEnvironmentVariable) + ": serial " + one.front().serial +
                                           " given twice: entry skipped");
            ok = false;
        }
    }
    return ok;
}

// A serial that is already plugged is refused. A serial seen before and since unplugged gets a
// fresh SensorState that replaces the old one in history, so its report starts over.
bool VirtualBus::plug(const VirtualSensor& sensor) {
    if (!validSerial(sensor.serial)) return false;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (const auto& state : impl_->plugged)
        if (state->description.serial == sensor.serial) return false;
    auto state = std::make_shared<detail::SensorState>(sensor);
    impl_->plugged.push_back(state);
    auto old = std::find_if(impl_->history.begin(), impl_->history.end(),
                            [&](const auto& s) { return s->description.serial == sensor.serial; });
    if (old != impl_->history.end()) impl_->history.erase(old);
    impl_->history.push_back(state);
    return true;
}

// The sensor is taken off the list under the bus lock. Its own lock is taken only after the bus
// lock is released, so the two are never held together here. Returns false for an unknown serial.
bool VirtualBus::unplug(const std::string& serial) {
    std::shared_ptr<detail::SensorState> state;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        auto it = std::find_if(impl_->plugged.begin(), impl_->plugged.end(),
                               [&](const auto& s) { return s->description.serial == serial; });
        if (it == impl_->plugged.end()) return false;
        state = *it;
        impl_->plugged.erase(it);
    }
    impl_->unplug(state);
    return true;
}

// The list is swapped out under the lock, and each sensor is then unplugged outside it, in
// enumeration order.
void VirtualBus::clear() {
    std::vector<std::shared_ptr<detail::SensorState>> removed;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        removed.swap(impl_->plugged);
    }
    for (const auto& state : removed) impl_->unplug(state);
}

std::vector<std::string> VirtualBus::serials() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<std::string> result;
    for (const auto& state : impl_->plugged) result.push_back(state->description.serial);
    return result;
}

// Returns the shared state so callers can keep working on it after the bus lock is released; null
// when the serial is not plugged.
std::shared_ptr<detail::SensorState> VirtualBus::find(const std::string& serial) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (const auto& state : impl_->plugged)
        if (state->description.serial == serial) return state;
    return nullptr;
}

// Only sensors with framesPerSecond at or below zero take triggers. Requests add up, so triggering
// 2 sets and then 3 leaves 5 pending. Fails for unknown or free-running serials.
bool VirtualBus::trigger(const std::string& serial, unsigned sets) {
    auto state = find(serial);
    if (!state) return false;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->description.framesPerSecond > 0.0) return false;
        state->pendingTriggers += sets;
    }
    state->wake.notify_all();
    return true;
}

// Changes the description in place under the sensor's lock, so the new size also reaches a sensor
// that is already running. Sizes of zero or below are refused.
bool VirtualBus::setFrameSize(const std::string& serial, int width, int height) {
    auto state = find(serial);
    if (!state || width <= 0 || height <= 0) return false;
    std::lock_guard<std::mutex> lock(state->mutex);
    state->description.frameWidth = width;
    state->description.frameHeight = height;
    return true;
}

// Searches history, not plugged, so an unplugged sensor still reports its last counters, and a
// serial never plugged gives a default SensorReport. The live flags and frame count are copied
// over the stored report under the sensor's lock.
SensorReport VirtualBus::report(const std::string& serial) const {
    std::shared_ptr<detail::SensorState> state;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        for (const auto& s : impl_->history)
            if (s->description.serial == serial) state = s;
    }
    if (!state) return SensorReport();
    std::lock_guard<std::mutex> lock(state->mutex);
    SensorReport report = state->report;
    report.plugged = state->plugged;
    report.open = state->open;
    report.framesDelivered = state->framesDelivered;
    return report;
}

}  // namespace libfreenect2
