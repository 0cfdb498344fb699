#pragma once
// Small GL fixtures for the drawing tests: targets, readback, textures and programs from text.
#include "ofFbo.h"
#include "ofPixels.h"
#include "ofShader.h"
#include "ofTexture.h"

#include <array>
#include <functional>
#include <string>

namespace drawtest {

// A frame buffer with one colour texture of the format, and a depth buffer when asked.
ofFbo makeTarget(int w, int h, GLint format = GL_RGBA32F, bool depth = false, int samples = 0);
// The first colour texture, as floats (row 0 first: the texture's first row).
ofFloatPixels read(const ofFbo& fbo);
std::array<float, 4> at(const ofFloatPixels& px, int x, int y);
// RGBA float texture from f(x, y) -> (r, g, b, a).
ofTexture makeRGBA(int w, int h, GLint internalFormat, const std::function<std::array<float, 4>(int, int)>& f);
// A program from sources (geometry optional); fails the current test when it does not link.
bool makeProgram(ofShader& shader, const std::string& vertex, const std::string& fragment,
                 const std::string& geometry = "");

// The GL error flag, cleared.
GLenum takeGLError();

}  // namespace drawtest
