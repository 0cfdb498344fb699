#include "ofGraphics.h"

#include "ofGLStateGuards.h"
#include "ofLog.h"
#include "ofTexture.h"

#include <GLFW/glfw3.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct ViewState {
    std::array<int, 4> viewport{0, 0, 0, 0};
    std::array<float, 16> projection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float colorLimit = FLT_MAX;
    bool projectionSet = false;
};

// The program that draws textures, one per GL context (and per texture target); made on
// first use. It lives as long as its context: glfwTerminate releases it with the context.
struct TextureProgram {
    GLFWwindow* context = nullptr;
    GLuint program = 0;
    GLuint vao = 0;
    GLint rectLoc = -1, projectionLoc = -1, colorLoc = -1, exactLoc = -1, limitLoc = -1, texLoc = -1;
};

struct GraphicsState {
    std::array<float, 4> color{1.f, 1.f, 1.f, 1.f};
    ViewState view;
    std::vector<ViewState> viewStack;
    TextureProgram texture2d;
    TextureProgram textureRect;
};

std::array<float, 16> screenOrtho(float w, float h, bool flipY) {
    if (w <= 0.f || h <= 0.f) return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // x: 0..w -> -1..1; y: 0..h -> 1..-1 with row 0 on top, -1..1 otherwise.
    const float sy = flipY ? -2.f / h : 2.f / h;
    const float ty = flipY ? 1.f : -1.f;
    return {2.f / w, 0.f, 0.f, 0.f, 0.f, sy, 0.f, 0.f, 0.f, 0.f, -1.f, 0.f, -1.f, ty, 0.f, 1.f};
}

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
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        ofLogError("ofGraphics") << "texture drawing shader failed to compile: " << log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

TextureProgram* textureProgram(GLenum target) {
    TextureProgram& p = target == GL_TEXTURE_RECTANGLE ? gs().textureRect : gs().texture2d;
    GLFWwindow* context = glfwGetCurrentContext();
    if (p.program != 0 && p.context == context && glIsProgram(p.program)) return &p;
    // A program of a context that is gone went with it; make one for this context.
    p = TextureProgram();
    const GLuint vs = compileStage(GL_VERTEX_SHADER, kVertexSource);
    const GLuint fs =
        compileStage(GL_FRAGMENT_SHADER, target == GL_TEXTURE_RECTANGLE ? kFragmentSourceRect : kFragmentSource2D);
    if (vs == 0 || fs == 0) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return nullptr;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        ofLogError("ofGraphics") << "texture drawing program failed to link";
        glDeleteProgram(program);
        return nullptr;
    }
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
std::array<float, 16> currentProjection() {
    const ViewState& v = gs().view;
    if (v.projectionSet || !ofIsGLContextCurrent()) return v.projection;
    const std::array<int, 4> vp = ofGetCurrentViewport();
    return screenOrtho(static_cast<float>(vp[2]), static_cast<float>(vp[3]), true);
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
    gs().color = {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
}

void ofSetColor(int gray) { ofSetColor(gray, gray, gray, 255); }

std::array<float, 4> ofGetColor() { return gs().color; }

void ofClear(float r, float g, float b, float a) {
    if (!ofIsGLContextCurrent()) return;
    glClearColor(r / 255.f, g / 255.f, b / 255.f, a / 255.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ofClear(float brightness, float a) { ofClear(brightness, brightness, brightness, a); }

void ofViewport(int x, int y, int w, int h) {
    gs().view.viewport = {x, y, w, h};
    if (ofIsGLContextCurrent()) glViewport(x, y, w, h);
}

std::array<int, 4> ofGetCurrentViewport() {
    std::array<int, 4> vp{0, 0, 0, 0};
    if (ofIsGLContextCurrent()) glGetIntegerv(GL_VIEWPORT, vp.data());
    return vp;
}

void ofSetupScreenOrtho(float w, float h, bool flipY) {
    gs().view.projection = screenOrtho(w, h, flipY);
    gs().view.projectionSet = true;
}

void ofLoadProjectionMatrix(const std::array<float, 16>& columnMajor) {
    gs().view.projection = columnMajor;
    gs().view.projectionSet = true;
}

std::array<float, 16> ofGetCurrentProjectionMatrix() { return currentProjection(); }

void ofSetColorTargetLimit(float limit) { gs().view.colorLimit = limit; }
float ofGetColorTargetLimit() { return gs().view.colorLimit; }

void ofPushView() {
    ViewState v = gs().view;
    if (ofIsGLContextCurrent()) glGetIntegerv(GL_VIEWPORT, v.viewport.data());
    gs().viewStack.push_back(v);
}

void ofPopView() {
    GraphicsState& s = gs();
    if (s.viewStack.empty()) return;
    s.view = s.viewStack.back();
    s.viewStack.pop_back();
    if (ofIsGLContextCurrent()) glViewport(s.view.viewport[0], s.view.viewport[1], s.view.viewport[2], s.view.viewport[3]);
}

void ofDrawTexture(const ofTexture& texture, float x, float y, float w, float h) {
    if (!texture.isAllocated() || !ofIsGLContextCurrent()) return;
    const ofTextureData& data = texture.getTextureData();
    TextureProgram* p = textureProgram(data.textureTarget);
    if (!p) return;

    // Touched state, restored below.
    GLint prevProgram = 0, prevVao = 0, prevActive = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prevProgram);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &prevVao);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &prevActive);
    glActiveTexture(GL_TEXTURE0);

    const bool exact = w == data.width && h == data.height && std::floor(x) == x && std::floor(y) == y;
    const std::array<float, 16> projection = currentProjection();
    const std::array<float, 4>& c = gs().color;
    glUseProgram(p->program);
    glUniform4f(p->rectLoc, x, y, w, h);
    glUniformMatrix4fv(p->projectionLoc, 1, GL_FALSE, projection.data());
    glUniform4f(p->colorLoc, c[0], c[1], c[2], c[3]);
    glUniform1i(p->exactLoc, exact ? 1 : 0);
    glUniform1f(p->limitLoc, gs().view.colorLimit);
    glUniform1i(p->texLoc, 0);
    {
        // Unit 0's binding is restored before the active unit is.
        ofScopedTextureBinding bind(data.textureTarget, data.textureID);
        glBindVertexArray(p->vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(static_cast<GLuint>(prevVao));
    }
    glActiveTexture(static_cast<GLenum>(prevActive));
    glUseProgram(static_cast<GLuint>(prevProgram));
}

void ofTexture::draw(float x, float y) const { ofDrawTexture(*this, x, y, getWidth(), getHeight()); }

void ofTexture::draw(float x, float y, float w, float h) const { ofDrawTexture(*this, x, y, w, h); }
