// The BC5 compressor on the GPU, against the CPU decoder and the CPU model of the encoder.
#include "bc5_reference.h"
#include "fixtures.h"
#include "texturecompressor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using fixtures::Image;

// Uploads the interleaved two-channel bytes as a GL_RG8 texture of the image's full size, so
// partial blocks reach the compressor and it has to drop them itself.
ofTexture makeSource(const Image& image) {
    ofTexture texture;
    texture.allocate(image.width, image.height, GL_RG8);
    texture.loadData(image.rg.data(), image.width, image.height, GL_RG);
    return texture;
}

// Copies the whole buffer to CPU memory through a read-only map. An empty buffer returns an empty
// vector without mapping. A failed map also returns an empty vector, so callers see the failure as
// a size mismatch.
std::vector<uint8_t> readBuffer(const ofBufferObject& buffer) {
    std::vector<uint8_t> bytes(static_cast<size_t>(buffer.size()));
    if (bytes.empty()) return bytes;
    const auto* mapped = buffer.map<const uint8_t>(GL_READ_ONLY);
    if (mapped == nullptr) return {};
    std::memcpy(bytes.data(), mapped, bytes.size());
    // The buffer is unmapped before it is used by GL again, as the decode test does when it binds
    // it as the unpack source.
    buffer.unmap();
    return bytes;
}

// One compressor for the whole executable: building its program on llvmpipe takes a while.
TextureCompressorGPU& sharedCompressor() {
    // The compressor is built on the first call and lives until the process exits. Tests that
    // share it inherit the size left by earlier compress calls, so each one compresses before it
    // reads anything back.
    static auto compressor = std::make_unique<TextureCompressorGPU>();
    return *compressor;
}

// The source texture lives until return, after the buffer has been read back.
std::vector<uint8_t> compressOnGpu(TextureCompressorGPU& compressor, const Image& image) {
    const ofTexture source = makeSource(image);
    compressor.compress(source);
    return readBuffer(compressor.getBuffer());
}

// Formats the sixteen bytes of one block as hex. The 4-byte buffer holds two digits, a space and
// the terminator. The bytes must hold at least (block + 1) × 16 entries.
std::string describeBlock(const std::vector<uint8_t>& bytes, size_t block) {
    std::string text;
    char hex[4];
    for (size_t n = 0; n < 16; ++n) {
        std::snprintf(hex, sizeof hex, "%02x ", bytes[block * 16 + n]);
        text += hex;
    }
    return text;
}

// Number of blocks that differ, with the first few reported.
int countDifferentBlocks(const std::vector<uint8_t>& gpu, const std::vector<uint8_t>& model, int blocksPerRow) {
    int different = 0;
    // Walks the blocks of the model, so the GPU bytes must be at least as long; the callers check
    // the sizes first.
    for (size_t block = 0; block * 16 < model.size(); ++block) {
        if (std::memcmp(gpu.data() + block * 16, model.data() + block * 16, 16) == 0) continue;
        // Only the first five differences are reported, but all of them are counted. The block
        // index maps to grid coordinates by row: with 128 blocks per row, block 300 is (44, 2).
        if (++different <= 5) {
            ADD_FAILURE() << "block (" << block % blocksPerRow << ", " << block / blocksPerRow << ")\n  gpu   "
                          << describeBlock(gpu, block) << "\n  model " << describeBlock(model, block);
        }
    }
    return different;
}

