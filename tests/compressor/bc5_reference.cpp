/*
 * Decodes BC4 and BC5 blocks the standard way and models the encoder that produces them. encodeBC4
 * picks six-value mode when a block reaches 0 or 255 and eight-value mode otherwise. It refines
 * the endpoints with optimizeEndpoints, truncates them to bytes and gives each texel the nearest
 * entry of encoderPalette. The image functions go through whole 4 × 4 blocks in row order, with 16
 * bytes per block: the first channel's BC4 half in bytes 0 to 7 and the second's in bytes 8 to 15.
 */
#include "bc5_reference.h"

#include <cmath>
#include <utility>

namespace bc5ref {

namespace {

uint64_t indexField(const uint8_t* block) {
    uint64_t bits = 0;
    // Bytes 2 to 7 are read little-endian into 48 bits, so texel k's index occupies bits 3k to
    // 3k+2, and some indices straddle a byte boundary.
    for (int n = 0; n < 6; ++n) bits |= static_cast<uint64_t>(block[2 + n]) << (8 * n);
    return bits;
}

// Palette of the encoder's index search, from the endpoint bytes.
std::array<float, 8> encoderPalette(unsigned red0, unsigned red1) {
    // Interpolates between the endpoints after scaling each to 0 to 1, unlike decodeBC4, which
    // weights the integer bytes first. For red0 200 and red1 60, v[2] is (6·200 + 60) / (7·255),
    // or 180/255.
    const float e0 = static_cast<float>(red0) / 255.f;
    const float e1 = static_cast<float>(red1) / 255.f;
    std::array<float, 8> v{};
    v[0] = e0;
    v[1] = e1;
    for (int k = 2; k < 8; ++k) {
        if (red0 > red1) {
            v[k] = (static_cast<float>(8 - k) * e0 + static_cast<float>(k - 1) * e1) / 7.f;
        } else if (k < 6) {
            v[k] = (static_cast<float>(6 - k) * e0 + static_cast<float>(k - 1) * e1) / 5.f;
        } else {
            v[k] = k == 6 ? 0.f : 1.f;
        }
    }
    return v;
}

// Newton refinement of the endpoints of `s` evenly spaced steps; returns (start, end).
std::pair<float, float> optimizeEndpoints(const std::array<float, 16>& t, int s) {
    // Step i of s has weight (s−1−i)/(s−1) on x and i/(s−1) on y; for s 8 and i 2, that is 5/7 and
    // 2/7.
    auto weightLow = [s](int i) { return static_cast<float>(s - 1 - i) / static_cast<float>(s - 1); };
    auto weightHigh = [s](int i) { return static_cast<float>(i) / static_cast<float>(s - 1); };

    float x = 1.f;
    float y = 0.f;
    for (float v : t) {
        // In six-value mode, texels at exactly 0 or 1 are left out of the starting range because
        // the fixed entries 6 and 7 cover them. If every texel is 0 or 1, x stays 1 and y stays 0,
        // the loop ends at once, and the result (1, 0) becomes bytes 255 and 0.
        const bool counts = s == 8 || (v > 0.f && v < 1.f);
        if (!counts) continue;
        if (v < x) x = v;
        if (v > y) y = v;
    }
    // A single distinct interior value in six-value mode is widened to the range from that value
    // to 1.
    if (s == 6 && x == y) y = 1.f;

    const float steps = static_cast<float>(s - 1);
    for (int iteration = 0; iteration < 8; ++iteration) {
        if (y - x < 1.f / 256.f) break;
        const float scale = steps / (y - x);
        std::array<float, 8> p{};
        for (int i = 0; i < s; ++i) p[i] = weightLow(i) * x + weightHigh(i) * y;
        if (s == 6) {
            p[6] = 0.f;
            p[7] = 1.f;
        }
        float dX = 0.f, dY = 0.f, d2X = 0.f, d2Y = 0.f;
        for (float v : t) {
            // d is the texel's position in steps from x. Inside the range, it rounds to the
            // nearest step. Below or above the range in six-value mode, the texel goes to the
            // fixed 0 or 1 entry when it is nearer to that entry than to the endpoint.
            const float d = (v - x) * scale;
            int k;
            if (d <= 0.f) {
                k = (s == 6 && v <= x * 0.5f) ? 6 : 0;
            } else if (d >= steps) {
                k = (s == 6 && v >= (y + 1.f) * 0.5f) ? 7 : s - 1;
            } else {
                k = static_cast<int>(static_cast<unsigned>(d + 0.5f));
            }
            // Texels on the fixed entries don't move the endpoints.
            if (k >= s) continue;
            const float diff = p[k] - v;
            dX += weightLow(k) * diff;
            d2X += weightLow(k) * weightLow(k);
            dY += weightHigh(k) * diff;
            d2Y += weightHigh(k) * weightHigh(k);
        }
        // A Newton step on each endpoint: the weighted error divided by the sum of squared
        // weights, skipped when no texel weights that endpoint.
        if (d2X > 0.f) x -= dX / d2X;
        if (d2Y > 0.f) y -= dY / d2Y;
        if (x > y) std::swap(x, y);
        // Stops once both gradients are small; the loop runs at most eight rounds.
        if (dX * dX < 1.f / 64.f && dY * dY < 1.f / 64.f) break;
    }
    auto clamp01 = [](float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); };
    return {clamp01(x), clamp01(y)};
}

}  // namespace

