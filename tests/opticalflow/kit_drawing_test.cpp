// Kit drawing that the optical flow relies on: a texture drawn into a frame buffer at its own
// size lands texel for texel in row order, the draw colour and blending apply, drawing into a
// half-float buffer saturates instead of overflowing, begin/end nest and restore.
#include "gl_fixtures.h"
#include "ofFbo.h"
#include "ofGraphics.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using flowtest::Image;

namespace {

ofFbo makeFbo(int w, int h, GLint format, int samples = 0) {
    ofFbo::Settings s;
    s.width = w;
    s.height = h;
    s.colorFormats = {format};
    s.textureTarget = GL_TEXTURE_2D;
    s.numSamples = samples;
    ofFbo fbo;
    fbo.allocate(s);
    return fbo;
}

// Asymmetric values, so a flip or shift of rows or columns shows.
Image rampImage(int w, int h) {
    return Image::make(w, h, 1, [](int x, int y, int) { return float(100 * y + x) + 0.25f; });
}

void drawInto(ofFbo& fbo, const ofTexture& t, float x = 0, float y = 0) {
    fbo.begin();
    ofDisableAlphaBlending();
    ofSetColor(255);
    t.draw(x, y);
    fbo.end();
}

TEST(KitDrawing, TextureAtOwnSizeLandsTexelForTexel) {
    const struct {
        const char* name;
        GLint format;
        int w, h;
    } cases[] = {{"half float", GL_RGBA16F, 13, 7}, {"float", GL_RGBA32F, 8, 11}};
    for (const auto& c : cases) {
        const Image in = rampImage(c.w, c.h);
        const ofTexture t = flowtest::makeInput(in);
        ofFbo fbo = makeFbo(c.w, c.h, c.format);
        ASSERT_TRUE(fbo.isAllocated()) << c.name;
        drawInto(fbo, t);
        const Image out = flowtest::readTexture(fbo.getTexture());
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const float expect = flowtest::roundTrip(Image(1, 1, 1, in.at(x, y)), c.format == GL_RGBA16F ? GL_R16F : GL_R32F).at(0, 0);
                ASSERT_EQ(out.at(x, y, 0), expect) << c.name << " at " << x << ", " << y;
                ASSERT_EQ(out.at(x, y, 1), expect);
                ASSERT_EQ(out.at(x, y, 2), expect);
                ASSERT_EQ(out.at(x, y, 3), 1.f);
            }
    }
}

TEST(KitDrawing, HalfFloatTargetsSaturateInsteadOfOverflowing) {
    Image in(4, 1, 1);
    in.at(0, 0) = 65504.f;
    in.at(1, 0) = 65535.f;
    in.at(2, 0) = 1e9f;
    in.at(3, 0) = -70000.f;
    const ofTexture t = flowtest::makeInput(in);
    ofFbo half = makeFbo(4, 1, GL_RGBA16F);
    drawInto(half, t);
    const Image h = flowtest::readTexture(half.getTexture());
    EXPECT_EQ(h.at(0, 0), 65504.f);
    EXPECT_EQ(h.at(1, 0), 65504.f);
    EXPECT_EQ(h.at(2, 0), 65504.f);
    EXPECT_EQ(h.at(3, 0), -65504.f);
    // Some drivers convert too large values to infinity, others saturate: the buffer asks the
    // kit's drawing to saturate, so the result does not depend on the driver.
    half.begin();
    EXPECT_EQ(ofGetColorTargetLimit(), 65504.f);
    half.end();
    // A 32-bit target keeps the values.
    ofFbo full = makeFbo(4, 1, GL_RGBA32F);
    full.begin();
    EXPECT_GT(ofGetColorTargetLimit(), 1e30f);
    full.end();
    drawInto(full, t);
    const Image f = flowtest::readTexture(full.getTexture());
    EXPECT_EQ(f.at(1, 0), 65535.f);
    EXPECT_EQ(f.at(2, 0), 1e9f);
}

TEST(KitDrawing, ColourBlendingAndPosition) {
    const ofTexture t = flowtest::makeInput(Image(2, 2, 1, 1.f));
    ofFbo fbo = makeFbo(6, 5, GL_RGBA32F);
    fbo.begin();
    ofClear(0, 0, 0, 0);
    ofDisableAlphaBlending();
    ofSetColor(255, 128, 0, 255);
    t.draw(3, 1);  // texels (3..4, 1..2)
    ofEnableAlphaBlending();
    ofSetColor(0, 0, 255, 51);  // alpha 0.2 over what is there
    t.draw(4, 2);               // texels (4..5, 2..3)
    fbo.end();
    ofDisableAlphaBlending();
    ofSetColor(255);
    const Image out = flowtest::readTexture(fbo.getTexture());
    EXPECT_EQ(out.at(3, 1, 0), 1.f);
    EXPECT_NEAR(out.at(3, 1, 1), 128.f / 255.f, 1e-6);
    EXPECT_EQ(out.at(3, 1, 2), 0.f);
    EXPECT_EQ(out.at(2, 1, 0), 0.f);  // left of the rectangle
    EXPECT_EQ(out.at(3, 0, 0), 0.f);  // above it
    // Blended: 0.2 of blue over the red-orange texel, 0.2 of blue over black.
    EXPECT_NEAR(out.at(4, 2, 0), 0.8f, 1e-5);
    EXPECT_NEAR(out.at(4, 2, 2), 0.2f, 1e-5);
    EXPECT_NEAR(out.at(5, 3, 0), 0.f, 1e-6);
    EXPECT_NEAR(out.at(5, 3, 2), 0.2f, 1e-5);
    EXPECT_EQ(ofGetColor()[0], 1.f);
    EXPECT_FALSE(ofGetAlphaBlending());
}

