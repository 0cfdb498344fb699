#pragma once
// Layout of one shared sender: a POSIX shared-memory object named after the sender, holding a
// fixed header followed by the pixel rows. Shared by the sender and the receiver.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace spoutshm {

// "SPTSHM01" as a little-endian number; stored last at creation, so a reader that sees it sees
// every other header field.
constexpr uint64_t kMagic = 0x31304D4853545053ull;
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 64;
// Longest sender name accepted; keeps the object name inside NAME_MAX.
constexpr size_t kMaxNameBytes = 200;
// Longest side of a picture, in pixels: the largest texture side of the GL here (llvmpipe) and
// the least that GL 4.3 guarantees. A frame is therefore at most 16384 x 16384 x 8 bytes (2 GiB);
// a header that announces more is refused, so no reader allocates beyond that.
constexpr uint32_t kMaxSide = 16384;
// Where the C library keeps the objects on Linux; used to tell what stands under a name.
constexpr const char* kFolder = "/dev/shm";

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
static_assert(std::is_standard_layout<Header>::value, "readers take fields at their offsets");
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

// True when a picture of this shape is one the layer publishes: no side 0 or above kMaxSide.
inline bool isValidShape(uint32_t width, uint32_t height) {
    return width != 0 && height != 0 && width <= kMaxSide && height <= kMaxSide;
}

// Opens the object under `object` without blocking and without following a link (flags:
// O_RDONLY or O_RDWR). Only a regular file of this user is a sender's object: for anything else
// the result is -1 with errno EEXIST, so that a name taken by something else is told apart
// from a missing one (ENOENT). A device or FIFO under the name is not opened at all.
inline int openObject(const std::string& object, int flags) {
    struct stat st {};
    const std::string path = std::string(kFolder) + object;
    if (lstat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
        errno = EEXIST;
        return -1;
    }
    const int fd = shm_open(object.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno != ENOENT && errno != EMFILE && errno != ENFILE && errno != ENOMEM) errno = EEXIST;
        return -1;
    }
    // Checked again on what was opened: the name may have been replaced since the look.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

// What stands under `object`, for messages: "a symbolic link", "a directory", ...
inline std::string describeObject(const std::string& object) {
    struct stat st {};
    const std::string path = std::string(kFolder) + object;
    if (lstat(path.c_str(), &st) != 0) return "an object that cannot be opened";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (st.st_uid != geteuid()) return "a file of another user";
    return "an object that cannot be opened";
}

// Total size of the object for a picture of the given shape.
inline size_t objectBytes(uint32_t rowStride, uint32_t height) {
    return kHeaderBytes + static_cast<size_t>(rowStride) * height;
}

}  // namespace spoutshm
