#pragma once
// The application's 3D view (all sensors' point clouds and arrows with the world axes and the
// clip box, through the mouse-driven camera) and its orthographic top view onto the clip box,
// published as the "VantrelTopView" texture. Main thread, GL context current.
#include "ofEasyCam.h"
#include "ofFbo.h"
#include "ofMatrix4x4.h"
#include "ofVec3f.h"
#include "spoutlibsender.h"

#include <functional>
#include <memory>

namespace appviews {
constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 848;
constexpr float kViewPointSize = 2.f;
constexpr float kAxisSize = 8.f;
constexpr float kPresetDistance = 6.f;
constexpr const char* kTopSenderName = "VantrelTopView";
constexpr uint32_t kTopSenderFormat = 87;  // DXGI_FORMAT_B8G8R8A8_UNORM
}  // namespace appviews

// Allocates the 3D view (1024 × 848, GL_RGB8 with depth, the most samples the context has,
// linear filtering) and sets up the camera (setupCamera).
void setupView(ofFbo& viewFbo, ofEasyCam& cam);
// Perspective of 60 degrees vertically, near 0.1, far 1000; at (0, 0, 6) looking along -z at the
// origin, y up, orbit distance 6.
void setupCamera(ofEasyCam& cam);

// Renders the 3D view: black, the axes (size 8), the box's outline standing on y = 0 with the
// given size, point size 2, then `drawSensors` (every sensor's draw3d) through the camera.
void renderView(ofFbo& viewFbo, ofEasyCam& cam, const ofVec3f& boxSize, const std::function<void()>& drawSensors);

// While `topViewOn`: keeps `topFbo` at orthWidth × orthHeight (GL_RGB8, reallocated only when
// that size changes), builds the two matrices from the box, renders `drawSensors` looking down
// the box at `topPointSize` (at least 1), and sends the buffer through `topSender` (made when
// empty).
// While off: releases the sender; the buffer stays. A size below 1 renders and sends nothing;
// a box of size 0 on an axis (or subnormal, or not finite) has no projection: the buffer is
// cleared black and sent, nothing is drawn, and both matrices are the identity.
void renderTopView(bool topViewOn, ofFbo& topFbo, ofMatrix4x4& topOrthoMatrix, ofMatrix4x4& topViewMatrix,
                   std::shared_ptr<SpoutLib::Sender>& topSender, const ofVec3f& boxSize, int orthWidth,
                   int orthHeight, int topPointSize, const std::function<void()>& drawSensors);

// The top view's matrices for a box: orthographic over x -bx/2 to bx/2 and z from bz/2 (image
// bottom) to -bz/2, depth from y = by (near) to 0; the eye at (0, by, 0) looking down, -z up.
// False (both identity) when a size is 0, subnormal or not finite.
bool makeTopViewMatrices(const ofVec3f& boxSize, ofMatrix4x4& ortho, ofMatrix4x4& view);

// The camera presets: 'x', 'y' or 'z' (either case) put the camera at distance 6 on that axis,
// looking at the origin (up y, or -z for 'y'), orbiting around the origin. False for other keys.
bool applyCameraPreset(ofEasyCam& cam, char axis);
