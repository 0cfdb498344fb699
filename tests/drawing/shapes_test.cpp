// The kit's shapes without a context: the 3D view draws its axes and box every frame, so their
// vertices are built without the heap.
#include "ofGraphics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(KitShapes, AxisAndBoxBuildTheirVerticesWithoutTheHeap) {
    const auto draw = [] {
        ofDrawAxis(8.f);
        ofNoFill();
        ofDrawBox(0.f, 2.5f, 0.f, 8.f, 5.f, 8.f);
        ofFill();
        ofDrawBox(0.f, 2.5f, 0.f, 8.f, 5.f, 8.f);
    };
    draw();  // the kit's state exists from here on
    allocations = 0;
    counting = true;
    draw();
    counting = false;
    EXPECT_EQ(allocations, 0);
}

}  // namespace
