/*
 * Reads a sender's shared object through a file descriptor with pread only. open checks the header
 * field by field against the layer's constants and against the object's current size, then keeps
 * the descriptor, the checked shape and the frame's byte count; later reads trust only these. info
 * and readFrame read the sequence counter live from the object: an even, nonzero sequence
 * unchanged across the pixel copy marks a complete frame, numbered sequence / 2. close, also run
 * by open and the destructor, resets all three members.
 */
#include "SpoutReceiver.h"

#include "SpoutShared.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

// Reads exactly `bytes` at `offset`; false when the object ends before.
bool readWhole(int fd, void* out, size_t bytes, size_t offset) {
    // Short reads continue from where they stopped; EINTR is retried, while an error or end of
    // object (0) fails.
    auto* to = static_cast<uint8_t*>(out);
    while (bytes > 0) {
        const ssize_t n = pread(fd, to, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        to += n;
        bytes -= static_cast<size_t>(n);
        offset += static_cast<size_t>(n);
    }
    return true;
}

template <class T>
T fieldAt(const uint8_t* raw, size_t offset) {
    T value;
    // Copying out of the byte buffer avoids unaligned and type-punned reads of the header fields.
    std::memcpy(&value, raw + offset, sizeof value);
    return value;
}

// The object's current size, 0 when it cannot be told.
size_t sizeOf(int fd) {
    struct stat st {};
    // A failed fstat or negative size yields 0, which fails every size check in open and
    // readFrame.
    if (fstat(fd, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<size_t>(st.st_size);
}

}  // namespace

SpoutReceiver::~SpoutReceiver() { close(); }

bool SpoutReceiver::open(const std::string& senderName) {
    using spoutshm::Header;
    // Closing first means any failed open leaves the receiver closed.
    close();
    if (!spoutshm::isValidName(senderName)) return false;
    const int fd = spoutshm::openObject(spoutshm::objectName(senderName), O_RDONLY);
    if (fd < 0) return false;
    uint8_t raw[spoutshm::kHeaderBytes];
    if (!readWhole(fd, raw, sizeof raw, 0)) {
        ::close(fd);
        return false;
    }
    // Trust nothing in the header that would make a read leave the object or grow without bound.
    SpoutSenderInfo h;
    h.width = fieldAt<uint32_t>(raw, offsetof(Header, width));
    h.height = fieldAt<uint32_t>(raw, offsetof(Header, height));
    h.format = fieldAt<uint32_t>(raw, offsetof(Header, format));
    h.bytesPerPixel = fieldAt<uint32_t>(raw, offsetof(Header, bytesPerPixel));
    h.rowStride = fieldAt<uint32_t>(raw, offsetof(Header, rowStride));
    h.ownerPid = fieldAt<int32_t>(raw, offsetof(Header, ownerPid));
    // The stride check multiplies in 64 bits so an overflowing width cannot pass: 1920 pixels of 4
    // bytes must give a rowStride of exactly 7680.
    const bool valid = fieldAt<uint64_t>(raw, offsetof(Header, magic)) == spoutshm::kMagic &&
                       fieldAt<uint32_t>(raw, offsetof(Header, version)) == spoutshm::kVersion &&
                       fieldAt<uint32_t>(raw, offsetof(Header, headerBytes)) == spoutshm::kHeaderBytes &&
                       h.bytesPerPixel != 0 && h.bytesPerPixel == spoutshm::bytesPerPixel(h.format) &&
                       spoutshm::isValidShape(h.width, h.height) &&
                       static_cast<uint64_t>(h.width) * h.bytesPerPixel == h.rowStride &&
                       spoutshm::objectBytes(h.rowStride, h.height) <= sizeOf(fd);
    if (!valid) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    shape_ = h;
    // Within the object, as objectBytes checked above; readFrame allocates this many bytes.
    frameBytes_ = static_cast<size_t>(h.rowStride) * h.height;
    return true;
}

void SpoutReceiver::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    shape_ = SpoutSenderInfo{};
    frameBytes_ = 0;
}

bool SpoutReceiver::readSequence(uint64_t& sequence) const {
    uint8_t raw[sizeof(uint64_t)];
    if (!readWhole(fd_, raw, sizeof raw, offsetof(spoutshm::Header, sequence))) return false;
    sequence = fieldAt<uint64_t>(raw, 0);
    return true;
}

SpoutSenderInfo SpoutReceiver::info() const {
    SpoutSenderInfo info = shape_;
    uint64_t sequence = 0;
    // frame stays 0 when the sequence cannot be read.
    if (fd_ >= 0 && readSequence(sequence)) info.frame = sequence / 2;
    return info;
}

bool SpoutReceiver::readFrame(std::vector<uint8_t>& pixels, uint64_t& frame) const {
    if (fd_ < 0) return false;
    try {
        // Allocation failure is reported as no frame rather than thrown.
        pixels.resize(frameBytes_);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    // A frame is complete when the sequence was even and unchanged around the copy. The object
    // must hold the whole frame before each copy; one cut short under the copy reads short.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Checked again on each attempt because the sender may shrink the object between attempts.
        if (sizeOf(fd_) < spoutshm::kHeaderBytes + frameBytes_) return false;
        uint64_t before = 0;
        // A sequence of 0 means no frame was published yet.
        if (!readSequence(before) || before == 0) return false;
        std::atomic_thread_fence(std::memory_order_acquire);
        // An odd sequence means a write is in progress; before 6 and after 6 returns frame 3,
        // after 7 tries again.
        if (before % 2 == 0) {
            if (!readWhole(fd_, pixels.data(), frameBytes_, spoutshm::kHeaderBytes)) return false;
            std::atomic_thread_fence(std::memory_order_acquire);
            uint64_t after = 0;
            if (!readSequence(after)) return false;
            if (after == before) {
                frame = before / 2;
                return true;
            }
        }
        std::this_thread::yield();
    }
    // 1000 attempts without a stable even sequence give up.
    return false;
}
