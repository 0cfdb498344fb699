#pragma once
// Drawing state of the kit: alpha blending, the draw colour, the viewport and the projection
// used by the kit's own drawing (textures, frame buffers).
//
// Kit drawing coordinates are pixels with the origin at the top-left and y growing downwards.
// On the screen row 0 is the window's top row; inside a frame buffer row 0 is the texture's
// first row, so a texture drawn into a frame buffer at its own size lands texel for texel.
#include "ofConstants.h"
#include "ofMatrix4x4.h"
#include "ofVec3f.h"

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

// Saves and restores the viewport, the projection, the model-view matrix, the matrix mode and
// the colour limit (frame buffer and camera begin/end).
void ofPushView();
void ofPopView();

// The kit's matrices (row-vector convention, see ofMatrix4x4). Kit drawing and the program
// begun with ofShader::begin see them as the uniforms `modelViewMatrix`, `projectionMatrix`
// and `modelViewProjectionMatrix` (where the program declares them): uploaded when the program
// is begun and again whenever a matrix changes while it is active.
enum ofMatrixMode { OF_MATRIX_MODELVIEW = 0, OF_MATRIX_PROJECTION };
void ofSetMatrixMode(ofMatrixMode mode);
ofMatrixMode ofGetMatrixMode();
// Each mode has its own stack; push and pop act on the current mode's matrix.
void ofPushMatrix();
void ofPopMatrix();
void ofLoadIdentityMatrix();
void ofLoadMatrix(const ofMatrix4x4& m);
void ofLoadMatrix(const float* m);
// The new transform acts on points before the current matrix (like glMultMatrix).
void ofMultMatrix(const ofMatrix4x4& m);
void ofTranslate(float x, float y, float z = 0.f);
void ofTranslate(const ofVec3f& t);
void ofRotateDeg(float degrees, float x, float y, float z);
void ofScale(float x, float y, float z = 1.f);
ofMatrix4x4 ofGetCurrentMatrix(ofMatrixMode mode);
// model-view, then projection
ofMatrix4x4 ofGetCurrentModelViewProjectionMatrix();

// The program that kit drawing uses instead of its own while it is active, and whose matrix
// uniforms the kit keeps up to date (ofShader::begin and end call these); 0 for none.
void ofSetActiveProgram(GLuint program);
GLuint ofGetActiveProgram();

// Fill or outline for the kit's shapes.
void ofFill();
void ofNoFill();
bool ofGetFill();

void ofEnableDepthTest();
void ofDisableDepthTest();
bool ofGetDepthTest();

// Lines from the origin along +x (red), +y (green) and +z (blue), `size` long; the draw
// colour is kept.
void ofDrawAxis(float size);
// A box of width (x), height (y) and depth (z) centred at the point, in the draw colour:
// twelve edges in outline mode, twelve triangles when filled. Zero or negative sizes are drawn
// as given (flat or mirrored).
void ofDrawBox(const ofVec3f& center, float width, float height, float depth);
void ofDrawBox(float x, float y, float z, float width, float height, float depth);

// Draws a texture as a rectangle with the current colour, blending and matrices. At its own
// size the texels are copied exactly (no filtering). While a program is active the rectangle
// is drawn with it instead: the texture bound on unit 0, the corners at attribute 0 (position)
// and normalised texture coordinates at attribute 3, (0, 0) at the corner (x, y).
void ofDrawTexture(const ofTexture& texture, float x, float y, float w, float h);
