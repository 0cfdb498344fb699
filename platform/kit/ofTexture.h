#pragma once
// GL texture of the kit. One owner: move-only, id 0 after a move, deletes nothing without a context.
#include "ofConstants.h"
#include "ofPixels.h"

class ofBufferObject;

struct ofTextureData {
    GLuint textureID = 0;  // 0: a new texture is made on allocation
    GLenum textureTarget = GL_TEXTURE_2D;
    GLint glInternalFormat = GL_RGBA8;
    float width = 0, height = 0;          // the texture's size
    float tex_w = 0, tex_h = 0;           // allocated size
    float tex_t = 1, tex_u = 1;           // largest texture coordinate
    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;
    GLint wrapModeHorizontal = GL_CLAMP_TO_EDGE;
    GLint wrapModeVertical = GL_CLAMP_TO_EDGE;
    bool bAllocated = false;
};

class ofTexture {
public:
    ofTexture() = default;
    ~ofTexture();
    ofTexture(const ofTexture&) = delete;
    ofTexture& operator=(const ofTexture&) = delete;
    ofTexture(ofTexture&& other) noexcept;
    ofTexture& operator=(ofTexture&& other) noexcept;

    // One shared texture that is never allocated, handed out where a texture does not exist (an
    // out-of-range attachment): allocation and moves into it are refused with a log line, so it
    // never owns a GL object past the end of the context.
    static ofTexture& emptyPlaceholder();

    // Allocation. The texture is zero-filled; the target is GL_TEXTURE_2D unless the kit's
    // rectangle textures are on; linear filtering without mipmaps, clamp to edge.
    void allocate(int w, int h, int glInternalFormat);
    void allocate(int w, int h, int glInternalFormat, int glFormat, int pixelType);
    // From a description: its target, internal format, size and filters. Taken by value, so a
    // texture can be allocated anew from its own getTextureData().
    void allocate(ofTextureData data);
    void allocate(ofTextureData data, int glFormat, int pixelType);
    // From pixels: one channel of floats gives GL_R32F with red also shown in green and blue.
    void allocate(const ofFloatPixels& pixels);
    void allocate(const ofPixels& pixels);

    void loadData(const float* data, int w, int h, int glFormat);
    void loadData(const uint8_t* data, int w, int h, int glFormat);
    void loadData(const uint16_t* data, int w, int h, int glFormat);
    void loadData(const void* data, int w, int h, int glFormat, int glType);
    void loadData(const ofFloatPixels& pixels);
    void loadData(const ofPixels& pixels);
    // From a bound-free pixel-unpack buffer, offset 0.
    void loadData(const ofBufferObject& buffer, int glFormat, int glType);

    // Reads level 0 back (for tests and tools; never per frame in the program).
    bool readToPixels(ofFloatPixels& pixels) const;
    bool readToPixels(ofPixels& pixels) const;

    void clear();
    bool isAllocated() const { return data_.bAllocated; }
    float getWidth() const { return data_.width; }
    float getHeight() const { return data_.height; }
    const ofTextureData& getTextureData() const { return data_; }
    ofTextureData& getTextureData() { return data_; }

    void setTextureMinMagFilter(GLint minFilter, GLint magFilter);
    void setTextureWrap(GLint wrapS, GLint wrapT);
    // One-channel textures shown in red, green and blue (alpha 1).
    void setRGToRGBASwizzles(bool redToRGB);

    // Binds level `level` to image unit `unit` with the texture's own internal format. The pass
    // that stores into it issues the barrier its readers need (see ofGLStateGuards.h).
    void bindAsImage(GLuint unit, GLenum access, GLint level = 0, GLboolean layered = GL_FALSE, GLint layer = 0) const;
    void bind(int textureLocation = 0) const;
    void unbind(int textureLocation = 0) const;

    // Draws with the kit's current drawing state (ofGraphics).
    void draw(float x, float y) const;
    void draw(float x, float y, float w, float h) const;

private:
    void release();
    ofTextureData data_;
    bool placeholder_ = false;
};
