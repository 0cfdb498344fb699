#pragma once
// Synthetic two-channel byte images (interleaved, row by row) for the compressor tests.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixtures {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rg;  // width × height × 2 bytes
    uint8_t& at(int x, int y, int channel) { return rg[(static_cast<size_t>(y) * width + x) * 2 + channel]; }
    uint8_t at(int x, int y, int channel) const { return rg[(static_cast<size_t>(y) * width + x) * 2 + channel]; }
};

// The first (bw × 4) × (bh × 4) texels of an image: what the block grid covers.
Image cropToBlocks(const Image& image);

// Depth in millimetres split into low byte (first channel) and high byte (second): a tilted
// surface with a bump, 500 to about 4,500 mm, and holes of 0 at the border and in patches.
Image depthLike(int width, int height);

// Independent pseudo-random bytes in both channels.
Image noise(int width, int height, uint32_t seed);

// Byte-packed flow: 128 plus small displacements, with a moving patch that reaches the clamp.
Image flowLike(int width, int height);

// Position-coded blocks: in block (bx, by) the first channel rises by 16 per column and the
// second by 16 per row from a base that depends on the block, so swapped channels, texel order,
// index bits, endpoint bytes or block order all show up as errors of 16 or more. Some blocks
// hold a 0 in the first channel or a 255 in the second, to use the six-value palette.
Image positionCoded(int width, int height);

}  // namespace fixtures
