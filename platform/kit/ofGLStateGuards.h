#pragma once
// Scoped guards for the GL state the kit and its components change around one operation: a
// texture binding and the pixel-store state of one transfer. Each saves what it changes and
// restores it on scope exit, so a caller's bindings and pixel-store settings survive the call.
//
// Barriers after image stores: the pass that writes a texture through image stores issues the
// barrier its readers need, right after its dispatch: GL_SHADER_IMAGE_ACCESS_BARRIER_BIT for a
// later image load, GL_TEXTURE_FETCH_BARRIER_BIT for a later sampling, and
// GL_TEXTURE_UPDATE_BARRIER_BIT for a later readback or upload (glGetTexImage, glTexSubImage2D).
// A reader that cannot know who wrote its texture (a library handed any texture, such as the
// shared-texture sender's readback) issues the bit of its own access as well.
#include "ofConstants.h"

#include <cstddef>

// Pack alignment (or unpack) for tightly packed rows of `rowBytes` bytes: the largest of 8, 4,
// 2 and 1 that divides the row length.
inline GLint ofGetPixelStoreAlignment(size_t rowBytes) {
    if (rowBytes % 8 == 0) return 8;
    if (rowBytes % 4 == 0) return 4;
    if (rowBytes % 2 == 0) return 2;
    return 1;
}

// Binds a texture on the active texture unit and restores that unit's previous binding of the
// same target on scope exit.
class ofScopedTextureBinding {
public:
    ofScopedTextureBinding(GLenum target, GLuint id) : target_(target) {
        glGetIntegerv(bindingQuery(target), &previous_);
        glBindTexture(target, id);
    }
    ~ofScopedTextureBinding() { glBindTexture(target_, static_cast<GLuint>(previous_)); }
    ofScopedTextureBinding(const ofScopedTextureBinding&) = delete;
    ofScopedTextureBinding& operator=(const ofScopedTextureBinding&) = delete;

    // The binding query of a texture target (GL_TEXTURE_BINDING_2D for GL_TEXTURE_2D, ...).
    static GLenum bindingQuery(GLenum target) {
        switch (target) {
            case GL_TEXTURE_RECTANGLE: return GL_TEXTURE_BINDING_RECTANGLE;
            case GL_TEXTURE_1D: return GL_TEXTURE_BINDING_1D;
            case GL_TEXTURE_3D: return GL_TEXTURE_BINDING_3D;
            case GL_TEXTURE_2D_ARRAY: return GL_TEXTURE_BINDING_2D_ARRAY;
            case GL_TEXTURE_CUBE_MAP: return GL_TEXTURE_BINDING_CUBE_MAP;
            default: return GL_TEXTURE_BINDING_2D;
        }
    }

private:
    GLenum target_;
    GLint previous_ = 0;
};

enum class ofPixelTransfer { Pack, Unpack };
// Where the client side of a transfer is: client memory, or the buffer object the caller binds
// to the pixel-pack (or -unpack) target inside the guard's scope.
enum class ofPixelSource { ClientMemory, BoundBuffer };

// Pixel-store state of one transfer, restored on scope exit: the alignment set for tight rows
// of `rowBytes` and, for client memory, no pixel buffer bound, so that a stray binding cannot
// redirect the transfer. The pixel buffer binding of the transfer's target is restored as well.
class ofScopedPixelStore {
public:
    ofScopedPixelStore(ofPixelTransfer transfer, size_t rowBytes, ofPixelSource source)
        : target_(transfer == ofPixelTransfer::Pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER),
          alignmentName_(transfer == ofPixelTransfer::Pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT) {
        glGetIntegerv(transfer == ofPixelTransfer::Pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING,
                      &buffer_);
        glGetIntegerv(alignmentName_, &alignment_);
        if (source == ofPixelSource::ClientMemory) glBindBuffer(target_, 0);
        glPixelStorei(alignmentName_, ofGetPixelStoreAlignment(rowBytes));
    }
    ~ofScopedPixelStore() {
        glPixelStorei(alignmentName_, alignment_);
        glBindBuffer(target_, static_cast<GLuint>(buffer_));
    }
    ofScopedPixelStore(const ofScopedPixelStore&) = delete;
    ofScopedPixelStore& operator=(const ofScopedPixelStore&) = delete;

private:
    GLenum target_;
    GLenum alignmentName_;
    GLint buffer_ = 0;
    GLint alignment_ = 4;
};
