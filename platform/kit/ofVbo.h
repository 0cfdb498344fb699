#pragma once
// Vertex buffer of the kit: per-vertex data in GL buffers, drawn through one vertex array with the
// kit's attribute layout (location 0 position, 1 colour, 2 normal, 3 texture coordinate).
// One owner: move-only, ids 0 after a move, deletes nothing without a context.
#include "ofConstants.h"
#include "ofVec3f.h"

class ofVbo {
public:
    static constexpr GLuint kPositionAttribute = 0;
    static constexpr GLuint kColorAttribute = 1;
    static constexpr GLuint kNormalAttribute = 2;
    static constexpr GLuint kTexCoordAttribute = 3;

    ofVbo() = default;
    ~ofVbo();
    ofVbo(const ofVbo&) = delete;
    ofVbo& operator=(const ofVbo&) = delete;
    ofVbo(ofVbo&& other) noexcept;
    ofVbo& operator=(ofVbo&& other) noexcept;

    // `total` vertices of `numCoords` floats (2 or 3) each, `stride` bytes apart (0: packed),
    // uploaded with `usage` (GL_STATIC_DRAW, ...). Replaces earlier vertex data; returns false
    // (and keeps nothing) without a context or for a bad count.
    bool setVertexData(const float* vert0x, int numCoords, int total, GLenum usage, int stride = 0);
    bool setVertexData(const ofVec3f* verts, int total, GLenum usage);

    // Draws vertices first .. first + total - 1 as `mode` (GL_POINTS, ...) with the current
    // program; vertices beyond the data are not drawn. Restores the vertex array binding.
    void draw(GLenum mode, int first, int total) const;

    void clear();
    bool getIsAllocated() const { return vao_ != 0; }
    int getNumVertices() const { return numVertices_; }
    int getNumCoords() const { return numCoords_; }
    GLuint getVaoId() const { return vao_; }
    GLuint getVertId() const { return vertexBuffer_; }

private:
    void release();
    GLuint vao_ = 0;
    GLuint vertexBuffer_ = 0;
    int numVertices_ = 0;
    int numCoords_ = 0;
};
