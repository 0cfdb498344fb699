/*
 * Wraps one OpenGL buffer object. Every upload, map and unmap goes through the
 * GL_COPY_WRITE_BUFFER target inside a ScopedCopyWrite, so the caller's binding on that target is
 * unchanged afterwards. Every call that touches GL does nothing when no context is current.
 */
#include "ofBufferObject.h"

#include <vector>

namespace {
// Buffer work through the copy-write target, restoring its binding (GL 4.3 has no named-buffer calls).
class ScopedCopyWrite {
public:
    // Saves the current binding in the constructor and binds it back in the destructor, so the
    // restore also runs on early returns.
    explicit ScopedCopyWrite(GLuint id) {
        glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &previous_);
        glBindBuffer(GL_COPY_WRITE_BUFFER, id);
    }
    ~ScopedCopyWrite() { glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<GLuint>(previous_)); }

private:
    GLint previous_ = 0;
};
}  // namespace

ofBufferObject::~ofBufferObject() { release(); }

ofBufferObject::ofBufferObject(ofBufferObject&& other) noexcept : id_(other.id_), size_(other.size_) {
    other.id_ = 0;
    other.size_ = 0;
}

ofBufferObject& ofBufferObject::operator=(ofBufferObject&& other) noexcept {
    if (this != &other) {
        release();
        id_ = other.id_;
        size_ = other.size_;
        other.id_ = 0;
        other.size_ = 0;
    }
    return *this;
}

// Without a current context the id is only forgotten, not deleted.
void ofBufferObject::release() {
    if (id_ != 0 && ofIsGLContextCurrent()) glDeleteBuffers(1, &id_);
    id_ = 0;
    size_ = 0;
}

void ofBufferObject::allocate(size_t bytes, GLenum usage) { allocate(bytes, nullptr, usage); }

// Any earlier buffer is deleted first. Without data the buffer is filled from a zeroed vector, so
// its contents are defined.
void ofBufferObject::allocate(size_t bytes, const void* data, GLenum usage) {
    if (!ofIsGLContextCurrent()) return;
    release();
    glGenBuffers(1, &id_);
    ScopedCopyWrite scope(id_);
    if (data) {
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
    } else {
        const std::vector<unsigned char> zeros(bytes, 0);
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes), zeros.data(), usage);
    }
    size_ = bytes;
}

// With no buffer yet this allocates. Otherwise it replaces the storage and its recorded size
// through glBufferData.
void ofBufferObject::setData(size_t bytes, const void* data, GLenum usage) {
    if (!id_) {
        allocate(bytes, data, usage);
        return;
    }
    if (!ofIsGLContextCurrent()) return;
    ScopedCopyWrite scope(id_);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
    size_ = bytes;
}

void ofBufferObject::updateData(size_t offset, size_t bytes, const void* data) {
    // A write past the recorded size is skipped, for example 8 bytes at offset 60 in a 64-byte
    // buffer.
    if (!id_ || !ofIsGLContextCurrent() || offset + bytes > size_) return;
    ScopedCopyWrite scope(id_);
    glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
}

void ofBufferObject::bind(GLenum target) const {
    if (ofIsGLContextCurrent()) glBindBuffer(target, id_);
}

void ofBufferObject::unbind(GLenum target) const {
    if (ofIsGLContextCurrent()) glBindBuffer(target, 0);
}

void* ofBufferObject::map(GLenum access) const {
    if (!id_ || !ofIsGLContextCurrent()) return nullptr;
    ScopedCopyWrite scope(id_);
    // Only the binding is restored afterwards; the mapping itself stays until unmap.
    return glMapBuffer(GL_COPY_WRITE_BUFFER, access);
}

void ofBufferObject::unmap() const {
    if (!id_ || !ofIsGLContextCurrent()) return;
    ScopedCopyWrite scope(id_);
    glUnmapBuffer(GL_COPY_WRITE_BUFFER);
}
