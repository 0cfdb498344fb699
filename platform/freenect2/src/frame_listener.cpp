/*
 * Frames own a zeroed buffer when none is passed in. SyncMultiFrameListener gathers one frame per
 * subscribed type in `assembling_` and, once every subscribed type is present, moves that set to
 * `ready_` and wakes waiters. waitForNewFrame hands the ready set to the caller, who owns its
 * frames until release.
 */
#include "libfreenect2/frame_listener_impl.h"

#include <chrono>
#include <cstdlib>

namespace libfreenect2 {

Frame::Frame(size_t width, size_t height, size_t bytes_per_pixel, unsigned char* data)
    : width(width), height(height), bytes_per_pixel(bytes_per_pixel), data(data), ownsData_(data == nullptr) {
    // calloc: large zeroed blocks come straight from the system without a fill pass.
    if (ownsData_) this->data = static_cast<unsigned char*>(std::calloc(width * height * bytes_per_pixel, 1));
}

Frame::~Frame() {
    if (ownsData_) std::free(data);
}

FrameListener::~FrameListener() = default;

namespace {
void deleteFrames(FrameMap& frames) {
    for (auto& entry : frames) delete entry.second;
    frames.clear();
}
}  // namespace

SyncMultiFrameListener::SyncMultiFrameListener(unsigned int frame_types) : subscribed_(frame_types) {}

SyncMultiFrameListener::~SyncMultiFrameListener() {
    std::lock_guard<std::mutex> lock(mutex_);
    deleteFrames(assembling_);
    deleteFrames(ready_);
}

bool SyncMultiFrameListener::hasNewFrame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !ready_.empty();
}

// Returning false leaves the frame with the caller, which deletes it. A second frame of a type
// before the set completes replaces and deletes the first. With Ir and Depth subscribed, an Ir
// alone leaves `have` short of `subscribed_`, and the next Depth completes the set.
bool SyncMultiFrameListener::onNewFrame(Frame::Type type, Frame* frame) {
    if ((subscribed_ & static_cast<unsigned int>(type)) == 0 || frame == nullptr) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = assembling_.find(type);
        if (it != assembling_.end()) delete it->second;
        assembling_[type] = frame;

        unsigned int have = 0;
        for (const auto& entry : assembling_) have |= static_cast<unsigned int>(entry.first);
        if (have != subscribed_) return true;
        // Complete: it replaces a set that was not taken in time.
        deleteFrames(ready_);
        ready_.swap(assembling_);
    }
    // The notify comes after the lock is dropped, so a woken waiter can take the mutex at once.
    ready_cv_.notify_all();
    return true;
}

// The caller must hold `mutex_`. The emptied caller map ends up in `ready_`, so `ready_` is empty
// afterwards and hasNewFrame turns false.
void SyncMultiFrameListener::take(FrameMap& frame) {
    // A map that was not released would leak its frames.
    deleteFrames(frame);
    frame.swap(ready_);
}

void SyncMultiFrameListener::waitForNewFrame(FrameMap& frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_cv_.wait(lock, [this] { return !ready_.empty(); });
    take(frame);
}

bool SyncMultiFrameListener::waitForNewFrame(FrameMap& frame, int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // On timeout `frame` is left as it was.
    if (!ready_cv_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !ready_.empty(); }))
        return false;
    take(frame);
    return true;
}

// No lock: after take the frames belong to the caller alone.
void SyncMultiFrameListener::release(FrameMap& frame) { deleteFrames(frame); }

}  // namespace libfreenect2