std::array<float, 16> decodeBC4(const uint8_t* block) {
    const unsigned r0 = block[0];
    const unsigned r1 = block[1];
    std::array<float, 8> palette{};
    palette[0] = static_cast<float>(r0) / 255.f;
    palette[1] = static_cast<float>(r1) / 255.f;
    // Equal endpoints fall to the six-value branch, so their palette has 0 and 1 as entries 6 and
    // 7.
    if (r0 > r1) {
        for (unsigned k = 2; k < 8; ++k) palette[k] = static_cast<float>((8 - k) * r0 + (k - 1) * r1) / (7.f * 255.f);
    } else {
        for (unsigned k = 2; k < 6; ++k) palette[k] = static_cast<float>((6 - k) * r0 + (k - 1) * r1) / (5.f * 255.f);
        palette[6] = 0.f;
        palette[7] = 1.f;
    }
    const uint64_t bits = indexField(block);
    std::array<float, 16> out{};
    for (int texel = 0; texel < 16; ++texel) out[texel] = palette[(bits >> (3 * texel)) & 7u];
    return out;
}

Texels decodeBC4Bytes(const uint8_t* block) {
    const std::array<float, 16> values = decodeBC4(block);
    Texels out{};
    // lround rounds halves away from zero, for example 127.5 to 128.
    for (int k = 0; k < 16; ++k) out[k] = static_cast<uint8_t>(std::lround(values[k] * 255.f));
    return out;
}

std::vector<uint8_t> decodeBC5Image(const std::vector<uint8_t>& blocks, int width, int height) {
    // Partial blocks are dropped by the integer division: a 10 × 5 image has 2 × 1 blocks, and its
    // last two columns and last row stay 0.
    const int bw = width / 4, bh = height / 4;
    std::vector<uint8_t> rg(static_cast<size_t>(width) * height * 2, 0);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const uint8_t* block = blocks.data() + (static_cast<size_t>(by) * bw + bx) * 16;
            for (int channel = 0; channel < 2; ++channel) {
                const Texels texels = decodeBC4Bytes(block + 8 * channel);
                for (int k = 0; k < 16; ++k) {
                    const int x = bx * 4 + k % 4, y = by * 4 + k / 4;
                    rg[(static_cast<size_t>(y) * width + x) * 2 + channel] = texels[k];
                }
            }
        }
    }
    return rg;
}

BC4Block encodeBC4(const Texels& texels) {
    std::array<float, 16> t{};
    for (int k = 0; k < 16; ++k) t[k] = static_cast<float>(texels[k]) / 255.f;

    float lo = t[0], hi = t[0];
    // Both bounds start at t[0], so an else-if is enough: a value can't be both below lo and above
    // hi.
    for (float v : t) {
        if (v < lo) {
            lo = v;
        } else if (v > hi) {
            hi = v;
        }
    }
    unsigned red0, red1;
    // Six-value mode stores start before end so that red0 ≤ red1, which selects six values when
    // decoded. Eight-value mode stores end first so that red0 ≥ red1; when the two bytes are
    // equal, the decoder uses six values, and index 0 still gives the endpoint.
    if (lo == 0.f || hi == 1.f) {
        const auto [start, end] = optimizeEndpoints(t, 6);
        // The cast truncates rather than rounds the endpoints.
        red0 = static_cast<unsigned>(start * 255.f);
        red1 = static_cast<unsigned>(end * 255.f);
    } else {
        const auto [start, end] = optimizeEndpoints(t, 8);
        red0 = static_cast<unsigned>(end * 255.f);
        red1 = static_cast<unsigned>(start * 255.f);
    }

    const std::array<float, 8> palette = encoderPalette(red0, red1);
    uint64_t bits = 0;
    for (int k = 0; k < 16; ++k) {
        unsigned best = 0;
        float bestDelta = 100000.f;
        for (unsigned n = 0; n < 8; ++n) {
            const float delta = std::fabs(palette[n] - t[k]);
            // The strict comparison keeps the lower index when two palette entries are equally
            // near.
            if (delta < bestDelta) {
                best = n;
                bestDelta = delta;
            }
        }
        bits |= static_cast<uint64_t>(best) << (3 * k);
    }
    BC4Block block{};
    block[0] = static_cast<uint8_t>(red0);
    block[1] = static_cast<uint8_t>(red1);
    for (int n = 0; n < 6; ++n) block[2 + n] = static_cast<uint8_t>(bits >> (8 * n));
    return block;
}

std::vector<uint8_t> encodeBC5Image(const std::vector<uint8_t>& rg, int width, int height) {
    const int bw = width / 4, bh = height / 4;
    // The buffer has room only for whole blocks; texels outside them are never read.
    std::vector<uint8_t> blocks(static_cast<size_t>(bw) * bh * 16, 0);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            uint8_t* out = blocks.data() + (static_cast<size_t>(by) * bw + bx) * 16;
            for (int channel = 0; channel < 2; ++channel) {
                Texels texels{};
                for (int k = 0; k < 16; ++k) {
                    const int x = bx * 4 + k % 4, y = by * 4 + k / 4;
                    texels[k] = rg[(static_cast<size_t>(y) * width + x) * 2 + channel];
                }
                const BC4Block block = encodeBC4(texels);
                for (int n = 0; n < 8; ++n) out[8 * channel + n] = block[n];
            }
        }
    }
    return blocks;
}

}  // namespace bc5ref
