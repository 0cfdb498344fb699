/*
 * Owns one vertex array and one buffer holding vertex positions at attribute location 0.
 * setVertexData() drops any earlier data, uploads the floats and records their layout in the
 * vertex array, restoring the caller's vertex array and array buffer bindings afterwards. draw()
 * binds the vertex array only around its draw call, and numVertices_ bounds the range it accepts.
 * Moves transfer both ids and counts and zero the source, so the source deletes nothing.
 */
#include "ofVbo.h"

#include <algorithm>
#include <cstddef>

// setVertexData(const ofVec3f*) reads an array through getPtr() of its first element with stride
// sizeof(ofVec3f); this ties that stride to three packed floats.
static_assert(sizeof(ofVec3f) == 3 * sizeof(float), "ofVec3f arrays are read as packed floats");

ofVbo::~ofVbo() { release(); }

ofVbo::ofVbo(ofVbo&& other) noexcept
    : vao_(other.vao_), vertexBuffer_(other.vertexBuffer_), numVertices_(other.numVertices_),
      numCoords_(other.numCoords_) {
    other.vao_ = other.vertexBuffer_ = 0;
    other.numVertices_ = other.numCoords_ = 0;
}

ofVbo& ofVbo::operator=(ofVbo&& other) noexcept {
    if (this != &other) {
        release();
        vao_ = other.vao_;
        vertexBuffer_ = other.vertexBuffer_;
        numVertices_ = other.numVertices_;
        numCoords_ = other.numCoords_;
        other.vao_ = other.vertexBuffer_ = 0;
        other.numVertices_ = other.numCoords_ = 0;
    }
    return *this;
}

void ofVbo::release() {
    if (ofIsGLContextCurrent()) {
        if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
    }
    vao_ = vertexBuffer_ = 0;
    numVertices_ = numCoords_ = 0;
}

void ofVbo::clear() { release(); }

bool ofVbo::setVertexData(const float* vert0x, int numCoords, int total, GLenum usage, int stride) {
    // Released first, so a rejected call leaves the object empty rather than holding its old data.
    release();
    if (!ofIsGLContextCurrent() || vert0x == nullptr || numCoords < 1 || numCoords > 4 || total <= 0 || stride < 0)
        return false;
    const size_t vertexBytes = sizeof(float) * static_cast<size_t>(numCoords);
    const size_t step = stride == 0 ? vertexBytes : static_cast<size_t>(stride);
    // A stride shorter than one vertex would make vertices overlap, so it is rejected.
    if (step < vertexBytes) return false;
    // The last vertex needs only its own floats, not a whole stride.
    const size_t bytes = step * static_cast<size_t>(total - 1) + vertexBytes;

    GLint previousVao = 0, previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vertexBuffer_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), vert0x, usage);
    glEnableVertexAttribArray(kPositionAttribute);
    // The null pointer is offset 0 into the bound buffer, and the vertex array records that buffer
    // for the attribute.
    glVertexAttribPointer(kPositionAttribute, numCoords, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(step), nullptr);
    glBindVertexArray(static_cast<GLuint>(previousVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    numVertices_ = total;
    numCoords_ = numCoords;
    return true;
}

bool ofVbo::setVertexData(const ofVec3f* verts, int total, GLenum usage) {
    // A null array is passed on as nullptr, so the float overload rejects it.
    return setVertexData(verts ? verts->getPtr() : nullptr, 3, total, usage, static_cast<int>(sizeof(ofVec3f)));
}

void ofVbo::draw(GLenum mode, int first, int total) const {
    if (!vao_ || !ofIsGLContextCurrent() || first < 0 || first >= numVertices_ || total <= 0) return;
    // The count is clamped to the stored vertices: 10 vertices, first 8 and total 5 draw 2.
    const int count = std::min(total, numVertices_ - first);
    GLint previousVao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
    glBindVertexArray(vao_);
    glDrawArrays(mode, first, count);
    glBindVertexArray(static_cast<GLuint>(previousVao));
}
