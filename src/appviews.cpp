#include "appviews.h"

#include "ofGraphics.h"

#include <algorithm>
#include <cctype>
#include <cmath>

void setupCamera(ofEasyCam& cam) {
    cam.setupPerspective(false, 60.f, 0.1f, 1000.f);
    cam.setTarget({0, 0, 0});
    cam.setDistance(appviews::kPresetDistance);
    cam.setPosition(0, 0, appviews::kPresetDistance);
    cam.lookAt({0, 0, 0}, {0, 1, 0});
}

void setupView(ofFbo& viewFbo, ofEasyCam& cam) {
    ofFbo::Settings s;
    s.width = appviews::kViewWidth;
    s.height = appviews::kViewHeight;
    s.colorFormats = {GL_RGB8};
    s.useDepth = true;
    s.useStencil = false;
    s.minFilter = GL_LINEAR;
    s.maxFilter = GL_LINEAR;
    s.numSamples = ofFbo::maxSamples();
    viewFbo.allocate(s);
    setupCamera(cam);
}

void renderView(ofFbo& viewFbo, ofEasyCam& cam, const ofVec3f& boxSize, const std::function<void()>& drawSensors) {
    // Without its buffer the view would land on whatever target is bound.
    if (!viewFbo.isAllocated()) return;
    viewFbo.begin(false);
    ofClear(0, 0, 0, 255);
    cam.begin();
    ofDrawAxis(appviews::kAxisSize);
    ofNoFill();
    ofDrawBox(0.f, boxSize.y * 0.5f, 0.f, boxSize.x, boxSize.y, boxSize.z);
    glPointSize(appviews::kViewPointSize);
    if (drawSensors) drawSensors();
    cam.end();
    viewFbo.end();
}

bool makeTopViewMatrices(const ofVec3f& boxSize, ofMatrix4x4& ortho, ofMatrix4x4& view) {
    const float bx = boxSize.x, by = boxSize.y, bz = boxSize.z;
    // Normal numbers only: 0, infinities and not-a-number have no projection, and a subnormal
    // size has none in floats either (its scale 2 / size overflows).
    const bool usable = std::isnormal(bx) && std::isnormal(by) && std::isnormal(bz);
    if (!usable) {
        ortho.makeIdentityMatrix();
        view.makeIdentityMatrix();
        return false;
    }
    // Bottom and top in this order: the image's first row is the box's far (-z) side.
    ortho.makeOrthoMatrix(-bx * 0.5f, bx * 0.5f, bz * 0.5f, -bz * 0.5f, 0.f, by);
    view.makeLookAtViewMatrix({0, by, 0}, {0, 0, 0}, {0, 0, -1});
    return true;
}

void renderTopView(bool topViewOn, ofFbo& topFbo, ofMatrix4x4& topOrthoMatrix, ofMatrix4x4& topViewMatrix,
                   std::shared_ptr<SpoutLib::Sender>& topSender, const ofVec3f& boxSize, int orthWidth,
                   int orthHeight, int topPointSize, const std::function<void()>& drawSensors) {
    if (!topViewOn) {
        topSender.reset();
        return;
    }
    // A size the buffer cannot have: no allocation attempt (and its log line) every frame.
    if (orthWidth < 1 || orthHeight < 1) return;
    if (!topFbo.isAllocated() || topFbo.getWidth() != static_cast<float>(orthWidth) ||
        topFbo.getHeight() != static_cast<float>(orthHeight)) {
        ofFbo::Settings s;
        s.width = orthWidth;
        s.height = orthHeight;
        s.colorFormats = {GL_RGB8};
        topFbo.allocate(s);
        if (!topFbo.isAllocated()) return;
    }
    const bool drawable = makeTopViewMatrices(boxSize, topOrthoMatrix, topViewMatrix);

    topFbo.begin(false);
    ofClear(0, 0, 0, 255);
    if (drawable) {
        // GL takes no size below 1 (a settings file can hold one): one pixel then.
        glPointSize(static_cast<float>(std::max(1, topPointSize)));
        ofLoadIdentityMatrix();
        ofSetMatrixMode(OF_MATRIX_PROJECTION);
        ofLoadMatrix(topOrthoMatrix);
        ofSetMatrixMode(OF_MATRIX_MODELVIEW);
        ofLoadMatrix(topViewMatrix);
        if (drawSensors) drawSensors();
    }
    topFbo.end();

    if (!topSender) topSender = std::make_shared<SpoutLib::Sender>(appviews::kTopSenderName);
    topSender->send(topFbo.getTexture(), false, appviews::kTopSenderFormat);
}

bool applyCameraPreset(ofEasyCam& cam, char axis) {
    const float d = appviews::kPresetDistance;
    ofVec3f position, up(0, 1, 0);
    switch (std::tolower(static_cast<unsigned char>(axis))) {
        case 'x': position = {d, 0, 0}; break;
        case 'y': position = {0, d, 0}; up = {0, 0, -1}; break;
        case 'z': position = {0, 0, d}; break;
        default: return false;
    }
    // Position, orientation, distance, in that order; the orbit goes round the origin again.
    cam.setTarget({0, 0, 0});
    cam.setPosition(position);
    cam.lookAt({0, 0, 0}, up);
    cam.setDistance(d);
    return true;
}
