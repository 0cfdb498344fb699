#include "texturecompressor.h"

#include "ofGLStateGuards.h"
#include "ofGLUtils.h"
#include "shaderloader.h"

namespace {

// What "shaders/bc5_compression.comp" declares.
constexpr GLuint kResultImageUnit = 0;  // layout(rgba32ui, binding = 0) writeonly uimage2D result_img
constexpr int kSourceTextureUnit = 0;   // uniform sampler2D tex
constexpr const char* kSourceSampler = "tex";
constexpr float kWorkGroupSize = 32.f;  // WORK_GROUP_SIZE, blocks per work group and side

struct PixelTransfer {
    GLenum format;
    GLenum type;
    int channels;
};

// How a texture of the given internal format is read back. The integer and compressed formats
// the compressor meets are listed; everything else follows the kit.
PixelTransfer pixelTransferFor(GLint internalFormat) {
    switch (internalFormat) {
        case GL_R32UI: return {GL_RED_INTEGER, GL_UNSIGNED_INT, 1};
        case GL_RG32UI: return {GL_RG_INTEGER, GL_UNSIGNED_INT, 2};
        case GL_RGB32UI: return {GL_RGB_INTEGER, GL_UNSIGNED_INT, 3};
        case GL_RGBA32UI: return {GL_RGBA_INTEGER, GL_UNSIGNED_INT, 4};
        case GL_COMPRESSED_RED_RGTC1: return {GL_RED, GL_UNSIGNED_BYTE, 1};
        case GL_COMPRESSED_RG_RGTC2: return {GL_RG, GL_UNSIGNED_BYTE, 2};
        default: {
            const GLenum format = ofGetGLFormatFromInternal(internalFormat);
            return {format, ofGetGlTypeFromInternal(internalFormat), ofGetNumChannelsFromGLFormat(format)};
        }
    }
}

}  // namespace

TextureCompressorGPU::TextureCompressorGPU() {
    loadShaders();
    // Only a program that linked is dispatched; without one, compress does nothing.
    if (bc5Shader.isLoaded()) shader = &bc5Shader;
    internalFormat = GL_RGBA32UI;
}

void TextureCompressorGPU::loadShaders() {
    loadComputeShader(bc5Shader, TEXTURECOMPRESSOR_HEADER_PATH, "shaders/bc5_compression.comp");
}

void TextureCompressorGPU::compress(const ofTexture& source) {
    if (shader == nullptr) return;
    width = static_cast<int>(source.getWidth());
    height = static_cast<int>(source.getHeight());
    allocateBlockTexture(source, blocks, internalFormat);
    if (!blocks.isAllocated()) {
        // No whole block in the source: nothing to encode, and no bytes to offer.
        copyTextureToBuffer(blocks, buffer);
        return;
    }

    // The source may have been written through image stores by an earlier pass.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);

    shader->begin();
    blocks.bindAsImage(kResultImageUnit, GL_WRITE_ONLY, 0, GL_FALSE, 0);
    shader->setUniformTexture(kSourceSampler, source, kSourceTextureUnit);
    // The block grid rounded up to whole work groups; the shader drops invocations outside it.
    const float bw = blocks.getWidth();
    const float bh = blocks.getHeight();
    const auto groupsX = static_cast<GLuint>(static_cast<int>((bw + kWorkGroupSize - 1.f) * 0.03125f));
    const auto groupsY = static_cast<GLuint>(static_cast<int>((bh + kWorkGroupSize - 1.f) * 0.03125f));
    shader->dispatchCompute(groupsX, groupsY, 1);
    shader->end();

    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    copyTextureToBuffer(blocks, buffer);
}

int TextureCompressorGPU::getWidth() const { return width; }

int TextureCompressorGPU::getHeight() const { return height; }

ofBufferObject& TextureCompressorGPU::getBuffer() { return buffer; }

void allocateBlockTexture(const ofTexture& source, ofTexture& blocks, GLint internalFormat) {
    const int bw = static_cast<int>(source.getWidth() * 0.25f);
    const int bh = static_cast<int>(source.getHeight() * 0.25f);
    if (bw <= 0 || bh <= 0) {
        blocks.clear();
        return;
    }
    if (blocks.isAllocated() && blocks.getWidth() == static_cast<float>(bw) &&
        blocks.getHeight() == static_cast<float>(bh)) {
        return;
    }
    ofTextureData description;
    description.textureID = 0;
    description.textureTarget = GL_TEXTURE_2D;
    description.glInternalFormat = internalFormat;
    description.width = static_cast<float>(bw);
    description.height = static_cast<float>(bh);
    description.minFilter = GL_NEAREST;
    description.magFilter = GL_NEAREST;
    const PixelTransfer transfer = pixelTransferFor(internalFormat);
    blocks.allocate(description, static_cast<int>(transfer.format), static_cast<int>(transfer.type));
}

void copyTextureToBuffer(const ofTexture& texture, ofBufferObject& buffer) {
    if (!ofIsGLContextCurrent()) return;
    if (!texture.isAllocated()) {
        buffer = ofBufferObject();
        return;
    }
    const ofTextureData& data = texture.getTextureData();
    const PixelTransfer transfer = pixelTransferFor(data.glInternalFormat);
    const int bytesPerChannel = ofGetBytesPerChannelFromGLType(transfer.type);
    const int size = static_cast<int>(texture.getWidth() * texture.getHeight() *
                                      static_cast<float>(bytesPerChannel) * static_cast<float>(transfer.channels));
    if (!buffer.isAllocated() || buffer.size() != size) {
        buffer.allocate(static_cast<size_t>(size), GL_DYNAMIC_COPY);
    }

    // Tightly packed rows into the buffer; the caller's texture binding, pack alignment and
    // pack buffer are restored afterwards.
    const auto rowBytes = static_cast<size_t>(texture.getWidth()) * static_cast<size_t>(bytesPerChannel) *
                          static_cast<size_t>(transfer.channels);
    ofScopedPixelStore pack(ofPixelTransfer::Pack, rowBytes, ofPixelSource::BoundBuffer);
    ofScopedTextureBinding bind(data.textureTarget, data.textureID);
    buffer.bind(GL_PIXEL_PACK_BUFFER);
    glGetTexImage(data.textureTarget, 0, transfer.format, transfer.type, nullptr);
}
