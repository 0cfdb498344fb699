// Texture and buffer allocation: zero-filled, formats, ownership; frame-buffer attachments out of
// range; the scoped GL-state guards.
#include "ofBufferObject.h"
#include "ofFbo.h"
#include "ofGLStateGuards.h"
#include "ofTexture.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Allocating 5 by 3 single-channel floats must give a 2D texture with linear filtering and edge
// clamping. Its read-back must hold 15 zeros: one channel per texel, so a format with more
// channels would change the expected size.
TEST(Texture, AllocationIsZeroFilled2DWithLinearClamp) {
    ofTexture tex;
    EXPECT_FALSE(tex.isAllocated());
    tex.allocate(5, 3, GL_R32F);
    ASSERT_TRUE(tex.isAllocated());
    EXPECT_EQ(tex.getTextureData().textureTarget, static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(tex.getTextureData().minFilter, GL_LINEAR);
    EXPECT_EQ(tex.getTextureData().wrapModeHorizontal, GL_CLAMP_TO_EDGE);
    ofFloatPixels px;
    // readToPixels returns a success flag; asserting it first keeps the size and value checks from
    // running on an empty pixel object.
    ASSERT_TRUE(tex.readToPixels(px));
    ASSERT_EQ(px.size(), 15u);
    for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(px[i], 0.f);
}

// Each value is 1000 × index + 0.25 (0.25, 1000.25, … 7000.25), so every texel differs and a
// read-back with swapped rows or lost precision fails the exact comparison. A one-channel float
// image is expected to pick GL_R32F.
TEST(Texture, FloatPixelsRoundTripKeepingRowOrder) {
    ofFloatPixels in;
    in.allocate(4, 2, 1);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 1000.f * static_cast<float>(i) + 0.25f;
    ofTexture tex;
    tex.allocate(in);
    EXPECT_EQ(tex.getTextureData().glInternalFormat, GL_R32F);
    ofFloatPixels out;
    tex.readToPixels(out);
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], in[i]);
}

// Integer internal formats need an integer upload format such as GL_RGBA_INTEGER. The second
// texel's first word lands at out[4] because each texel has four channels. 0xFFFFFF fits in a
// float's 24-bit significand, so it converts exactly.
TEST(Texture, IntegerFormatReadsBackIntegers) {
    ofTexture tex;
    tex.allocate(2, 1, GL_RGBA32UI);
    const uint32_t words[8] = {1, 2, 3, 4, 0xFFFFFFu, 6, 7, 8};
    tex.loadData(words, 2, 1, GL_RGBA_INTEGER, GL_UNSIGNED_INT);
    ofFloatPixels out;
    tex.readToPixels(out);
    EXPECT_EQ(out[0], 1.f);
    EXPECT_EQ(out[4], static_cast<float>(0xFFFFFF));
    // GL does not allow linear filtering on integer textures, so an integer format is expected to
    // get nearest filtering.
    EXPECT_EQ(tex.getTextureData().minFilter, GL_NEAREST);
}

// A move must hand over the GL name rather than free it. The source reads as id 0 and unallocated,
// and after a further move assignment the name is still a live texture.
TEST(Texture, MoveLeavesTheSourceEmpty) {
    ofTexture a;
    a.allocate(2, 2, GL_RGBA8);
    const GLuint id = a.getTextureData().textureID;
    ofTexture b(std::move(a));
    EXPECT_EQ(a.getTextureData().textureID, 0u);
    EXPECT_FALSE(a.isAllocated());
    EXPECT_EQ(b.getTextureData().textureID, id);
    ofTexture c;
    c = std::move(b);
    EXPECT_EQ(c.getTextureData().textureID, id);
    EXPECT_EQ(glIsTexture(id), GL_TRUE);
}

// The description passed back in is a reference into the very object being reallocated. The new
// storage must still take the size, format and filter it held before the call.
TEST(Texture, AllocatesAnewFromItsOwnDescription) {
    ofTexture tex;
    tex.allocate(6, 3, GL_RG16F);
    tex.setTextureMinMagFilter(GL_NEAREST, GL_NEAREST);
    const GLuint before = tex.getTextureData().textureID;
    tex.allocate(tex.getTextureData());
    ASSERT_TRUE(tex.isAllocated());
    EXPECT_EQ(tex.getWidth(), 6.f);
    EXPECT_EQ(tex.getHeight(), 3.f);
    EXPECT_EQ(tex.getTextureData().glInternalFormat, GL_RG16F);
    EXPECT_EQ(tex.getTextureData().minFilter, GL_NEAREST);
    EXPECT_NE(tex.getTextureData().textureID, 0u);
    EXPECT_EQ(glIsTexture(before) == GL_TRUE && before != tex.getTextureData().textureID, false);
    // The GL storage is what the description says.
    GLint width = 0, format = 0;
    // Level 0 is queried from GL itself, so the check does not rest only on the texture's own
    // description. Binding 0 afterwards leaves no texture bound for the tests that follow.
    glBindTexture(GL_TEXTURE_2D, tex.getTextureData().textureID);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(format, GL_RG16F);
}

