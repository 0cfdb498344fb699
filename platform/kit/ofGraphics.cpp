/*
 * Keeps the kit's drawing state in one function-local static: the colour, the fill mode, the
 * current view (viewport, matrices, matrix mode, colour limit), and stacks for saving the view and
 * each matrix. Matrix setters update this state and, while a program is active, push the
 * model-view, projection and their product into that program's uniforms. Shapes and textures are
 * drawn through programs and buffers that are built lazily per GL context and rebuilt when a
 * different context is current. Each draw reads the GL bindings it changes and restores them
 * afterwards. Until a projection is set, the projection follows the live viewport.
 */
#include "ofGraphics.h"

#include "ofGLStateGuards.h"
#include "ofLog.h"
#include "ofMatrix4x4.h"
#include "ofTexture.h"

#include <GLFW/glfw3.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// One saved or current view. ofPushView copies all of it, so popping restores the matrices, the
// mode and the limit together with the viewport.
struct ViewState {
    std::array<int, 4> viewport{0, 0, 0, 0};
    ofMatrix4x4 projection;
    ofMatrix4x4 modelView;
    // Selects which matrix push, pop, load and multiply act on.
    ofMatrixMode matrixMode = OF_MATRIX_MODELVIEW;
    // Passed to the texture fragment shader as the clamp bound; FLT_MAX leaves values effectively
    // unclamped.
    float colorLimit = FLT_MAX;
    // False until a projection is loaded. While false, currentProjection ignores `projection` and
    // builds a pixel ortho from the live viewport.
    bool projectionSet = false;
};

// The program that draws textures, one per GL context (and per texture target); made on
// first use. It lives as long as its context: glfwTerminate releases it with the context.
struct TextureProgram {
    // The context that was current when the program was linked; a different current context
    // triggers a rebuild.
    GLFWwindow* context = nullptr;
    GLuint program = 0;
    // The vertex shader makes its corners from gl_VertexID and reads no attributes, but a core
    // profile still needs a vertex array bound to draw.
    GLuint vao = 0;
    // Looked up once at link time; -1 means the uniform is absent, and glUniform ignores that
    // location.
    GLint rectLoc = -1, projectionLoc = -1, colorLoc = -1, exactLoc = -1, limitLoc = -1, texLoc = -1;
};

// Vertices of the kit's shapes (position, colour) and of textured rectangles drawn with the
// active program (position, texture coordinate): per context, sized once for the largest shape.
struct ShapeBuffers {
    // 36 is a filled box: 6 faces x 2 triangles x 3 vertices.
    static constexpr int kMaxVertices = 36;
    // 3 floats of position followed by 4 of colour, giving a 28-byte stride.
    static constexpr int kFloatsPerVertex = 7;
    GLFWwindow* context = nullptr;
    GLuint program = 0;
    GLint mvpLoc = -1;
    GLuint shapeVao = 0, shapeBuffer = 0;
    GLuint quadVao = 0, quadBuffer = 0;
};

struct GraphicsState {
    // Stored as 0..1 after ofSetColor divides by 255.
    std::array<float, 4> color{1.f, 1.f, 1.f, 1.f};
    ViewState view;
    std::vector<ViewState> viewStack;
    std::vector<ofMatrix4x4> modelViewStack;
    std::vector<ofMatrix4x4> projectionStack;
    // When non-zero, matrix changes are uploaded to this program and shapes are drawn without
    // switching programs.
    GLuint activeProgram = 0;
    bool fill = true;
    TextureProgram texture2d;
    TextureProgram textureRect;
    ShapeBuffers shapes;
};

ofMatrix4x4 screenOrtho(float w, float h, bool flipY) {
    if (w <= 0.f || h <= 0.f) return {};
    // x: 0..w -> -1..1; y: 0..h -> 1..-1 with row 0 on top, -1..1 otherwise.
    const float sy = flipY ? -2.f / h : 2.f / h;
    const float ty = flipY ? 1.f : -1.f;
    // Column-major with the translation in elements 12 and 13. For a 640 x 480 target with flipY,
    // x = 640 maps to 2/640*640 - 1 = 1, y = 0 maps to 1 and y = 480 maps to -2/480*480 + 1 = -1.
    const float m[16] = {2.f / w, 0.f, 0.f, 0.f, 0.f, sy, 0.f, 0.f, 0.f, 0.f, -1.f, 0.f, -1.f, ty, 0.f, 1.f};
    return ofMatrix4x4(m);
}

