#pragma once
// The listener that collects synchronised frame sets from a device.
#include "libfreenect2/config.h"
#include "libfreenect2/frame_listener.hpp"

#include <condition_variable>
#include <map>
#include <mutex>

namespace libfreenect2 {

using FrameMap = std::map<Frame::Type, Frame*>;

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