TEST(KitDrawing, BeginEndNestAndRestore) {
    GLint screenFbo = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &screenFbo);
    const std::array<int, 4> screenViewport = ofGetCurrentViewport();
    const std::array<float, 16> screenProjection = ofGetCurrentProjectionMatrix();
    const ofTexture t = flowtest::makeInput(rampImage(3, 2));
    ofFbo outer = makeFbo(10, 9, GL_RGBA32F);
    ofFbo inner = makeFbo(3, 2, GL_RGBA32F);
    outer.begin();
    EXPECT_EQ(ofGetCurrentViewport(), (std::array<int, 4>{0, 0, 10, 9}));
    inner.begin();
    EXPECT_EQ(ofGetCurrentViewport(), (std::array<int, 4>{0, 0, 3, 2}));
    t.draw(0, 0);
    inner.end();
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), outer.getId());
    EXPECT_EQ(ofGetCurrentViewport(), (std::array<int, 4>{0, 0, 10, 9}));
    inner.getTexture().draw(5, 6);  // the outer buffer's projection is back
    outer.end();
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, screenFbo);
    EXPECT_EQ(ofGetCurrentViewport(), screenViewport);
    EXPECT_EQ(ofGetCurrentProjectionMatrix(), screenProjection);

    // Read and draw targets bound apart: each is restored, not the read one set to the draw one.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, inner.getId());
    outer.begin();
    outer.end();
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(screenFbo));
    EXPECT_EQ(static_cast<GLuint>(read), inner.getId());
    EXPECT_EQ(bound, screenFbo);
    EXPECT_EQ(ofGetCurrentProjectionMatrix(), screenProjection);
    const Image out = flowtest::readTexture(outer.getTexture());
    EXPECT_EQ(out.at(5, 6), 0.25f);
    EXPECT_EQ(out.at(7, 7), 102.25f);
}

TEST(KitDrawing, OntoTheScreenRowZeroIsTheTopRow) {
    const std::array<int, 4> vp = ofGetCurrentViewport();
    ASSERT_GT(vp[3], 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ofClear(0, 0, 0, 255);
    ofDisableAlphaBlending();
    ofSetColor(255);
    ofSetupScreenOrtho(static_cast<float>(vp[2]), static_cast<float>(vp[3]), true);
    Image small = Image::make(4, 3, 1, [](int x, int y, int) { return (y * 4 + x) / 16.f; });
    const ofTexture s = flowtest::makeInput(small);
    s.draw(10, 20);
    glFinish();
    // GL rows count from the bottom: kit row y is GL row height - 1 - y.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            unsigned char px[4] = {0, 0, 0, 0};
            glReadPixels(10 + x, vp[3] - 1 - (20 + y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            EXPECT_NEAR(px[0], std::lround(small.at(x, y) * 255.f), 1) << x << ", " << y;
        }
}

TEST(KitDrawing, MultisampledBufferResolvesIntoItsTexture) {
    if (ofFbo::maxSamples() < 4) GTEST_SKIP() << "no multisampling";
    const ofTexture t = flowtest::makeInput(Image(4, 4, 1, 0.5f));
    ofFbo fbo = makeFbo(8, 8, GL_RGBA8, 4);
    ASSERT_TRUE(fbo.isAllocated());
    EXPECT_EQ(fbo.getSettings().numSamples, 4);
    fbo.begin();
    ofClear(0, 0, 0, 255);
    ofSetColor(255);
    t.draw(2, 2);
    fbo.end();
    ofPixels px;
    ASSERT_TRUE(fbo.getTexture().readToPixels(px));
    EXPECT_NEAR(px.at(3, 3, 0), 128, 1);
    EXPECT_EQ(px.at(0, 0, 0), 0);
}

TEST(KitDrawing, AllocationFailuresAndMoves) {
    ofFbo fbo;
    const testsupport::CapturedOutput out = testsupport::captureOutput([&] { fbo.allocate(0, 10, GL_RGBA8); });
    EXPECT_NE(out.err.find("ofFbo: width and height have to be more than 0"), std::string::npos) << out.err;
    EXPECT_FALSE(fbo.isAllocated());

    ofFbo a = makeFbo(4, 4, GL_RGBA16F);
    const GLuint id = a.getId();
    const GLuint tex = a.getTexture().getTextureData().textureID;
    ofFbo b(std::move(a));
    EXPECT_EQ(a.getId(), 0u);
    EXPECT_FALSE(a.isAllocated());
    EXPECT_EQ(b.getId(), id);
    EXPECT_EQ(b.getTexture().getTextureData().textureID, tex);
    EXPECT_TRUE(glIsFramebuffer(id));
    b = ofFbo();
    EXPECT_FALSE(glIsFramebuffer(id));
    EXPECT_FALSE(glIsTexture(tex));
}

}  // namespace
