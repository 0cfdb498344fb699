/*
 * A CPU image stored as one flat vector of width × height × channels values, kept in row-major
 * order with each pixel's channels side by side. allocate() replaces any earlier contents with
 * zeros, and clear() returns the image to the empty state. If any dimension is zero, nothing is
 * allocated and isAllocated() stays false. at(x, y, channel) computes its index as (y × width + x)
 * × channels + channel. For example, in a 4-wide, 3-channel image, x 1, y 2, channel 1 gives (2 ×
 * 4 + 1) × 3 + 1 = 28.
 */
#pragma once
// CPU images of the kit: width × height × channels values, zero-filled on allocation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

template <typename T>
class ofPixels_ {
public:
    ofPixels_() = default;

    void allocate(size_t width, size_t height, size_t channels) {
        width_ = width;
        height_ = height;
        channels_ = channels;
        data_.assign(width * height * channels, T(0));
    }
    void clear() {
        data_.clear();
        width_ = height_ = channels_ = 0;
    }
    bool isAllocated() const { return !data_.empty(); }
    void set(T value) { std::fill(data_.begin(), data_.end(), value); }

    T* getData() { return data_.data(); }
    const T* getData() const { return data_.data(); }
    size_t getWidth() const { return width_; }
    size_t getHeight() const { return height_; }
    size_t getNumChannels() const { return channels_; }
    // Number of values (width × height × channels).
    size_t size() const { return data_.size(); }
    size_t getTotalBytes() const { return data_.size() * sizeof(T); }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T& at(size_t x, size_t y, size_t channel = 0) { return data_[(y * width_ + x) * channels_ + channel]; }
    const T& at(size_t x, size_t y, size_t channel = 0) const { return data_[(y * width_ + x) * channels_ + channel]; }

private:
    std::vector<T> data_;
    size_t width_ = 0, height_ = 0, channels_ = 0;
};

using ofPixels = ofPixels_<uint8_t>;
using ofFloatPixels = ofPixels_<float>;
using ofShortPixels = ofPixels_<uint16_t>;
