/*
 * Allocates, binds and resolves the kit's frame buffers. allocate() builds the colour textures
 * first, then the framebuffer that is drawn into; with multisampling its colour attachments are
 * renderbuffers, and a second framebuffer holds the textures, which resolve() fills by blitting at
 * end(). begin() saves the draw and read bindings and pushes the kit's view; end() resolves,
 * rebinds both and pops the view, so the two calls must be paired. release() is where the GL
 * objects are deleted, and it deletes them only while a context is current, though it zeroes the
 * ids either way.
 */
#include "ofFbo.h"

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofLog.h"

#include <algorithm>
#include <cfloat>
#include <utility>

namespace {

// These formats have their colour targets capped at the largest half float in begin(). Any other
// format, 32-bit float included, counts as not half.
bool isHalfFloatFormat(GLint f) {
    return f == GL_R16F || f == GL_RG16F || f == GL_RGB16F || f == GL_RGBA16F;
}

// Depth and stencil attachment point of a depth format.
GLenum depthAttachmentFor(GLint format, bool stencil) {
    // A requested stencil, or a packed depth-stencil format, goes to the combined attachment
    // point. A depth-only format such as GL_DEPTH_COMPONENT24 without stencil goes to the depth
    // point.
    if (stencil || format == GL_DEPTH24_STENCIL8 || format == GL_DEPTH32F_STENCIL8) return GL_DEPTH_STENCIL_ATTACHMENT;
    return GL_DEPTH_ATTACHMENT;
}

}  // namespace

// The texture target follows the kit's rectangle-texture switch at the moment the Settings are
// constructed, not at allocation.
ofFbo::Settings::Settings() : textureTarget(ofGetUsingArbTex() ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D) {}

ofFbo::~ofFbo() { release(); }

// Takes over every id and the texture list. The source's ids become 0 and its lists end up empty,
// so its destructor deletes nothing this object now owns. The saved bindings are copied along with
// bound_, since end() reads them only while bound_ is set.
ofFbo::ofFbo(ofFbo&& other) noexcept
    : settings_(std::move(other.settings_)),
      fbo_(std::exchange(other.fbo_, 0)),
      resolveFbo_(std::exchange(other.resolveFbo_, 0)),
      colorRenderbuffers_(std::move(other.colorRenderbuffers_)),
      depthRenderbuffer_(std::exchange(other.depthRenderbuffer_, 0)),
      textures_(std::move(other.textures_)),
      previousFbo_(other.previousFbo_),
      previousReadFbo_(other.previousReadFbo_),
      bound_(std::exchange(other.bound_, false)) {
    // A moved-from vector is only valid but unspecified, so it is emptied explicitly; the source's
    // release() then finds nothing to delete.
    other.colorRenderbuffers_.clear();
    other.textures_.clear();
}

ofFbo& ofFbo::operator=(ofFbo&& other) noexcept {
    if (this != &other) {
        // This buffer's own objects are freed before the other's are adopted. The self check keeps
        // a self-move from deleting the objects it would then take over.
        release();
        settings_ = std::move(other.settings_);
        fbo_ = std::exchange(other.fbo_, 0);
        resolveFbo_ = std::exchange(other.resolveFbo_, 0);
        colorRenderbuffers_ = std::move(other.colorRenderbuffers_);
        other.colorRenderbuffers_.clear();
        depthRenderbuffer_ = std::exchange(other.depthRenderbuffer_, 0);
        textures_ = std::move(other.textures_);
        other.textures_.clear();
        previousFbo_ = other.previousFbo_;
        previousReadFbo_ = other.previousReadFbo_;
        bound_ = std::exchange(other.bound_, false);
    }
    return *this;
}

void ofFbo::release() {
    // GL calls need a current context, so without one the ids are only forgotten.
    if (ofIsGLContextCurrent()) {
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
        if (!colorRenderbuffers_.empty())
            glDeleteRenderbuffers(static_cast<GLsizei>(colorRenderbuffers_.size()), colorRenderbuffers_.data());
        if (depthRenderbuffer_) glDeleteRenderbuffers(1, &depthRenderbuffer_);
    }
    // Zeroing fbo_ is what makes isAllocated() false afterwards.
    fbo_ = resolveFbo_ = depthRenderbuffer_ = 0;
    colorRenderbuffers_.clear();
    textures_.clear();  // each texture deletes itself
    bound_ = false;
}