// One compressor goes through a sequence of sizes. Each step checks the source size, the block
// grid, the buffer length, the texture format and filters, and whether the GL objects were kept or
// replaced.
TEST(TextureCompressorGPU, SizesAndGLObjectsOverItsLifeCycle) {
    TextureCompressorGPU compressor;
    EXPECT_EQ(compressor.getWidth(), 0);
    EXPECT_EQ(compressor.getHeight(), 0);
    EXPECT_FALSE(compressor.getBuffer().isAllocated());
    EXPECT_EQ(compressor.getBuffer().size(), 0);
    EXPECT_FALSE(compressor.getBlockTexture().isAllocated());

    struct Step {
        int width, height;
        int blocksX, blocksY;
        long bytes;
        bool reusesObjects;  // same block texture and buffer as the step before
    };
    const Step steps[] = {
        {512, 424, 128, 106, 217088, false},
        {512, 424, 128, 106, 217088, true},   // a repeated size
        {514, 426, 128, 106, 217088, true},   // partial blocks dropped: the same grid
        {40, 24, 10, 6, 960, false},          // smaller
        {41, 27, 10, 6, 960, true},
        {3, 7, 0, 0, 0, false},               // no whole block: no bytes
        {40, 24, 10, 6, 960, false},          // and back again
    };
    // The first step has reusesObjects false, so the initial zeros are never compared.
    GLuint lastTexture = 0, lastBuffer = 0;
    // Each step gets a new seed, so a repeated size still needs fresh blocks to match the model,
    // not leftovers from the step before.
    uint32_t seed = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + " x " + std::to_string(step.height));
        const Image image = fixtures::noise(step.width, step.height, seed++);
        const std::vector<uint8_t> bytes = compressOnGpu(compressor, image);
        EXPECT_EQ(compressor.getWidth(), step.width);
        EXPECT_EQ(compressor.getHeight(), step.height);
        const ofTexture& blocks = compressor.getBlockTexture();
        // The texture reports its size as float.
        EXPECT_EQ(blocks.getWidth(), static_cast<float>(step.blocksX));
        EXPECT_EQ(blocks.getHeight(), static_cast<float>(step.blocksY));
        EXPECT_EQ(compressor.getBuffer().size(), step.bytes);
        EXPECT_EQ(bytes.size(), static_cast<size_t>(step.bytes));
        // 3 × 7 has no whole block: the buffer stays unallocated and there is nothing to compare
        // against the model.
        if (step.bytes == 0) {
            EXPECT_FALSE(compressor.getBuffer().isAllocated());
        } else {
            EXPECT_EQ(blocks.getTextureData().glInternalFormat, GL_RGBA32UI);
            EXPECT_EQ(blocks.getTextureData().minFilter, GL_NEAREST);
            EXPECT_EQ(blocks.getTextureData().magFilter, GL_NEAREST);
            // The blocks are those of this source, whose partial blocks are left out.
            const std::vector<uint8_t> model = bc5ref::encodeBC5Image(image.rg, image.width, image.height);
            EXPECT_EQ(countDifferentBlocks(bytes, model, step.blocksX), 0);
        }
        if (step.reusesObjects) {
            EXPECT_EQ(blocks.getTextureData().textureID, lastTexture);
            EXPECT_EQ(compressor.getBuffer().getId(), lastBuffer);
        }
        // The ids are recorded on every step, including the empty one, so reuse is always judged
        // against the step just before.
        lastTexture = blocks.getTextureData().textureID;
        lastBuffer = compressor.getBuffer().getId();
    }
    // A single check at the end catches a GL error raised by any step, since nothing earlier reads
    // the error state.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The compressor is called through the base-class reference. 16 × 8 texels give 4 × 2 blocks of 16
// bytes each, which is 128 bytes.
TEST(TextureCompressorGPU, UsedThroughTheInterface) {
    TextureCompressor& compressor = sharedCompressor();
    const Image image = fixtures::noise(16, 8, 7);
    const ofTexture source = makeSource(image);
    compressor.compress(source);
    EXPECT_EQ(compressor.getWidth(), 16);
    EXPECT_EQ(compressor.getHeight(), 8);
    EXPECT_EQ(compressor.getBuffer().size(), 8 * 16);
}

