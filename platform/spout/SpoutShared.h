#pragma once
// Layout of one shared sender: a POSIX shared-memory object named after the sender, holding a
// fixed header followed by the pixel rows. Shared by the sender and the receiver.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace spoutshm {

// "SPTSHM01" as a little-endian number; stored last at creation, so a reader that sees it sees
// every other header field.
constexpr uint64_t kMagic = 0x31304D4853545053ull;
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 64;
// Longest sender name accepted; keeps the object name inside NAME_MAX.
constexpr size_t kMaxNameBytes = 200;

// DXGI format numbers the layer understands.
constexpr uint32_t kFormatRGBA16Float = 10;  // R16G16B16A16_FLOAT
constexpr uint32_t kFormatBGRA8Unorm = 87;   // B8G8R8A8_UNORM

struct Header {
    std::atomic<uint64_t> magic;
    uint32_t version;
    uint32_t headerBytes;  // offset of the first pixel row
    uint32_t width;
    uint32_t height;
    uint32_t format;  // DXGI format number
    uint32_t bytesPerPixel;
    uint32_t rowStride;
    int32_t ownerPid;
    // Sequence lock: odd while a frame is written, even when it is complete; the number of
    // complete frames is sequence / 2.
    std::atomic<uint64_t> sequence;
};
static_assert(sizeof(Header) <= kHeaderBytes, "header must fit its slot");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the header is shared between processes");

// Bytes per pixel of a format, 0 for a format the layer does not know.
inline uint32_t bytesPerPixel(uint32_t format) {
    switch (format) {
        case kFormatRGBA16Float: return 8;
        case kFormatBGRA8Unorm: return 4;
        default: return 0;
    }
}

// A name is usable when it is 1 to kMaxNameBytes bytes without '/' or control characters.
inline bool isValidName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/') return false;
    }
    return true;
}

inline std::string objectName(const std::string& senderName) { return "/spoutshm-" + senderName; }

// Total size of the object for a picture of the given shape.
inline size_t objectBytes(uint32_t rowStride, uint32_t height) {
    return kHeaderBytes + static_cast<size_t>(rowStride) * height;
}

}  // namespace spoutshm
