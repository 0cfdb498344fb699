/*
 * Maps GL internal formats to the pixel format and component type that a transfer of them uses,
 * and maps those to channel counts and bytes per channel so callers can size rows. For GL_RG16F,
 * the result is GL_RG and GL_FLOAT, which gives 2 channels of 4 bytes, or 8 bytes per texel. Each
 * lookup is a plain switch, and its default answers for any value not listed. An unknown internal
 * format therefore reads as RGBA with unsigned bytes rather than failing.
 */
#include "ofGLUtils.h"

// The unsized GL_RGB and GL_RGBA are listed next to the sized formats. Any format not named here
// falls to GL_RGBA, including compressed formats other than the two RGTC ones.
GLenum ofGetGLFormatFromInternal(GLint f) {
    switch (f) {
        case GL_R8: case GL_R16: case GL_R16F: case GL_R32F: case GL_R8_SNORM: case GL_R16_SNORM:
        case GL_COMPRESSED_RED_RGTC1:
            return GL_RED;
        case GL_RG8: case GL_RG16: case GL_RG16F: case GL_RG32F: case GL_RG8_SNORM: case GL_RG16_SNORM:
        case GL_COMPRESSED_RG_RGTC2:
            return GL_RG;
        case GL_RGB: case GL_RGB8: case GL_RGB16: case GL_RGB16F: case GL_RGB32F:
            return GL_RGB;
        case GL_RGBA: case GL_RGBA8: case GL_RGBA16: case GL_RGBA16F: case GL_RGBA32F:
            return GL_RGBA;
        case GL_R8UI: case GL_R16UI: case GL_R32UI: case GL_R8I: case GL_R16I: case GL_R32I:
            return GL_RED_INTEGER;
        case GL_RG8UI: case GL_RG16UI: case GL_RG32UI: case GL_RG8I: case GL_RG16I: case GL_RG32I:
            return GL_RG_INTEGER;
        case GL_RGB8UI: case GL_RGB16UI: case GL_RGB32UI: case GL_RGB8I: case GL_RGB16I: case GL_RGB32I:
            return GL_RGB_INTEGER;
        case GL_RGBA8UI: case GL_RGBA16UI: case GL_RGBA32UI: case GL_RGBA8I: case GL_RGBA16I: case GL_RGBA32I:
            return GL_RGBA_INTEGER;
        case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32F:
            return GL_DEPTH_COMPONENT;
        case GL_DEPTH24_STENCIL8: case GL_DEPTH32F_STENCIL8:
            return GL_DEPTH_STENCIL;
        default:
            return GL_RGBA;
    }
}

// Sized integer and normalised formats map by their component width. 8-bit unsigned formats and
// anything unlisted fall to GL_UNSIGNED_BYTE. The packed depth-stencil format gives
// GL_UNSIGNED_INT_24_8, where one 4-byte word holds both depth and stencil.
GLenum ofGetGlTypeFromInternal(GLint f) {
    switch (f) {
        case GL_R16F: case GL_RG16F: case GL_RGB16F: case GL_RGBA16F:
        case GL_R32F: case GL_RG32F: case GL_RGB32F: case GL_RGBA32F:
        case GL_DEPTH_COMPONENT32F:
            return GL_FLOAT;
        case GL_R16: case GL_RG16: case GL_RGB16: case GL_RGBA16: case GL_R16UI: case GL_RG16UI: case GL_RGB16UI:
        case GL_RGBA16UI: case GL_DEPTH_COMPONENT16:
            return GL_UNSIGNED_SHORT;
        case GL_R16I: case GL_RG16I: case GL_RGB16I: case GL_RGBA16I:
            return GL_SHORT;
        case GL_R32UI: case GL_RG32UI: case GL_RGB32UI: case GL_RGBA32UI: case GL_DEPTH_COMPONENT24:
            return GL_UNSIGNED_INT;
        case GL_R32I: case GL_RG32I: case GL_RGB32I: case GL_RGBA32I:
            return GL_INT;
        case GL_R8I: case GL_RG8I: case GL_RGB8I: case GL_RGBA8I: case GL_R8_SNORM: case GL_RG8_SNORM:
            return GL_BYTE;
        case GL_DEPTH24_STENCIL8:
            return GL_UNSIGNED_INT_24_8;
        default:
            return GL_UNSIGNED_BYTE;
    }
}

// GL_DEPTH_STENCIL counts as 2 channels. Formats not listed take the default of 4, and that
// includes GL_RGBA itself, GL_BGRA and GL_RGBA_INTEGER.
int ofGetNumChannelsFromGLFormat(GLenum format) {
    switch (format) {
        case GL_RED: case GL_RED_INTEGER: case GL_DEPTH_COMPONENT: case GL_LUMINANCE: case GL_ALPHA:
            return 1;
        case GL_RG: case GL_RG_INTEGER: case GL_DEPTH_STENCIL:
            return 2;
        case GL_RGB: case GL_BGR: case GL_RGB_INTEGER:
            return 3;
        default:
            return 4;
    }
}

// Channels from ofGetNumChannelsFromGLFormat times this value gives bytes per texel; for example,
// GL_RGB with GL_UNSIGNED_SHORT is 3 x 2 = 6. Unknown types count as 1 byte.
int ofGetBytesPerChannelFromGLType(GLenum type) {
    switch (type) {
        case GL_UNSIGNED_BYTE: case GL_BYTE: return 1;
        case GL_UNSIGNED_SHORT: case GL_SHORT: case GL_HALF_FLOAT: return 2;
        case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: case GL_UNSIGNED_INT_24_8: return 4;
        default: return 1;
    }
}

// The answer goes through the pixel-format mapping. It is therefore true only for the signed and
// unsigned integer formats that ofGetGLFormatFromInternal lists.
bool ofIsIntegerInternalFormat(GLint f) {
    const GLenum format = ofGetGLFormatFromInternal(f);
    return format == GL_RED_INTEGER || format == GL_RG_INTEGER || format == GL_RGB_INTEGER || format == GL_RGBA_INTEGER;
}

// Only the two RGTC formats are reported as compressed; they are the same two that
// ofGetGLFormatFromInternal maps to GL_RED and GL_RG.
bool ofIsCompressedInternalFormat(GLint f) { return f == GL_COMPRESSED_RED_RGTC1 || f == GL_COMPRESSED_RG_RGTC2; }
