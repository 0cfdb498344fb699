#pragma once
// Receiver of the texture-sharing layer: opens a sender's shared object by name and reads its
// header and its newest complete frame. Needs no GL context.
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

    // False when no sender of that name exists or its object is malformed.
    bool open(const std::string& senderName);
    void close();
    bool isOpen() const { return mapping_ != nullptr; }

    // The header as it stands now, with the current frame count.
    SpoutSenderInfo info() const;

    // Copies the newest complete frame (rows of rowStride bytes, in the order the sender
    // published them) and its number. False when none was published yet or the sender kept
    // overwriting it for too long.
    bool readFrame(std::vector<uint8_t>& pixels, uint64_t& frame) const;

private:
    void* mapping_ = nullptr;
    size_t mappingBytes_ = 0;
    // The picture's shape as checked at open; the shared header is not trusted afterwards.
    size_t frameBytes_ = 0;
};
