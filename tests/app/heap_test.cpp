// The program's heap across frames: memory freed within a frame stays with the process, so the
// next frame's allocations of the same size need no new pages from the system.
#include "ofApp.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kBlocks = 64 * 1024, kBlockBytes = 1024;

// Tens of megabytes in blocks small enough to come from the heap itself (not mapped one by
// one), written, then freed in order so that they merge into free space at the heap's top (the
// last of them borders it): what a driver's temporary buffers of a frame look like to the
// allocator.
void frameOfAllocations() {
    std::vector<void*> blocks(kBlocks);
    for (auto& block : blocks) {
        block = std::malloc(kBlockBytes);
        std::memset(block, 1, kBlockBytes);
    }
    for (void* block : blocks) std::free(block);
}

TEST(Heap, FreedMemoryIsNotReturnedAndFetchedAgainEveryFrame) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator replaces the system's heap";
#endif
    keepHeapBetweenFrames();
    for (int frame = 0; frame < 3; ++frame) {
        frameOfAllocations();
        // The heap still holds the frame's memory (a trimmed heap would be back near its start).
        EXPECT_GE(mallinfo2().arena, kBlocks * kBlockBytes) << "frame " << frame;
    }
}

}  // namespace
