#pragma once
// CPU references for the BC5 block compressor: a decoder written from the standard BC4/BC5 block
// layout, and a model of the encoder's algorithm (palette mode, endpoint refinement, truncated
// endpoints, nearest index with ties to the lower one) in single precision.
#include <array>
#include <cstdint>
#include <vector>

namespace bc5ref {

// One channel's block values, texel k at column k % 4 and row k / 4 of the block.
using Texels = std::array<uint8_t, 16>;
using BC4Block = std::array<uint8_t, 8>;

// Standard BC4 unsigned decode: the palette value (0 to 1) of each texel.
std::array<float, 16> decodeBC4(const uint8_t* block);
// The same, rounded to bytes.
Texels decodeBC4Bytes(const uint8_t* block);

// A W × H two-channel byte image (interleaved) from a buffer of (W / 4) × (H / 4) BC5 blocks;
// texels outside the whole blocks stay 0.
std::vector<uint8_t> decodeBC5Image(const std::vector<uint8_t>& blocks, int width, int height);

// The encoder's block of one channel.
BC4Block encodeBC4(const Texels& texels);
// The encoder's block buffer of a W × H two-channel byte image (interleaved).
std::vector<uint8_t> encodeBC5Image(const std::vector<uint8_t>& rg, int width, int height);

}  // namespace bc5ref
