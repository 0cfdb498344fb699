/*
 * Builds GL objects for the drawing tests and reads their results back. makeTarget allocates a
 * frame buffer with one colour texture, read pulls that texture into floats and at picks one pixel
 * from it. makeRGBA fills a texture from a per-pixel function, makeProgram builds a program and
 * fails the current test when it does not build, and takeGLError drains the GL error flags.
 */
#include "draw_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace drawtest {

ofFbo makeTarget(int w, int h, GLint format, bool depth, int samples) {
    ofFbo::Settings s;
    s.width = w;
    s.height = h;
    s.colorFormats = {format};
    s.useDepth = depth;
    s.textureTarget = GL_TEXTURE_2D;
    s.numSamples = samples;
    ofFbo fbo;
    fbo.allocate(s);
    return fbo;
}

ofFloatPixels read(const ofFbo& fbo) {
    ofFloatPixels px;
    fbo.getTexture().readToPixels(px);
    return px;
}

std::array<float, 4> at(const ofFloatPixels& px, int x, int y) {
    // Channels the pixels lack keep these defaults, so a one-channel readback gives (v, 0, 0, 1).
    std::array<float, 4> c{0, 0, 0, 1};
    for (size_t ch = 0; ch < px.getNumChannels() && ch < 4; ++ch)
        c[ch] = px.at(static_cast<size_t>(x), static_cast<size_t>(y), ch);
    return c;
}

ofTexture makeRGBA(int w, int h, GLint internalFormat, const std::function<std::array<float, 4>(int, int)>& f) {
    std::vector<float> data(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<float, 4> c = f(x, y);
            // Row-major with four floats per texel and row y = 0 first, the order that loadData
            // with GL_RGBA expects.
            for (int k = 0; k < 4; ++k) data[static_cast<size_t>((y * w + x) * 4 + k)] = c[k];
        }
    ofTexture t;
    t.allocate(w, h, internalFormat);
    t.loadData(data.data(), w, h, GL_RGBA);
    return t;
}

bool makeProgram(ofShader& shader, const std::string& vertex, const std::string& fragment,
                 const std::string& geometry) {
    bool ok = shader.setupShaderFromSource(GL_VERTEX_SHADER, vertex);
    // The call comes before "&& ok" so every stage is still compiled after an earlier one fails,
    // and one failure keeps ok false.
    ok = shader.setupShaderFromSource(GL_FRAGMENT_SHADER, fragment) && ok;
    if (!geometry.empty()) ok = shader.setupShaderFromSource(GL_GEOMETRY_SHADER, geometry) && ok;
    ok = shader.linkProgram() && ok;
    EXPECT_TRUE(ok) << "program did not build";
    return ok;
}

GLenum takeGLError() {
    GLenum first = glGetError();
    // Drains every remaining flag so later checks start from GL_NO_ERROR; only the first is
    // returned.
    while (glGetError() != GL_NO_ERROR) {
    }
    return first;
}

}  // namespace drawtest