// Block n holds byte n in every texel of the first channel and 255 − n in the second.
TEST(TextureCompressorGPU, UniformBlocksOfEveryByte) {
    Image image;
    image.width = 64;
    image.height = 64;
    image.rg.resize(64 * 64 * 2);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // n numbers the blocks row by row in a 16 × 16 grid. For example, texel (37, 9) lies
            // in block (9, 2), so n = 2 × 16 + 9 = 41.
            const int n = (y / 4) * 16 + x / 4;
            image.at(x, y, 0) = static_cast<uint8_t>(n);
            image.at(x, y, 1) = static_cast<uint8_t>(255 - n);
        }
    }
    const std::vector<uint8_t> bytes = compressOnGpu(sharedCompressor(), image);
    // ASSERT stops the test before the loop can read past a short buffer.
    ASSERT_EQ(bytes.size(), 256u * 16u);

    // Bytes 0 and 255 take the eight-value palette with red_0 = 255 and red_1 = 0: 255 is index 0,
    // 0 is index 1 (0b001 in all sixteen 3-bit fields). Any other byte b gives red_0 = red_1 = b
    // and index 0 everywhere, the lowest of the six equal palette entries.
    auto expected = [](int b) -> std::vector<uint8_t> {
        if (b == 0) return {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
        if (b == 255) return {255, 0, 0, 0, 0, 0, 0, 0};
        const auto v = static_cast<uint8_t>(b);
        return {v, v, 0, 0, 0, 0, 0, 0};
    };
    for (int n = 0; n < 256; ++n) {
        // Each 16-byte block holds the first channel's eight bytes, then the second channel's
        // eight.
        const std::vector<uint8_t> first(bytes.begin() + n * 16, bytes.begin() + n * 16 + 8);
        const std::vector<uint8_t> second(bytes.begin() + n * 16 + 8, bytes.begin() + n * 16 + 16);
        EXPECT_EQ(first, expected(n)) << "first channel, byte " << n;
        // The second channel holds 255 − n, so block 0 checks the 255 case there while its first
        // half checks 0.
        EXPECT_EQ(second, expected(255 - n)) << "second channel, byte " << 255 - n;
    }
}

// Blocks holding only bytes 0 and 255, each pattern once per channel (in opposite orders).
TEST(TextureCompressorGPU, BlocksOfOnlyZeroAndFullBytes) {
    // isFull takes the column i and the row j inside a 4 × 4 block. bytes is the expected 8-byte
    // half for that channel.
    struct Pattern {
        const char* name;
        bool (*isFull)(int i, int j);
        std::vector<uint8_t> bytes;
    };
    const std::vector<Pattern> patterns = {
        {"all 0", [](int, int) { return false; }, {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24}},
        {"all 255", [](int, int) { return true; }, {255, 0, 0, 0, 0, 0, 0, 0}},
        {"right half 255", [](int i, int) { return i >= 2; }, {255, 0, 0x09, 0x90, 0x00, 0x09, 0x90, 0x00}},
        {"top half 255", [](int, int j) { return j < 2; }, {255, 0, 0, 0, 0, 0x49, 0x92, 0x24}},
        {"only texel (3, 3) 0", [](int i, int j) { return i != 3 || j != 3; }, {255, 0, 0, 0, 0, 0, 0, 0x20}},
        {"only texel (0, 0) 255", [](int i, int j) { return i == 0 && j == 0; },
         {255, 0, 0x48, 0x92, 0x24, 0x49, 0x92, 0x24}},
    };
    const int count = static_cast<int>(patterns.size());
    Image image;
    // The image is one row of blocks, one block per pattern: with six patterns it is 24 × 4.
    image.width = 4 * count;
    image.height = 4;
    image.rg.resize(static_cast<size_t>(image.width) * 4 * 2);
    for (int n = 0; n < count; ++n) {
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                image.at(4 * n + i, j, 0) = patterns[n].isFull(i, j) ? 255 : 0;
                // The second channel takes the patterns in reverse order, so each pattern is
                // checked once in each channel, in different blocks. With six patterns, block 0
                // pairs "all 0" with "only texel (0, 0) 255".
                image.at(4 * n + i, j, 1) = patterns[count - 1 - n].isFull(i, j) ? 255 : 0;
            }
        }
    }
    const std::vector<uint8_t> bytes = compressOnGpu(sharedCompressor(), image);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(count) * 16);
    for (int n = 0; n < count; ++n) {
        const std::vector<uint8_t> first(bytes.begin() + n * 16, bytes.begin() + n * 16 + 8);
        const std::vector<uint8_t> second(bytes.begin() + n * 16 + 8, bytes.begin() + n * 16 + 16);
        EXPECT_EQ(first, patterns[n].bytes) << patterns[n].name;
        EXPECT_EQ(second, patterns[count - 1 - n].bytes) << patterns[count - 1 - n].name;
    }
}

