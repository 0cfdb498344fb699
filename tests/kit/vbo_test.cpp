// Vertex buffers: vertex data at attribute 0, a drawn range, ownership without a context.
#include "ofFbo.h"
#include "ofShader.h"
#include "ofVbo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Points at pixel coordinates of an 8 x 4 target, written with their vertex index + 1 in red.
const char* const kVertex = R"(#version 430 core
layout(location = 0) in vec3 position;
flat out float id;
void main() {
    id = float(gl_VertexID + 1);
    gl_Position = vec4(position.xy / vec2(8.0, 4.0) * 2.0 - 1.0, position.z, 1.0);
}
)";
// The fragment writes the vertex id into red; the float target keeps it exact, so each pixel names
// the vertex drawn on it and 0 marks a pixel no vertex reached.
const char* const kFragment = R"(#version 430 core
flat in float id;
out vec4 color;
void main() { color = vec4(id, 0.0, 0.0, 1.0); }
)";

// Compiles and links the two programs and draws `total` points from `first` into a cleared 8 × 4
// float frame buffer. It returns the red channel of each pixel in read-back order.
std::vector<float> drawPoints(const ofVbo& vbo, int first, int total) {
    ofShader shader;
    EXPECT_TRUE(shader.setupShaderFromSource(GL_VERTEX_SHADER, kVertex));
    EXPECT_TRUE(shader.setupShaderFromSource(GL_FRAGMENT_SHADER, kFragment));
    shader.linkProgram();
    ofFbo fbo;
    fbo.allocate(8, 4, GL_RGBA32F);
    fbo.begin();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    shader.begin();
    vbo.draw(GL_POINTS, first, total);
    shader.end();
    fbo.end();
    ofFloatPixels pixels;
    EXPECT_TRUE(fbo.readToPixels(pixels));
    std::vector<float> red;
    // Stepping by the channel count takes only the first (red) channel of each RGBA texel.
    for (size_t i = 0; i < pixels.size(); i += pixels.getNumChannels()) red.push_back(pixels[i]);
    return red;
}

// Pixel centres of GL rows (row 0 at the bottom), as the readback orders them.
std::vector<float> grid(int coords) {
    // One vertex per pixel centre, x fastest, so vertex i lands on pixel i of the read-back. For
    // example, vertex 9 sits at (1.5, 1.5), pixel 9, and writes red 10. With coords == 3 each
    // vertex gets a zero z.
    std::vector<float> v;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            v.push_back(static_cast<float>(x) + 0.5f);
            v.push_back(static_cast<float>(y) + 0.5f);
            if (coords == 3) v.push_back(0.f);
        }
    return v;
}

TEST(Vbo, TwoAndThreeComponentVerticesLandOnTheirPixels) {
    for (int coords : {2, 3}) {
        const std::vector<float> v = grid(coords);
        ofVbo vbo;
        // Two- and three-component data must both be read as attribute 0, giving 32 vertices
        // either way.
        ASSERT_TRUE(vbo.setVertexData(v.data(), coords, 32, GL_STATIC_DRAW));
        EXPECT_EQ(vbo.getNumVertices(), 32);
        const std::vector<float> red = drawPoints(vbo, 0, 32);
        ASSERT_EQ(red.size(), 32u);
        for (int i = 0; i < 32; ++i) EXPECT_EQ(red[static_cast<size_t>(i)], static_cast<float>(i + 1)) << coords << " " << i;
    }
}

TEST(Vbo, DrawsOnlyTheRangeAndNothingBeyondTheData) {
    const std::vector<float> v = grid(2);
    ofVbo vbo;
    ASSERT_TRUE(vbo.setVertexData(v.data(), 2, 32, GL_STATIC_DRAW));
    // With 32 vertices, 100 requested from index 30 draws only vertices 30 and 31, so pixels 30
    // and 31 read 31 and 32 and every other pixel stays 0.
    const std::vector<float> red = drawPoints(vbo, 30, 100);  // clipped to the two last vertices
    for (int i = 0; i < 32; ++i) EXPECT_EQ(red[static_cast<size_t>(i)], i >= 30 ? static_cast<float>(i + 1) : 0.f) << i;
}

TEST(Vbo, StrideAndVec3DataAndBindingKept) {
    std::vector<ofVec3f> points;
    for (int i = 0; i < 8; ++i) points.emplace_back(static_cast<float>(i) + 0.5f, 0.5f, 0.f);
    ofVbo vbo;
    ASSERT_TRUE(vbo.setVertexData(points.data(), 8, GL_DYNAMIC_DRAW));
    // A vertex array bound by the caller before the draw must still be bound after it.
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    const std::vector<float> red = drawPoints(vbo, 0, 8);
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), vao);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(red[static_cast<size_t>(i)], static_cast<float>(i + 1));
}

// Null data, 5 components, zero vertices, and a 4-byte stride under the 8-byte vertex are each
// refused. After these the object is still unallocated.
TEST(Vbo, BadDataIsRefusedAndMovesLeaveOneOwner) {
    ofVbo vbo;
    EXPECT_FALSE(vbo.setVertexData(nullptr, 2, 4, GL_STATIC_DRAW));
    const float one[2] = {0.5f, 0.5f};
    EXPECT_FALSE(vbo.setVertexData(one, 5, 1, GL_STATIC_DRAW));
    EXPECT_FALSE(vbo.setVertexData(one, 2, 0, GL_STATIC_DRAW));
    EXPECT_FALSE(vbo.setVertexData(one, 2, 1, GL_STATIC_DRAW, 4));  // stride shorter than a vertex
    EXPECT_FALSE(vbo.getIsAllocated());
    ASSERT_TRUE(vbo.setVertexData(one, 2, 1, GL_STATIC_DRAW));
    const GLuint id = vbo.getVertId();
    ofVbo moved(std::move(vbo));
    EXPECT_FALSE(vbo.getIsAllocated());
    EXPECT_EQ(moved.getVertId(), id);
    EXPECT_TRUE(glIsBuffer(id));
    // After the move only `moved` holds the buffer, so its clear() is what deletes the GL name.
    moved.clear();
    EXPECT_FALSE(glIsBuffer(id));
}

}  // namespace
