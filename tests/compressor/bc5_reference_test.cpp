// The CPU references that the GPU tests rely on: the decoder against hand-made blocks of the
// standard layout, and the encoder model on the blocks whose result is known in closed form.
#include "bc5_reference.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using bc5ref::Texels;

// Texel k takes index k mod 8: each index value once per half, fields across byte boundaries.
constexpr uint8_t kIndexRamp[6] = {0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};

TEST(BC4Decoder, PaletteModesAndIndexLayout) {
    struct Case {
        const char* name;
        uint8_t red0, red1;
        uint8_t palette[8];
    };
    const Case cases[] = {
        {"eight values (red_0 > red_1)", 200, 60, {200, 60, 180, 160, 140, 120, 100, 80}},
        {"six values and 0, 255 (red_0 < red_1)", 50, 250, {50, 250, 90, 130, 170, 210, 0, 255}},
        {"equal endpoints: six-value mode", 77, 77, {77, 77, 77, 77, 77, 77, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t block[8] = {c.red0, c.red1};
        for (int n = 0; n < 6; ++n) block[2 + n] = kIndexRamp[n];
        const Texels decoded = bc5ref::decodeBC4Bytes(block);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(decoded[k], c.palette[k % 8]) << "texel " << k;
    }
}

TEST(BC5Decoder, FirstChannelFirstAndBlocksInRowOrder) {
    // A 8 × 4 image of two blocks; each block half is uniform through its endpoint 0 and index 0.
    std::vector<uint8_t> blocks(32, 0);
    const uint8_t endpoints[4] = {10, 20, 30, 40};  // block 0 first, block 0 second, block 1 ...
    for (int half = 0; half < 4; ++half) {
        blocks[half * 8] = endpoints[half];
        blocks[half * 8 + 1] = endpoints[half];
    }
    const std::vector<uint8_t> rg = bc5ref::decodeBC5Image(blocks, 10, 5);
    ASSERT_EQ(rg.size(), 100u);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 10; ++x) {
            const size_t at = (static_cast<size_t>(y) * 10 + x) * 2;
            const bool covered = x < 8 && y < 4;
            EXPECT_EQ(rg[at], covered ? endpoints[(x / 4) * 2] : 0) << x << ", " << y;
            EXPECT_EQ(rg[at + 1], covered ? endpoints[(x / 4) * 2 + 1] : 0) << x << ", " << y;
        }
    }
}

TEST(BC4EncoderModel, UniformBlocksKeepTheirByte) {
    for (int b = 1; b <= 254; ++b) {
        Texels texels;
        texels.fill(static_cast<uint8_t>(b));
        const bc5ref::BC4Block block = bc5ref::encodeBC4(texels);
        const bc5ref::BC4Block expected = {static_cast<uint8_t>(b), static_cast<uint8_t>(b), 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(block, expected) << "byte " << b;
    }
}

TEST(BC4EncoderModel, ZeroAndFullBytesDecodeExactly) {
    for (unsigned pattern : {0x0000u, 0xFFFFu, 0x00FFu, 0xA5A5u, 0x8001u}) {
        Texels texels;
        for (int k = 0; k < 16; ++k) texels[k] = (pattern >> k) & 1u ? 255 : 0;
        const bc5ref::BC4Block block = bc5ref::encodeBC4(texels);
        EXPECT_EQ(block[0], 255) << std::hex << pattern;
        EXPECT_EQ(block[1], 0) << std::hex << pattern;
        EXPECT_EQ(bc5ref::decodeBC4Bytes(block.data()), texels) << std::hex << pattern;
    }
}

TEST(BC4EncoderModel, RoundTripsWithinThePaletteSpacing) {
    const fixtures::Image image = fixtures::positionCoded(64, 64);
    const std::vector<uint8_t> blocks = bc5ref::encodeBC5Image(image.rg, 64, 64);
    const std::vector<uint8_t> decoded = bc5ref::decodeBC5Image(blocks, 64, 64);
    int worst = 0;
    for (size_t n = 0; n < decoded.size(); ++n) {
        const int source = image.rg[n];
        if (source == 0 || source == 255) {
            EXPECT_EQ(decoded[n], source) << "at " << n;
        }
        worst = std::max(worst, std::abs(decoded[n] - source));
    }
    EXPECT_LE(worst, 8);
}

}  // namespace