// Attachments 1, 7 and -1 are all outside a buffer with one attachment. Each must log its index
// and return an empty texture that refuses allocate() and a move-assignment, and nothing of it may
// reach another buffer.
TEST(Fbo, AttachmentOutOfRangeIsAnEmptyTextureThatCannotBeAllocated) {
    ofFbo first, second;
    first.allocate(4, 4, GL_RGBA8);
    second.allocate(8, 8, GL_RGBA8);
    for (int attachment : {1, 7, -1}) {
        SCOPED_TRACE(attachment);
        ofTexture* missing = nullptr;
        // The result is kept as a pointer so it can still be used after the capturing lambda has
        // returned.
        auto out = testsupport::captureOutput([&] { missing = &first.getTexture(attachment); });
        EXPECT_NE(out.err.find("getTexture(): attachment " + std::to_string(attachment) + " out of range"),
                  std::string::npos)
            << out.err;
        EXPECT_FALSE(missing->isAllocated());
        out = testsupport::captureOutput([&] { missing->allocate(4, 4, GL_RGBA8); });
        EXPECT_FALSE(missing->isAllocated());
        EXPECT_NE(out.err.find("allocate(): refused"), std::string::npos) << out.err;
        ofTexture owned;
        owned.allocate(2, 2, GL_RGBA8);
        testsupport::captureOutput([&] { *missing = std::move(owned); });
        EXPECT_FALSE(missing->isAllocated());
        EXPECT_EQ(missing->getTextureData().textureID, 0u);
        // No other buffer sees anything of it.
        testsupport::captureOutput([&] { EXPECT_FALSE(second.getTexture(3).isAllocated()); });
        const ofFbo& constSecond = second;
        testsupport::captureOutput([&] { EXPECT_FALSE(constSecond.getTexture(3).isAllocated()); });
    }
    // The attachments that exist are untouched.
    EXPECT_TRUE(first.getTexture(0).isAllocated());
    EXPECT_EQ(first.getTexture(0).getWidth(), 4.f);
    // An unallocated buffer has no textures yet: empty, without a log line.
    ofFbo none;
    const auto out = testsupport::captureOutput([&] { EXPECT_FALSE(none.getTexture(0).isAllocated()); });
    EXPECT_EQ(out.err, "");
}

// Before each scope the caller binds texture a, sets alignment 2 and binds its own buffer to the
// pack or unpack target. Inside, the guards must show texture b, alignment 4 and, for client
// memory, no buffer. After the scope all three caller values must be back.
TEST(GLStateGuards, RestoreTheBindingAndPixelStoreTheyChange) {
    ofTexture a, b;
    a.allocate(2, 2, GL_RGBA8);
    b.allocate(2, 2, GL_RGBA8);
    ofBufferObject callerBuffer;
    callerBuffer.allocate(64, GL_DYNAMIC_COPY);
    const struct {
        ofPixelTransfer transfer;
        GLenum alignmentName, bufferTarget, bufferBinding;
    } transfers[] = {{ofPixelTransfer::Pack, GL_PACK_ALIGNMENT, GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING},
                     {ofPixelTransfer::Unpack, GL_UNPACK_ALIGNMENT, GL_PIXEL_UNPACK_BUFFER,
                      GL_PIXEL_UNPACK_BUFFER_BINDING}};
    for (const auto& t : transfers) {
        for (ofPixelSource source : {ofPixelSource::ClientMemory, ofPixelSource::BoundBuffer}) {
            glBindTexture(GL_TEXTURE_2D, a.getTextureData().textureID);
            glPixelStorei(t.alignmentName, 2);
            glBindBuffer(t.bufferTarget, callerBuffer.getId());
            {
                ofScopedTextureBinding bind(GL_TEXTURE_2D, b.getTextureData().textureID);
                ofScopedPixelStore store(t.transfer, 12, source);
                GLint bound = 0, alignment = 0, buffer = 0;
                glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
                glGetIntegerv(t.alignmentName, &alignment);
                glGetIntegerv(t.bufferBinding, &buffer);
                EXPECT_EQ(static_cast<GLuint>(bound), b.getTextureData().textureID);
                EXPECT_EQ(alignment, 4);  // 12-byte rows
                // Client memory: no stray buffer may redirect the transfer.
                EXPECT_EQ(static_cast<GLuint>(buffer),
                          source == ofPixelSource::ClientMemory ? 0u : callerBuffer.getId());
            }
            GLint bound = 0, alignment = 0, buffer = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            glGetIntegerv(t.alignmentName, &alignment);
            glGetIntegerv(t.bufferBinding, &buffer);
            EXPECT_EQ(static_cast<GLuint>(bound), a.getTextureData().textureID);
            EXPECT_EQ(alignment, 2);
            EXPECT_EQ(static_cast<GLuint>(buffer), callerBuffer.getId());
            // Both are reset to GL's defaults (no buffer, alignment 4), so the next round and
            // later tests start from a known state.
            glBindBuffer(t.bufferTarget, 0);
            glPixelStorei(t.alignmentName, 4);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The alignment is the largest of 8, 4, 2 and 1 that divides the row length in bytes: 2048 →
    // 8, 12 → 4, 6 → 2, 3 → 1.
    EXPECT_EQ(ofGetPixelStoreAlignment(2048), 8);
    EXPECT_EQ(ofGetPixelStoreAlignment(12), 4);
    EXPECT_EQ(ofGetPixelStoreAlignment(6), 2);
    EXPECT_EQ(ofGetPixelStoreAlignment(3), 1);
}

// An unallocated buffer has size 0 and maps to null. Sixteen freshly allocated bytes must read
// back as zero, and the buffer is unmapped before it is allocated again at 32 bytes.
TEST(BufferObject, AllocateMapAndReallocate) {
    ofBufferObject buffer;
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_EQ(buffer.map(GL_READ_ONLY), nullptr);
    buffer.allocate(16, GL_DYNAMIC_COPY);
    EXPECT_EQ(buffer.size(), 16);
    const auto* bytes = buffer.map<const uint8_t>(GL_READ_ONLY);
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0);
    buffer.unmap();
    const GLuint first = buffer.getId();
    buffer.allocate(32, GL_DYNAMIC_COPY);
    EXPECT_EQ(buffer.size(), 32);
    EXPECT_NE(buffer.getId(), 0u);
    (void)first;
}

}  // namespace