void ofFbo::clear() {
    // Unlike release(), this also resets the settings, so getWidth() and getHeight() return 0
    // again.
    release();
    settings_ = Settings();
}

int ofFbo::maxSamples() {
    // The query needs a current context; without one the answer is 0.
    if (!ofIsGLContextCurrent()) return 0;
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    return samples;
}

// The rest of Settings keeps its defaults: one colour buffer and no depth or stencil.
void ofFbo::allocate(int width, int height, int internalformat, int numSamples) {
    Settings s;
    s.width = width;
    s.height = height;
    s.internalformat = internalformat;
    s.numSamples = numSamples;
    allocate(std::move(s));
}

void ofFbo::allocate(Settings settings) {
    if (settings.width <= 0 || settings.height <= 0) {
        ofLogError("ofFbo") << "width and height have to be more than 0";
        return;
    }
    // Without a context nothing is logged, and the previous allocation stays because release()
    // comes after this check.
    if (!ofIsGLContextCurrent()) return;
    release();
    // With no colorFormats and numColorbuffers 3, this gives three entries of internalformat; a
    // numColorbuffers of 0 or less still gives one. From here on numColorbuffers matches
    // colorFormats.
    if (settings.colorFormats.empty())
        settings.colorFormats.assign(static_cast<size_t>(std::max(1, settings.numColorbuffers)), settings.internalformat);
    settings.numColorbuffers = static_cast<int>(settings.colorFormats.size());
    // A request for 8 samples where the context supports 4 gives 4. A negative count gives 0,
    // which means no multisampling.
    settings.numSamples = std::clamp(settings.numSamples, 0, maxSamples());
    settings_ = settings;

    // The current bindings are saved so that allocating leaves the caller's framebuffer and
    // renderbuffer bound, even inside another buffer's begin().
    GLint previousFbo = 0, previousRenderbuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFbo);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);

    // The colour textures: zero-filled kit textures with the buffer's settings.
    for (GLint format : settings_.colorFormats) {
        // Textures are made for multisampled buffers too, because they are the resolve targets and
        // what getTexture() returns.
        ofTextureData data;
        data.textureTarget = settings_.textureTarget;
        data.glInternalFormat = format;
        data.width = static_cast<float>(settings_.width);
        data.height = static_cast<float>(settings_.height);
        data.minFilter = settings_.minFilter;
        data.magFilter = settings_.maxFilter;
        data.wrapModeHorizontal = settings_.wrapModeHorizontal;
        data.wrapModeVertical = settings_.wrapModeVertical;
        ofTexture texture;
        texture.allocate(data);
        textures_.push_back(std::move(texture));
    }

    const bool multisampled = settings_.numSamples > 0;
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // Every colour attachment is listed as a draw buffer, so fragment outputs 0..n-1 reach
    // attachments 0..n-1.
    std::vector<GLenum> drawBuffers;
    for (size_t i = 0; i < textures_.size(); ++i) {
        const GLenum attachment = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
        drawBuffers.push_back(attachment);
        // When multisampled, each attachment is a renderbuffer with that buffer's format and the
        // clamped sample count. The matching texture is attached to resolveFbo_ further down.
        if (multisampled) {
            GLuint rb = 0;
            glGenRenderbuffers(1, &rb);
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, settings_.numSamples,
                                             static_cast<GLenum>(settings_.colorFormats[i]), settings_.width,
                                             settings_.height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, rb);
            colorRenderbuffers_.push_back(rb);
        } else {
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, settings_.textureTarget,
                                   textures_[i].getTextureData().textureID, 0);
        }
    }
    glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());

    if (settings_.useDepth || settings_.useStencil) {
        // A stencil request with the default depth-only format is upgraded to the packed
        // GL_DEPTH24_STENCIL8. Any other depth format is used as given.
        const GLint format = settings_.useStencil && settings_.depthStencilInternalFormat == GL_DEPTH_COMPONENT24
                                 ? GL_DEPTH24_STENCIL8
                                 : settings_.depthStencilInternalFormat;
        glGenRenderbuffers(1, &depthRenderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer_);
        // Depth and stencil use the same sample count as the colour renderbuffers, as a complete
        // multisampled framebuffer requires.
        if (multisampled)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, settings_.numSamples, static_cast<GLenum>(format),
                                             settings_.width, settings_.height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, static_cast<GLenum>(format), settings_.width, settings_.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachmentFor(format, settings_.useStencil), GL_RENDERBUFFER,
                                  depthRenderbuffer_);
    }

    // The resolve framebuffer holds colour only. Depth and stencil stay in the multisampled buffer
    // and are never resolved.
    if (multisampled) {
        glGenFramebuffers(1, &resolveFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
        for (size_t i = 0; i < textures_.size(); ++i)
            glFramebufferTexture2D(GL_FRAMEBUFFER, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i),
                                   settings_.textureTarget, textures_[i].getTextureData().textureID, 0);
    }

    // Completeness is checked on the framebuffer that is drawn into.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The bindings are restored before any error is reported, so a failed allocation leaves the GL
    // bindings as they were.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        ofLogError("ofFbo") << "frame buffer is not complete (status 0x" << std::hex << status << ")";
        // An incomplete buffer is released whole, which leaves isAllocated() false and no
        // textures.
        release();
    }
}

