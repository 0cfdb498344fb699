#pragma once
// Latest-wins hand-over between one producer thread and one consumer thread.
//
// Three slots: the producer fills `back()` without a lock and publishes it, which swaps it with the
// middle slot; the consumer takes the middle slot into `front()` when a new one waits. A producer
// faster than its consumer overwrites the unconsumed middle slot, so the consumer always gets the
// newest complete item and never one that is still being written. Only the two swaps take the lock,
// so neither side waits for the other's copy or upload unless it uses the callback form of consume().
#include <array>
#include <atomic>
#include <mutex>
#include <utility>

template <typename T>
class ofTripleBuffer {
public:
    ofTripleBuffer() = default;
    ofTripleBuffer(const ofTripleBuffer&) = delete;
    ofTripleBuffer& operator=(const ofTripleBuffer&) = delete;

    // Producer only, no lock: the slot being filled.
    T& back() { return slots[backIndex]; }

    // Producer: hands the filled slot over; an item that was published but not yet consumed is
    // dropped in favour of this one.
    void publish() {
        std::lock_guard<std::mutex> lock(mutex);
        std::swap(backIndex, middleIndex);
        fresh.store(true, std::memory_order_release);
    }

    // Consumer: takes the newest published item into front(); false, and front() unchanged, when
    // nothing new was published since the last take.
    bool consume() {
        return consume([](T&) {});
    }

    // Same, and calls withFront(front()) while still holding the lock, only when it swapped; the
    // producer's next publish() waits for it.
    template <typename F>
    bool consume(F&& withFront) {
        // Unlocked peek, so a consumer polling every frame does not contend with the producer.
        if (!fresh.load(std::memory_order_acquire)) return false;
        std::lock_guard<std::mutex> lock(mutex);
        std::swap(middleIndex, frontIndex);
        fresh.store(false, std::memory_order_relaxed);
        std::forward<F>(withFront)(slots[frontIndex]);
        return true;
    }

    // Consumer only: the item taken by the last successful consume(), or the initial slot before.
    T& front() { return slots[frontIndex]; }
    const T& front() const { return slots[frontIndex]; }

    // Whether a published item waits to be consumed.
    bool hasNew() const { return fresh.load(std::memory_order_acquire); }

    // Every slot, for set-up (allocation, zero fill) before producer and consumer run.
    template <typename F>
    void forEach(F&& fn) {
        for (T& slot : slots) fn(slot);
    }

private:
    std::array<T, 3> slots{};
    // Always a permutation of 0, 1, 2; `middleIndex` changes only under `mutex`.
    int frontIndex = 0;
    int middleIndex = 1;
    int backIndex = 2;
    std::mutex mutex;
    std::atomic<bool> fresh{false};
};
