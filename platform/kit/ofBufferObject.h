#pragma once
// GL buffer object of the kit. One owner: move-only, id 0 after a move, deletes nothing without a context.
#include "ofConstants.h"

#include <cstddef>

class ofBufferObject {
public:
    ofBufferObject() = default;
    ~ofBufferObject();
    ofBufferObject(const ofBufferObject&) = delete;
    ofBufferObject& operator=(const ofBufferObject&) = delete;
    ofBufferObject(ofBufferObject&& other) noexcept;
    ofBufferObject& operator=(ofBufferObject&& other) noexcept;

    // A new GL buffer of `bytes` bytes (zero-filled); the old one and its contents are dropped.
    void allocate(size_t bytes, GLenum usage);
    void allocate(size_t bytes, const void* data, GLenum usage);
    void setData(size_t bytes, const void* data, GLenum usage);
    void updateData(size_t offset, size_t bytes, const void* data);
    bool isAllocated() const { return id_ != 0; }
    GLuint getId() const { return id_; }
    // Size in bytes; 0 while unallocated.
    GLsizeiptr size() const { return static_cast<GLsizeiptr>(size_); }

    void bind(GLenum target) const;
    void unbind(GLenum target) const;
    // Maps the whole buffer (GL_READ_ONLY, GL_WRITE_ONLY or GL_READ_WRITE); null when unallocated.
    void* map(GLenum access) const;
    template <class T>
    T* map(GLenum access) const {
        return static_cast<T*>(map(access));
    }
    void unmap() const;

private:
    void release();
    GLuint id_ = 0;
    size_t size_ = 0;
};
