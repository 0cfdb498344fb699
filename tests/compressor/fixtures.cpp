/*
 * Builds the synthetic images declared in the header. Each generator starts from a zero-filled
 * image from blank and then writes both channels, so every result holds width × height × 2 bytes
 * in the interleaved layout that Image::at indexes. cropToBlocks copies only the top-left region
 * covered by whole 4 × 4 blocks.
 */
#include "fixtures.h"

#include <algorithm>
#include <cmath>

namespace fixtures {

namespace {
Image blank(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    // The size is computed in size_t so that large width × height products cannot overflow int.
    image.rg.assign(static_cast<size_t>(width) * height * 2, 0);
    return image;
}
}  // namespace

Image cropToBlocks(const Image& image) {
    // Integer division rounds each side down to whole blocks: 134 × 138 becomes 132 × 136.
    Image out = blank(image.width / 4 * 4, image.height / 4 * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            out.at(x, y, 0) = image.at(x, y, 0);
            out.at(x, y, 1) = image.at(x, y, 1);
        }
    }
    return out;
}

Image depthLike(int width, int height) {
    Image image = blank(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = x - width * 0.6, dy = y - height * 0.4;
            // The depth is clamped to 0..65535 before it is split into bytes. For example, 1234 mm
            // gives a low byte of 210 and a high byte of 4.
            double depth = 900.0 + 5.5 * x + 3.25 * y - 600.0 * std::exp(-(dx * dx + dy * dy) / 4000.0);
            const bool border = x < 6 || y < 3 || x >= width - 4;
            // Cells of 24 × 16 texels where (cx × 7 + cy × 3) mod 11 is 0 get their left 13
            // columns zeroed. Cell (0, 0) is one of them, covering x from 0 to 12.
            const bool patch = ((x / 24) * 7 + (y / 16) * 3) % 11 == 0 && (x % 24) < 13;
            if (border || patch) depth = 0.0;
            const int mm = std::clamp(static_cast<int>(depth), 0, 65535);
            image.at(x, y, 0) = static_cast<uint8_t>(mm & 0xFF);
            image.at(x, y, 1) = static_cast<uint8_t>(mm >> 8);
        }
    }
    return image;
}

Image noise(int width, int height, uint32_t seed) {
    Image image = blank(width, height);
    uint32_t state = seed;
    for (uint8_t& byte : image.rg) {
        // A linear congruential step that wraps modulo 2³² through unsigned overflow. Only the top
        // byte is kept, since the low bits of such a generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return image;
}

Image flowLike(int width, int height) {
    Image image = blank(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int fx = static_cast<int>(std::lround(3.0 * std::sin(x * 0.05) + 2.0 * std::cos(y * 0.07)));
            int fy = static_cast<int>(std::lround(2.0 * std::sin((x + y) * 0.03)));
            if (x > width / 3 && x < width / 2 && y > height / 4 && y < height / 2) {
                fx += 140;  // a fast patch, clamped to 255
                fy -= 140;  // and to 0
            }
            // Inside the patch, fx + 128 is at least 263, so it always clamps to 255. fy + 128 is
            // at most −10, so it always clamps to 0.
            image.at(x, y, 0) = static_cast<uint8_t>(std::clamp(fx + 128, 0, 255));
            image.at(x, y, 1) = static_cast<uint8_t>(std::clamp(fy + 128, 0, 255));
        }
    }
    return image;
}

Image positionCoded(int width, int height) {
    Image image = blank(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int bx = x / 4, by = y / 4, i = x % 4, j = y % 4;
            // The base is between 20 and 179, and adding at most 48 keeps every value within a
            // byte. For example, block (1, 0) has base u 49 and base v 61.
            const int baseU = 20 + (bx * 29 + by * 53) % 160;
            const int baseV = 20 + (bx * 41 + by * 17) % 160;
            int u = baseU + 16 * i;
            int v = baseV + 16 * j;
            // Kind 1 blocks set the first channel to 0 at texel (0, 0), and kind 2 blocks set the
            // second channel to 255 at texel (3, 3). Block (1, 0) is kind 1.
            const int kind = (bx + 2 * by) % 3;
            if (kind == 1 && i == 0 && j == 0) u = 0;
            if (kind == 2 && i == 3 && j == 3) v = 255;
            image.at(x, y, 0) = static_cast<uint8_t>(u);
            image.at(x, y, 1) = static_cast<uint8_t>(v);
        }
    }
    return image;
}

}  // namespace fixtures
