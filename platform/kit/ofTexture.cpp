/*
 * Owns one GL texture object and keeps its description in data_, which every other method reads:
 * allocate() builds that description, creates zero-filled storage and sets sampling parameters,
 * loadData() uploads into level 0 from client memory or a pixel-unpack buffer, and readToPixels()
 * copies level 0 back. Every method that calls GL first checks ofIsGLContextCurrent(), and most
 * also check bAllocated, so calls made without a context or before allocation do nothing. Binding
 * and pixel-store state for each upload or parameter change go through the scoped guards of
 * ofGLStateGuards.h. Moves hand the texture id over and leave the source with a default
 * description.
 */
#include "ofTexture.h"

#include "ofAppRunner.h"
#include "ofBufferObject.h"
#include "ofGLStateGuards.h"
#include "ofGLUtils.h"
#include "ofLog.h"

#include <vector>

// Deletes the GL texture only when a context is current; without one, the id is just forgotten.
ofTexture::~ofTexture() { release(); }

// The source is reset to a default description with id 0 and bAllocated false, so its destructor
// deletes nothing; placeholder_ is not carried over.
ofTexture::ofTexture(ofTexture&& other) noexcept : data_(other.data_) { other.data_ = ofTextureData(); }

// Function-local static, so one instance is shared by every caller; the flag is set again on each
// call and is checked by allocate() and move-assignment.
ofTexture& ofTexture::emptyPlaceholder() {
    static ofTexture placeholder;
    placeholder.placeholder_ = true;
    return placeholder;
}

ofTexture& ofTexture::operator=(ofTexture&& other) noexcept {
    if (placeholder_) {
        // The placeholder outlives every context: it never takes a GL object over.
        ofLogError("ofTexture") << "cannot move a texture into the placeholder of a missing texture";
        return *this;
    }
    // Self-move would otherwise release the very texture it is about to take; release() runs first
    // so the old texture is deleted before the other's id is taken.
    if (this != &other) {
        release();
        data_ = other.data_;
        other.data_ = ofTextureData();
    }
    return *this;
}

void ofTexture::release() {
    if (data_.textureID != 0 && ofIsGLContextCurrent()) glDeleteTextures(1, &data_.textureID);
    data_.textureID = 0;
    data_.bAllocated = false;
}

// Unlike release(), this also resets target, size, filters and wrap modes to the ofTextureData
// defaults.
void ofTexture::clear() {
    release();
    data_ = ofTextureData();
}

// Derives the client format and pixel type used for the zero fill from the internal format through
// the ofGLUtils helpers.
void ofTexture::allocate(int w, int h, int glInternalFormat) {
    allocate(w, h, glInternalFormat, static_cast<int>(ofGetGLFormatFromInternal(glInternalFormat)),
             static_cast<int>(ofGetGlTypeFromInternal(glInternalFormat)));
}

void ofTexture::allocate(int w, int h, int glInternalFormat, int glFormat, int pixelType) {
    ofTextureData data;
    // This choice also decides tex_t and tex_u during allocation below.
    data.textureTarget = ofGetUsingArbTex() ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    data.glInternalFormat = glInternalFormat;
    // The size is kept as float and converted back to int during allocation, which truncates it.
    data.width = static_cast<float>(w);
    data.height = static_cast<float>(h);
    if (ofIsIntegerInternalFormat(glInternalFormat)) {
        // Integer textures cannot be filtered.
        data.minFilter = GL_NEAREST;
        data.magFilter = GL_NEAREST;
    }
    // Filters and wrap modes not set here keep the ofTextureData defaults (linear, clamp to edge),
    // apart from the integer formats above.
    allocate(data, glFormat, pixelType);
}

// Same derivation as the first overload, taken from the description's own internal format.
void ofTexture::allocate(ofTextureData data) {
    allocate(data, static_cast<int>(ofGetGLFormatFromInternal(data.glInternalFormat)),
             static_cast<int>(ofGetGlTypeFromInternal(data.glInternalFormat)));
}

