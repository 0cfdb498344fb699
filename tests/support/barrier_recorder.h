#pragma once
// Records the bits of every glMemoryBarrier call while it lives, and passes each call on.
// llvmpipe orders image stores without barriers, so the barriers a pass issues are checked by
// recording them rather than by a wrong result.
#include "ofConstants.h"

#include <vector>

namespace testsupport {

class BarrierRecorder {
public:
    BarrierRecorder() : original_(__glewMemoryBarrier) {
        active() = this;
        __glewMemoryBarrier = &record;
    }
    ~BarrierRecorder() {
        __glewMemoryBarrier = original_;
        active() = nullptr;
    }
    BarrierRecorder(const BarrierRecorder&) = delete;
    BarrierRecorder& operator=(const BarrierRecorder&) = delete;

    const std::vector<GLbitfield>& calls() const { return calls_; }
    // The bits of the last call (0 when there was none).
    GLbitfield last() const { return calls_.empty() ? 0 : calls_.back(); }
    void clear() { calls_.clear(); }

private:
    static BarrierRecorder*& active() {
        static BarrierRecorder* recorder = nullptr;
        return recorder;
    }
    static void GLAPIENTRY record(GLbitfield bits) {
        BarrierRecorder* self = active();
        self->calls_.push_back(bits);
        if (self->original_) self->original_(bits);
    }
    PFNGLMEMORYBARRIERPROC original_;
    std::vector<GLbitfield> calls_;
};

}  // namespace testsupport
