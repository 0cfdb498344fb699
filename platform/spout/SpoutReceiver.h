#pragma once
// Receiver of the texture-sharing layer: opens a sender's shared object by name and reads its
// header and its newest complete frame. Needs no GL context.
//
// The object is read with pread, never mapped: whatever another process does to it (truncate it,
// replace it, write nonsense into it), a read can only come up short, which counts as no frame.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct SpoutSenderInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;  // DXGI format number
    uint32_t bytesPerPixel = 0;
    uint32_t rowStride = 0;
    uint64_t frame = 0;  // complete frames published so far
    int32_t ownerPid = 0;
};

class SpoutReceiver {
public:
    SpoutReceiver() = default;
    ~SpoutReceiver();
    SpoutReceiver(const SpoutReceiver&) = delete;
    SpoutReceiver& operator=(const SpoutReceiver&) = delete;

    // False when no sender of that name exists: nothing under the name, something other than a
    // regular file of this user (a FIFO, a directory, a link, ...), or an object whose header is
    // malformed, announces a picture larger than the layer publishes, or does not fit the object.
    // Never blocks.
    bool open(const std::string& senderName);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // The header as checked at open, with the current frame count (0 once the object no longer
    // holds a header).
    SpoutSenderInfo info() const;

    // Copies the newest complete frame (rows of rowStride bytes, in the order the sender
    // published them) and its number. False when none was published yet, the object no longer
    // holds a whole frame, the frame's memory cannot be had, or the sender kept overwriting it
    // for too long.
    bool readFrame(std::vector<uint8_t>& pixels, uint64_t& frame) const;

private:
    // The object's sequence, or nothing when it cannot be read whole.
    bool readSequence(uint64_t& sequence) const;

    int fd_ = -1;
    // The picture's shape as checked at open; the shared header is not trusted afterwards.
    SpoutSenderInfo shape_;
    size_t frameBytes_ = 0;
};