void ofFbo::begin(bool setupScreen) {
    // A begin() on a buffer that is already bound is ignored, and so is the extra end() once the
    // first end() has cleared bound_.
    if (!isAllocated() || !ofIsGLContextCurrent() || bound_) return;
    // Both targets are saved because binding GL_FRAMEBUFFER below replaces the draw and read
    // bindings at once.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFbo_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousReadFbo_);
    // The view is pushed before the viewport and projection change, so that end() pops back to
    // them.
    ofPushView();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    bound_ = true;
    ofViewport(0, 0, settings_.width, settings_.height);
    if (setupScreen) ofSetupScreenOrtho(getWidth(), getHeight(), false);
    // Drawing saturates at the largest finite half float, so too bright input stays finite.
    const bool half = std::all_of(settings_.colorFormats.begin(), settings_.colorFormats.end(),
                                  [](GLint f) { return isHalfFloatFormat(f); });
    ofSetColorTargetLimit(half ? 65504.f : FLT_MAX);
}

void ofFbo::end() {
    if (!bound_ || !ofIsGLContextCurrent()) return;
    // bound_ is cleared first, so the view is popped once for each begin() that took effect.
    bound_ = false;
    // The resolve runs while this buffer is still bound; resolve() restores those bindings itself
    // before end() rebinds the saved ones.
    if (resolveFbo_) resolve();
    // begin() bound both targets; each gets back what it had.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousFbo_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousReadFbo_));
    ofPopView();
}

void ofFbo::resolve() {
    // resolve() saves and restores the read and draw bindings itself, so the caller's bindings
    // come back unchanged.
    GLint read = 0, draw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    // Each attachment is blitted on its own, because a blit copies from a single read buffer.
    // Source and destination rectangles are the same size, as a multisample resolve requires.
    for (size_t i = 0; i < textures_.size(); ++i) {
        const GLenum attachment = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
        glReadBuffer(attachment);
        glDrawBuffers(1, &attachment);
        glBlitFramebuffer(0, 0, settings_.width, settings_.height, 0, 0, settings_.width, settings_.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
}

ofTexture& ofFbo::getTexture(int attachment) {
    if (attachment < 0 || attachment >= getNumTextures()) {
        // An unallocated buffer has no textures yet; asking it is no error of the caller's.
        if (isAllocated())
            ofLogError("ofFbo") << "getTexture(): attachment " << attachment << " out of range (" << getNumTextures()
                                << " textures)";
        // A valid reference is returned instead of indexing past textures_.
        return ofTexture::emptyPlaceholder();
    }
    return textures_[static_cast<size_t>(attachment)];
}

// The const form reuses the non-const lookup, which only reads, so the cast does not modify the
// buffer.
const ofTexture& ofFbo::getTexture(int attachment) const { return const_cast<ofFbo*>(this)->getTexture(attachment); }

// Draws at the buffer's own pixel size.
void ofFbo::draw(float x, float y) const { draw(x, y, getWidth(), getHeight()); }

void ofFbo::draw(float x, float y, float w, float h) const {
    if (!isAllocated()) return;
    // Only the first colour texture is drawn; with multisampling it shows what the last end()
    // resolved.
    getTexture(0).draw(x, y, w, h);
}

bool ofFbo::readToPixels(ofFloatPixels& pixels, int attachment) const {
    // The range is checked here so that a bad attachment returns false without going through
    // getTexture()'s placeholder and log message.
    if (!isAllocated() || attachment < 0 || attachment >= getNumTextures()) return false;
    return getTexture(attachment).readToPixels(pixels);
}