// A single instance shared by every function here, created on first call.
GraphicsState& gs() {
    static GraphicsState s;
    return s;
}

const char* kVertexSource = R"(#version 330 core
uniform vec4 rect;        // x, y, w, h in kit pixels
uniform mat4 projection;
out vec2 uv;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    uv = corner;
    gl_Position = projection * vec4(rect.xy + corner * rect.zw, 0.0, 1.0);
}
)";

// `exact`: drawn at the texture's own size, so each fragment takes the texel under it.
const char* kFragmentSource2D = R"(#version 330 core
uniform sampler2D tex;
uniform vec4 color;
uniform int exact;
uniform float limit;
in vec2 uv;
out vec4 fragColor;
void main() {
    vec2 size = vec2(textureSize(tex, 0));
    vec4 c = exact == 1 ? texelFetch(tex, ivec2(floor(uv * size)), 0) : texture(tex, uv);
    fragColor = clamp(c * color, vec4(-limit), vec4(limit));
}
)";

const char* kFragmentSourceRect = R"(#version 330 core
uniform sampler2DRect tex;
uniform vec4 color;
uniform int exact;
uniform float limit;
in vec2 uv;
out vec4 fragColor;
void main() {
    vec2 size = vec2(textureSize(tex));
    vec4 c = exact == 1 ? texelFetch(tex, ivec2(floor(uv * size))) : texture(tex, uv * size);
    fragColor = clamp(c * color, vec4(-limit), vec4(limit));
}
)";

