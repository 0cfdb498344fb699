#pragma once
// Block compression of two-channel 8-bit textures into BC5 (RGTC2) blocks on the GPU.
//
// The block buffer holds (W / 4) × (H / 4) blocks of 16 bytes for a W × H source (partial blocks
// dropped), block (bx, by) at byte (by × bw + bx) × 16, block rows in the order of the texel rows.
// Each block is a standard BC5 block: bytes 0 to 7 the BC4 block of the first channel, bytes 8 to
// 15 that of the second (endpoint 0, endpoint 1, then the 48-bit little-endian index field).
#include "ofBufferObject.h"
#include "ofShader.h"
#include "ofTexture.h"

// A texture-to-blocks compressor. Compressors are held by value and never destroyed through this
// interface, hence the protected, non-virtual destructor.
class TextureCompressor {
public:
    // Encodes a GL_RG8 texture and leaves its blocks in the buffer.
    virtual void compress(const ofTexture& source) = 0;
    // Size of the last source (not of the block grid); 0 before the first compress.
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    // The blocks of the last compress; unallocated (size 0) before the first one.
    virtual ofBufferObject& getBuffer() = 0;

protected:
    TextureCompressor() = default;
    ~TextureCompressor() = default;
    TextureCompressor(const TextureCompressor&) = default;
    TextureCompressor& operator=(const TextureCompressor&) = default;
};

// The compute-shader compressor: "shaders/bc5_compression.comp", one invocation per 4 × 4 block,
// writing one GL_RGBA32UI texel per block, read back into a GL buffer object through the
// pixel-pack target. Needs the GL context current from construction on.
class TextureCompressorGPU final : public TextureCompressor {
public:
    TextureCompressorGPU();
    // `shader` points at the object's own program: neither copyable nor movable.
    TextureCompressorGPU(const TextureCompressorGPU&) = delete;
    TextureCompressorGPU& operator=(const TextureCompressorGPU&) = delete;
    TextureCompressorGPU(TextureCompressorGPU&&) = delete;
    TextureCompressorGPU& operator=(TextureCompressorGPU&&) = delete;
    ~TextureCompressorGPU() = default;

    void compress(const ofTexture& source) override;
    int getWidth() const override;
    int getHeight() const override;
    ofBufferObject& getBuffer() override;

    // The block texture of the last compress (one texel per block), for inspection.
    const ofTexture& getBlockTexture() const { return blocks; }

private:
    void loadShaders();

    GLint internalFormat = 0;
    ofShader* shader = nullptr;  // null unless the program linked; compress does nothing then
    ofShader bc5Shader;
    ofTexture blocks;
    ofBufferObject buffer;
    int width = 0;
    int height = 0;
};

// Gives `blocks` one texel per whole 4 × 4 block of `source` (partial blocks dropped), keeping it
// when the grid size is unchanged. An empty grid leaves `blocks` unallocated.
void allocateBlockTexture(const ofTexture& source, ofTexture& blocks, GLint internalFormat);

// Reads level 0 of `texture` into `buffer` through the pixel-pack target, tightly packed; the
// buffer is reallocated only when the byte size changes. An unallocated texture leaves the buffer
// unallocated (size 0).
void copyTextureToBuffer(const ofTexture& texture, ofBufferObject& buffer);