// Decoded independently (by the GL as an RGTC2 texture, and by the CPU decoder), the blocks give
// back the source within the encoder's error; bytes 0 and 255 come back exactly.
TEST(TextureCompressorGPU, DecodesBackToThePositionCodedSource) {
    // 33 × 34 blocks: more than one work group each way; two texel columns and rows left over.
    const Image source = fixtures::positionCoded(134, 138);
    // Integer division drops the partial blocks: 134 / 4 = 33 and 138 / 4 = 34.
    const int bw = source.width / 4, bh = source.height / 4;
    TextureCompressorGPU& compressor = sharedCompressor();
    const ofTexture texture = makeSource(source);
    compressor.compress(texture);
    const std::vector<uint8_t> blocks = readBuffer(compressor.getBuffer());
    ASSERT_EQ(blocks.size(), static_cast<size_t>(bw) * bh * 16);

    ofTexture rgtc;
    // The texture covers only the whole blocks, 132 × 136, matching the number of compressed
    // bytes.
    rgtc.allocate(bw * 4, bh * 4, GL_COMPRESSED_RG_RGTC2);
    ASSERT_TRUE(rgtc.isAllocated());
    // With the compressor's buffer bound as the unpack source, the null pointer below is offset 0
    // into that buffer, so GL reads the blocks straight from GPU memory. The buffer is unbound
    // afterwards so that later uploads do not read from it.
    compressor.getBuffer().bind(GL_PIXEL_UNPACK_BUFFER);
    glBindTexture(GL_TEXTURE_2D, rgtc.getTextureData().textureID);
    glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, bw * 4, bh * 4, GL_COMPRESSED_RG_RGTC2,
                              static_cast<GLsizei>(blocks.size()), nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    compressor.getBuffer().unbind(GL_PIXEL_UNPACK_BUFFER);
    ofBufferObject decodedBuffer;
    // The decoded texture comes back as tightly packed RG bytes, the layout the size check and the
    // indexing below rely on.
    copyTextureToBuffer(rgtc, decodedBuffer);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The source is cropped to the block grid, the same 132 × 136 that both decoders cover.
    const Image expected = fixtures::cropToBlocks(source);
    const std::vector<uint8_t> byGL = readBuffer(decodedBuffer);
    const std::vector<uint8_t> byCPU = bc5ref::decodeBC5Image(blocks, expected.width, expected.height);
    ASSERT_EQ(byGL.size(), expected.rg.size());

    // The fixture spans at most 48 within a block: eight steps of 48 / 7, or six of 48 / 5 between
    // the inner values, plus the endpoint truncation and the decoder's rounding.
    const int tolerance = 8;
    // Both decoders go through one loop. The pairs hold pointers, so the decoded vectors are not
    // copied.
    for (const auto& [name, decoded] : {std::pair{"GL", &byGL}, std::pair{"CPU", &byCPU}}) {
        int bad = 0;
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                for (int c = 0; c < 2; ++c) {
                    const int want = expected.at(x, y, c);
                    const int got = (*decoded)[(static_cast<size_t>(y) * expected.width + x) * 2 + c];
                    // Bytes 0 and 255 must come back exactly; any other byte may be off by up to
                    // the tolerance. Up to five failures are reported per decoder.
                    const bool extreme = want == 0 || want == 255;
                    const bool ok = extreme ? got == want : std::abs(got - want) <= tolerance;
                    if (!ok && ++bad <= 5) {
                        ADD_FAILURE() << name << " decode at (" << x << ", " << y << ") channel " << c << ": got "
                                      << got << ", source " << want;
                    }
                }
            }
        }
        EXPECT_EQ(bad, 0) << name;
    }
}