GLuint compileStage(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {0};
        // One byte less than the buffer is requested, so the zero-initialised last byte always
        // ends the string.
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        ofLogError("ofGraphics") << "kit drawing shader failed to compile: " << log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint linkProgram(const char* vertexSource, const char* fragmentSource, const char* what) {
    const GLuint vs = compileStage(GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragmentSource);
    // If either stage failed, the one that did compile is deleted so no shader object is left
    // behind.
    if (vs == 0 || fs == 0) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The shaders stay attached and are only marked for deletion; GL frees them together with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        ofLogError("ofGraphics") << what << " program failed to link";
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

TextureProgram* textureProgram(GLenum target) {
    TextureProgram& p = target == GL_TEXTURE_RECTANGLE ? gs().textureRect : gs().texture2d;
    GLFWwindow* context = glfwGetCurrentContext();
    // Besides the context match, glIsProgram catches a program that was deleted or does not exist
    // in this context.
    if (p.program != 0 && p.context == context && glIsProgram(p.program)) return &p;
    // A program of a context that is gone went with it; make one for this context.
    p = TextureProgram();
    const GLuint program = linkProgram(
        kVertexSource, target == GL_TEXTURE_RECTANGLE ? kFragmentSourceRect : kFragmentSource2D, "texture drawing");
    if (program == 0) return nullptr;
    p.context = context;
    p.program = program;
    glGenVertexArrays(1, &p.vao);
    p.rectLoc = glGetUniformLocation(program, "rect");
    p.projectionLoc = glGetUniformLocation(program, "projection");
    p.colorLoc = glGetUniformLocation(program, "color");
    p.exactLoc = glGetUniformLocation(program, "exact");
    p.limitLoc = glGetUniformLocation(program, "limit");
    p.texLoc = glGetUniformLocation(program, "tex");
    return &p;
}

// Until something sets a projection, kit drawing maps the current viewport one to one, row 0 on top.
ofMatrix4x4 currentProjection() {
    const ViewState& v = gs().view;
    // Without a current context there is no viewport to read, so the stored matrix is returned.
    if (v.projectionSet || !ofIsGLContextCurrent()) return v.projection;
    const std::array<int, 4> vp = ofGetCurrentViewport();
    // For a viewport of 800 x 600, this gives a one-to-one ortho with row 0 at the top.
    return screenOrtho(static_cast<float>(vp[2]), static_cast<float>(vp[3]), true);
}

void uploadMatrices() {
    const GLuint program = gs().activeProgram;
    // There is nothing to upload into without an active program or a context; the next
    // ofSetActiveProgram uploads again.
    if (program == 0 || !ofIsGLContextCurrent()) return;
    const ofMatrix4x4 modelView = gs().view.modelView;
    const ofMatrix4x4 projection = currentProjection();
    // Row-vector convention: the model-view applies to points first, then the projection.
    const ofMatrix4x4 mvp = modelView * projection;
    const std::pair<const char*, const ofMatrix4x4*> uniforms[] = {
        {"modelViewMatrix", &modelView}, {"projectionMatrix", &projection}, {"modelViewProjectionMatrix", &mvp}};
    for (const auto& u : uniforms) {
        // The location is looked up by name on every upload, so a program may declare any subset
        // of the three uniforms; missing ones return -1 and are skipped.
        const GLint loc = glGetUniformLocation(program, u.first);
        // Writes through the program object itself, so the active program receives the matrices
        // without the current program binding changing.
        if (loc >= 0) glProgramUniformMatrix4fv(program, loc, 1, GL_FALSE, u.second->getPtr());
    }
}

ofMatrix4x4& currentMatrix() {
    ViewState& v = gs().view;
    return v.matrixMode == OF_MATRIX_PROJECTION ? v.projection : v.modelView;
}

// Sets the current mode's matrix; a projection set this way replaces the screen default.
void setCurrentMatrix(const ofMatrix4x4& m) {
    ViewState& v = gs().view;
    if (v.matrixMode == OF_MATRIX_PROJECTION) {
        v.projection = m;
        v.projectionSet = true;
    } else {
        v.modelView = m;
    }
    uploadMatrices();
}

const char* kShapeVertexSource = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
uniform mat4 modelViewProjectionMatrix;
out vec4 vertexColor;
void main() {
    vertexColor = color;
    gl_Position = modelViewProjectionMatrix * vec4(position, 1.0);
}
)";

const char* kShapeFragmentSource = R"(#version 330 core
in vec4 vertexColor;
out vec4 fragColor;
void main() {
    fragColor = vertexColor;
}
)";

ShapeBuffers* shapeBuffers() {
    ShapeBuffers& b = gs().shapes;
    GLFWwindow* context = glfwGetCurrentContext();
    // The vertex array is also checked, so a missing shape VAO in this context rebuilds
    // everything.
    if (b.program != 0 && b.context == context && glIsProgram(b.program) && glIsVertexArray(b.shapeVao)) return &b;
    b = ShapeBuffers();
    const GLuint program = linkProgram(kShapeVertexSource, kShapeFragmentSource, "shape drawing");
    if (program == 0) return nullptr;
    b.context = context;
    b.program = program;
    b.mvpLoc = glGetUniformLocation(program, "modelViewProjectionMatrix");
    GLint prevVao = 0, prevBuffer = 0;
    // The caller's vertex array and array buffer bindings are saved so that building the buffers
    // leaves them unchanged.
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &prevVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &prevBuffer);
    const GLsizei stride = ShapeBuffers::kFloatsPerVertex * sizeof(float);
    glGenVertexArrays(1, &b.shapeVao);
    glGenBuffers(1, &b.shapeBuffer);
    glBindVertexArray(b.shapeVao);
    glBindBuffer(GL_ARRAY_BUFFER, b.shapeBuffer);
    // Allocated once at full size: 36 x 28 = 1008 bytes. Each draw overwrites only its leading
    // part.
    glBufferData(GL_ARRAY_BUFFER, ShapeBuffers::kMaxVertices * stride, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    // Textured rectangles: corner positions at attribute 0, texture coordinates at attribute 3.
    const GLsizei quadStride = 5 * sizeof(float);
    glGenVertexArrays(1, &b.quadVao);
    glGenBuffers(1, &b.quadBuffer);
    glBindVertexArray(b.quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, b.quadBuffer);
    // Four strip vertices of 5 floats, 80 bytes, overwritten by each textured rectangle.
    glBufferData(GL_ARRAY_BUFFER, 4 * quadStride, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, quadStride, nullptr);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, quadStride, reinterpret_cast<const void*>(3 * sizeof(float)));
    // The array buffer binding is restored after the vertex array, because the array buffer
    // binding is not part of VAO state.
    glBindVertexArray(static_cast<GLuint>(prevVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(prevBuffer));
    return &b;
}

