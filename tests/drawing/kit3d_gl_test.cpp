// Kit 3D drawing by pixels: the matrices reach the begun program (and follow changes while it
// is active), a texture drawn while a program is active goes through it in row order, the
// box and axes land where the matrices put them, fill and outline, and the depth test.
#include "draw_fixtures.h"
#include "ofGraphics.h"

#include <gtest/gtest.h>

#include <array>

using drawtest::at;

namespace {

std::array<float, 16> uniformMatrix(GLuint program, const char* name) {
    std::array<float, 16> m{};
    glGetUniformfv(program, glGetUniformLocation(program, name), m.data());
    return m;
}

std::array<float, 16> asArray(const ofMatrix4x4& m) {
    std::array<float, 16> a{};
    std::copy(m.getPtr(), m.getPtr() + 16, a.begin());
    return a;
}

const char* kMatrixVertex = R"(#version 430 core
layout(location = 0) in vec3 position;
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 modelViewProjectionMatrix;
void main() {
    gl_Position = modelViewProjectionMatrix * vec4(position, 1.0) + projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
)";
const char* kWhiteFragment = R"(#version 430 core
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(1.0); }
)";

TEST(Kit3dGL, MatricesReachTheBegunProgramAndFollowChangesWhileItIsActive) {
    ofShader shader;
    ASSERT_TRUE(drawtest::makeProgram(shader, kMatrixVertex, kWhiteFragment));
    const GLuint p = shader.getProgram();
    ofPushView();
    const ofMatrix4x4 proj = ofMatrix4x4::newOrthoMatrix(-2, 2, -1, 1, 0, 10);
    const ofMatrix4x4 view = ofMatrix4x4::newLookAtMatrix({1, 2, 3}, {0, 0, 0}, {0, 1, 0});
    ofSetMatrixMode(OF_MATRIX_PROJECTION);
    ofLoadMatrix(proj);
    ofSetMatrixMode(OF_MATRIX_MODELVIEW);
    ofLoadMatrix(view);

    shader.begin();
    EXPECT_EQ(uniformMatrix(p, "projectionMatrix"), asArray(proj));
    EXPECT_EQ(uniformMatrix(p, "modelViewMatrix"), asArray(view));
    EXPECT_EQ(uniformMatrix(p, "modelViewProjectionMatrix"), asArray(view * proj));

    // Changes while active: a push, a translation (acting before the view), the pop.
    ofPushMatrix();
    ofTranslate(0.5f, 0, 0);
    const ofMatrix4x4 moved = ofMatrix4x4::newTranslationMatrix({0.5f, 0, 0}) * view;
    EXPECT_EQ(uniformMatrix(p, "modelViewMatrix"), asArray(moved));
    EXPECT_EQ(uniformMatrix(p, "modelViewProjectionMatrix"), asArray(moved * proj));
    ofPopMatrix();
    EXPECT_EQ(uniformMatrix(p, "modelViewMatrix"), asArray(view));
    ofSetMatrixMode(OF_MATRIX_PROJECTION);
    ofLoadIdentityMatrix();
    EXPECT_EQ(uniformMatrix(p, "projectionMatrix"), asArray(ofMatrix4x4()));
    shader.end();
    EXPECT_EQ(ofGetActiveProgram(), 0u);

    // Not active any more: later changes do not reach it.
    ofLoadMatrix(proj);
    EXPECT_EQ(uniformMatrix(p, "projectionMatrix"), asArray(ofMatrix4x4()));
    ofPopView();
    // The view restores matrices and mode.
    EXPECT_EQ(ofGetMatrixMode(), OF_MATRIX_MODELVIEW);
    EXPECT_NE(ofGetCurrentMatrix(OF_MATRIX_MODELVIEW), view);
    EXPECT_EQ(drawtest::takeGLError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(Kit3dGL, TextureDrawnWhileAProgramIsActiveGoesThroughItInRowOrder) {
    const char* vertex = R"(#version 430 core
layout(location = 0) in vec3 position;
layout(location = 3) in vec2 texCoord;
uniform mat4 modelViewProjectionMatrix;
out vec2 uv;
void main() { uv = texCoord; gl_Position = modelViewProjectionMatrix * vec4(position, 1.0); }
)";
    const char* fragment = R"(#version 430 core
uniform sampler2D tex;
uniform float gain;
in vec2 uv;
layout(location = 0) out vec4 out_color;
void main() { out_color = gain * texture(tex, uv); }
)";
    ofShader shader;
    ASSERT_TRUE(drawtest::makeProgram(shader, vertex, fragment));
    const int w = 7, h = 5;
    const ofTexture t = drawtest::makeRGBA(w, h, GL_RGBA32F, [](int x, int y) {
        return std::array<float, 4>{float(x), float(y), float(10 * y + x), 1.f};
    });
    const ofTexture other = drawtest::makeRGBA(1, 1, GL_RGBA32F, [](int, int) { return std::array<float, 4>{}; });
    ofFbo fbo = drawtest::makeTarget(w + 3, h + 2);
    // Unit 0 holds another texture: drawing binds its own and gives the binding back.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, other.getTextureData().textureID);
    fbo.begin();
    ofClear(0, 0, 0, 0);
    shader.begin();
    shader.setUniform1f("gain", 2.f);
    t.draw(2, 1);
    shader.end();
    fbo.end();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), other.getTextureData().textureID);
    const ofFloatPixels px = drawtest::read(fbo);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Sampled at the texel centres through the texture's linear filter: exact up to
            // the rasteriser's interpolation of the coordinates.
            const auto c = at(px, x + 2, y + 1);
            ASSERT_NEAR(c[0], 2.f * x, 1e-3f) << x << ", " << y;
            ASSERT_NEAR(c[1], 2.f * y, 1e-3f) << x << ", " << y;
            ASSERT_NEAR(c[2], 2.f * (10 * y + x), 1e-3f) << x << ", " << y;
        }
    EXPECT_EQ(at(px, 1, 1)[3], 0.f);  // outside the rectangle
    // The kit's own texture drawing is back once the program has ended.
    fbo.begin();
    t.draw(0, 0);
    fbo.end();
    EXPECT_EQ(at(drawtest::read(fbo), 3, 2)[2], 23.f);
}

