#pragma once
// Frame buffer of the kit: colour textures to draw into, optional depth and stencil, optional
// multisampling (drawn into renderbuffers and resolved into the textures at end()).
// One owner: move-only, ids 0 after a move, deletes nothing without a context.
#include "ofConstants.h"
#include "ofPixels.h"
#include "ofTexture.h"

#include <vector>

class ofFbo {
public:
    struct Settings {
        Settings();
        int width = 0;
        int height = 0;
        int numColorbuffers = 1;
        // Internal format of each colour buffer; when empty, numColorbuffers of internalformat.
        std::vector<GLint> colorFormats;
        bool useDepth = false;
        bool useStencil = false;
        GLenum textureTarget;  // GL_TEXTURE_2D, or GL_TEXTURE_RECTANGLE while the kit's rectangle textures are on
        GLint internalformat = GL_RGBA8;
        GLint depthStencilInternalFormat = GL_DEPTH_COMPONENT24;
        GLint wrapModeHorizontal = GL_CLAMP_TO_EDGE;
        GLint wrapModeVertical = GL_CLAMP_TO_EDGE;
        GLint minFilter = GL_LINEAR;
        GLint maxFilter = GL_LINEAR;
        int numSamples = 0;
    };

    ofFbo() = default;
    ~ofFbo();
    ofFbo(const ofFbo&) = delete;
    ofFbo& operator=(const ofFbo&) = delete;
    ofFbo(ofFbo&& other) noexcept;
    ofFbo& operator=(ofFbo&& other) noexcept;

    // Releases what was allocated before. A size of 0 or less logs and allocates nothing.
    void allocate(int width, int height, int internalformat = GL_RGBA8, int numSamples = 0);
    void allocate(Settings settings);
    void clear();
    bool isAllocated() const { return fbo_ != 0; }

    // Draws into the buffer: its whole area becomes the viewport. With setupScreen the kit's
    // projection maps its pixels one to one, row 0 at kit y 0; otherwise the projection stays.
    // Nests: end() returns to the target, viewport and projection that were current before.
    void begin(bool setupScreen = true);
    void end();

    // An attachment out of range (logged when the buffer is allocated) gives the kit's empty
    // placeholder texture, which cannot be allocated.
    ofTexture& getTexture(int attachment = 0);
    const ofTexture& getTexture(int attachment = 0) const;
    int getNumTextures() const { return static_cast<int>(textures_.size()); }
    float getWidth() const { return static_cast<float>(settings_.width); }
    float getHeight() const { return static_cast<float>(settings_.height); }
    const Settings& getSettings() const { return settings_; }
    GLuint getId() const { return fbo_; }

    // Draws the first colour texture with the kit's texture drawing.
    void draw(float x, float y) const;
    void draw(float x, float y, float w, float h) const;
    bool readToPixels(ofFloatPixels& pixels, int attachment = 0) const;

    // The largest sample count that the context supports (0 without a context).
    static int maxSamples();

private:
    void release();
    void resolve();

    Settings settings_;
    GLuint fbo_ = 0;          // drawn into: the textures' buffer, or the multisampled one
    GLuint resolveFbo_ = 0;   // with multisampling: holds the textures
    std::vector<GLuint> colorRenderbuffers_;  // with multisampling
    GLuint depthRenderbuffer_ = 0;
    std::vector<ofTexture> textures_;
    // What begin() replaced, for end().
    GLint previousFbo_ = 0;
    GLint previousReadFbo_ = 0;
    bool bound_ = false;
};
