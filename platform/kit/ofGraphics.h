#pragma once
// Drawing state of the kit: alpha blending, the draw colour, the viewport and the projection
// used by the kit's own drawing (textures, frame buffers).
//
// Kit drawing coordinates are pixels with the origin at the top-left and y growing downwards.
// On the screen row 0 is the window's top row; inside a frame buffer row 0 is the texture's
// first row, so a texture drawn into a frame buffer at its own size lands texel for texel.
#include "ofConstants.h"

#include <array>

class ofTexture;

// Blending with source alpha (src * a + dst * (1 - a)), or none.
void ofEnableAlphaBlending();
void ofDisableAlphaBlending();
bool ofGetAlphaBlending();

// The colour that the kit's drawing multiplies with, in 0 to 255 per channel.
void ofSetColor(int r, int g, int b, int a = 255);
void ofSetColor(int gray);
// The draw colour in 0 to 1 per channel (red, green, blue, alpha).
std::array<float, 4> ofGetColor();

// Clears the colour (and depth, when the target has one) of the current target.
void ofClear(float r, float g, float b, float a = 0.f);
void ofClear(float brightness, float a = 0.f);

// Viewport in pixels of the current target, origin at its bottom-left as GL keeps it.
void ofViewport(int x, int y, int w, int h);
std::array<int, 4> ofGetCurrentViewport();

// Projection of kit drawing (column-major, GL convention). ofSetupScreenOrtho makes pixels one
// to one for a target of w x h; flipY puts row 0 at the top (the screen) instead of the bottom.
void ofSetupScreenOrtho(float w, float h, bool flipY);
void ofLoadProjectionMatrix(const std::array<float, 16>& columnMajor);
std::array<float, 16> ofGetCurrentProjectionMatrix();

// Largest absolute colour value that drawing stores into the current target; drawing
// saturates to it so that values beyond a half-float target's range stay finite. Set by the
// frame buffer that is being drawn into; unlimited on the screen and in 32-bit targets.
void ofSetColorTargetLimit(float limit);
float ofGetColorTargetLimit();

// Saves and restores the viewport, the projection and the colour limit (frame buffer begin/end).
void ofPushView();
void ofPopView();

// Draws a texture as a rectangle with the current colour, blending and projection. At its own
// size the texels are copied exactly (no filtering).
void ofDrawTexture(const ofTexture& texture, float x, float y, float w, float h);
