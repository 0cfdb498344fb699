#pragma once
// Small GL fixtures for the optical-flow tests: textures from CPU images, readback, and a
// compute pass run with named image bindings.
#include "ofPixels.h"
#include "ofShader.h"
#include "ofTexture.h"

#include <functional>
#include <utility>
#include <vector>

namespace flowtest {

// A CPU image of float channels, row 0 first (the texture's row 0).
struct Image {
    int w = 0, h = 0, c = 1;
    std::vector<float> v;
    Image() = default;
    Image(int w_, int h_, int c_, float fill = 0.f) : w(w_), h(h_), c(c_), v(static_cast<size_t>(w_ * h_ * c_), fill) {}
    float& at(int x, int y, int ch = 0) { return v[static_cast<size_t>((y * w + x) * c + ch)]; }
    float at(int x, int y, int ch = 0) const { return v[static_cast<size_t>((y * w + x) * c + ch)]; }
    // Zero outside, as image loads outside an image are.
    float load(int x, int y, int ch = 0) const { return x < 0 || y < 0 || x >= w || y >= h ? 0.f : at(x, y, ch); }
    float clamped(int x, int y, int ch = 0) const {
        x = x < 0 ? 0 : x >= w ? w - 1 : x;
        y = y < 0 ? 0 : y >= h ? h - 1 : y;
        return at(x, y, ch);
    }
    // Fills every channel from f(x, y, channel).
    static Image make(int w, int h, int c, const std::function<float(int, int, int)>& f);
};

// A texture of that internal format holding the image (converted by GL on upload).
ofTexture makeTexture(const Image& image, GLint internalFormat);
// Level 0 of a texture, all channels of its format.
Image readTexture(const ofTexture& texture);
// The image as the texture format stores it (each value rounded as GL does).
Image roundTrip(const Image& image, GLint internalFormat);

// Runs `shader` over w x h with images bound as given (unit, texture, access), then waits on
// an image barrier.
struct Binding {
    GLuint unit;
    const ofTexture* texture;
    GLenum access;
};
void runPass(const ofShader& shader, const std::vector<Binding>& bindings, int w, int h);

// A smooth, textured test pattern in [lo, hi]: a sum of sines of periods 16 to 90 pixels,
// evaluated at any real position, so that shifted copies are exact.
float pattern(double x, double y, float lo, float hi);
// The pattern as an image moved by (sx, sy): content at p in `pattern` appears at p + s.
Image shiftedPattern(int w, int h, double sx, double sy, float lo, float hi);
// One-channel float texture (GL_R32F shown in red, green and blue), as the infrared input is.
ofTexture makeInput(const Image& gray);

}  // namespace flowtest