// Draws position/colour vertices with the active program, or the kit's own with the current
// matrices. Restores the program, the vertex array and the array buffer binding.
void drawShape(GLenum mode, const float* vertices, int count) {
    // A count above kMaxVertices would overrun the fixed buffer, so such a call draws nothing.
    if (!ofIsGLContextCurrent() || count <= 0 || count > ShapeBuffers::kMaxVertices) return;
    ShapeBuffers* b = shapeBuffers();
    if (!b) return;
    GLint prevProgram = 0, prevVao = 0, prevBuffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prevProgram);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &prevVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &prevBuffer);
    // With an active program set, the current program is left in place and its matrices come from
    // uploadMatrices. The kit's own program receives the product directly here.
    if (gs().activeProgram == 0) {
        glUseProgram(b->program);
        glUniformMatrix4fv(b->mvpLoc, 1, GL_FALSE, ofGetCurrentModelViewProjectionMatrix().getPtr());
    }
    glBindBuffer(GL_ARRAY_BUFFER, b->shapeBuffer);
    // Only the first count x 7 floats are replaced; for example, 6 axis vertices write 168 bytes.
    glBufferSubData(GL_ARRAY_BUFFER, 0, count * ShapeBuffers::kFloatsPerVertex * sizeof(float), vertices);
    glBindVertexArray(b->shapeVao);
    glDrawArrays(mode, 0, count);
    glBindVertexArray(static_cast<GLuint>(prevVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(prevBuffer));
    glUseProgram(static_cast<GLuint>(prevProgram));
}

// The vertices of one shape, on the stack: the shapes are drawn every frame.
struct ShapeVertices {
    // 36 x 7 = 252 floats.
    std::array<float, ShapeBuffers::kMaxVertices * ShapeBuffers::kFloatsPerVertex> floats;
    int count = 0;
    const float* data() const { return floats.data(); }
};

void putVertex(ShapeVertices& out, const ofVec3f& p, const std::array<float, 4>& c) {
    // Vertices beyond kMaxVertices are dropped, so count never exceeds what the buffer holds.
    if (out.count >= ShapeBuffers::kMaxVertices) return;
    float* v = out.floats.data() + out.count * ShapeBuffers::kFloatsPerVertex;
    const float values[ShapeBuffers::kFloatsPerVertex] = {p.x, p.y, p.z, c[0], c[1], c[2], c[3]};
    std::copy(values, values + ShapeBuffers::kFloatsPerVertex, v);
    ++out.count;
}

}  // namespace