// By value: the description may be this texture's own, which clear() below wipes.
void ofTexture::allocate(ofTextureData description, int glFormat, int pixelType) {
    if (placeholder_) {
        ofLogError("ofTexture") << "allocate(): refused: this is the placeholder of a missing texture";
        return;
    }
    // These returns come before clear(), so without a context, or for a size that truncates to 0
    // or less (for example a width of 0.7), an existing texture and its description stay as they
    // were.
    if (!ofIsGLContextCurrent()) return;
    const int w = static_cast<int>(description.width);
    const int h = static_cast<int>(description.height);
    if (w <= 0 || h <= 0) return;
    clear();
    data_ = description;
    // The description may carry another texture's id, for example from getTextureData(), so it is
    // zeroed and glGenTextures always makes a fresh one.
    data_.textureID = 0;
    data_.tex_w = description.width;
    data_.tex_h = description.height;
    // Rectangle textures are addressed in texels, so the largest coordinate is the size: 640×480
    // gives tex_t 640 and tex_u 480, while GL_TEXTURE_2D uses normalised coordinates and gets 1
    // and 1.
    data_.tex_t = data_.textureTarget == GL_TEXTURE_RECTANGLE ? description.width : 1.f;
    data_.tex_u = data_.textureTarget == GL_TEXTURE_RECTANGLE ? description.height : 1.f;
    glGenTextures(1, &data_.textureID);
    // The binding lasts to the end of the method, so the image and parameter calls below all apply
    // to this texture.
    ofScopedTextureBinding bind(data_.textureTarget, data_.textureID);

    // Zero-filled storage, so nothing ever reads uninitialised memory.
    if (ofIsCompressedInternalFormat(data_.glInternalFormat)) {
        // Compressed storage is counted in 4×4 blocks of 8 bytes for GL_COMPRESSED_RED_RGTC1 and
        // 16 for other compressed formats; partial blocks round up, so 10×6 gives 3×2 blocks, 96
        // bytes at 16 per block.
        const size_t blockBytes = data_.glInternalFormat == GL_COMPRESSED_RED_RGTC1 ? 8 : 16;
        const size_t bytes = static_cast<size_t>((w + 3) / 4) * static_cast<size_t>((h + 3) / 4) * blockBytes;
        std::vector<uint8_t> zeros(bytes, 0);
        ofScopedPixelStore unpack(ofPixelTransfer::Unpack, 1, ofPixelSource::ClientMemory);
        glCompressedTexImage2D(data_.textureTarget, 0, static_cast<GLenum>(data_.glInternalFormat), w, h, 0,
                               static_cast<GLsizei>(bytes), zeros.data());
    } else {
        // One row of the zero fill is width × channels × bytes per channel; 100 texels of GL_RGB
        // and GL_UNSIGNED_BYTE are 300 bytes, so the vector holds 300 × h.
        const size_t rowBytes = static_cast<size_t>(w) * ofGetNumChannelsFromGLFormat(static_cast<GLenum>(glFormat)) *
                                ofGetBytesPerChannelFromGLType(static_cast<GLenum>(pixelType));
        std::vector<uint8_t> zeros(rowBytes * static_cast<size_t>(h), 0);
        ofScopedPixelStore unpack(ofPixelTransfer::Unpack, rowBytes, ofPixelSource::ClientMemory);
        glTexImage2D(data_.textureTarget, 0, data_.glInternalFormat, w, h, 0, static_cast<GLenum>(glFormat),
                     static_cast<GLenum>(pixelType), zeros.data());
    }
    glTexParameteri(data_.textureTarget, GL_TEXTURE_MIN_FILTER, data_.minFilter);
    glTexParameteri(data_.textureTarget, GL_TEXTURE_MAG_FILTER, data_.magFilter);
    glTexParameteri(data_.textureTarget, GL_TEXTURE_WRAP_S, data_.wrapModeHorizontal);
    glTexParameteri(data_.textureTarget, GL_TEXTURE_WRAP_T, data_.wrapModeVertical);
    // Declares level 0 the only level, so the texture is complete without mipmaps even if a
    // mipmapped min filter is set.
    glTexParameteri(data_.textureTarget, GL_TEXTURE_MAX_LEVEL, 0);
    // bAllocated becomes true only here, after storage and parameters are in place.
    data_.bAllocated = true;
}

void ofTexture::allocate(const ofFloatPixels& pixels) {
    const size_t channels = pixels.getNumChannels();
    // Channel count picks the 32-bit float format: 1 gives GL_R32F, 2 GL_RG32F, 3 GL_RGB32F, any
    // other count GL_RGBA32F.
    const GLint internal = channels == 1 ? GL_R32F : channels == 2 ? GL_RG32F : channels == 3 ? GL_RGB32F : GL_RGBA32F;
    allocate(static_cast<int>(pixels.getWidth()), static_cast<int>(pixels.getHeight()), internal);
    // Comes after allocate() because setRGToRGBASwizzles() acts only on an allocated texture; one
    // channel then shows as grey with alpha 1.
    if (channels == 1) setRGToRGBASwizzles(true);
    loadData(pixels);
}

void ofTexture::allocate(const ofPixels& pixels) {
    const size_t channels = pixels.getNumChannels();
    // Same mapping onto 8-bit normalised formats.
    const GLint internal = channels == 1 ? GL_R8 : channels == 2 ? GL_RG8 : channels == 3 ? GL_RGB8 : GL_RGBA8;
    allocate(static_cast<int>(pixels.getWidth()), static_cast<int>(pixels.getHeight()), internal);
    if (channels == 1) setRGToRGBASwizzles(true);
    loadData(pixels);
}

