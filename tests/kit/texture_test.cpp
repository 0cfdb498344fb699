// Texture and buffer allocation: zero-filled, formats, ownership.
#include "ofBufferObject.h"
#include "ofTexture.h"

#include <gtest/gtest.h>

namespace {

TEST(Texture, AllocationIsZeroFilled2DWithLinearClamp) {
    ofTexture tex;
    EXPECT_FALSE(tex.isAllocated());
    tex.allocate(5, 3, GL_R32F);
    ASSERT_TRUE(tex.isAllocated());
    EXPECT_EQ(tex.getTextureData().textureTarget, static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(tex.getTextureData().minFilter, GL_LINEAR);
    EXPECT_EQ(tex.getTextureData().wrapModeHorizontal, GL_CLAMP_TO_EDGE);
    ofFloatPixels px;
    ASSERT_TRUE(tex.readToPixels(px));
    ASSERT_EQ(px.size(), 15u);
    for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(px[i], 0.f);
}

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

TEST(Texture, IntegerFormatReadsBackIntegers) {
    ofTexture tex;
    tex.allocate(2, 1, GL_RGBA32UI);
    const uint32_t words[8] = {1, 2, 3, 4, 0xFFFFFFu, 6, 7, 8};
    tex.loadData(words, 2, 1, GL_RGBA_INTEGER, GL_UNSIGNED_INT);
    ofFloatPixels out;
    tex.readToPixels(out);
    EXPECT_EQ(out[0], 1.f);
    EXPECT_EQ(out[4], static_cast<float>(0xFFFFFF));
    EXPECT_EQ(tex.getTextureData().minFilter, GL_NEAREST);
}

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