void ofEnableAlphaBlending() {
    if (!ofIsGLContextCurrent()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void ofDisableAlphaBlending() {
    if (!ofIsGLContextCurrent()) return;
    glDisable(GL_BLEND);
}

bool ofGetAlphaBlending() { return ofIsGLContextCurrent() && glIsEnabled(GL_BLEND) == GL_TRUE; }

void ofSetColor(int r, int g, int b, int a) {
    // Not clamped: 128 gives about 0.502, and 510 would give 2.0.
    gs().color = {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
}

void ofSetColor(int gray) { ofSetColor(gray, gray, gray, 255); }

std::array<float, 4> ofGetColor() { return gs().color; }

void ofClear(float r, float g, float b, float a) {
    if (!ofIsGLContextCurrent()) return;
    // The same 0..255 scale as ofSetColor is used. Depth is cleared as well.
    glClearColor(r / 255.f, g / 255.f, b / 255.f, a / 255.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ofClear(float brightness, float a) { ofClear(brightness, brightness, brightness, a); }

void ofViewport(int x, int y, int w, int h) {
    // Stored even without a context, though only the GL call affects drawing.
    gs().view.viewport = {x, y, w, h};
    if (ofIsGLContextCurrent()) glViewport(x, y, w, h);
}

std::array<int, 4> ofGetCurrentViewport() {
    std::array<int, 4> vp{0, 0, 0, 0};
    // Reads the live GL viewport rather than the stored one, so a viewport set by direct GL calls
    // is seen as well.
    if (ofIsGLContextCurrent()) glGetIntegerv(GL_VIEWPORT, vp.data());
    return vp;
}

void ofSetupScreenOrtho(float w, float h, bool flipY) {
    gs().view.projection = screenOrtho(w, h, flipY);
    gs().view.projectionSet = true;
    gs().view.modelView.makeIdentityMatrix();
    uploadMatrices();
}

void ofLoadProjectionMatrix(const std::array<float, 16>& columnMajor) {
    gs().view.projection = ofMatrix4x4(columnMajor.data());
    gs().view.projectionSet = true;
    uploadMatrices();
}

std::array<float, 16> ofGetCurrentProjectionMatrix() {
    const ofMatrix4x4 p = currentProjection();
    std::array<float, 16> a;
    std::copy(p.getPtr(), p.getPtr() + 16, a.begin());
    return a;
}

void ofSetColorTargetLimit(float limit) { gs().view.colorLimit = limit; }
float ofGetColorTargetLimit() { return gs().view.colorLimit; }

void ofPushView() {
    ViewState v = gs().view;
    // The saved viewport comes from GL, not from the stored value.
    if (ofIsGLContextCurrent()) glGetIntegerv(GL_VIEWPORT, v.viewport.data());
    gs().viewStack.push_back(v);
}

void ofPopView() {
    GraphicsState& s = gs();
    if (s.viewStack.empty()) return;
    s.view = s.viewStack.back();
    s.viewStack.pop_back();
    // The restored matrices are re-uploaded, so an active program matches the restored view.
    if (ofIsGLContextCurrent()) glViewport(s.view.viewport[0], s.view.viewport[1], s.view.viewport[2], s.view.viewport[3]);
    uploadMatrices();
}

// Only selects the mode; nothing is uploaded.
void ofSetMatrixMode(ofMatrixMode mode) { gs().view.matrixMode = mode; }
ofMatrixMode ofGetMatrixMode() { return gs().view.matrixMode; }

void ofPushMatrix() {
    GraphicsState& s = gs();
    if (s.view.matrixMode == OF_MATRIX_PROJECTION)
        s.projectionStack.push_back(currentProjection());
    else
        s.modelViewStack.push_back(s.view.modelView);
}

void ofPopMatrix() {
    GraphicsState& s = gs();
    std::vector<ofMatrix4x4>& stack = s.view.matrixMode == OF_MATRIX_PROJECTION ? s.projectionStack : s.modelViewStack;
    if (stack.empty()) return;
    const ofMatrix4x4 m = stack.back();
    stack.pop_back();
    // Goes through setCurrentMatrix, so a popped projection counts as set and no longer follows
    // the viewport. An empty stack leaves everything unchanged.
    setCurrentMatrix(m);
}

void ofLoadIdentityMatrix() { setCurrentMatrix(ofMatrix4x4()); }
void ofLoadMatrix(const ofMatrix4x4& m) { setCurrentMatrix(m); }
void ofLoadMatrix(const float* m) { setCurrentMatrix(ofMatrix4x4(m)); }

void ofMultMatrix(const ofMatrix4x4& m) {
    // In projection mode the default screen projection is used as the base, so multiplying onto it
    // works before any projection was loaded.
    const ofMatrix4x4 current = gs().view.matrixMode == OF_MATRIX_PROJECTION ? currentProjection() : currentMatrix();
    // m * current with row vectors: m transforms points before the current matrix.
    setCurrentMatrix(m * current);
}

void ofTranslate(float x, float y, float z) { ofMultMatrix(ofMatrix4x4::newTranslationMatrix({x, y, z})); }
void ofTranslate(const ofVec3f& t) { ofMultMatrix(ofMatrix4x4::newTranslationMatrix(t)); }
void ofRotateDeg(float degrees, float x, float y, float z) {
    ofMultMatrix(ofMatrix4x4::newRotationMatrix(ofQuaternion(degrees, ofVec3f(x, y, z))));
}
void ofScale(float x, float y, float z) { ofMultMatrix(ofMatrix4x4::newScaleMatrix({x, y, z})); }

ofMatrix4x4 ofGetCurrentMatrix(ofMatrixMode mode) {
    return mode == OF_MATRIX_PROJECTION ? currentProjection() : gs().view.modelView;
}

ofMatrix4x4 ofGetCurrentModelViewProjectionMatrix() { return gs().view.modelView * currentProjection(); }

void ofSetActiveProgram(GLuint program) {
    gs().activeProgram = program;
    // The new program receives the current matrices immediately; 0 stops the uploads.
    uploadMatrices();
}

GLuint ofGetActiveProgram() { return gs().activeProgram; }

void ofFill() { gs().fill = true; }
void ofNoFill() { gs().fill = false; }
bool ofGetFill() { return gs().fill; }

void ofEnableDepthTest() {
    if (ofIsGLContextCurrent()) glEnable(GL_DEPTH_TEST);
}

void ofDisableDepthTest() {
    if (ofIsGLContextCurrent()) glDisable(GL_DEPTH_TEST);
}

bool ofGetDepthTest() { return ofIsGLContextCurrent() && glIsEnabled(GL_DEPTH_TEST) == GL_TRUE; }

void ofDrawAxis(float size) {
    ShapeVertices v;
    const ofVec3f o(0, 0, 0);
    // Fixed colours per axis, each line from the origin, giving 6 line vertices.
    putVertex(v, o, {1, 0, 0, 1});
    putVertex(v, {size, 0, 0}, {1, 0, 0, 1});
    putVertex(v, o, {0, 1, 0, 1});
    putVertex(v, {0, size, 0}, {0, 1, 0, 1});
    putVertex(v, o, {0, 0, 1, 1});
    putVertex(v, {0, 0, size}, {0, 0, 1, 1});
    drawShape(GL_LINES, v.data(), 6);
}

void ofDrawBox(const ofVec3f& c, float width, float height, float depth) {
    const ofVec3f h(width * 0.5f, height * 0.5f, depth * 0.5f);
    // Corner i has x, y, z at +h where bit 0, 1, 2 of i is set.
    ofVec3f corner[8];
    for (int i = 0; i < 8; ++i)
        corner[i] = c + ofVec3f(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
    const std::array<float, 4>& color = gs().color;
    ShapeVertices v;
    if (gs().fill) {
        // Four corners per face. Each face splits into triangles (0,1,2) and (0,2,3), so 6 faces x
        // 6 = 36 vertices.
        static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& f : faces)
            for (int k : {0, 1, 2, 0, 2, 3}) putVertex(v, corner[f[k]], color);
        drawShape(GL_TRIANGLES, v.data(), 36);
    } else {
        // An edge joins each corner to the corner that differs in one clear bit, such as 0 to 1, 2
        // and 4. That yields 4 corners per axis x 3 axes = 12 edges, or 24 vertices.
        for (int i = 0; i < 8; ++i)
            for (int bit : {1, 2, 4})
                if (!(i & bit)) {
                    putVertex(v, corner[i], color);
                    putVertex(v, corner[i | bit], color);
                }
        drawShape(GL_LINES, v.data(), 24);
    }
}

void ofDrawBox(float x, float y, float z, float width, float height, float depth) {
    ofDrawBox(ofVec3f(x, y, z), width, height, depth);
}

namespace {

// A texture rectangle through the active program: the texture on unit 0, corners and
// normalised texture coordinates as vertex attributes.
void drawTextureWithActiveProgram(const ofTextureData& data, float x, float y, float w, float h) {
    ShapeBuffers* b = shapeBuffers();
    if (!b) return;
    const bool rect = data.textureTarget == GL_TEXTURE_RECTANGLE;
    // Rectangle samplers take texel coordinates, so their far corner is (width, height) instead of
    // (1, 1).
    const float u = rect ? data.width : 1.f, t = rect ? data.height : 1.f;
    // Strip order (x,y), (x+w,y), (x,y+h), (x+w,y+h): 5 floats each, position z = 0, then the
    // texture coordinate.
    const float quad[20] = {x, y, 0, 0, 0, x + w, y, 0, u, 0, x, y + h, 0, 0, t, x + w, y + h, 0, u, t};
    GLint prevVao = 0, prevBuffer = 0, prevActive = 0, prevTexture = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &prevVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &prevBuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &prevActive);
    // Unit 0 is activated before its binding is read, so the saved texture is unit 0's and is
    // restored while unit 0 is still active.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(rect ? GL_TEXTURE_BINDING_RECTANGLE : GL_TEXTURE_BINDING_2D, &prevTexture);
    glBindBuffer(GL_ARRAY_BUFFER, b->quadBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(quad), quad);
    glBindTexture(data.textureTarget, data.textureID);
    glBindVertexArray(b->quadVao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(static_cast<GLuint>(prevVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(prevBuffer));
    glBindTexture(data.textureTarget, static_cast<GLuint>(prevTexture));
    glActiveTexture(static_cast<GLenum>(prevActive));
}

}  // namespace

void ofDrawTexture(const ofTexture& texture, float x, float y, float w, float h) {
    if (!texture.isAllocated() || !ofIsGLContextCurrent()) return;
    const ofTextureData& data = texture.getTextureData();
    // A program begun by the caller takes over. It receives attribute-based geometry, and its
    // matrices come from uploadMatrices.
    if (gs().activeProgram != 0) {
        drawTextureWithActiveProgram(data, x, y, w, h);
        return;
    }
    TextureProgram* p = textureProgram(data.textureTarget);
    if (!p) return;

    // Touched state, restored below.
    GLint prevProgram = 0, prevVao = 0, prevActive = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prevProgram);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &prevVao);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &prevActive);
    glActiveTexture(GL_TEXTURE0);

    // Exact only at the texture's size and on whole-pixel positions. For example, (10, 20) at 256
    // x 256 on a 256 x 256 texture fetches texels; x = 10.5 samples instead.
    const bool exact = w == data.width && h == data.height && std::floor(x) == x && std::floor(y) == y;
    const ofMatrix4x4 mvp = ofGetCurrentModelViewProjectionMatrix();
    const std::array<float, 4>& c = gs().color;
    glUseProgram(p->program);
    glUniform4f(p->rectLoc, x, y, w, h);
    // The vertex shader's `projection` uniform receives the full model-view-projection, so kit
    // matrices move the rectangle too.
    glUniformMatrix4fv(p->projectionLoc, 1, GL_FALSE, mvp.getPtr());
    glUniform4f(p->colorLoc, c[0], c[1], c[2], c[3]);
    glUniform1i(p->exactLoc, exact ? 1 : 0);
    glUniform1f(p->limitLoc, gs().view.colorLimit);
    // The sampler reads unit 0, which is the unit the binding below uses.
    glUniform1i(p->texLoc, 0);
    {
        // Unit 0's binding is restored before the active unit is.
        ofScopedTextureBinding bind(data.textureTarget, data.textureID);
        glBindVertexArray(p->vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The vertex array is restored inside the block, and the texture binding when the guard
        // ends, while unit 0 is still active.
        glBindVertexArray(static_cast<GLuint>(prevVao));
    }
    glActiveTexture(static_cast<GLenum>(prevActive));
    glUseProgram(static_cast<GLuint>(prevProgram));
}

// Drawn at the texture's own size, so integer positions take the exact texel-fetch path.
void ofTexture::draw(float x, float y) const { ofDrawTexture(*this, x, y, getWidth(), getHeight()); }

void ofTexture::draw(float x, float y, float w, float h) const { ofDrawTexture(*this, x, y, w, h); }
