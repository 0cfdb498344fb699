/*
 * Implements the test helpers: function-filled CPU images, upload into textures with nearest
 * filtering and a pixel format chosen by channel count, readback of a texture into an Image, and a
 * round trip that applies the format's rounding. runPass binds images, dispatches one group per 32
 * x 32 tile and places a barrier so later readbacks see the writes. pattern is a normalized sum of
 * sines used to build shifted test frames.
 */
#include "gl_fixtures.h"

#include "ofGLUtils.h"

#include <cmath>

namespace flowtest {

Image Image::make(int w, int h, int c, const std::function<float(int, int, int)>& f) {
    Image im(w, h, c);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < c; ++ch) im.at(x, y, ch) = f(x, y, ch);
    return im;
}

namespace {
GLenum formatFor(int channels) {
    // One to three channels pick the matching format; any other count, 4 included, is taken as
    // GL_RGBA.
    return channels == 1 ? GL_RED : channels == 2 ? GL_RG : channels == 3 ? GL_RGB : GL_RGBA;
}
}  // namespace

ofTexture makeTexture(const Image& image, GLint internalFormat) {
    ofTexture t;
    t.allocate(image.w, image.h, internalFormat);
    // Nearest filtering, so no texel is blended with its neighbours.
    t.setTextureMinMagFilter(GL_NEAREST, GL_NEAREST);
    t.loadData(image.v.data(), image.w, image.h, static_cast<int>(formatFor(image.c)));
    return t;
}

Image readTexture(const ofTexture& texture) {
    ofFloatPixels px;
    texture.readToPixels(px);
    Image im(static_cast<int>(px.getWidth()), static_cast<int>(px.getHeight()), static_cast<int>(px.getNumChannels()));
    // The pixels are copied in order, so row 0 of the texture becomes row 0 of the Image.
    for (size_t i = 0; i < px.size(); ++i) im.v[i] = px[i];
    return im;
}

Image roundTrip(const Image& image, GLint internalFormat) { return readTexture(makeTexture(image, internalFormat)); }

void runPass(const ofShader& shader, const std::vector<Binding>& bindings, int w, int h) {
    shader.begin();
    for (const Binding& b : bindings) b.texture->bindAsImage(b.unit, b.access, 0, GL_FALSE, 0);
    // Rounded up: width 40 gives 2 groups and width 1 gives 1.
    shader.dispatchCompute(static_cast<GLuint>((w + 31) / 32), static_cast<GLuint>((h + 31) / 32), 1);
    shader.end();
    // All barrier bits, so the image writes are visible to the readTexture that follows.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

float pattern(double x, double y, float lo, float hi) {
    // Periods 16 to 90 pixels in several directions: structure in x and y at every level.
    const double kPi = 3.14159265358979323846;
    const struct {
        double px, py, phase, amp;
    } waves[] = {
        {90.0, 70.0, 0.3, 1.0}, {-60.0, 45.0, 1.1, 0.8}, {33.0, -41.0, 2.0, 0.6},
        {23.0, 29.0, 0.7, 0.45}, {-17.0, 19.0, 2.6, 0.35}, {16.0, -23.0, 1.9, 0.3},
    };
    double s = 0.0, norm = 0.0;
    for (const auto& wv : waves) {
        // A negative period reverses that wave's direction.
        s += wv.amp * std::sin(2.0 * kPi * (x / wv.px + y / wv.py) + wv.phase);
        norm += wv.amp;
    }
    // Amplitudes are positive and |sin| <= 1, so s / norm stays within [-1, 1] and t within [0,
    // 1].
    const double t = 0.5 + 0.5 * s / norm;  // 0..1
    return static_cast<float>(lo + (hi - lo) * t);
}

Image shiftedPattern(int w, int h, double sx, double sy, float lo, float hi) {
    return Image::make(w, h, 1, [&](int x, int y, int) { return pattern(x - sx, y - sy, lo, hi); });
}

ofTexture makeInput(const Image& gray) {
    ofFloatPixels px;
    px.allocate(static_cast<size_t>(gray.w), static_cast<size_t>(gray.h), 1);
    for (size_t i = 0; i < gray.v.size(); ++i) px[i] = gray.v[i];
    ofTexture t;
    t.allocate(px);
    return t;
}

}  // namespace flowtest
