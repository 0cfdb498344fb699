#include "SpoutSender.h"

#include "SpoutShared.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

struct SpoutSender::Shared {
    std::string objectName;
    int fd = -1;
    void* mapping = nullptr;
    size_t mappingBytes = 0;
    spoutshm::Header* header = nullptr;
    uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowStride = 0;
    GLenum glFormat = GL_NONE;
    GLenum glType = GL_NONE;
    // Readback target, sized once at creation.
    std::vector<uint8_t> staging;

    ~Shared() {
        if (mapping) munmap(mapping, mappingBytes);
        // The name goes before the lock, so nobody can take a name we still hold for stale.
        if (fd >= 0) {
            shm_unlink(objectName.c_str());
            close(fd);
        }
    }
};

namespace {

// True when `object` still names the shared object open at `fd`.
bool isNamedBy(int fd, const std::string& object) {
    const int named = shm_open(object.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (named < 0) return false;
    struct stat mine {}, theirs {};
    const bool same = fstat(fd, &mine) == 0 && fstat(named, &theirs) == 0 && mine.st_dev == theirs.st_dev &&
                      mine.st_ino == theirs.st_ino;
    close(named);
    return same;
}

// Opens a new shared object under `object` and locks it for this sender's life. A name whose
// owner is alive is refused: the owner holds an exclusive lock on it, which the system drops
// when the owner dies, so an unlocked object is the leftover of a crashed sender and is replaced.
int createLocked(const std::string& object) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Fails only while another creator is judging our fresh object; it wins. That creator
            // may also have taken our object for a leftover and unlinked it before we locked it:
            // then the name is no longer ours, and publishing into the object would reach nobody.
            if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !isNamedBy(fd, object)) {
                close(fd);
                return -1;
            }
            return fd;
        }
        if (errno != EEXIST) return -1;
        const int old = shm_open(object.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (old < 0) {
            if (errno == ENOENT) continue;  // released meanwhile
            return -1;
        }
        if (flock(old, LOCK_EX | LOCK_NB) != 0) {
            close(old);
            return -1;  // held by a live sender
        }
        // Unlinking by name is safe only while the name still refers to the object we locked:
        // another creator may have replaced the leftover meanwhile with its own live object.
        const bool stale = isNamedBy(old, object);
        if (stale) shm_unlink(object.c_str());
        close(old);
    }
    return -1;
}

// Saves the pack state and texture binding a readback touches, and restores them on exit, so
// the caller's bound pixel-pack buffer neither redirects the readback nor gets lost.
class ScopedReadbackState {
public:
    ScopedReadbackState(GLenum target) : target_(target) {
        glGetIntegerv(bindingQuery(target), &texture_);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer_);
        for (size_t i = 0; i < kParams; ++i) glGetIntegerv(kPackParams[i], &pack_[i]);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        for (size_t i = 0; i < kParams; ++i) glPixelStorei(kPackParams[i], kDefaults[i]);
    }
    ~ScopedReadbackState() {
        for (size_t i = 0; i < kParams; ++i) glPixelStorei(kPackParams[i], pack_[i]);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer_));
        glBindTexture(target_, static_cast<GLuint>(texture_));
    }
    ScopedReadbackState(const ScopedReadbackState&) = delete;
    ScopedReadbackState& operator=(const ScopedReadbackState&) = delete;

    static GLenum bindingQuery(GLenum target) {
        return target == GL_TEXTURE_RECTANGLE ? GL_TEXTURE_BINDING_RECTANGLE : GL_TEXTURE_BINDING_2D;
    }

private:
    static constexpr size_t kParams = 7;
    static constexpr GLenum kPackParams[kParams] = {GL_PACK_SWAP_BYTES, GL_PACK_ROW_LENGTH,  GL_PACK_IMAGE_HEIGHT,
                                                    GL_PACK_SKIP_ROWS,  GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_IMAGES,
                                                    GL_PACK_ALIGNMENT};
    // Tight rows: every row of the layer's formats is a multiple of 4 bytes anyway.
    static constexpr GLint kDefaults[kParams] = {GL_FALSE, 0, 0, 0, 0, 0, 1};
    GLenum target_;
    GLint texture_ = 0;
    GLint packBuffer_ = 0;
    GLint pack_[kParams] = {};
};

}  // namespace

SpoutSender::SpoutSender() = default;

SpoutSender::~SpoutSender() { ReleaseSender(0); }

