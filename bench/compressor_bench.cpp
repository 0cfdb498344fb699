// Time of one BC5 compress of a 512 × 424 byte-packed source, including the GPU work: each
// iteration waits for the pass and the pixel-pack readback to finish (glFinish), since compress
// itself only queues them.
#include "ofAppRunner.h"
#include "texturecompressor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 424;

// Depth in millimetres split into low and high byte: a tilted surface with a bump and holes.
std::vector<uint8_t> depthLike() {
    std::vector<uint8_t> rg(static_cast<size_t>(kWidth) * kHeight * 2);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double dx = x - 300.0, dy = y - 170.0;
            int mm = static_cast<int>(900.0 + 5.5 * x + 3.25 * y - 600.0 * std::exp(-(dx * dx + dy * dy) / 4000.0));
            if (x < 6 || y < 3 || ((x / 24) * 7 + (y / 16) * 3) % 11 == 0) mm = 0;
            const size_t at = (static_cast<size_t>(y) * kWidth + x) * 2;
            rg[at] = static_cast<uint8_t>(mm & 0xFF);
            rg[at + 1] = static_cast<uint8_t>(mm >> 8);
        }
    }
    return rg;
}

std::vector<uint8_t> noise() {
    std::vector<uint8_t> rg(static_cast<size_t>(kWidth) * kHeight * 2);
    uint32_t state = 12345u;
    for (uint8_t& byte : rg) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return rg;
}

void compressOnce(benchmark::State& state, const std::vector<uint8_t>& rg) {
    ofTexture source;
    source.allocate(kWidth, kHeight, GL_RG8);
    source.loadData(rg.data(), kWidth, kHeight, GL_RG);
    TextureCompressorGPU compressor;
    compressor.compress(source);  // sizes the block texture and buffer, builds the pass
    glFinish();
    for (auto _ : state) {
        compressor.compress(source);
        glFinish();
    }
    state.counters["bytes"] = static_cast<double>(compressor.getBuffer().size());
}

void BM_CompressDepthLike(benchmark::State& state) { compressOnce(state, depthLike()); }
void BM_CompressNoise(benchmark::State& state) { compressOnce(state, noise()); }

BENCHMARK(BM_CompressDepthLike)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_CompressNoise)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

}  // namespace
