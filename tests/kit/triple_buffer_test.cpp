// The latest-wins hand-over: nothing before the first item, the newest wins, no item is seen torn.
#include "ofTripleBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// Every field carries the sequence number it was written for, so a torn item has two values.
struct Item {
    std::array<int64_t, 64> fields{};
    void fill(int64_t sequence) { fields.fill(sequence); }
    bool whole() const {
        for (int64_t f : fields)
            if (f != fields[0]) return false;
        return true;
    }
    int64_t sequence() const { return fields[0]; }
};

TEST(TripleBuffer, NothingBeforeTheFirstPublish) {
    ofTripleBuffer<Item> buffer;
    buffer.forEach([](Item& item) { item.fill(-1); });
    EXPECT_FALSE(buffer.hasNew());
    bool called = false;
    EXPECT_FALSE(buffer.consume([&](Item&) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(buffer.consume());
    EXPECT_EQ(buffer.front().sequence(), -1);
}

TEST(TripleBuffer, NewestWinsAndIsTakenOnce) {
    ofTripleBuffer<Item> buffer;
    buffer.forEach([](Item& item) { item.fill(-1); });
    for (int64_t s = 1; s <= 5; ++s) {
        buffer.back().fill(s);
        buffer.publish();
    }
    EXPECT_TRUE(buffer.hasNew());
    int64_t seen = 0;
    EXPECT_TRUE(buffer.consume([&](Item& front) { seen = front.sequence(); }));
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(buffer.front().sequence(), 5);
    EXPECT_FALSE(buffer.hasNew());

    // Taken once: a second take changes nothing, and the callback is not called.
    bool called = false;
    EXPECT_FALSE(buffer.consume([&](Item&) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(buffer.front().sequence(), 5);

    // Filling the back slot does not disturb the front one the consumer holds.
    buffer.back().fill(6);
    EXPECT_EQ(buffer.front().sequence(), 5);
    buffer.publish();
    EXPECT_TRUE(buffer.consume());
    EXPECT_EQ(buffer.front().sequence(), 6);
}

TEST(TripleBuffer, SlotsStayDistinct) {
    // The three indices stay a permutation through any interleaving of publish and consume:
    // after every step, back, front and the waiting item are three different objects.
    ofTripleBuffer<Item> buffer;
    int64_t next = 1;
    for (int step = 0; step < 64; ++step) {
        if (step % 3 != 2) {
            buffer.back().fill(next++);
            buffer.publish();
        } else {
            buffer.consume();
        }
        EXPECT_NE(&buffer.back(), &buffer.front());
        int count = 0;
        buffer.forEach([&](Item& item) {
            ++count;
            EXPECT_TRUE(item.whole());
        });
        EXPECT_EQ(count, 3);
    }
}

TEST(TripleBuffer, ThreadedNoTornItemAndNewestArrives) {
    constexpr int64_t kItems = 20000;
    ofTripleBuffer<Item> buffer;
    buffer.forEach([](Item& item) { item.fill(0); });
    std::thread producer([&] {
        for (int64_t s = 1; s <= kItems; ++s) {
            buffer.back().fill(s);
            buffer.publish();
        }
    });
    int64_t last = 0;
    int64_t torn = 0;
    int64_t backwards = 0;
    int64_t calledWithoutSwap = 0;
    // Alternate both forms of consume; read the front item inside the callback and outside it.
    for (int64_t round = 0; last < kItems; ++round) {
        bool inCallback = false;
        const bool took = round % 2 == 0 ? buffer.consume([&](Item& front) {
            inCallback = true;
            if (!front.whole()) ++torn;
        })
                                         : buffer.consume();
        if (round % 2 == 0 && took != inCallback) ++calledWithoutSwap;
        if (!took) {
            std::this_thread::yield();
            continue;
        }
        const Item& front = buffer.front();
        if (!front.whole()) ++torn;
        if (front.sequence() <= last) ++backwards;
        last = front.sequence();
    }
    producer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(calledWithoutSwap, 0);
    EXPECT_EQ(last, kItems);
    EXPECT_FALSE(buffer.consume());
}

}  // namespace