// 40 x 40 pixels over -2..2 in x and y, looking down -z: world x = -2 + (column + 0.5) / 10.
struct OrthoTarget {
    ofFbo fbo = drawtest::makeTarget(40, 40, GL_RGBA32F, true);
    void begin() {
        fbo.begin(false);
        ofClear(0, 0, 0, 255);
        ofSetMatrixMode(OF_MATRIX_PROJECTION);
        ofLoadMatrix(ofMatrix4x4::newOrthoMatrix(-2, 2, -2, 2, -10, 10));
        ofSetMatrixMode(OF_MATRIX_MODELVIEW);
        ofLoadIdentityMatrix();
    }
    ofFloatPixels end() {
        fbo.end();
        return drawtest::read(fbo);
    }
};

TEST(Kit3dGL, BoxOutlineAndFillAndTheAxesLandWhereTheMatricesPutThem) {
    OrthoTarget target;
    ofSetColor(255);
    // Edges at x, y = +-1.05: pixel centres 9.5 and 30.5, so no edge sits between two pixels.
    target.begin();
    ofNoFill();
    ofDrawBox({0, 0, 0}, 2.1f, 2.1f, 1.f);
    ofFloatPixels px = target.end();
    const struct {
        int x, y;
        float expect;
    } outline[] = {{9, 20, 1}, {30, 20, 1}, {20, 9, 1}, {20, 30, 1}, {20, 20, 0}, {5, 20, 0}, {35, 35, 0}};
    for (const auto& c : outline) EXPECT_EQ(at(px, c.x, c.y)[0], c.expect) << c.x << ", " << c.y;

    target.begin();
    ofFill();
    ofDrawBox(0.f, 0.f, 0.f, 2.1f, 2.1f, 1.f);
    px = target.end();
    EXPECT_EQ(at(px, 20, 20)[0], 1.f);
    EXPECT_EQ(at(px, 12, 28)[0], 1.f);
    EXPECT_EQ(at(px, 5, 20)[0], 0.f);

    // Axes from the origin moved to a pixel centre: +x red along a row, +y green up the rows.
    target.begin();
    ofSetColor(10, 20, 30);
    ofTranslate(0.05f, 0.05f, 0.f);
    ofDrawAxis(1.5f);
    px = target.end();
    EXPECT_EQ(at(px, 28, 20), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(at(px, 20, 28), (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_EQ(at(px, 12, 20)[0], 0.f);  // nothing along -x
    EXPECT_EQ(at(px, 20, 12)[1], 0.f);
    EXPECT_EQ(ofGetColor()[0], 10.f / 255.f);  // the draw colour is kept
    ofSetColor(255);
    EXPECT_EQ(drawtest::takeGLError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(Kit3dGL, DepthTestKeepsTheNearerShapeWhenOn) {
    OrthoTarget target;
    const struct {
        bool depthTest;
        std::array<float, 4> expect;
    } cases[] = {{true, {1, 0, 0, 1}}, {false, {0, 1, 0, 1}}};
    for (const auto& c : cases) {
        target.begin();
        if (c.depthTest) ofEnableDepthTest();
        EXPECT_EQ(ofGetDepthTest(), c.depthTest);
        ofFill();
        ofSetColor(255, 0, 0);
        ofDrawBox({0, 0, 1}, 2, 2, 0.1f);  // nearer (the eye looks down -z)
        ofSetColor(0, 255, 0);
        ofDrawBox({0, 0, -1}, 2, 2, 0.1f);
        ofDisableDepthTest();
        const ofFloatPixels px = target.end();
        EXPECT_EQ(at(px, 20, 20), c.expect) << c.depthTest;
    }
    ofSetColor(255);
}

}  // namespace