// Whole images, block by block, against the CPU model of the encoder.
TEST(TextureCompressorGPU, MatchesTheEncoderModelBitForBit) {
    struct Case {
        const char* name;
        Image image;
    };
    const Case cases[] = {
        {"depth-like 512 x 424", fixtures::depthLike(512, 424)},
        {"flow-like 512 x 424", fixtures::flowLike(512, 424)},
        {"noise 256 x 128", fixtures::noise(256, 128, 2024)},
        {"position-coded 134 x 138", fixtures::positionCoded(134, 138)},
    };
    // The shared compressor changes size between cases, so this test also checks that a resize
    // between compress calls still gives correct blocks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> gpu = compressOnGpu(sharedCompressor(), c.image);
        const std::vector<uint8_t> model = bc5ref::encodeBC5Image(c.image.rg, c.image.width, c.image.height);
        ASSERT_EQ(gpu.size(), model.size());
        // width / 4 is the number of blocks per row, for example 512 / 4 = 128.
        EXPECT_EQ(countDifferentBlocks(gpu, model, c.image.width / 4), 0);
    }
}

// Read-back into a buffer object: tightly packed rows whatever the row length, in the pixel
// format and type of the texture's internal format.
TEST(CopyTextureToBuffer, ReadsTightlyPackedRows) {
    struct Case {
        GLint internalFormat;
        GLenum format, type;
        int width, height, bytesPerTexel;
    };
    // The first two cases have rows that are not a multiple of GL's default 4-byte pack alignment,
    // so padded rows would show up as a mismatch.
    const Case cases[] = {
        {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 3, 5, 2},             // rows of 6 bytes
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 7, 3, 1},             // rows of 7 bytes
        {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 3, 2, 4},   // rows of 12 bytes
        {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 2, 3, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.internalFormat) + " " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        std::vector<uint8_t> bytes(static_cast<size_t>(c.width) * c.height * c.bytesPerTexel);
        // 37 is odd, so neighbouring bytes always differ by 37 modulo 256; any shift within a row
        // changes the result.
        for (size_t n = 0; n < bytes.size(); ++n) bytes[n] = static_cast<uint8_t>(n * 37 + 11);
        ofTexture texture;
        texture.allocate(c.width, c.height, c.internalFormat);
        texture.loadData(bytes.data(), c.width, c.height, static_cast<int>(c.format), static_cast<int>(c.type));
        ofBufferObject buffer;
        copyTextureToBuffer(texture, buffer);
        EXPECT_EQ(readBuffer(buffer), bytes);
        const GLuint id = buffer.getId();
        // A second copy of the same size must keep the buffer object rather than reallocate it.
        copyTextureToBuffer(texture, buffer);
        EXPECT_EQ(buffer.getId(), id) << "same size: the buffer is kept";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(CopyTextureToBuffer, LeavesTheCallersBindingAndPackStateAsTheyWere) {
    ofTexture texture, callersTexture;
    texture.allocate(3, 2, GL_RG8);  // rows of 6 bytes: alignment 2 for the readback
    callersTexture.allocate(1, 1, GL_RGBA8);
    ofBufferObject buffer, callersBuffer;
    callersBuffer.allocate(16, GL_DYNAMIC_COPY);
    // The caller's state is set to values that differ from what the copy needs: another texture
    // bound, a pack buffer bound, and alignment 8.
    glBindTexture(GL_TEXTURE_2D, callersTexture.getTextureData().textureID);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, callersBuffer.getId());
    glPixelStorei(GL_PACK_ALIGNMENT, 8);

    copyTextureToBuffer(texture, buffer);
    // 3 × 2 × 2 bytes is 12, tightly packed. With the caller's alignment of 8, the rows would be
    // padded to 8 bytes instead.
    EXPECT_EQ(buffer.size(), 12);

    GLint bound = 0, packBuffer = 0, alignment = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(static_cast<GLuint>(bound), callersTexture.getTextureData().textureID);
    EXPECT_EQ(static_cast<GLuint>(packBuffer), callersBuffer.getId());
    EXPECT_EQ(alignment, 8);
    // Puts back the GL defaults, including pack alignment 4, so later tests start from a known
    // state.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