void ofTexture::loadData(const void* data, int w, int h, int glFormat, int glType) {
    // Null data, no context or no allocation: the call silently does nothing.
    if (!data_.bAllocated || !ofIsGLContextCurrent() || !data) return;
    const size_t rowBytes = static_cast<size_t>(w) * ofGetNumChannelsFromGLFormat(static_cast<GLenum>(glFormat)) *
                            ofGetBytesPerChannelFromGLType(static_cast<GLenum>(glType));
    ofScopedTextureBinding bind(data_.textureTarget, data_.textureID);
    ofScopedPixelStore unpack(ofPixelTransfer::Unpack, rowBytes, ofPixelSource::ClientMemory);
    // Writes a w×h region at the corner (0,0) of level 0; w and h describe the caller's data.
    glTexSubImage2D(data_.textureTarget, 0, 0, 0, w, h, static_cast<GLenum>(glFormat), static_cast<GLenum>(glType),
                    data);
}

// These overloads take the GL pixel type from the pointer type.
void ofTexture::loadData(const float* data, int w, int h, int glFormat) { loadData(data, w, h, glFormat, GL_FLOAT); }
void ofTexture::loadData(const uint8_t* data, int w, int h, int glFormat) {
    loadData(data, w, h, glFormat, GL_UNSIGNED_BYTE);
}
void ofTexture::loadData(const uint16_t* data, int w, int h, int glFormat) {
    loadData(data, w, h, glFormat, GL_UNSIGNED_SHORT);
}

namespace {
// Counts other than 1, 2 and 3, including 0, give GL_RGBA.
GLenum formatForChannels(size_t channels) {
    return channels == 1 ? GL_RED : channels == 2 ? GL_RG : channels == 3 ? GL_RGB : GL_RGBA;
}
}  // namespace

void ofTexture::loadData(const ofFloatPixels& pixels) {
    loadData(pixels.getData(), static_cast<int>(pixels.getWidth()), static_cast<int>(pixels.getHeight()),
             static_cast<int>(formatForChannels(pixels.getNumChannels())));
}

void ofTexture::loadData(const ofPixels& pixels) {
    loadData(pixels.getData(), static_cast<int>(pixels.getWidth()), static_cast<int>(pixels.getHeight()),
             static_cast<int>(formatForChannels(pixels.getNumChannels())));
}

void ofTexture::loadData(const ofBufferObject& buffer, int glFormat, int glType) {
    if (!data_.bAllocated || !ofIsGLContextCurrent() || !buffer.isAllocated()) return;
    // The upload size comes from the texture's own description, not from the buffer.
    const int w = static_cast<int>(data_.width);
    const int h = static_cast<int>(data_.height);
    const size_t rowBytes = static_cast<size_t>(w) * ofGetNumChannelsFromGLFormat(static_cast<GLenum>(glFormat)) *
                            ofGetBytesPerChannelFromGLType(static_cast<GLenum>(glType));
    // The buffer must hold a whole texture: 256×256 GL_RGBA GL_FLOAT needs 256×4×4 = 4096 bytes a
    // row, 1,048,576 in all, and a smaller buffer skips the upload.
    if (static_cast<size_t>(buffer.size()) < rowBytes * static_cast<size_t>(h)) return;
    ofScopedTextureBinding bind(data_.textureTarget, data_.textureID);
    ofScopedPixelStore unpack(ofPixelTransfer::Unpack, rowBytes, ofPixelSource::BoundBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer.getId());
    // With a buffer bound to GL_PIXEL_UNPACK_BUFFER, the null pointer is read as offset 0 into
    // that buffer.
    glTexSubImage2D(data_.textureTarget, 0, 0, 0, w, h, static_cast<GLenum>(glFormat), static_cast<GLenum>(glType),
                    nullptr);
}

bool ofTexture::readToPixels(ofFloatPixels& pixels) const {
    if (!data_.bAllocated || !ofIsGLContextCurrent()) return false;
    const GLenum format = ofGetGLFormatFromInternal(data_.glInternalFormat);
    const size_t channels = static_cast<size_t>(ofGetNumChannelsFromGLFormat(format));
    const size_t w = static_cast<size_t>(data_.width), h = static_cast<size_t>(data_.height);
    // The caller's pixels are resized to the texture's size and its base format's channel count
    // before reading, so they match what GL writes.
    pixels.allocate(w, h, channels);
    // Integer formats read back through their integer format; floats otherwise.
    const GLenum readFormat = ofIsIntegerInternalFormat(data_.glInternalFormat) ? format : formatForChannels(channels);
    ofScopedTextureBinding bind(data_.textureTarget, data_.textureID);
    // Rows are packed as w × channels floats; the 4-byte uint32_t values of the integer path have
    // the same row size.
    ofScopedPixelStore pack(ofPixelTransfer::Pack, w * channels * sizeof(float), ofPixelSource::ClientMemory);
    if (ofIsIntegerInternalFormat(data_.glInternalFormat)) {
        // Integer values are read as GL_UNSIGNED_INT and converted one by one without normalising,
        // so 300 becomes 300.0f.
        std::vector<uint32_t> raw(pixels.size());
        glGetTexImage(data_.textureTarget, 0, readFormat, GL_UNSIGNED_INT, raw.data());
        for (size_t i = 0; i < raw.size(); ++i) pixels[i] = static_cast<float>(raw[i]);
    } else {
        glGetTexImage(data_.textureTarget, 0, readFormat, GL_FLOAT, pixels.getData());
    }
    return true;
}