bool SpoutSender::CreateSender(const char* name, uint32_t width, uint32_t height, uint32_t format) {
    ReleaseSender(0);
    if (!name || !spoutshm::isValidName(name) || width == 0 || height == 0) return false;
    const uint32_t bpp = spoutshm::bytesPerPixel(format);
    if (bpp == 0) return false;
    // Refuse sizes whose rows or picture do not fit the header's fields.
    if (width > UINT32_MAX / bpp) return false;
    const uint32_t rowStride = width * bpp;
    if (static_cast<uint64_t>(rowStride) * height > (uint64_t{1} << 40)) return false;

    auto shared = std::make_unique<Shared>();
    shared->objectName = spoutshm::objectName(name);
    shared->fd = createLocked(shared->objectName);
    if (shared->fd < 0) return false;
    shared->mappingBytes = spoutshm::objectBytes(rowStride, height);
    if (ftruncate(shared->fd, static_cast<off_t>(shared->mappingBytes)) != 0) return false;
    void* mapping = mmap(nullptr, shared->mappingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, shared->fd, 0);
    if (mapping == MAP_FAILED) return false;
    shared->mapping = mapping;
    shared->header = new (mapping) spoutshm::Header{};
    shared->pixels = static_cast<uint8_t*>(mapping) + spoutshm::kHeaderBytes;
    shared->width = width;
    shared->height = height;
    shared->rowStride = rowStride;
    shared->glFormat = format == spoutshm::kFormatRGBA16Float ? GL_RGBA : GL_BGRA;
    shared->glType = format == spoutshm::kFormatRGBA16Float ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE;
    shared->staging.assign(static_cast<size_t>(rowStride) * height, 0);

    spoutshm::Header& header = *shared->header;
    header.version = spoutshm::kVersion;
    header.headerBytes = spoutshm::kHeaderBytes;
    header.width = width;
    header.height = height;
    header.format = format;
    header.bytesPerPixel = bpp;
    header.rowStride = rowStride;
    header.ownerPid = static_cast<int32_t>(getpid());
    header.sequence.store(0, std::memory_order_relaxed);
    header.magic.store(spoutshm::kMagic, std::memory_order_release);
    shared_ = std::move(shared);
    return true;
}

bool SpoutSender::SendTexture(GLuint textureId, GLuint textureTarget, uint32_t width, uint32_t height, bool invert,
                              GLuint /*hostFbo*/) {
    if (!shared_ || width != shared_->width || height != shared_->height) return false;
    if (textureTarget != GL_TEXTURE_2D && textureTarget != GL_TEXTURE_RECTANGLE) return false;
    // GLEW's entry points are set only once a context was made.
    if (!glBindBuffer || textureId == 0 || !glIsTexture(textureId)) return false;

    Shared& s = *shared_;
    {
        ScopedReadbackState state(textureTarget);
        glBindTexture(textureTarget, textureId);
        GLint bound = 0, realWidth = 0, realHeight = 0, redType = GL_NONE;
        glGetIntegerv(ScopedReadbackState::bindingQuery(textureTarget), &bound);
        if (static_cast<GLuint>(bound) != textureId) return false;  // a texture of another target
        glGetTexLevelParameteriv(textureTarget, 0, GL_TEXTURE_WIDTH, &realWidth);
        glGetTexLevelParameteriv(textureTarget, 0, GL_TEXTURE_HEIGHT, &realHeight);
        glGetTexLevelParameteriv(textureTarget, 0, GL_TEXTURE_RED_TYPE, &redType);
        // The readback writes the texture's real size: it must be exactly the staging buffer's.
        if (realWidth != static_cast<GLint>(width) || realHeight != static_cast<GLint>(height)) return false;
        // Integer and depth textures cannot be read as colour.
        if (redType == GL_NONE || redType == GL_INT || redType == GL_UNSIGNED_INT) return false;
        // The texture may have been written through image stores by a compute pass: the
        // readback must see those stores (the sender cannot know who wrote the texture).
        if (glMemoryBarrier) glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
        glGetTexImage(textureTarget, 0, s.glFormat, s.glType, s.staging.data());
    }

    spoutshm::Header& header = *s.header;
    const uint64_t sequence = header.sequence.load(std::memory_order_relaxed);
    header.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    if (!invert) {
        std::memcpy(s.pixels, s.staging.data(), s.staging.size());
    } else {
        for (uint32_t row = 0; row < s.height; ++row) {
            std::memcpy(s.pixels + static_cast<size_t>(row) * s.rowStride,
                        s.staging.data() + static_cast<size_t>(s.height - 1 - row) * s.rowStride, s.rowStride);
        }
    }
    header.sequence.store(sequence + 2, std::memory_order_release);
    return true;
}

void SpoutSender::ReleaseSender(uint32_t /*delayMs*/) { shared_.reset(); }
