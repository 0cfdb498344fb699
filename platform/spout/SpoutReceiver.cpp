#include "SpoutReceiver.h"

#include "SpoutShared.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

const spoutshm::Header& headerOf(const void* mapping) { return *static_cast<const spoutshm::Header*>(mapping); }

}  // namespace

SpoutReceiver::~SpoutReceiver() { close(); }

bool SpoutReceiver::open(const std::string& senderName) {
    close();
    if (!spoutshm::isValidName(senderName)) return false;
    const int fd = shm_open(spoutshm::objectName(senderName).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < spoutshm::kHeaderBytes) {
        ::close(fd);
        return false;
    }
    const size_t bytes = static_cast<size_t>(st.st_size);
    void* mapping = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED) return false;

    // Trust nothing in the header that would make a read leave the mapping.
    const spoutshm::Header& h = headerOf(mapping);
    const bool valid = h.magic.load(std::memory_order_acquire) == spoutshm::kMagic &&
                       h.version == spoutshm::kVersion && h.headerBytes == spoutshm::kHeaderBytes &&
                       h.bytesPerPixel != 0 && h.bytesPerPixel == spoutshm::bytesPerPixel(h.format) &&
                       h.width != 0 && h.height != 0 &&
                       static_cast<uint64_t>(h.width) * h.bytesPerPixel == h.rowStride &&
                       spoutshm::objectBytes(h.rowStride, h.height) <= bytes;
    if (!valid) {
        munmap(mapping, bytes);
        return false;
    }
    mapping_ = mapping;
    mappingBytes_ = bytes;
    frameBytes_ = static_cast<size_t>(h.rowStride) * h.height;
    return true;
}

void SpoutReceiver::close() {
    if (mapping_) munmap(mapping_, mappingBytes_);
    mapping_ = nullptr;
    mappingBytes_ = 0;
    frameBytes_ = 0;
}

SpoutSenderInfo SpoutReceiver::info() const {
    SpoutSenderInfo info;
    if (!mapping_) return info;
    const spoutshm::Header& h = headerOf(mapping_);
    info.width = h.width;
    info.height = h.height;
    info.format = h.format;
    info.bytesPerPixel = h.bytesPerPixel;
    info.rowStride = h.rowStride;
    info.ownerPid = h.ownerPid;
    info.frame = h.sequence.load(std::memory_order_acquire) / 2;
    return info;
}

bool SpoutReceiver::readFrame(std::vector<uint8_t>& pixels, uint64_t& frame) const {
    if (!mapping_) return false;
    const spoutshm::Header& h = headerOf(mapping_);
    const size_t bytes = frameBytes_;
    const uint8_t* source = static_cast<const uint8_t*>(mapping_) + spoutshm::kHeaderBytes;
    pixels.resize(bytes);
    // A frame is complete when the sequence was even and unchanged around the copy.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const uint64_t before = h.sequence.load(std::memory_order_acquire);
        if (before == 0) return false;
        if (before % 2 == 0) {
            std::memcpy(pixels.data(), source, bytes);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (h.sequence.load(std::memory_order_relaxed) == before) {
                frame = before / 2;
                return true;
            }
        }
        std::this_thread::yield();
    }
    return false;
}