bool ofTexture::readToPixels(ofPixels& pixels) const {
    if (!data_.bAllocated || !ofIsGLContextCurrent()) return false;
    const GLenum format = ofGetGLFormatFromInternal(data_.glInternalFormat);
    const size_t channels = static_cast<size_t>(ofGetNumChannelsFromGLFormat(format));
    const size_t w = static_cast<size_t>(data_.width), h = static_cast<size_t>(data_.height);
    pixels.allocate(w, h, channels);
    ofScopedTextureBinding bind(data_.textureTarget, data_.textureID);
    ofScopedPixelStore pack(ofPixelTransfer::Pack, w * channels, ofPixelSource::ClientMemory);
    // GL converts every component to an unsigned byte in the texture's base format.
    glGetTexImage(data_.textureTarget, 0, format, GL_UNSIGNED_BYTE, pixels.getData());
    return true;
}

void ofTexture::setTextureMinMagFilter(GLint minFilter, GLint magFilter) {
    // Stored even without a texture, so getTextureData() carries them into
    // allocate(ofTextureData); allocate(w, h, ...) starts from defaults instead.
    data_.minFilter = minFilter;
    data_.magFilter = magFilter;
    if (!data_.bAllocated || !ofIsGLContextCurrent()) return;
    ofScopedTextureBinding bind(data_.textureTarget, data_.textureID);
    glTexParameteri(data_.textureTarget, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(data_.textureTarget, GL_TEXTURE_MAG_FILTER, magFilter);
}

void ofTexture::setTextureWrap(GLint wrapS, GLint wrapT) {
    data_.wrapModeHorizontal = wrapS;
    data_.wrapModeVertical = wrapT;
    if (!data_.bAllocated || !ofIsGLContextCurrent()) return;
    ofScopedTextureBinding bind(data_.textureTarget, data_.textureID);
    glTexParameteri(data_.textureTarget, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(data_.textureTarget, GL_TEXTURE_WRAP_T, wrapT);
}

// Not stored in data_, so a new allocation loses the swizzle; false restores the identity mapping.
void ofTexture::setRGToRGBASwizzles(bool redToRGB) {
    if (!data_.bAllocated || !ofIsGLContextCurrent()) return;
    ofScopedTextureBinding bind(data_.textureTarget, data_.textureID);
    const GLint red = GL_RED;
    glTexParameteri(data_.textureTarget, GL_TEXTURE_SWIZZLE_R, GL_RED);
    glTexParameteri(data_.textureTarget, GL_TEXTURE_SWIZZLE_G, redToRGB ? red : GL_GREEN);
    glTexParameteri(data_.textureTarget, GL_TEXTURE_SWIZZLE_B, redToRGB ? red : GL_BLUE);
    glTexParameteri(data_.textureTarget, GL_TEXTURE_SWIZZLE_A, redToRGB ? GL_ONE : GL_ALPHA);
}

void ofTexture::bindAsImage(GLuint unit, GLenum access, GLint level, GLboolean layered, GLint layer) const {
    if (!ofIsGLContextCurrent()) return;
    glBindImageTexture(unit, data_.textureID, level, layered, layer, access,
                       static_cast<GLenum>(data_.glInternalFormat));
}

void ofTexture::bind(int textureLocation) const {
    if (!data_.bAllocated || !ofIsGLContextCurrent()) return;
    // Binds on the given unit, then makes unit 0 active again rather than the previously active
    // unit, so code after this call finds unit 0 active.
    glActiveTexture(GL_TEXTURE0 + textureLocation);
    glBindTexture(data_.textureTarget, data_.textureID);
    glActiveTexture(GL_TEXTURE0);
}

void ofTexture::unbind(int textureLocation) const {
    // Needs no allocation, only the target held in data_.
    if (!ofIsGLContextCurrent()) return;
    glActiveTexture(GL_TEXTURE0 + textureLocation);
    glBindTexture(data_.textureTarget, 0);
    glActiveTexture(GL_TEXTURE0);
}
