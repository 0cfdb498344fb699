#pragma once
// Perspective camera that orbits a target and follows the mouse inside the area it was last
// begun with: a left drag orbits around the target, a right drag (up: nearer) or the wheel
// zooms, a middle drag pans. A drag goes on outside the area once it began inside it.
//
// The camera's pose is a position and an orientation (its local -z is the viewing direction,
// local y its up); the orbit distance is the distance from the target. Inside a frame buffer
// the projection is flipped vertically, so that world up lands at the kit's row 0 there as on
// the screen.
#include "ofMatrix4x4.h"
#include "ofParameter.h"
#include "ofQuaternion.h"
#include "ofRectangle.h"
#include "ofVec3f.h"

struct ofMouseEventArgs;

class ofEasyCam {
public:
    ofEasyCam();
    ~ofEasyCam();
    // The mouse listeners refer to this object: it stays where it was made.
    ofEasyCam(const ofEasyCam&) = delete;
    ofEasyCam& operator=(const ofEasyCam&) = delete;

    // Field of view in degrees (vertical), near and far planes; vFlip flips the image.
    void setupPerspective(bool vFlip = false, float fov = 60.f, float nearDist = 0.1f, float farDist = 1000.f);
    void setFov(float fov) { fov_ = fov; }
    void setNearClip(float nearDist) { near_ = nearDist; }
    void setFarClip(float farDist) { far_ = farDist; }
    void setVFlip(bool vFlip) { vFlip_ = vFlip; }
    float getFov() const { return fov_; }
    float getNearClip() const { return near_; }
    float getFarClip() const { return far_; }
    bool isVFlipped() const { return vFlip_; }

    void setPosition(const ofVec3f& p) { position_ = p; }
    void setPosition(float x, float y, float z) { position_ = ofVec3f(x, y, z); }
    ofVec3f getPosition() const { return position_; }
    // Turns the camera to look at the point with the up vector as near as it goes; a point at
    // the camera's position or an up along the line of sight leaves the orientation.
    void lookAt(const ofVec3f& target, const ofVec3f& up = ofVec3f(0, 1, 0));
    // Moves the camera along its viewing axis to the distance from the target.
    void setDistance(float distance);
    float getDistance() const { return position_.distance(target_); }
    void setTarget(const ofVec3f& target) { target_ = target; }
    ofVec3f getTarget() const { return target_; }
    ofQuaternion getOrientationQuat() const { return orientation_; }
    ofVec3f getLookAtDir() const { return orientation_ * ofVec3f(0, 0, -1); }
    ofVec3f getUpDir() const { return orientation_ * ofVec3f(0, 1, 0); }
    ofVec3f getSideDir() const { return orientation_ * ofVec3f(1, 0, 0); }

    // Draws through the camera: pushes the kit's view, loads its projection and view matrices
    // and takes the rectangle (kit pixels) as viewport and mouse area; an empty rectangle
    // takes the current viewport. end() restores what begin() replaced.
    void begin(const ofRectangle& viewport = ofRectangle());
    void end();

    // For a viewport of the given size; `inFrameBuffer` adds the kit's frame-buffer flip.
    ofMatrix4x4 getProjectionMatrix(float viewportWidth, float viewportHeight, bool inFrameBuffer = false) const;
    ofMatrix4x4 getModelViewMatrix() const;
    // Kit pixels (origin top-left of the area) and depth (-1 near to 1 far) of a world point
    // seen through the area; x and y are not finite for a point in the camera's plane.
    ofVec3f worldToScreen(const ofVec3f& world, const ofRectangle& area) const;

    void enableMouseInput();
    void disableMouseInput();
    bool getMouseInputEnabled() const { return mouseInput_; }
    // The area of the last begin() (empty before): where the mouse acts.
    ofRectangle getControlArea() const { return area_; }

    // The mouse handlers, also for callers that route input themselves.
    void mousePressed(const ofMouseEventArgs& args);
    void mouseDragged(const ofMouseEventArgs& args);
    void mouseReleased(const ofMouseEventArgs& args);
    void mouseScrolled(const ofMouseEventArgs& args);

private:
    void orbit(float dx, float dy);
    void zoom(float factor);
    void pan(float dx, float dy);

    float fov_ = 60.f, near_ = 0.1f, far_ = 1000.f;
    bool vFlip_ = false;
    ofVec3f position_{0, 0, 0};
    ofVec3f target_{0, 0, 0};
    ofQuaternion orientation_;
    ofRectangle area_;
    bool begun_ = false;

    bool mouseInput_ = false;
    int dragButton_ = -1;  // the button of the drag in progress, -1 for none
    float lastX_ = 0, lastY_ = 0;
    ofEventListener pressedListener_, draggedListener_, releasedListener_, scrolledListener_;
};
